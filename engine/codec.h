// Text conversion at the engine's edges: the engine keeps text as CP932 bytes,
// files it writes and everything the user sees outside it are Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zl {

// Shift-JIS lead bytes: the first byte of a double-byte character.
constexpr bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// Half-width katakana: one byte, one cell.
constexpr bool IsHalfWidthKana(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

// Cells a character starting with byte b takes on the screen (the trail byte of a
// double-byte character is counted with its lead).
constexpr int CellWidth(uint8_t b) { return IsLeadByte(b) ? 2 : 1; }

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
