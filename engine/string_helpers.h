// Shared text helpers of the engine. Texts are CP932: upper-casing touches ASCII letters
// only and never the second byte of a double-byte character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zl {

int CompareText(std::string_view a, std::string_view b);  // unsigned bytes (the macro directory order)
// Length of name when every character of name equals the upper-cased text at the same
// place; 0 otherwise (also for a missing name).
size_t PrefixLength(std::string_view name, std::string_view text);

inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
// Blanks of the command language: every byte from 1 to 32.
constexpr bool IsBlank(uint8_t c) { return c >= 1 && c <= 32; }
// Upper-cases the ASCII letters of a CP932 text, leaving double-byte characters whole.
std::string UpperCaseText(std::string_view text);

inline uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace zl
