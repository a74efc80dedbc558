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
// The part of a path behind its last '/', ':' or '\' (double-byte characters whole).
std::string_view FileNamePart(std::string_view path);
// Name patterns: '*' matches any run of characters, '?' one character (a double-byte
// character is one). 0 no match, 1 a match without wildcards, 2 a match a wildcard took
// part in.
int MatchWildcard(std::string_view pattern, std::string_view name, bool ignore_case);

inline uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace zl
