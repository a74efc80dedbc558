// Text conversion at the engine's edges: the engine keeps text as CP932 bytes (their
// byte rules are in engine/cp932.h); files it reads and writes and everything the user
// sees outside it are Unicode. Only code at an edge includes this header.
#pragma once

#include <string>
#include <string_view>

namespace zl {

// Decodes CP932 bytes. A byte or pair with no character becomes U+FFFD; a lead
// byte at the end of the text is decoded on its own (U+FFFD).
std::u16string Cp932ToUtf16(std::string_view cp932);
std::string Cp932ToUtf8(std::string_view cp932);

// Encodes Unicode text as CP932; characters without a CP932 form, and bytes that
// are not valid UTF-8, become "?".
std::string Utf16ToCp932(std::u16string_view text);
std::string Utf8ToCp932(std::string_view utf8);

bool IsValidUtf8(std::string_view bytes);

// Bytes of a text file the program reads, as CP932 for the engine: valid UTF-8
// (a leading byte-order mark dropped) is converted, anything else is taken as CP932.
std::string DecodeTextFile(std::string_view bytes);

// A CP932 file name from the engine as the host's (UTF-8) path; the name is not
// otherwise changed.
inline std::string HostFileName(std::string_view cp932) { return Cp932ToUtf8(cp932); }

}  // namespace zl
