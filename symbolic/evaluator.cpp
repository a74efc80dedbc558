#include "symbolic/evaluator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "debuginfo/frames.h"
#include "debuginfo/modules.h"
#include "debuginfo/places.h"
#include "debuginfo/scopes.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_leaves.h"
#include "debuginfo/type_slots.h"
#include "engine/args.h"
#include "engine/cp932.h"
#include "engine/ports.h"
#include "engine/source_files.h"
#include "symbolic/breakpoint_places.h"
#include "symbolic/code_pane.h"
#include "symbolic/defines.h"
#include "symbolic/types.h"
#include "symbolic/value_print.h"
#include "target/float_text.h"
#include "target/memory_layer.h"
#include "target/register_commands.h"
#include "target/registers.h"

namespace zl {

EvaluatorState g_eval;

void ResetEvaluatorState() { g_eval = EvaluatorState{}; }

namespace {

// Precedences (a binary operator binds when its precedence is above the current minimum).
enum : uint32_t {
  kPrecIndex = 5,
  kPrecParen = 10,
  kPrecComma = 12,
  kPrecConditionalMiddle = 14,
  kPrecAssign = 15,
  kPrecConditional = 17,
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
  kPrecCast = 115,
  kPrecPrefix = 120,
};

// Nested parses allowed before the text is refused (keeps "((((..." off the stack's end).
constexpr int kMaxParseDepth = 200;

const char*& Cur() { return g_eval.ExpressionCursor; }
bool Numeric() { return g_eval.EvalMode < 2; }
bool Skipping() { return g_eval.no_effects > 0; }
void SetError(int code) { NoteCommandError(static_cast<int16_t>(code)); }
bool Failed() { return g_parse.CommandErrorFlag != 0; }
void SkipSpaces() {
  while (*Cur() == ' ' || *Cur() == '\t') ++Cur();
}

// Parses the untaken side of &&, || or ?: without effects or target reads.
struct NoEffects {
  NoEffects() { ++g_eval.no_effects; }
  ~NoEffects() { --g_eval.no_effects; }
};

void SetScalar(ExprValue& v, uint32_t value) {
  v.kind = 0;
  v.flags = kValueScalar;
  v.bit_field = 0;
  v.value = value;
  v.value_high = 0;
}

// Replaces v by r, keeping the precedence of the parse that fills v.
void Replace(ExprValue& v, const ExprValue& r) {
  uint32_t p = v.precedence;
  v = r;
  v.precedence = p;
}

bool HasValue(const ExprValue& v) { return (v.flags & (kValueScalar | kValueAddress)) != 0; }

// ---- C's arithmetic ----

int ClassOfType(uint32_t type) {
  if (type == kUntyped) return kClassInt;
  return ValueClassOfType(type);
}

// The arithmetic types of C's usual conversions, integers by rank (long long holds every
// unsigned int).
enum class Arith : uint8_t { kNone, kInt, kUint, kLong, kUlong, kFloat, kDouble };

bool IsFloating(Arith a) { return a == Arith::kFloat || a == Arith::kDouble; }
bool IsSignedArith(Arith a) { return a == Arith::kInt || a == Arith::kLong; }

// The arithmetic type of a value class without promotion (kNone: not arithmetic).
Arith ArithOfClass(int c) {
  switch (c) {
    case kClassChar:
    case kClassUchar:
    case kClassShort:
    case kClassUshort:
    case kClassBool:
    case kClassInt:
    case kClassEnum:
      return Arith::kInt;
    case kClassUint: return Arith::kUint;
    case kClassLong64: return Arith::kLong;
    case kClassUlong64: return Arith::kUlong;
    case kClassFloat: return Arith::kFloat;
    case kClassDouble: return Arith::kDouble;
    default: return Arith::kNone;
  }
}

// A value's type after the integer promotions: char, short, their unsigned forms, bool,
// enumerations and bit fields narrower than int become int.
Arith PromotedArith(const ExprValue& v) {
  const int c = ClassOfType(v.type);
  if (c == kClassUint && v.bit_field && (v.bit_field >> 8 & 0xFF) < 32) return Arith::kInt;
  return ArithOfClass(c);
}

uint32_t TypeOfArith(Arith a) {
  switch (a) {
    case Arith::kUint: return kTypeUint;
    case Arith::kLong: return kBaseLong64;
    case Arith::kUlong: return kBaseUlong64;
    case Arith::kFloat: return kBaseFloat;
    case Arith::kDouble: return kBaseDouble;
    default: return kTypeInt;
  }
}

// The common type of two promoted operands.
Arith CommonArith(Arith a, Arith b) {
  if (a == Arith::kDouble || b == Arith::kDouble) return Arith::kDouble;
  if (a == Arith::kFloat || b == Arith::kFloat) return Arith::kFloat;
  return std::max(a, b);
}

// A scalar as C computes with it.
struct Number {
  Arith type = Arith::kInt;
  uint64_t bits = 0;  // integers: the value, sign-extended for the signed types
  double real = 0;    // floating types
};

Number NumberOf(const ExprValue& v) {
  Number n;
  n.type = PromotedArith(v);
  switch (n.type) {
    case Arith::kInt: n.bits = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v.value))); break;
    case Arith::kUint: n.bits = v.value; break;
    case Arith::kLong:
    case Arith::kUlong: n.bits = HeldLong64(v); break;
    case Arith::kFloat:
    case Arith::kDouble: n.real = std::bit_cast<double>(HeldLong64(v)); break;
    case Arith::kNone: n.type = Arith::kUint; n.bits = v.value; break;
  }
  return n;
}

// A floating value cut toward zero to an integer type (NaN gives 0; values beyond the
// type's range give its nearest end).
uint64_t TruncateReal(double d, Arith to) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  constexpr double kTwo63 = 9223372036854775808.0;
  switch (to) {
    case Arith::kInt:
      return static_cast<uint64_t>(static_cast<int64_t>(std::clamp(d, -2147483648.0, 2147483647.0)));
    case Arith::kUint:
      // A negative value wraps, as the hardware's conversion through a wider integer does.
      if (d < 0) return static_cast<uint64_t>(static_cast<int64_t>(std::max(d, -kTwo63))) & 0xFFFFFFFFu;
      return static_cast<uint64_t>(std::min(d, 4294967295.0));
    case Arith::kLong:
      if (d >= kTwo63) return static_cast<uint64_t>(INT64_MAX);
      return static_cast<uint64_t>(static_cast<int64_t>(std::max(d, -kTwo63)));
    default:
      if (d < 0) return static_cast<uint64_t>(static_cast<int64_t>(std::max(d, -kTwo63)));
      if (d >= 2 * kTwo63) return UINT64_MAX;
      return static_cast<uint64_t>(d);
  }
}

Number Convert(const Number& n, Arith to) {
  if (n.type == to || to == Arith::kNone) return n;
  Number out;
  out.type = to;
  if (IsFloating(to)) {
    double d = IsFloating(n.type)       ? n.real
               : IsSignedArith(n.type) ? static_cast<double>(static_cast<int64_t>(n.bits))
                                        : static_cast<double>(n.bits);
    out.real = to == Arith::kFloat ? FloatToDouble(DoubleToFloat(d)) : d;
    return out;
  }
  out.bits = IsFloating(n.type) ? TruncateReal(n.real, to) : n.bits;
  if (to == Arith::kInt) out.bits = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(out.bits)));
  if (to == Arith::kUint) out.bits &= 0xFFFFFFFFu;
  return out;
}

bool IsZero(const Number& n) { return IsFloating(n.type) ? n.real == 0 : n.bits == 0; }

