#include "symbolic/evaluator.h"

#include "engine/args.h"
#include "engine/cp932.h"
#include "engine/ports.h"

namespace zl {

EvaluatorState g_eval;

void ResetEvaluatorState() { g_eval = EvaluatorState{}; }

namespace {

// Precedences (a binary operator binds when its precedence is above the current minimum).
enum : uint32_t {
  kPrecIndex = 5,
  kPrecParen = 10,
  kPrecComma = 12,
  kPrecAssign = 15,
  kPrecLogOr = 20,
  kPrecLogAnd = 30,
  kPrecBitOr = 40,
  kPrecBitXor = 50,
  kPrecBitAnd = 60,
  kPrecEquality = 70,
  kPrecRelational = 80,
  kPrecShift = 90,
  kPrecAdditive = 100,
  kPrecMultiplicative = 110,
  kPrecPrefix = 120,
};

// Nested parses allowed before the text is refused (keeps "((((..." off the stack's end).
constexpr int kMaxParseDepth = 200;

const char*& Cur() { return g_eval.ExpressionCursor; }
bool Numeric() { return g_eval.EvalMode < 2; }
void SetError(int code) {
  NoteCommandError(static_cast<int16_t>(code));
}
void SkipSpaces() {
  while (*Cur() == ' ' || *Cur() == '\t') ++Cur();
}

void SetScalar(ExprValue& v, uint32_t value) {
  v.kind = 0;
  v.flags = kValueScalar;
  v.bit_field = 0;
  v.value = value;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 99;
}

bool IsIdentChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Digits of the radix at the cursor; "_" between digits is skipped in hex and binary.
// With allow_suffix an "L" (either case) behind the digits makes the number an int.
void ReadNumber(ExprValue& v, int radix, bool allow_suffix) {
  uint32_t value = 0;
  int digits = 0;
  for (;;) {
    char c = *Cur();
    if (c == '_' && digits && (radix == 16 || radix == 2) && DigitValue(Cur()[1]) < radix) {
      ++Cur();
      continue;
    }
    int d = DigitValue(c);
    if (d >= radix) break;
    value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
    ++digits;
    ++Cur();
  }
  if (!digits) {
    SetError(1);
    return;
  }
  SetScalar(v, value);
  if (allow_suffix && (*Cur() == 'L' || *Cur() == 'l')) {
    ++Cur();
    v.type = kTypeInt;
  }
}

// 'chars': each character adds value * 256 + the character as a signed byte.
void ReadCharConstant(ExprValue& v) {
  uint32_t value = 0;
  int count = 0;
  while (static_cast<uint8_t>(*Cur()) >= 0x20 && *Cur() != '\'') {
    uint8_t ch = static_cast<uint8_t>(*Cur()++);
    if (ch == '\\') {
      char e = *Cur();
      if (static_cast<uint8_t>(e) < 0x20) break;
      ++Cur();
      switch (e) {
        case 'a': ch = 7; break;
        case 'b': ch = 8; break;
        case 't': ch = 9; break;
        case 'n': ch = 10; break;
        case 'v': ch = 11; break;
        case 'f': ch = 12; break;
        case 'r': ch = 13; break;
        case 'x':
        case 'X': {
          uint32_t x = 0;
          while (DigitValue(*Cur()) < 16) x = x * 16 + DigitValue(*Cur()++);
          ch = static_cast<uint8_t>(x);
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            uint32_t o = static_cast<uint32_t>(e - '0');
            while (*Cur() >= '0' && *Cur() <= '7') o = o * 8 + static_cast<uint32_t>(*Cur()++ - '0');
            ch = static_cast<uint8_t>(o);
          } else {
            ch = static_cast<uint8_t>(e);
          }
      }
    }
    value = value * 256 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(ch)));
    ++count;
  }
  if (*Cur() == '\'') ++Cur();
  if (!count) {
    SetError(1);
    return;
  }
  SetScalar(v, value);
}

