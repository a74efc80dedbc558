// The expression evaluator. One precedence-climbing parser serves the command arguments
// (numeric mode) and the C expressions of the views and of ? and VAL (C modes).
//
// Numeric mode, as every number argument reads it:
//   $hex  @binary  \octal  _decimal  0Xhex  'chars'  digits in InputRadix (an "L" suffix
//   is allowed on the last two); "_" between digits is skipped in hex and binary numbers;
//   operators  * / % + - << >> < <= > >= == != & ^ | && || ,  prefix  ! ~ + - *  and ( ).
//   Arithmetic is unsigned 32-bit: a zero divisor gives 0, >> is logical, comparisons are
//   unsigned; && and || evaluate both sides. A name that is neither a local nor a global
//   symbol is read as a number in InputRadix ("FF" with radix 16). VAL(expr) evaluates a
//   C expression; .file:line and .func+n are the addresses of source lines.
// C modes (2 without side effects, 3 with assignment): names are the loaded program's
//   variables (local, member of this, static, global; then again from the PC), typed;
//   members, indexing, pointer arithmetic, casts, SIZEOF, ?:, assignment and increments.
//   Operands take C's integer promotions and usual arithmetic conversions (int, unsigned,
//   long long, unsigned long long, float, double); constants take C's types (a hexadecimal
//   constant above 0x7FFFFFFF is unsigned, one above 32 bits long long; "1.5" is a double);
//   casts convert values; enumerators and typedef names are known; &&, || and ?: evaluate
//   only the side C evaluates (the other side is parsed without effects or target reads).
// Errors go to g_parse.CommandErrorFlag (1 syntax, unknown name or wrong operand, -1 store
// full, -2 side effect not allowed, -3 a function's name, -4 a value the memory layer could
// not read, -5 a division by zero); once it is set every further parse returns at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zl {

// The value record (the layout of a scope record, so a found variable copies in whole).
struct ExprValue {
  uint8_t kind = 0;          // 0 plain value, 3 static, 4 frame-relative, 5 register, 6 global
                             // symbol, 7 held (kValueHeld)
  uint8_t flags = 0;         // 0x80 value holds a scalar; 0x40 value holds an address value
  uint32_t location = 0;     // address, frame offset or register number, by kind
  uint32_t type = 0xFFFFFFFF;  // type number; 0xFFFFFFFF untyped
  uint32_t bit_field = 0;     // width << 8 | bit offset for a bit-field member
  uint32_t precedence = 0;   // scratch: the minimum precedence of the parse filling this record
  uint32_t value = 0;        // the value, or the address for flag 0x40
  uint32_t value_high = 0;   // flag 0x80 with an 8-byte type: the high word (a long long's,
                             // or of the double that a float or double holds)
  uint32_t base_register = 0; // frame-relative variables: register number + 1 of the frame base
};

// A value of its own that no single place holds (a variable in pieces, a computed value):
// its bytes are in the value printer's held store (g_value_print.held), at location.
constexpr uint8_t kValueHeld = 7;

constexpr uint8_t kValueScalar = 0x80;
constexpr uint8_t kValueAddress = 0x40;
constexpr uint8_t kValueUnreadable = 0x20;  // the fetch found the memory unreadable
constexpr uint32_t kUntyped = 0xFFFFFFFF;
constexpr uint32_t kTypeInt = 2;
constexpr uint32_t kTypeUint = 6;

// Evaluation errors besides 1.
constexpr int kEvalStoreFull = -1;
constexpr int kEvalSideEffect = -2;
constexpr int kEvalFunctionName = -3;
constexpr int kEvalUnreadable = -4;
constexpr int kEvalDivideByZero = -5;

// What an error 1 of a C expression met: a name (or member) found nowhere, a variable whose
// type the program's debugging information does not describe, a cast's type or a nesting
// of parentheses deeper than the evaluator takes, or anything else (syntax, an operand of
// the wrong kind).
enum class EvalFault : uint8_t { kOther, kUnknownName, kUnreadableType, kTooDeep };

struct EvaluatorState {
  int16_t EvalMode = 0;                    // 0 numeric, 2 C without side effects, 3 C with assignment
  const char* ExpressionCursor = nullptr;  // the parser's position
  uint32_t ScopePc = 0;                    // code address whose scope finds locals
  int depth = 0;                           // nested parses (bounded, so that "((((..." cannot exhaust the stack)
  int no_effects = 0;                      // > 0 while an untaken side is parsed: no stores, no target reads
  int conditional = 0;                     // open "?" whose ":" ends the parse of its middle part
  // ExpressionScopeRange: code addresses in which every variable of the last expression is
  // visible; callers that keep an expression reset it. scope_high 0: nothing recorded yet.
  uint32_t scope_low = 0;
  uint32_t scope_high = 0;
  EvalFault fault = EvalFault::kOther;  // the last EvaluateExpression's error 1 (kept after it)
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

// Evaluates a C expression (its defines expanded) in the scope of scope_pc, with or
// without assignment, into out; returns 0 or the error (1, -1, -2, -3). The caller's
// CommandErrorFlag is left as it was. The text is parsed from a private copy.
int EvaluateExpression(ExprValue& out, uint32_t scope_pc, std::string_view text, bool allow_assign);

// The parser: returns non-zero when an error is set.
int ParseExpression(ExprValue& v, uint32_t min_precedence);
// Fetches the value of the variable v describes (flags 0x80 or 0x40), when it has one.
void FetchValue(ExprValue& v);

// A source line place (file:line, func, func+n, n) at *cursor: 0 with the module
// name and line, 1 when it names no line.
int ParseLineSpec(const char** cursor, std::string* module, uint32_t* line);

}  // namespace zl
