// The expression evaluator. One precedence-climbing parser serves the command
// arguments (numeric mode: numbers, radix prefixes, character constants, operators and
// parentheses over 32-bit words) and, later, the C expressions of the views.
//
// Numeric mode, as every number argument reads it:
//   $hex  @binary  \octal  _decimal  0Xhex  'chars'  digits in InputRadix (an "L" suffix
//   is allowed on the last two); "_" between digits is skipped in hex and binary numbers;
//   operators  * / % + - << >> < <= > >= == != & ^ | && || ,  prefix  ! ~ + - *  and ( ).
//   Arithmetic is unsigned 32-bit: a zero divisor gives 0, >> is logical, comparisons are
//   unsigned; && and || evaluate both sides. A name that is neither a local nor a global
//   symbol is read as a number in InputRadix ("FF" with radix 16).
// Errors go to g_parse.CommandErrorFlag (1 syntax or unknown, -2 side effect not allowed);
// once it is set every further parse returns at once.
// Symbols come through the symbol port; registers ("_name"), memory ("*x"), the PC that
// scopes the locals and __RUN__ through the target port.
#pragma once

#include <cstdint>
#include <string_view>

namespace zl {

// The value record (the layout of a scope record, so a found variable copies in whole).
struct ExprValue {
  uint8_t kind = 0;          // 0 plain value, 3 static, 4 frame-relative, 5 register, 6 global symbol
  uint8_t flags = 0;         // 0x80 value holds a scalar; 0x40 value holds an address value
  uint32_t location = 0;     // address, frame offset or register number, by kind
  uint32_t type = 0xFFFFFFFF;  // type number; 0xFFFFFFFF untyped
  uint32_t bit_field = 0;     // width << 8 | bit offset for a bit-field member
  uint32_t precedence = 0;   // scratch: the minimum precedence of the parse filling this record
  uint32_t value = 0;        // the value, or the address for flag 0x40
  uint32_t base_register = 0; // frame-relative variables: register number + 1 of the frame base
};

constexpr uint8_t kValueScalar = 0x80;
constexpr uint8_t kValueAddress = 0x40;
constexpr uint32_t kUntyped = 0xFFFFFFFF;
constexpr uint32_t kTypeInt = 2;

struct EvaluatorState {
  int16_t EvalMode = 0;                    // 0 numeric, 2 C without side effects, 3 C with assignment
  const char* ExpressionCursor = nullptr;  // the parser's position
  uint32_t ScopePc = 0;                    // code address whose scope finds locals
  int depth = 0;                           // nested parses (bounded, so that "((((..." cannot exhaust the stack)
};
extern EvaluatorState g_eval;

void ResetEvaluatorState();

// Evaluates the text at *cursor in numeric mode and leaves *cursor where the parse
// stopped (the NUL, or the character that ended the expression, such as a stray ")").
// Returns the value; errors are left in g_parse.CommandErrorFlag, and nothing is
// evaluated while it is already set. The text is only read.
uint32_t EvaluateNumber(const char** cursor);
inline uint32_t EvaluateNumber(char** cursor) {
  const char* c = *cursor;
  uint32_t v = EvaluateNumber(&c);
  *cursor = const_cast<char*>(c);
  return v;
}

// The parser: returns non-zero when an error is set.
int ParseExpression(ExprValue& v, uint32_t min_precedence);

}  // namespace zl