// An identifier: up to a delimiter; double-byte characters and "::" belong to it; in
// numeric mode a "<" starts a template argument list up to its matching ">" unless a
// blank or control character comes first.
std::string_view ReadIdentifier() {
  static constexpr std::string_view kDelimiters = "+-*/&|!^<>=:().[],% \t";
  const char* start = Cur();
  for (;;) {
    char c = *Cur();
    if (c == 0) break;
    if (IsLeadByte(static_cast<uint8_t>(c)) && Cur()[1]) {
      Cur() += 2;
      continue;
    }
    if (c == ':' && Cur()[1] == ':') {
      Cur() += 2;
      continue;
    }
    if (c == '<' && Numeric()) {
      int depth = 0;
      const char* p = Cur();
      for (; static_cast<uint8_t>(*p) > 0x20; ++p) {
        if (*p == '<') ++depth;
        else if (*p == '>' && --depth == 0) break;
      }
      if (*p == '>' && depth == 0) {
        Cur() = p + 1;
        continue;
      }
      break;
    }
    if (kDelimiters.find(c) != std::string_view::npos) break;
    ++Cur();
  }
  return std::string_view(start, static_cast<size_t>(Cur() - start));
}

void ParsePrimary(ExprValue& v) {
  // Registers: "_" and a register-table row name or an ABI name, as a whole identifier.
  if (*Cur() == '_') {
    const char* p = Cur() + 1;
    while (IsIdentChar(*p)) ++p;
    uint32_t word = 0;
    if (p > Cur() + 1 && Target().RegisterValue(std::string_view(Cur() + 1, p - Cur() - 1), &word)) {
      Cur() = p;
      SetScalar(v, word);
      v.type = 6;
      return;
    }
  }
  if (Numeric()) {
    std::string_view rest(Cur());
    if (rest.starts_with("__ERR__")) {
      Cur() += 7;
      SetScalar(v, static_cast<uint32_t>(static_cast<int32_t>(g_parse.last_error)));
      return;
    }
    if (rest.starts_with("__RUN__")) {
      Cur() += 7;
      SetScalar(v, Target().RunState());
      return;
    }
  }
  v.type = kUntyped;
  char c = *Cur();
  if (Numeric()) {
    switch (c) {
      case '.':  // a source line reference: no line tables yet
        SetError(1);
        return;
      case '$': ++Cur(); ReadNumber(v, 16, false); return;
      case '@': ++Cur(); ReadNumber(v, 2, false); return;
      case '\\': ++Cur(); ReadNumber(v, 8, false); return;
      case '_':
        if (Cur()[1] >= '0' && Cur()[1] <= '9') {
          ++Cur();
          ReadNumber(v, 10, false);
          return;
        }
        break;
      case '?':  // an argument word of the current function: no frame walker yet
        if (Cur()[1] >= '0' && Cur()[1] <= '9') {
          SetError(1);
          return;
        }
        break;
      default: break;
    }
  }
  if (c == '\'') {
    ++Cur();
    ReadCharConstant(v);
    return;
  }
  if (c == '0' && (Cur()[1] == 'x' || Cur()[1] == 'X')) {
    Cur() += 2;
    ReadNumber(v, 16, true);
    return;
  }
  if (!Numeric() && c == '0') {
    ReadNumber(v, 8, true);
    return;
  }
  int radix = Numeric() ? (g_parse.InputRadix == 10 ? 10 : 16) : 10;
  if (c < '0' || c > '9') {
    const char* start = Cur();
    std::string_view name = ReadIdentifier();
    uint32_t found = 0;
    if (!name.empty() && Numeric() && Symbols().SymbolValue(name, g_eval.ScopePc, &found)) {
      SetScalar(v, found);
      return;
    }
    // Found nowhere: the name is read as a number in the default radix.
    Cur() = start;
    ReadNumber(v, radix, true);
    return;
  }
  ReadNumber(v, radix, true);
}