// v becomes the plain value n.
void SetNumber(ExprValue& v, const Number& n) {
  v.kind = 0;
  v.flags = kValueScalar;
  v.bit_field = 0;
  v.type = TypeOfArith(n.type);
  if (IsFloating(n.type))
    HoldLong64(v, std::bit_cast<uint64_t>(n.real));
  else if (n.type == Arith::kLong || n.type == Arith::kUlong)
    HoldLong64(v, n.bits);
  else
    HoldLong64(v, n.bits & 0xFFFFFFFFu);
}

// A scalar converted as C converts it to a variable of the value class c (narrowed to
// char, short or bool).
Number ConvertToClass(const Number& n, int c) {
  Arith to = ArithOfClass(c);
  if (to == Arith::kNone) to = Arith::kUint;  // a pointer
  Number out = Convert(n, to);
  switch (c) {
    case kClassChar: out.bits = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(out.bits))); break;
    case kClassUchar: out.bits &= 0xFF; break;
    case kClassShort: out.bits = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(out.bits))); break;
    case kClassUshort: out.bits &= 0xFFFF; break;
    case kClassBool: out.bits = IsZero(n) ? 0 : 1; break;
    default: break;
  }
  return out;
}

// Whether v holds a value of the kinds asked for (kValueScalar, kValueAddress); the error
// otherwise: -4 for a value the memory layer could not read, else 1.
bool Holds(const ExprValue& v, uint8_t kinds) {
  if (v.flags & kinds) return true;
  SetError((v.flags & kValueUnreadable) ? kEvalUnreadable : 1);
  return false;
}

// A pointer whose own value could not be read cannot be followed (error -4).
bool PointerReadable(const ExprValue& v) {
  if (!(v.flags & kValueUnreadable)) return true;
  SetError(kEvalUnreadable);
  return false;
}

// A scalar operand of C's arithmetic, or an address value taken as unsigned int.
Number OperandNumber(const ExprValue& v) {
  if (v.flags & kValueScalar) return NumberOf(v);
  Number n;
  n.type = Arith::kUint;
  n.bits = v.value;
  return n;
}

// l op r as C computes it, in the common type (shifts: in the left operand's type); false
// with the error set for operands the operator does not take and for a zero divisor.
bool ComputeNumber(char op, const Number& l, const Number& r, Number* out) {
  const bool shift = op == '<' || op == '>';
  const bool integral_only = shift || op == '%' || op == '&' || op == '|' || op == '^';
  if (integral_only && (IsFloating(l.type) || IsFloating(r.type))) {
    SetError(1);
    return false;
  }
  if (shift) {
    const bool wide = l.type == Arith::kLong || l.type == Arith::kUlong;
    const uint32_t count = static_cast<uint32_t>(r.bits) & (wide ? 63 : 31);
    Number n = l;
    if (op == '<')
      n.bits = l.bits << count;
    else if (IsSignedArith(l.type))
      n.bits = static_cast<uint64_t>(static_cast<int64_t>(l.bits) >> count);
    else
      n.bits = l.bits >> count;
    *out = Convert(Number{Arith::kUlong, n.bits, 0}, l.type);
    return true;
  }
  const Arith t = CommonArith(l.type, r.type);
  const Number a = Convert(l, t), b = Convert(r, t);
  Number n;
  n.type = t;
  if (IsFloating(t)) {
    switch (op) {
      case '*': n.real = a.real * b.real; break;
      case '/': n.real = a.real / b.real; break;
      case '+': n.real = a.real + b.real; break;
      case '-': n.real = a.real - b.real; break;
      default: SetError(1); return false;
    }
    *out = Convert(Number{Arith::kDouble, 0, n.real}, t);
    return true;
  }
  const bool is_signed = IsSignedArith(t);
  const int64_t sa = static_cast<int64_t>(a.bits), sb = static_cast<int64_t>(b.bits);
  switch (op) {
    case '*': n.bits = a.bits * b.bits; break;
    case '/':
    case '%':
      if (b.bits == 0) {
        // An operand C does not evaluate (the untaken side of ?:, && or ||) divides nothing.
        if (Skipping()) {
          n.bits = 0;
          break;
        }
        SetError(kEvalDivideByZero);
        return false;
      }
      if (is_signed && sb == -1)  // also the one quotient that overflows
        n.bits = op == '/' ? 0 - a.bits : 0;
      else if (is_signed)
        n.bits = static_cast<uint64_t>(op == '/' ? sa / sb : sa % sb);
      else
        n.bits = op == '/' ? a.bits / b.bits : a.bits % b.bits;
      break;
    case '+': n.bits = a.bits + b.bits; break;
    case '-': n.bits = a.bits - b.bits; break;
    case '&': n.bits = a.bits & b.bits; break;
    case '|': n.bits = a.bits | b.bits; break;
    case '^': n.bits = a.bits ^ b.bits; break;
    default: SetError(1); return false;
  }
  *out = Convert(Number{Arith::kUlong, n.bits, 0}, t);
  return true;
}

// Numeric mode: unsigned 32-bit words; a zero divisor gives 0, >> is logical.
uint32_t ComputeWord(char op, uint32_t a, uint32_t b) {
  switch (op) {
    case '*': return a * b;
    case '/': return b ? a / b : 0;
    case '%': return b ? a % b : 0;
    case '+': return a + b;
    case '-': return a - b;
    case '<': return a << (b & 31);
    case '>': return a >> (b & 31);
    case '&': return a & b;
    case '|': return a | b;
    case '^': return a ^ b;
    default: return 0;
  }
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
// Numeric mode: a 32-bit word (more is an error); with allow_suffix an "L" (either case)
// behind the digits makes the number an int. C modes: C's constants, up to 64 bits, with
// the suffixes U, L and LL; a constant that fits an int stays untyped (an int), a larger
// one takes the first of C's types that holds it (unsigned int only for octal and
// hexadecimal constants, or with U; long is the 4-byte int).
void ReadNumber(ExprValue& v, int radix, bool allow_suffix) {
  uint64_t value = 0;
  int digits = 0;
  bool overflow = false;
  for (;;) {
    char c = *Cur();
    if (c == '_' && digits && (radix == 16 || radix == 2) && DigitValue(Cur()[1]) < radix) {
      ++Cur();
      continue;
    }
    int d = DigitValue(c);
    if (d >= radix) break;
    if (value > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(radix)) overflow = true;
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    ++digits;
    ++Cur();
  }
  if (!digits || overflow || (Numeric() && value > 0xFFFFFFFFu)) {
    SetError(1);
    return;
  }
  SetScalar(v, static_cast<uint32_t>(value));
  if (Numeric()) {
    if (allow_suffix && (*Cur() == 'L' || *Cur() == 'l')) {
      ++Cur();
      v.type = kTypeInt;
    }
    return;
  }
  bool is_unsigned = false;
  int longs = 0;
  if (allow_suffix) {
    for (;;) {
      if ((*Cur() == 'U' || *Cur() == 'u') && !is_unsigned) {
        is_unsigned = true;
        ++Cur();
      } else if ((*Cur() == 'L' || *Cur() == 'l') && longs == 0) {
        longs = (Cur()[1] == Cur()[0]) ? 2 : 1;
        Cur() += longs;
      } else {
        break;
      }
    }
  }
  const bool decimal = radix == 10;
  Arith type = Arith::kInt;
  if (longs < 2 && !is_unsigned && value <= 0x7FFFFFFFu)
    type = Arith::kInt;
  else if (longs < 2 && value <= 0xFFFFFFFFu && (is_unsigned || !decimal))
    type = Arith::kUint;
  else if (!is_unsigned && value <= static_cast<uint64_t>(INT64_MAX))
    type = Arith::kLong;
  else
    type = Arith::kUlong;
  if (type == Arith::kInt && longs == 0) return;  // untyped: an int
  SetNumber(v, Number{type, value, 0});
}

// A floating constant of C at the cursor (digits with a '.' or an exponent, an optional
// 'f' or 'l'); false, with the cursor kept, when the digits there are no such constant.
bool ReadFloatingConstant(ExprValue& v) {
  const char* p = Cur();
  while (*p >= '0' && *p <= '9') ++p;
  const bool fraction = *p == '.' && p[1] >= '0' && p[1] <= '9';
  const bool exponent = (*p == 'e' || *p == 'E') &&
                        ((p[1] >= '0' && p[1] <= '9') || ((p[1] == '+' || p[1] == '-') && p[2] >= '0' && p[2] <= '9'));
  const bool trailing_point = *p == '.' && !IsIdentChar(p[1]) && p[1] != '.';
  if (!fraction && !exponent && !trailing_point) return false;
  char* end = nullptr;
  const double d = std::strtod(Cur(), &end);
  if (end == Cur()) return false;
  Cur() = end;
  Number n{Arith::kDouble, 0, d};
  if (*Cur() == 'f' || *Cur() == 'F') {
    ++Cur();
    n = Convert(n, Arith::kFloat);
  } else if (*Cur() == 'l' || *Cur() == 'L') {
    ++Cur();
  }
  SetNumber(v, n);
  return true;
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
// numeric mode a "<" behind the name's first characters starts a template argument list
// up to its matching ">" unless a blank or control character comes first or a bracket in
// it is not closed (TemplateArgumentsEnd). In C modes "?" also ends it (a?b:c).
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
      const char* end = TemplateArgumentsEnd(start, Cur());
      if (!end) break;
      Cur() = end + 1;
      continue;
    }
    if (kDelimiters.find(c) != std::string_view::npos) break;
    if (!Numeric() && (c == '?' || c == '~' || c == ';' || c == '\'' || c == '"')) break;
    ++Cur();
  }
  return std::string_view(start, static_cast<size_t>(Cur() - start));
}

