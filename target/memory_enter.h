// The commands that change memory unit by unit and show values: E (enter) with its
// interactive walk, H (a value in every radix), and the value lists that E, F, S and the
// Memory window's data dialog write.
#pragma once

#include <array>
#include <cstdint>

namespace zl {

constexpr int kValueListMax = 16;
constexpr int kQuotedTextMax = 16;

// A parsed value list.
struct ValueList {
  int count = 0;
  // B, W, D: the numbers; S: single-precision images; L: double-precision images.
  std::array<uint64_t, kValueListMax> values{};
};

// Values at ParseCursor in the unit size (B W D S L): for bytes a quoted text ("'" up to
// 16 characters "'") gives its character codes; otherwise up to 16 expressions (decimal
// floats for S and L, S narrowed to single precision), each followed by one separator,
// ending at "/" or the end of the line. Returns the count; an error (a bad value, more
// than 16, an unclosed or too long text, text behind the closing quote) sets
// CommandErrorFlag.
int ParseValueList(char size, ValueList* list);

// Parses a value list and writes it at address in the unit size with verified writes;
// returns the address behind the last unit written. A bad list: message 1; a unit outside
// the configured memory: message 108; a verify mismatch: message 8; each stops the writing.
// Outside macros the data windows are asked to refresh.
uint32_t WriteValueList(uint32_t address, char size);

struct EnterState {
  uint32_t NextEnterAddress = 0;  // behind the last unit shown or written; where a bare E goes on
};
extern EnterState g_enter;
void ResetEnterState();

// E, EB, EW, ED, ES, EL: E[size] [address] [,value ...]. Without values the units are
// shown one by one and the user's lines change them. EQ and ET are refused: E has no
// 8-byte integer unit.
void EnterCommand();
// H value [,value]: the value (or the sum and the difference, and the two as a double)
// in octal, decimal, hex, characters and as a single-precision float.
void ValueCommand();

}  // namespace zl