// A binary operator of precedence prec whose text continues for extra more characters
// behind the one the loop took. Returns non-zero when it does not bind here (the cursor
// is then just behind the operator's first character).
template <class Op>
int Binary(ExprValue& v, uint32_t prec, int extra, bool may_compound, Op op) {
  const char* after_first = Cur();
  Cur() += extra;
  if (may_compound && *Cur() == '=') {
    // Compound assignment: a side effect, which numeric mode refuses.
    SetError(Numeric() ? 1 : -2);
    return 1;
  }
  if (prec <= v.precedence) {
    Cur() = after_first;
    return 1;
  }
  ExprValue r;
  if (ParseExpression(r, prec)) return 0;
  SetScalar(v, op(v.value, r.value));
  return 0;
}

int BinaryOperator(ExprValue& v, char c) {
  char n = *Cur();
  switch (c) {
    case '!':
      if (n == '=') return Binary(v, kPrecEquality, 1, false, [](uint32_t a, uint32_t b) -> uint32_t { return a != b; });
      break;
    case '%':
      return Binary(v, kPrecMultiplicative, 0, true, [](uint32_t a, uint32_t b) { return b ? a % b : 0u; });
    case '&':
      if (n == '&') return Binary(v, kPrecLogAnd, 1, false, [](uint32_t a, uint32_t b) -> uint32_t { return a && b; });
      return Binary(v, kPrecBitAnd, 0, true, [](uint32_t a, uint32_t b) { return a & b; });
    case ')':
    case ']':
      return 1;  // ends a parenthesised (or indexed) parse; a stray one ends the expression
    case '*':
      return Binary(v, kPrecMultiplicative, 0, true, [](uint32_t a, uint32_t b) { return a * b; });
    case '+':
      if (n == '+') break;  // increment: a side effect
      return Binary(v, kPrecAdditive, 0, true, [](uint32_t a, uint32_t b) { return a + b; });
    case ',':
      return Binary(v, kPrecComma, 0, false, [](uint32_t, uint32_t b) { return b; });
    case '-':
      if (n == '-' || n == '>') break;  // decrement, member of a pointer: not in numeric mode
      return Binary(v, kPrecAdditive, 0, true, [](uint32_t a, uint32_t b) { return a - b; });
    case '/':
      return Binary(v, kPrecMultiplicative, 0, true, [](uint32_t a, uint32_t b) { return b ? a / b : 0u; });
    case '<':
      if (n == '<') return Binary(v, kPrecShift, 1, true, [](uint32_t a, uint32_t b) { return a << (b & 31); });
      if (n == '=') return Binary(v, kPrecRelational, 1, false, [](uint32_t a, uint32_t b) -> uint32_t { return a <= b; });
      return Binary(v, kPrecRelational, 0, false, [](uint32_t a, uint32_t b) -> uint32_t { return a < b; });
    case '>':
      if (n == '>') return Binary(v, kPrecShift, 1, true, [](uint32_t a, uint32_t b) { return a >> (b & 31); });
      if (n == '=') return Binary(v, kPrecRelational, 1, false, [](uint32_t a, uint32_t b) -> uint32_t { return a >= b; });
      return Binary(v, kPrecRelational, 0, false, [](uint32_t a, uint32_t b) -> uint32_t { return a > b; });
    case '=':
      if (n == '=') return Binary(v, kPrecEquality, 1, false, [](uint32_t a, uint32_t b) -> uint32_t { return a == b; });
      if (kPrecAssign < v.precedence) return 1;
      SetError(-2);  // assignment is allowed only in the C mode that asks for it
      return 1;
    case '^':
      return Binary(v, kPrecBitXor, 0, true, [](uint32_t a, uint32_t b) { return a ^ b; });
    case '|':
      if (n == '|') return Binary(v, kPrecLogOr, 1, false, [](uint32_t a, uint32_t b) -> uint32_t { return a || b; });
      return Binary(v, kPrecBitOr, 0, true, [](uint32_t a, uint32_t b) { return a | b; });
    default:
      // "(" after an operand, ":" or ";" outside a conditional, "[" "." "?" (C modes only),
      // and the characters without an operator.
      break;
  }
  SetError(1);
  return 1;
}