// Narrows ExpressionScopeRange to [low, high].
void NarrowScopeRange(uint32_t low, uint32_t high) {
  if (g_eval.scope_high == 0) {
    g_eval.scope_low = low;
    g_eval.scope_high = high;
    return;
  }
  g_eval.scope_low = std::max(g_eval.scope_low, low);
  g_eval.scope_high = std::min(g_eval.scope_high, high);
}

void NarrowToLastScope() {
  const StoreCurrent& cur = g_store.current;
  uint32_t high = cur.scope_length ? cur.scope_start + cur.scope_length - 1 : 0xFFFFFFFF;
  NarrowScopeRange(cur.scope_start, high);
}

void CopyScopeRecord(ExprValue& v, const ScopeRecord& r) {
  v.kind = r.kind;
  v.flags = 0;
  v.location = r.value;
  v.type = r.type;
  v.bit_field = 0;
  v.value = 0;
  v.base_register = r.base_register;
}

// A C name in the scope of pc: local, member of this, static, global.
bool LookUpName(ExprValue& v, std::string_view name, uint32_t pc) {
  if (uint32_t found = FindFrameLocal(name, pc)) {
    ScopeRecord place;
    // Optimised code may leave the variable without a place where its frame runs, or with
    // a place an expression computes: without a value there it has none; nor has any frame's
    // variable while the stop's registers are unknown.
    bool has_value = VariablePlaceAt(ScopeAt(found - 1), SelectedFramePlaceAddress(), &place);
    const StoreCurrent& cur = g_store.current;
    const bool in_frame =
        place.kind == 4 || place.kind == 5 || place.kind == kScopeExpression || cur.argument_found;
    if (in_frame && !RegistersKnown()) has_value = false;
    if (place.kind == kScopeExpression && (Skipping() || !has_value)) {
      CopyScopeRecord(v, place);  // no target reads: a placeholder
      v.kind = 6;
    } else {
      has_value = PlaceVariableValue(place, &v) && has_value;
    }
    if (!has_value && !Skipping()) SetError(1);
    if (cur.argument_found) {
      v.kind = cur.argument_in_register ? 5 : 6;
      v.location = cur.argument_location;
      if (!Skipping() && has_value) HoldRegisterAggregate(&v);
    }
    NarrowToLastScope();
    return true;
  }
  if (name != "this") {
    if (uint32_t self = FindFrameLocal("this", pc)) {
      ExprValue t;
      CopyScopeRecord(t, ScopeAt(self - 1));
      if (IndexValue(t, 0) && MemberValue(t, name)) {
        Replace(v, t);
        NarrowToLastScope();
        return true;
      }
    }
  }
  if (uint32_t found = FindStaticByName(name, pc)) {
    CopyScopeRecord(v, ScopeAt(found - 1));
    NarrowToLastScope();
    return true;
  }
  if (uint32_t found = FindSymbol(name, FindMode::kCName)) {
    const SymbolRecord& s = SymbolAt(found - 1);
    v.kind = 6;
    v.flags = 0;
    v.location = s.value;
    v.type = s.type;
    v.bit_field = 0;
    v.value = 0;
    v.base_register = 0;
    NarrowScopeRange(0, 0xFFFFFFFF);
    return true;
  }
  return false;
}

// A static of any compile unit, the first unit's of the name: the address is the same
// from every scope.
bool LookUpStaticOfAnyUnit(ExprValue& v, std::string_view name) {
  const uint32_t found = FindStaticInAnyUnit(name);
  if (found == 0) return false;
  CopyScopeRecord(v, ScopeAt(found - 1));
  NarrowScopeRange(0, 0xFFFFFFFF);
  return true;
}

// A variable of a type the debugging information does not describe (the loader found it
// damaged) has no value: error 1, named as the information's fault.
bool Undescribed(ExprValue& v) {
  if (!TypeNamesNothing(v.type)) return false;
  g_eval.fault = EvalFault::kUnreadableType;
  SetError(1);
  return true;
}

void ParseCName(ExprValue& v) {
  const char* start = Cur();
  std::string name(ReadIdentifier());
  if (name.empty()) {
    SetError(1);
    return;
  }
  uint32_t pc = Target().RegisterWord(kRegisterWordPc);
  // The look-ups leave the frame base of a local in the store's current state.
  bool found = LookUpName(v, name, g_eval.ScopePc) || (g_eval.ScopePc != pc && LookUpName(v, name, pc)) ||
               LookUpStaticOfAnyUnit(v, name);
  if (!found) {
    // An enumerator: a constant of its enumeration.
    uint32_t type = 0, value = 0;
    if (FindEnumerator(name, &type, &value)) {
      SetScalar(v, value);
      v.type = type;
      return;
    }
    g_eval.fault = EvalFault::kUnknownName;
    Cur() = start;
    ReadNumber(v, 10, true);  // a name is not a number: error 1
    return;
  }
  if (Failed()) return;
  if (Undescribed(v)) return;
  if (ClassOfType(v.type) == kClassFunction && (v.kind == 3 || v.kind == 6)) {
    // A function's name is its address, of its function type (compared, assigned to a
    // function pointer; "&" makes the pointer).
    v.flags = kValueAddress;
    v.value = v.location;
    v.value_high = 0;
    return;
  }
  if (!IsVariableType(v.type)) {
    SetError(kEvalFunctionName);
    return;
  }
  FetchValue(v);
}