void PrefixOperator(ExprValue& v, char c) {
  switch (c) {
    case '!':
      if (!ParseExpression(v, kPrecPrefix)) SetScalar(v, v.value == 0);
      return;
    case '~':
    case '+':
      if (c == '+' && *Cur() == '+') break;  // pre-increment
      // Accepted only where the minimum precedence is at most that of assignment.
      if (v.precedence > kPrecAssign) break;
      if (!ParseExpression(v, kPrecPrefix)) SetScalar(v, c == '~' ? ~v.value : v.value);
      return;
    case '-':
      if (*Cur() == '-') break;  // pre-decrement
      if (!ParseExpression(v, kPrecPrefix)) SetScalar(v, 0u - v.value);
      return;
    case '*': {
      if (ParseExpression(v, kPrecPrefix)) return;
      uint32_t word = 0;
      if (!Target().ReadWord(v.value, &word)) break;
      SetScalar(v, word);
      return;
    }
    case '&':
      // The operand needs a location; numeric mode values have none.
      if (ParseExpression(v, kPrecPrefix)) return;
      break;
    case '(':
      if (ParseExpression(v, kPrecParen)) return;
      if (*Cur() == ')') {
        ++Cur();
        return;
      }
      break;
    default: break;
  }
  SetError(1);
}

}  // namespace

int ParseExpression(ExprValue& v, uint32_t min_precedence) {
  if (g_parse.CommandErrorFlag) return 1;
  if (g_eval.depth >= kMaxParseDepth) {
    SetError(1);
    return 1;
  }
  struct Depth {
    Depth() { ++g_eval.depth; }
    ~Depth() { --g_eval.depth; }
  } depth;
  uint32_t saved = v.precedence;
  v.precedence = min_precedence;
  SkipSpaces();
  char c = *Cur();
  if (c != 0) ++Cur();
  if ((c >= '!' && c <= '-' && c != '$' && c != '\'') || c == '~') {
    PrefixOperator(v, c);
  } else {
    if (c != 0) --Cur();
    // "VAL(" switches to a C mode, which is not available yet.
    std::string_view rest(Cur());
    if (Numeric() && rest.size() >= 4 && (rest[0] | 0x20) == 'v' && (rest[1] | 0x20) == 'a' &&
        (rest[2] | 0x20) == 'l' && rest[3] == '(')
      SetError(1);
    else
      ParsePrimary(v);
  }
  for (;;) {
    SkipSpaces();
    if (g_parse.CommandErrorFlag) {
      v.precedence = saved;
      return 1;
    }
    char op = *Cur()++;
    int stop = 0;
    if (op == 0) {
      if (min_precedence >= 1 && min_precedence <= kPrecParen) SetError(1);
      stop = 1;
    } else if ((op >= '!' && op <= '/') || (op >= ':' && op <= '>') || op == '^' || op == '|' || op == '[' ||
               op == ']' || op == '?') {
      stop = BinaryOperator(v, op);
    } else {
      SetError(1);
      stop = 1;
    }
    if (stop) break;
  }
  --Cur();
  v.precedence = saved;
  return g_parse.CommandErrorFlag;
}

uint32_t EvaluateNumber(const char** cursor) {
  struct Restore {
    EvaluatorState saved = g_eval;
    ~Restore() { g_eval = saved; }
  } restore;
  g_eval.EvalMode = 0;
  g_eval.ScopePc = Target().RegisterWord(kRegisterWordPc);
  g_eval.ExpressionCursor = *cursor;
  ExprValue v;
  ParseExpression(v, 0);
  *cursor = g_eval.ExpressionCursor;
  return v.value;
}

}  // namespace zl