// A numeric-mode line place after ".": the address of the line.
void ParseLineAddress(ExprValue& v) {
  std::string module;
  uint32_t line = 0;
  const char* c = Cur();
  if (ParseLineSpec(&c, &module, &line)) {
    SetError(1);
    return;
  }
  Cur() = c;
  uint32_t address = 0;
  StoreCurrentGuard keep;
  uint32_t found = LineToAddress(module, line ? line : 1, &address);
  if (found == 0 || found == kNoLine) {
    SetError(1);
    return;
  }
  SetScalar(v, address);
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
      v.type = kTypeUint;
      return;
    }
    // A register the last stop could not read has no value to give.
    if (p > Cur() + 1 && RegisterValueUnknown(std::string_view(Cur() + 1, p - Cur() - 1))) {
      Cur() = p;
      SetError(kEvalUnreadable);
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
      case '.':
        ++Cur();
        ParseLineAddress(v);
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
      case '?':  // ?n: word n of the current function's argument area
        if (Cur()[1] >= '0' && Cur()[1] <= '9') {
          ++Cur();
          uint32_t n = 0;
          while (*Cur() >= '0' && *Cur() <= '9') {
            n = n > 1000 ? n : n * 10 + static_cast<uint32_t>(*Cur() - '0');
            ++Cur();
          }
          // The walk that finds the argument count must not move the selected frame.
          const FrameWalkState saved_walk = g_walk;
          const StoreCurrent saved_current = g_store.current;
          const uint32_t count_plus_one = FindReturnAddress();
          const uint32_t word = count_plus_one != 0 && n + 1 < count_plus_one ? ReadFrameWord(n) : 0;
          g_walk = saved_walk;
          g_store.current = saved_current;
          if (count_plus_one == 0 || n + 1 >= count_plus_one) {
            SetError(1);
            return;
          }
          SetScalar(v, word);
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
  if (!Numeric() && c >= '0' && c <= '9' && ReadFloatingConstant(v)) return;
  if (!Numeric() && c == '0') {
    ReadNumber(v, 8, true);
    return;
  }
  int radix = Numeric() ? (g_parse.InputRadix == 10 ? 10 : 16) : 10;
  if (c < '0' || c > '9') {
    if (!Numeric()) {
      ParseCName(v);
      return;
    }
    // "file.c:line" and "file.c:function": line places as with ".".
    if (FilePlaceColon(Cur())) {
      ParseLineAddress(v);
      return;
    }
    const char* start = Cur();
    std::string_view name = ReadIdentifier();
    uint32_t found = 0;
    if (!name.empty() && Symbols().SymbolValue(name, g_eval.ScopePc, &found)) {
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

uint32_t AddressOfRecord(const ExprValue& v) {
  uint32_t reg = 0;
  bool in_register = false;
  return GetValueLocation(v, &reg, &in_register);
}

// Stores n into the variable v, converted as C converts it to v's type (an assignment, an
// increment or a compound assignment); v becomes the plain value stored, of its type. A
// store the memory layer could not make is error -4.
bool StoreNumber(ExprValue& v, const Number& n) {
  if (g_eval.EvalMode != 3) {
    SetError(kEvalSideEffect);
    return false;
  }
  const int c = ClassOfType(v.type);
  if (v.kind == 0 || c == kClassFunction || c == kClassVoid || c == kClassNone || IsAggregateClass(c)) {
    SetError(1);
    return false;
  }
  const Number stored = ConvertToClass(n, IsPointerClass(c) ? kClassUint : c);
  ExprValue destination = v;
  SetNumber(destination, stored);
  destination.kind = v.kind;
  destination.location = v.location;
  destination.type = v.type;
  destination.bit_field = v.bit_field;
  destination.base_register = v.base_register;
  if (!Skipping()) {
    const int16_t kept = g_memory.AccessErrorWord;
    g_memory.AccessErrorWord = 0;
    int refused = 0;
    if (c == kClassFloat || c == kClassDouble) {
      refused = AssignFloat(destination, stored.real);
    } else {
      ExprValue source = destination;
      refused = AssignValue(destination, source);
    }
    const bool failed = g_memory.AccessErrorWord != 0;
    g_memory.AccessErrorWord = kept;
    if (refused || failed) {
      SetError(refused ? 1 : kEvalUnreadable);
      return false;
    }
  }
  v.kind = 0;
  v.bit_field = 0;
  v.flags = IsPointerClass(c) ? kValueAddress : kValueScalar;
  v.value = destination.value;
  v.value_high = destination.value_high;
  return true;
}

// The scale of pointer arithmetic: the size of what an address value points to.
uint32_t PointerScale(const ExprValue& v, uint32_t* pointer_type) {
  *pointer_type = v.type;
  if (!(v.flags & kValueAddress)) return 1;
  // A function's name: a pointer to it, as C converts it.
  if (ClassOfType(v.type) == kClassFunction) {
    if (uint32_t pointer = MakePointerType(v.type)) *pointer_type = pointer;
    return 1;
  }
  uint32_t pointee = 0;
  if (!PointeeType(v.type, &pointee)) return 1;
  if (IsArrayType(v.type)) *pointer_type = MakePointerType(pointee);
  uint32_t size = TypeSize(pointee);
  return size ? size : 1;
}

// Parses the right operand at prec into r; false on error.
bool RightOperand(ExprValue& r, uint32_t prec) { return ParseExpression(r, prec) == 0; }

// An arithmetic operator (op as ComputeNumber names it) of precedence prec; extra is the
// number of further operator characters behind the one taken. Returns non-zero when it
// does not bind here.
int Arithmetic(ExprValue& v, char op, uint32_t prec, int extra) {
  const char* after_first = Cur();
  Cur() += extra;
  bool compound = *Cur() == '=';
  if (compound) {
    if (Numeric()) {
      SetError(1);
      return 1;
    }
    prec = kPrecAssign;
    if (prec < v.precedence) {
      Cur() = after_first;
      return 1;
    }
    ++Cur();
  } else if (prec <= v.precedence) {
    Cur() = after_first;
    return 1;
  }
  ExprValue r;
  if (!RightOperand(r, prec)) return 0;
  if (Numeric()) {
    SetScalar(v, ComputeWord(op, v.value, r.value));
    return 0;
  }
  bool additive = op == '+' || op == '-';
  if (additive && (v.flags & kValueAddress)) {
    uint32_t pointer_type = 0;
    uint32_t scale = PointerScale(v, &pointer_type);
    if (op == '-' && (r.flags & kValueAddress)) {
      // A pointer difference counts elements, signed.
      SetScalar(v, static_cast<uint32_t>(static_cast<int32_t>(v.value - r.value) / static_cast<int32_t>(scale)));
      v.type = kTypeInt;
      return 0;
    }
    if (!Holds(r, kValueScalar)) return 0;
    const Number index = NumberOf(r);
    if (IsFloating(index.type)) {
      SetError(1);
      return 0;
    }
    const uint32_t step = static_cast<uint32_t>(index.bits) * scale;
    uint32_t value = op == '+' ? v.value + step : v.value - step;
    if (compound) {
      if (StoreNumber(v, Number{Arith::kUint, value, 0})) v.flags = kValueAddress;
      return 0;
    }
    v.kind = 0;
    v.flags = kValueAddress;
    v.bit_field = 0;
    v.value = value;
    v.type = pointer_type;
    return 0;
  }
  if (!Holds(v, kValueScalar) || !Holds(r, kValueScalar)) return 0;
  Number result;
  if (!ComputeNumber(op, NumberOf(v), NumberOf(r), &result)) return 0;
  if (compound) {
    StoreNumber(v, result);
    return 0;
  }
  SetNumber(v, result);
  return 0;
}

// A comparison or equality operator: in the common type of scalars, unsigned for address
// values.
int Compare(ExprValue& v, char op, uint32_t prec, int extra) {
  const char* after_first = Cur();
  Cur() += extra;
  if (prec <= v.precedence) {
    Cur() = after_first;
    return 1;
  }
  ExprValue r;
  if (!RightOperand(r, prec)) return 0;
  bool equality = op == '=' || op == '!';
  int order = 0;  // -1, 0, 1; 2 unordered (a NaN)
  if (Numeric()) {
    order = v.value < r.value ? -1 : v.value > r.value ? 1 : 0;
  } else {
    const uint8_t kinds = equality ? (kValueScalar | kValueAddress) : kValueScalar;
    if (!Holds(v, kinds) || !Holds(r, kinds)) return 0;
    Number a = OperandNumber(v), b = OperandNumber(r);
    const Arith t = CommonArith(a.type, b.type);
    a = Convert(a, t);
    b = Convert(b, t);
    if (IsFloating(t))
      order = a.real < b.real ? -1 : a.real > b.real ? 1 : a.real == b.real ? 0 : 2;
    else if (IsSignedArith(t))
      order = static_cast<int64_t>(a.bits) < static_cast<int64_t>(b.bits) ? -1 : a.bits == b.bits ? 0 : 1;
    else
      order = a.bits < b.bits ? -1 : a.bits == b.bits ? 0 : 1;
  }
  bool result = false;
  switch (op) {
    case '=': result = order == 0; break;
    case '!': result = order != 0; break;
    case '<': result = order == -1; break;
    case 'l': result = order == -1 || order == 0; break;  // <=
    case '>': result = order == 1; break;
    case 'g': result = order == 1 || order == 0; break;  // >=
    default: break;
  }
  SetScalar(v, result ? 1 : 0);
  if (!Numeric()) v.type = kTypeInt;
  return 0;
}

// The truth of a value held (C modes).
bool Truth(const ExprValue& v) { return !IsZero(OperandNumber(v)); }

// && and ||: in C modes the right side is parsed without effects when the left decides.
int Logical(ExprValue& v, bool is_and, uint32_t prec) {
  const char* after_first = Cur();
  ++Cur();
  if (prec <= v.precedence) {
    Cur() = after_first;
    return 1;
  }
  if (!Numeric() && !Holds(v, kValueScalar | kValueAddress)) return 0;
  bool left = Numeric() ? v.value != 0 : Truth(v);
  bool decided = !Numeric() && (is_and ? !left : left);
  ExprValue r;
  if (decided) {
    NoEffects skip;
    if (!RightOperand(r, prec)) return 0;
  } else if (!RightOperand(r, prec)) {
    return 0;
  }
  if (!Numeric() && !Holds(r, kValueScalar | kValueAddress)) return 0;
  bool right = Numeric() ? r.value != 0 : Truth(r);
  bool result = decided ? left : (is_and ? left && right : left || right);
  SetScalar(v, result ? 1 : 0);
  if (!Numeric()) v.type = kTypeInt;
  return 0;
}

// x++, x--, ++x, --x on the value v holds: the value after the step is stored.
bool StepValue(ExprValue& v, char op) {
  if (v.flags & kValueAddress) {
    uint32_t pointer_type = 0;
    const uint32_t scale = PointerScale(v, &pointer_type);
    const uint32_t stepped = op == '+' ? v.value + scale : v.value - scale;
    if (!StoreNumber(v, Number{Arith::kUint, stepped, 0})) return false;
    v.type = pointer_type;
    return true;
  }
  if (!Holds(v, kValueScalar)) return false;
  Number result;
  const Number one{Arith::kInt, 1, 0};
  return ComputeNumber(op, NumberOf(v), one, &result) && StoreNumber(v, result);
}

// x++ and x-- (postfix): the value before the step.
int PostIncrement(ExprValue& v, char op) {
  ++Cur();
  if (Numeric()) {
    SetError(1);
    return 1;
  }
  if (!Holds(v, kValueScalar | kValueAddress)) return 1;
  const ExprValue old = v;
  if (!StepValue(v, op)) return 0;
  Replace(v, old);
  v.kind = 0;
  v.bit_field = 0;
  return 0;
}

int Assignment(ExprValue& v) {
  if (kPrecAssign < v.precedence) {
    return 1;
  }
  if (Numeric() || g_eval.EvalMode != 3) {
    SetError(kEvalSideEffect);
    return 1;
  }
  if (v.kind == 0) {
    SetError(1);
    return 1;
  }
  ExprValue r;
  if (!RightOperand(r, kPrecAssign)) return 0;
  if (!Holds(r, kValueScalar | kValueAddress)) return 0;
  const int c = ClassOfType(v.type);
  // An address value goes only into a pointer or an integer.
  if ((r.flags & kValueAddress) && (c == kClassFloat || c == kClassDouble)) {
    SetError(1);
    return 0;
  }
  StoreNumber(v, OperandNumber(r));
  return 0;
}

// "." and "->": the member named behind the operator.
int Member(ExprValue& v, bool arrow) {
  if (Numeric()) {
    SetError(1);
    return 1;
  }
  if (arrow) {
    ++Cur();
    if (!PointerReadable(v)) return 0;
    if (Skipping() && !HasValue(v)) {
      SetError(1);
      return 0;
    }
    if (!IndexValue(v, 0)) {
      SetError(1);
      return 0;
    }
  }
  SkipSpaces();
  const char* start = Cur();
  for (;;) {
    if (IsLeadByte(static_cast<uint8_t>(*Cur())) && Cur()[1])
      Cur() += 2;
    else if (IsIdentChar(*Cur()))
      ++Cur();
    else
      break;
  }
  std::string_view name(start, static_cast<size_t>(Cur() - start));
  if (name.empty() || !MemberValue(v, name)) {
    if (!name.empty()) g_eval.fault = EvalFault::kUnknownName;
    SetError(1);
    return 0;
  }
  if (Undescribed(v)) return 0;
  FetchValue(v);
  return 0;
}

int Index(ExprValue& v) {
  if (Numeric()) {
    SetError(1);
    return 1;
  }
  ExprValue index;
  if (ParseExpression(index, kPrecIndex)) return 0;
  if (*Cur() != ']') {
    SetError(1);
    return 0;
  }
  if (!Holds(index, kValueScalar) || !PointerReadable(v)) return 0;
  if (IsFloating(PromotedArith(index))) {
    SetError(1);
    return 0;
  }
  ++Cur();
  if (!IndexValue(v, static_cast<int32_t>(index.value))) {
    SetError(1);
    return 0;
  }
  if (Undescribed(v)) return 0;
  FetchValue(v);
  return 0;
}

// c ? a : b (C modes): only the side C takes is evaluated; the other is parsed without
// effects.
int Conditional(ExprValue& v) {
  if (Numeric() || kPrecConditional <= v.precedence) {
    if (Numeric()) SetError(1);
    return 1;
  }
  if (!Holds(v, kValueScalar | kValueAddress)) return 0;
  bool take_first = Truth(v);
  ExprValue first, second;
  {
    ++g_eval.conditional;
    struct Close {
      ~Close() { --g_eval.conditional; }
    } close;
    if (take_first) {
      if (ParseExpression(first, kPrecConditionalMiddle)) return 0;
    } else {
      NoEffects skip;
      if (ParseExpression(first, kPrecConditionalMiddle)) return 0;
    }
  }
  SkipSpaces();
  if (*Cur() != ':') {
    SetError(1);
    return 0;
  }
  ++Cur();
  if (take_first) {
    NoEffects skip;
    if (ParseExpression(second, kPrecConditional - 1)) return 0;
  } else if (ParseExpression(second, kPrecConditional - 1)) {
    return 0;
  }
  const ExprValue& result = take_first ? first : second;
  if (!Holds(result, kValueScalar | kValueAddress)) return 0;
  // Two arithmetic operands meet in their common type.
  const Arith a = PromotedArith(first), b = PromotedArith(second);
  const bool arithmetic = (first.flags & kValueScalar) && (second.flags & kValueScalar) && a != Arith::kNone &&
                          b != Arith::kNone;
  Replace(v, result);
  v.kind = 0;
  v.bit_field = 0;
  if (arithmetic) SetNumber(v, Convert(NumberOf(result), CommonArith(a, b)));
  return 0;
}

// The operators that follow an operand, one row each: the first row whose text stands at
// the operator wins, so a longer text comes before its own first character ("<<=" is "<<"
// with its "=", which the arithmetic rows read as a compound assignment). Precedences are
// those of the table at the top; "[", "." and "->" apply at any level.
enum class OperatorKind : uint8_t {
  kArithmetic,   // op as Compute names it; a following "=" makes a compound assignment
  kCompare,      // op: '=' ==, '!' !=, '<', 'l' <=, '>', 'g' >=
  kLogicalAnd,
  kLogicalOr,
  kEndBracket,   // ")" and "]": end a bracketed parse; a stray one ends the expression
  kComma,
  kIncrement,    // postfix ++ and --
  kArrow,
  kDot,
  kColon,        // ends the middle part of a conditional
  kAssign,
  kIndex,
  kConditional,
};

struct OperatorRow {
  std::string_view text;
  OperatorKind kind;
  char op;
  uint32_t precedence;
};

// clang-format off
constexpr OperatorRow kOperators[] = {
    // text  kind                          op   precedence
    {"!=",  OperatorKind::kCompare,       '!', kPrecEquality},
    {"%",   OperatorKind::kArithmetic,    '%', kPrecMultiplicative},
    {"&&",  OperatorKind::kLogicalAnd,    0,   kPrecLogAnd},
    {"&",   OperatorKind::kArithmetic,    '&', kPrecBitAnd},
    {")",   OperatorKind::kEndBracket,    0,   0},
    {"]",   OperatorKind::kEndBracket,    0,   0},
    {"*",   OperatorKind::kArithmetic,    '*', kPrecMultiplicative},
    {"++",  OperatorKind::kIncrement,     '+', kPrecAssign},
    {"+",   OperatorKind::kArithmetic,    '+', kPrecAdditive},
    {",",   OperatorKind::kComma,         0,   kPrecComma},
    {"--",  OperatorKind::kIncrement,     '-', kPrecAssign},
    {"->",  OperatorKind::kArrow,         0,   0},
    {"-",   OperatorKind::kArithmetic,    '-', kPrecAdditive},
    {".",   OperatorKind::kDot,           0,   0},
    {"/",   OperatorKind::kArithmetic,    '/', kPrecMultiplicative},
    {":",   OperatorKind::kColon,         0,   0},
    {"<<",  OperatorKind::kArithmetic,    '<', kPrecShift},
    {"<=",  OperatorKind::kCompare,       'l', kPrecRelational},
    {"<",   OperatorKind::kCompare,       '<', kPrecRelational},
    {">>",  OperatorKind::kArithmetic,    '>', kPrecShift},
    {">=",  OperatorKind::kCompare,       'g', kPrecRelational},
    {">",   OperatorKind::kCompare,       '>', kPrecRelational},
    {"==",  OperatorKind::kCompare,       '=', kPrecEquality},
    {"=",   OperatorKind::kAssign,        0,   kPrecAssign},
    {"^",   OperatorKind::kArithmetic,    '^', kPrecBitXor},
    {"||",  OperatorKind::kLogicalOr,     0,   kPrecLogOr},
    {"|",   OperatorKind::kArithmetic,    '|', kPrecBitOr},
    {"[",   OperatorKind::kIndex,         0,   kPrecIndex},
    {"?",   OperatorKind::kConditional,   0,   kPrecConditional},
};
// clang-format on

// No row hides a later one: an earlier text is never the start of a later text.
constexpr bool NoRowShadowed() {
  for (size_t i = 0; i < std::size(kOperators); ++i)
    for (size_t j = i + 1; j < std::size(kOperators); ++j)
      if (kOperators[j].text.starts_with(kOperators[i].text)) return false;
  return true;
}
static_assert(NoRowShadowed(), "an operator row hides a longer one behind it");

// The operator at the cursor's previous character (the one the loop took). Returns non-zero
// when it does not bind at this level; "(" after an operand and characters without an
// operator are error 1.
int BinaryOperator(ExprValue& v) {
  std::string_view at(Cur() - 1);
  for (const OperatorRow& row : kOperators) {
    if (!at.starts_with(row.text)) continue;
    const int extra = static_cast<int>(row.text.size()) - 1;
    switch (row.kind) {
      case OperatorKind::kArithmetic: return Arithmetic(v, row.op, row.precedence, extra);
      case OperatorKind::kCompare: return Compare(v, row.op, row.precedence, extra);
      case OperatorKind::kLogicalAnd: return Logical(v, true, row.precedence);
      case OperatorKind::kLogicalOr: return Logical(v, false, row.precedence);
      case OperatorKind::kEndBracket: return 1;
      case OperatorKind::kComma: {
        if (row.precedence <= v.precedence) return 1;
        ExprValue r;
        if (RightOperand(r, row.precedence)) Replace(v, r);
        return 0;
      }
      case OperatorKind::kIncrement: return PostIncrement(v, row.op);
      case OperatorKind::kArrow: return Member(v, true);
      case OperatorKind::kDot: return Member(v, false);
      case OperatorKind::kColon:
        if (g_eval.conditional > 0) return 1;
        SetError(1);  // outside a conditional
        return 1;
      case OperatorKind::kAssign: return Assignment(v);
      case OperatorKind::kIndex: return Index(v);
      case OperatorKind::kConditional: return Conditional(v);
    }
  }
  SetError(1);
  return 1;
}

// A cast: the type name has been read into t; the operand follows. A value (scalar or
// address) converts as C converts it: to an arithmetic type by value, between pointers and
// integers by its bits; an array gives its address.
void Cast(ExprValue& v, const ExprValue& t) {
  if (ParseExpression(v, kPrecCast)) return;
  const int target = ClassOfType(t.type);
  const bool to_pointer = (t.flags & kValueAddress) != 0, to_scalar = (t.flags & kValueScalar) != 0;
  if (v.kind != 0 && IsAggregateClass(ClassOfType(v.type))) {
    if (!IsArrayType(v.type) || v.kind == kValueHeld) {
      SetError(1);
      return;
    }
    SetScalar(v, AddressOfRecord(v));  // an array is its address
    v.flags = kValueAddress;
  }
  if (!to_pointer && !to_scalar) {
    SetError(1);
    return;
  }
  if (!Holds(v, kValueScalar | kValueAddress)) return;
  const Number n = OperandNumber(v);
  // Between floating values and addresses C has no conversion.
  if (((v.flags & kValueAddress) && IsFloating(ArithOfClass(target))) || (to_pointer && IsFloating(n.type))) {
    SetError(1);
    return;
  }
  if (to_pointer) {
    SetScalar(v, static_cast<uint32_t>(Convert(n, Arith::kUint).bits));
    v.flags = kValueAddress;
  } else {
    SetNumber(v, ConvertToClass(n, target));
  }
  v.type = t.type;
  if (g_eval.scope_high == 0) NarrowScopeRange(0, 0xFFFFFFFF);
}

// ++x and --x.
void PreIncrement(ExprValue& v, char op) {
  ++Cur();
  if (Numeric()) {
    SetError(1);
    return;
  }
  if (ParseExpression(v, kPrecPrefix)) return;
  if (!Holds(v, kValueScalar | kValueAddress)) return;
  StepValue(v, op);
}

// Unary -, + and ~ (C modes): on the promoted operand.
void UnaryArithmetic(ExprValue& v, char op) {
  if (!Holds(v, kValueScalar)) return;
  const Number n = NumberOf(v);
  Number result = n;
  if (op == '-') {
    if (IsFloating(n.type))
      result.real = -n.real;
    else
      result = Convert(Number{Arith::kUlong, 0 - n.bits, 0}, n.type);
  } else if (op == '~') {
    if (IsFloating(n.type)) {
      SetError(1);
      return;
    }
    result = Convert(Number{Arith::kUlong, ~n.bits, 0}, n.type);
  }
  SetNumber(v, result);
}

void AddressOf(ExprValue& v) {
  if (ParseExpression(v, kPrecPrefix)) return;
  if (Numeric() || v.kind == 0 || v.kind == 5 || v.kind == kValueHeld || v.bit_field) {
    SetError(1);
    return;
  }
  uint32_t type = MakePointerType(v.type);
  if (!type) return;  // store full: -1 is set
  v.value = AddressOfRecord(v);
  v.kind = 0;
  v.flags = kValueAddress;
  v.type = type;
}

void Dereference(ExprValue& v) {
  if (ParseExpression(v, kPrecPrefix)) return;
  if (Numeric()) {
    uint32_t word = 0;
    if (!Target().ReadWord(v.value, &word)) {
      SetError(1);
      return;
    }
    SetScalar(v, word);
    return;
  }
  if (!PointerReadable(v)) return;
  if (Skipping() && !HasValue(v)) {
    SetError(1);
    return;
  }
  if (!IndexValue(v, 0)) {
    SetError(1);
    return;
  }
  if (Undescribed(v)) return;
  FetchValue(v);
}

void PrefixOperator(ExprValue& v, char c) {
  switch (c) {
    case '!':
      if (ParseExpression(v, kPrecPrefix)) return;
      if (Numeric()) {
        SetScalar(v, v.value == 0);
        return;
      }
      if (!Holds(v, kValueScalar | kValueAddress)) return;
      SetScalar(v, Truth(v) ? 0 : 1);
      v.type = kTypeInt;
      return;
    case '~':
    case '+':
      if (c == '+' && *Cur() == '+') {
        PreIncrement(v, '+');
        return;
      }
      // Accepted only where the minimum precedence is at most that of assignment.
      if (v.precedence > kPrecAssign) break;
      if (ParseExpression(v, kPrecPrefix)) return;
      if (!Numeric()) {
        UnaryArithmetic(v, c);
        return;
      }
      SetScalar(v, c == '~' ? ~v.value : v.value);
      return;
    case '-':
      if (*Cur() == '-') {
        PreIncrement(v, '-');
        return;
      }
      if (ParseExpression(v, kPrecPrefix)) return;
      if (!Numeric()) {
        UnaryArithmetic(v, c);
        return;
      }
      SetScalar(v, 0u - v.value);
      return;
    case '*':
      Dereference(v);
      return;
    case '&':
      AddressOf(v);
      return;
    case '(':
      if (!Numeric()) {
        ExprValue t;
        bool too_deep = false;
        if (const char* after = ParseTypeName(t, Cur(), &too_deep)) {
          Cur() = after;
          Cast(v, t);
          return;
        }
        if (too_deep) {
          g_eval.fault = EvalFault::kTooDeep;
          SetError(1);
        }
        if (Failed()) return;
      }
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

bool StartsWithNoCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if ((text[i] | 0x20) != (word[i] | 0x20)) return false;
  return true;
}

// SIZEOF(type name) or SIZEOF operand: a plain uint. The operand is parsed without effects.
void SizeOf(ExprValue& v) {
  Cur() += 6;
  SkipSpaces();
  if (*Cur() == '(') {
    ExprValue t;
    bool too_deep = false;
    if (const char* after = ParseTypeName(t, Cur() + 1, &too_deep)) {
      Cur() = after;
      SetScalar(v, TypeSize(t.type));
      v.type = kTypeUint;
      return;
    }
    if (too_deep) {
      g_eval.fault = EvalFault::kTooDeep;
      SetError(1);
    }
    if (Failed()) return;
  }
  {
    NoEffects skip;
    if (ParseExpression(v, kPrecPrefix)) return;
  }
  uint32_t size = v.type == kUntyped ? 2 : TypeSize(v.type);
  SetScalar(v, size);
  v.type = kTypeUint;
}

// VAL(expr) in numeric mode: a C expression without side effects.
void ValPrimary(ExprValue& v) {
  Cur() += 4;
  int16_t mode = g_eval.EvalMode;
  g_eval.EvalMode = 2;
  struct Back {
    int16_t mode;
    ~Back() { g_eval.EvalMode = mode; }
  } back{mode};
  if (ParseExpression(v, kPrecParen)) return;
  if (*Cur() != ')' || !(v.flags & kValueScalar)) {
    SetError(1);
    return;
  }
  ++Cur();
}

}  // namespace

void FetchValue(ExprValue& v) {
  v.value_high = 0;
  if (Skipping()) {
    // No target reads: a placeholder of the right kind.
    int c = ClassOfType(v.type);
    v.value = 0;
    if (IsAggregateClass(c))
      v.flags = IsArrayType(v.type) ? kValueAddress : 0;
    else if (IsPointerClass(c))
      v.flags = kValueAddress;
    else if (c == kClassFunction || c == kClassVoid || c == kClassNone)
      v.flags = 0;
    else
      v.flags = kValueScalar;
    return;
  }
  // The printer resolves the record's type; the value keeps the type it was declared with
  // (a typedef names it) unless the printer followed a reference.
  const ExprValue before = v;
  InspectHeadRecord head = g_value_print.InspectHead;
  PrintValue(v, kPrintFetch);
  g_value_print.InspectHead = head;
  v.precedence = before.precedence;
  if (v.kind == before.kind && v.location == before.location) v.type = before.type;
  if (g_value_print.fetch_flag == 1) {
    v.flags = kValueScalar;
    v.value = g_value_print.fetch_value;
    v.value_high = g_value_print.fetch_high;
  } else if (g_value_print.fetch_flag == 2) {
    v.flags = kValueAddress;
    v.value = g_value_print.fetch_value;
  } else {
    v.flags = g_value_print.fetch_unreadable ? kValueUnreadable : 0;
  }
}

int ParseExpression(ExprValue& v, uint32_t min_precedence) {
  if (Failed()) return 1;
  if (g_eval.depth >= kMaxParseDepth) {
    g_eval.fault = EvalFault::kTooDeep;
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
    std::string_view rest(Cur());
    if (Numeric() && StartsWithNoCase(rest, "VAL(")) {
      ValPrimary(v);
    } else if (!Numeric() && (rest.starts_with("SIZEOF") || rest.starts_with("sizeof")) &&
               (rest.size() == 6 || static_cast<uint8_t>(rest[6]) <= ' ' || rest[6] == '(')) {
      SizeOf(v);
    } else {
      ParsePrimary(v);
    }
  }
  for (;;) {
    SkipSpaces();
    if (Failed()) {
      // A function's name followed by "(": the error is dropped and the parse goes on.
      if (g_parse.CommandErrorFlag == kEvalFunctionName && *Cur() == '(') {
        ClearCommandError();
      } else {
        v.precedence = saved;
        return 1;
      }
    }
    char op = *Cur()++;
    int stop = 0;
    if (op == 0) {
      if (min_precedence >= 1 && min_precedence <= kPrecParen) SetError(1);
      stop = 1;
    } else if ((op >= '!' && op <= '/') || (op >= ':' && op <= '>') || op == '^' || op == '|' || op == '[' ||
               op == ']' || op == '?') {
      stop = BinaryOperator(v);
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
    ~Restore() {
      uint32_t low = g_eval.scope_low, high = g_eval.scope_high;
      g_eval = saved;
      g_eval.scope_low = low;
      g_eval.scope_high = high;
    }
  } restore;
  g_eval.EvalMode = 0;
  g_eval.no_effects = 0;
  g_eval.conditional = 0;
  g_eval.ScopePc = Target().RegisterWord(kRegisterWordPc);
  g_eval.ExpressionCursor = *cursor;
  ExprValue v;
  ParseExpression(v, 0);
  *cursor = g_eval.ExpressionCursor;
  return v.value;
}

int EvaluateExpression(ExprValue& out, uint32_t scope_pc, std::string_view text, bool allow_assign) {
  struct Restore {
    EvaluatorState saved = g_eval;
    int16_t error = g_parse.CommandErrorFlag;
    ~Restore() {
      uint32_t low = g_eval.scope_low, high = g_eval.scope_high;
      EvalFault fault = g_eval.fault;
      g_eval = saved;
      g_eval.scope_low = low;
      g_eval.scope_high = high;
      g_eval.fault = fault;
      SetCommandError(error);
    }
  } restore;
  ClearCommandError();
  g_eval.fault = EvalFault::kOther;
  std::string copy = ExpandDefines(text);
  g_eval.EvalMode = static_cast<int16_t>(allow_assign ? 3 : 2);
  g_eval.no_effects = 0;
  g_eval.conditional = 0;
  g_eval.depth = 0;
  g_eval.ScopePc = scope_pc;
  g_eval.ExpressionCursor = copy.c_str();
  out = ExprValue{};
  ParseExpression(out, 0);
  int error = g_parse.CommandErrorFlag;
  // The whole text must be the expression (a stray ")" ends it early).
  if (error == 0 && *g_eval.ExpressionCursor != 0) error = 1;
  return error;
}

namespace {

// Whether a source line defines `name`: its words (separated by blanks and '*') are walked
// until one starts below 'A'; `name` as a whole word followed by '(' is a match.
bool LineDefinesFunction(std::string_view text, std::string_view name) {
  size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '*')) ++i;
  };
  for (skip(); i < text.size() && static_cast<unsigned char>(text[i]) >= 'A'; skip()) {
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '*' && text[i] != '(') ++i;
    const std::string_view word = text.substr(start, i - start);
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (word == name && i < text.size() && text[i] == '(') return true;
  }
  return false;
}

// The line, at most 40 up from `line`, where the function `name` is defined; 0 when none is.
uint32_t FindFunctionLine(std::string_view module, uint32_t line, std::string_view name) {
  constexpr uint32_t kSearchLines = 40;
  for (uint32_t n = line; n >= 1 && line - n < kSearchLines; --n) {
    std::optional<std::string> text = ReadSourceLineText(module, n);
    if (text && LineDefinesFunction(*text, name)) return n;
  }
  return 0;
}

// Source lines are 16-bit numbers.
constexpr uint32_t kLargestLine = 0xFFFF;

// A decimal line number at p (none: 0); false when it is larger than any line.
bool ReadLineNumber(const char*& p, uint32_t* n) {
  *n = 0;
  while (*p >= '0' && *p <= '9') {
    *n = *n * 10 + static_cast<uint32_t>(*p++ - '0');
    if (*n > kLargestLine) return false;
  }
  return true;
}

}  // namespace

namespace {

// The address a name gives a line place: the static of the PC's compile unit, a global, a
// static of any unit; a function that exists only inlined: its first copy (in the PC's
// unit, else in any).
bool FunctionOrVariableAddress(std::string_view name, uint32_t* address) {
  const uint32_t pc = Target().RegisterWord(kRegisterWordPc);
  uint32_t found = FindStaticByName(name, pc);
  if (found == 0 && FindSymbolValue(name, address)) return true;
  if (found == 0) found = FindStaticInAnyUnit(name);
  if (found != 0) {
    *address = ScopeAt(found - 1).value;
    return true;
  }
  const std::vector<uint32_t> copies = InlinedCopiesNamed(name);
  if (copies.empty()) return false;
  const uint32_t unit = UnitRecordAt(pc);
  uint32_t pick = copies.front();
  for (uint32_t i : copies)
    if (g_scopes.inlined[i].unit == unit) {
      pick = i;
      break;
    }
  *address = g_scopes.inlined[pick].entry;
  return true;
}

}  // namespace

int ParseLineSpec(const char** cursor, std::string* module, uint32_t* line) {
  const char* p = *cursor;
  if (*p == ':') return 1;
  static constexpr std::string_view kDelimiters = "+-*/&|!^<>=:()[],% \t";
  const char* start = p;
  const char* colon = nullptr;
  // A "/" belongs to a file name with its folders ("sub2/util.c:3") when a ":" follows
  // the name.
  auto folder_of_file = [&](const char* q) {
    for (++q; *q && (*q == '/' || kDelimiters.find(*q) == std::string_view::npos); ++q) {
    }
    return *q == ':' && q[1] != ':';
  };
  for (; *p; ++p) {
    if (p[0] == ':' && p[1] == ':') {
      ++p;
      continue;
    }
    if (*p == ':') {
      colon = p;
      break;
    }
    if (*p == '/' && folder_of_file(p)) continue;
    if (kDelimiters.find(*p) != std::string_view::npos) break;
  }
  StoreCurrentGuard keep;
  std::string name;
  uint32_t address = 0;
  if (colon) {
    const std::string file(start, static_cast<size_t>(colon - start));
    p = colon + 1;
    while (*p == ' ' || *p == '\t') ++p;
    if ((*p >= '0' && *p <= '9') || *p == '\0' || kDelimiters.find(*p) != std::string_view::npos) {
      uint32_t n = 0;
      if (!ReadLineNumber(p, &n)) return 1;
      *module = file;
      *line = n;
      *cursor = p;
      return 0;
    }
    // file:function: the function of that file's compile unit.
    const char* name_start = p;
    while (*p && (kDelimiters.find(*p) == std::string_view::npos || (p[0] == ':' && p[1] == ':')))
      p += *p == ':' ? 2 : 1;
    name.assign(name_start, static_cast<size_t>(p - name_start));
    if (!FunctionOfFile(name, file, &address)) return 1;
  } else {
    name.assign(start, static_cast<size_t>(p - start));
    if (name.empty()) {
      address = Target().RegisterWord(kRegisterWordPc);
    } else if (name[0] >= '0' && name[0] <= '9') {
      // A line of the code pane's source file, read as a number from the start.
      const std::string& file = g_code_pane.MainSourceFile;
      if (file.empty()) return 1;
      p = start;
      uint32_t n = 0;
      if (!ReadLineNumber(p, &n)) return 1;
      *module = file;
      *line = n;
      *cursor = p;
      return 0;
    } else if (!FunctionOrVariableAddress(name, &address)) {
      return 1;
    }
  }
  std::optional<SourcePosition> at = AddressToLine(address);
  if (!at) {
    // The line start that follows the address most closely.
    const StoreCurrent& cur = g_store.current;
    if (name.empty() || cur.next_line_module == 0xFFFF) return 1;
    ModuleRecord& m = ModuleAt(cur.next_line_module);
    at = SourcePosition{ModuleName(m), LineAt(cur.next_line_record).line};
    // The function's own line, when its source shows it.
    if (uint32_t found = FindFunctionLine(at->file, at->line, name)) at->line = found;
  }
  int32_t n = static_cast<int32_t>(at->line);
  if (*p == '+' || *p == '-') {
    bool minus = *p == '-';
    ++p;
    if (*p < '0' || *p > '9') return 1;
    uint32_t k = 0;
    if (!ReadLineNumber(p, &k)) return 1;
    n += minus ? -static_cast<int32_t>(k) : static_cast<int32_t>(k);
  }
  if (n < 0 || n > static_cast<int32_t>(kLargestLine)) return 1;
  *module = at->file;
  *line = static_cast<uint32_t>(n);
  *cursor = p;
  return 0;
}

}  // namespace zl
