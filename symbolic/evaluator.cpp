#include "symbolic/evaluator.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "debuginfo/frames.h"
#include "debuginfo/modules.h"
#include "debuginfo/scopes.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_slots.h"
#include "engine/args.h"
#include "engine/cp932.h"
#include "engine/ports.h"
#include "engine/source_files.h"
#include "symbolic/code_pane.h"
#include "symbolic/defines.h"
#include "symbolic/types.h"
#include "symbolic/value_print.h"
#include "target/float_text.h"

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
}

// Replaces v by r, keeping the precedence of the parse that fills v.
void Replace(ExprValue& v, const ExprValue& r) {
  uint32_t p = v.precedence;
  v = r;
  v.precedence = p;
}

bool HasValue(const ExprValue& v) { return (v.flags & (kValueScalar | kValueAddress)) != 0; }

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
// blank or control character comes first. In C modes "?" also ends it (a?b:c).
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
    CopyScopeRecord(v, ScopeAt(found - 1));
    const StoreCurrent& cur = g_store.current;
    if (cur.argument_found) {
      v.kind = cur.argument_in_register ? 5 : 6;
      v.location = cur.argument_location;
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
    Cur() = start;
    ReadNumber(v, 10, true);  // a name is not a number: error 1
    return;
  }
  if (TypeSize(v.type) == 0) {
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

// ---- typing of C results ----

int ClassOfType(uint32_t type) {
  if (type == kUntyped) return kClassInt;
  return ValueClassOfType(type);
}

// After the integer promotions: unsigned int, unsigned long long, pointers are unsigned;
// char, short, their unsigned forms, bool and enumerations promote to int.
bool IsSignedOperand(const ExprValue& v) {
  int c = ClassOfType(v.type);
  if (IsPointerClass(c)) return false;
  return c != kClassUint && c != kClassUlong64;
}

// The result type of an arithmetic operator from the two operand types.
uint32_t MergedType(uint32_t l, uint32_t r) {
  // The loaders name base types through aliases: the rule compares the base numbers.
  if (l != kUntyped) l = ResolveTypeAlias(l);
  if (r != kUntyped) r = ResolveTypeAlias(r);
  uint32_t hi = std::max(l, r), lo = std::min(l, r);
  if (hi == kUntyped) return lo;
  if (hi <= 2 || lo > 2) return hi;
  return lo > hi - 2 ? lo : hi;
}

uint32_t AddressOfRecord(const ExprValue& v) {
  uint32_t reg = 0;
  bool in_register = false;
  return GetValueLocation(v, &reg, &in_register);
}

// Stores value into the variable v (an assignment, an increment or a compound
// assignment); v becomes the plain value stored.
bool StoreInto(ExprValue& v, uint32_t value) {
  if (g_eval.EvalMode != 3) {
    SetError(kEvalSideEffect);
    return false;
  }
  if (v.kind == 0) {
    SetError(1);
    return false;
  }
  if (Skipping()) {
    v.value = value;
    v.kind = 0;
    return true;
  }
  ExprValue source;
  source.flags = kValueScalar;
  source.value = value;
  ExprValue destination = v;
  if (AssignValue(destination, source)) {
    SetError(1);
    return false;
  }
  v.kind = 0;
  v.bit_field = 0;
  v.value = destination.value;
  return true;
}

// The scale of pointer arithmetic: the size of what an address value points to.
uint32_t PointerScale(const ExprValue& v, uint32_t* pointer_type) {
  *pointer_type = v.type;
  if (!(v.flags & kValueAddress)) return 1;
  uint32_t pointee = 0;
  if (!PointeeType(v.type, &pointee)) return 1;
  if (IsArrayType(v.type)) *pointer_type = MakePointerType(pointee);
  uint32_t size = TypeSize(pointee);
  return size ? size : 1;
}

// The arithmetic of two scalars in C modes (signed where both operands are).
uint32_t Compute(char op, const ExprValue& l, const ExprValue& r) {
  uint32_t a = l.value, b = r.value;
  bool is_signed = !Numeric() && IsSignedOperand(l) && IsSignedOperand(r);
  switch (op) {
    case '*': return a * b;
    case '/':
      if (!b) return 0;
      if (is_signed) {
        if (b == 0xFFFFFFFF) return 0u - a;
        return static_cast<uint32_t>(static_cast<int32_t>(a) / static_cast<int32_t>(b));
      }
      return a / b;
    case '%':
      if (!b) return 0;
      if (is_signed) {
        if (b == 0xFFFFFFFF) return 0;
        return static_cast<uint32_t>(static_cast<int32_t>(a) % static_cast<int32_t>(b));
      }
      return a % b;
    case '+': return a + b;
    case '-': return a - b;
    case '<':  // shift left
      return a << (b & 31);
    case '>':  // shift right: arithmetic for a signed left operand in C modes
      if (!Numeric() && IsSignedOperand(l)) return static_cast<uint32_t>(static_cast<int32_t>(a) >> (b & 31));
      return a >> (b & 31);
    case '&': return a & b;
    case '|': return a | b;
    case '^': return a ^ b;
    default: return 0;
  }
}

// Parses the right operand at prec into r; false on error.
bool RightOperand(ExprValue& r, uint32_t prec) { return ParseExpression(r, prec) == 0; }

// An arithmetic operator (op as Compute names it) of precedence prec; extra is the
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
    SetScalar(v, Compute(op, v, r));
    return 0;
  }
  bool additive = op == '+' || op == '-';
  if (additive && (v.flags & kValueAddress)) {
    uint32_t pointer_type = 0;
    uint32_t scale = PointerScale(v, &pointer_type);
    if (op == '-' && (r.flags & kValueAddress)) {
      SetScalar(v, (v.value - r.value) / scale);
      v.type = kTypeInt;
      return 0;
    }
    if (!(r.flags & kValueScalar)) {
      SetError(1);
      return 0;
    }
    uint32_t value = op == '+' ? v.value + r.value * scale : v.value - r.value * scale;
    if (compound) {
      if (!StoreInto(v, value)) return 0;
      v.flags = kValueAddress;
      return 0;
    }
    v.kind = 0;
    v.flags = kValueAddress;
    v.bit_field = 0;
    v.value = value;
    v.type = pointer_type;
    return 0;
  }
  if (!(v.flags & kValueScalar) || !(r.flags & kValueScalar)) {
    SetError(1);
    return 0;
  }
  uint32_t value = Compute(op, v, r);
  if (compound) {
    StoreInto(v, value);
    v.flags = kValueScalar;
    return 0;
  }
  uint32_t type = MergedType(v.type, r.type);
  SetScalar(v, value);
  v.type = type;
  return 0;
}

// A comparison or equality operator.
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
  if (!Numeric()) {
    bool ok = equality ? HasValue(v) && HasValue(r) : (v.flags & kValueScalar) && (r.flags & kValueScalar);
    if (!ok) {
      SetError(1);
      return 0;
    }
  }
  uint32_t a = v.value, b = r.value;
  bool is_signed = !Numeric() && IsSignedOperand(v) && IsSignedOperand(r);
  auto less = [&](uint32_t x, uint32_t y) {
    return is_signed ? static_cast<int32_t>(x) < static_cast<int32_t>(y) : x < y;
  };
  bool result = false;
  switch (op) {
    case '=': result = a == b; break;
    case '!': result = a != b; break;
    case '<': result = less(a, b); break;
    case 'l': result = !less(b, a); break;  // <=
    case '>': result = less(b, a); break;
    case 'g': result = !less(a, b); break;  // >=
    default: break;
  }
  SetScalar(v, result ? 1 : 0);
  if (!Numeric()) v.type = kTypeInt;
  return 0;
}

// && and ||: in C modes the right side is parsed without effects when the left decides.
int Logical(ExprValue& v, bool is_and, uint32_t prec) {
  const char* after_first = Cur();
  ++Cur();
  if (prec <= v.precedence) {
    Cur() = after_first;
    return 1;
  }
  if (!Numeric() && !HasValue(v)) {
    SetError(1);
    return 0;
  }
  bool left = v.value != 0;
  bool decided = !Numeric() && (is_and ? !left : left);
  ExprValue r;
  if (decided) {
    NoEffects skip;
    if (!RightOperand(r, prec)) return 0;
  } else if (!RightOperand(r, prec)) {
    return 0;
  }
  if (!Numeric() && !HasValue(r)) {
    SetError(1);
    return 0;
  }
  bool result = decided ? left : (is_and ? left && r.value != 0 : left || r.value != 0);
  SetScalar(v, result ? 1 : 0);
  if (!Numeric()) v.type = kTypeInt;
  return 0;
}

// x++ and x-- (postfix): the value before the step.
int PostIncrement(ExprValue& v, char op) {
  ++Cur();
  if (Numeric()) {
    SetError(1);
    return 1;
  }
  if (!HasValue(v)) {
    SetError(1);
    return 1;
  }
  uint32_t pointer_type = 0;
  uint32_t scale = PointerScale(v, &pointer_type);
  uint32_t old = v.value;
  uint8_t flags = v.flags;
  uint32_t type = v.type;
  if (!StoreInto(v, op == '+' ? old + scale : old - scale)) return 0;
  v.value = old;
  v.flags = flags;
  v.type = type;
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
  int c = ClassOfType(v.type);
  if (!HasValue(v) && (c == kClassFloat || c == kClassDouble)) {
    // A floating literal, or another float or double variable.
    SkipSpaces();
    const char* p = Cur();
    double value = 0;
    bool literal = false;
    if (*p == '-' || *p == '+' || (*p >= '0' && *p <= '9')) {
      char* end = nullptr;
      value = std::strtod(p, &end);
      if (end != p && (*end == 0 || *end == ')' || *end == ',')) {
        literal = true;
        Cur() = end;
      }
    }
    if (!literal) {
      ExprValue r;
      if (!RightOperand(r, kPrecAssign)) return 0;
      if (Skipping()) return 0;
      if (!ReadFloatValue(r, &value)) {
        SetError(1);
        return 0;
      }
    }
    if (!Skipping() && AssignFloat(v, value)) SetError(1);
    return 0;
  }
  ExprValue r;
  if (!RightOperand(r, kPrecAssign)) return 0;
  if (!HasValue(v) || !HasValue(r)) {
    SetError(1);
    return 0;
  }
  uint8_t flags = v.flags;
  if (StoreInto(v, r.value)) v.flags = flags;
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
    SetError(1);
    return 0;
  }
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
  if (*Cur() != ']' || !(index.flags & kValueScalar)) {
    SetError(1);
    return 0;
  }
  ++Cur();
  if (!IndexValue(v, static_cast<int32_t>(index.value))) {
    SetError(1);
    return 0;
  }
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
  if (!HasValue(v)) {
    SetError(1);
    return 0;
  }
  bool take_first = v.value != 0;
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
  if (!HasValue(result)) {
    SetError(1);
    return 0;
  }
  Replace(v, result);
  v.kind = 0;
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

// A scalar value as a variable of that type would hold it (C's conversion).
uint32_t ConvertToType(uint32_t value, uint32_t type) {
  switch (ClassOfType(type)) {
    case kClassChar: return static_cast<uint32_t>(static_cast<int8_t>(value));
    case kClassUchar: return value & 0xFF;
    case kClassBool: return value != 0;
    case kClassShort: return static_cast<uint32_t>(static_cast<int16_t>(value));
    case kClassUshort: return value & 0xFFFF;
    default: return value;
  }
}

// A cast: the type name has been read into t; the operand follows. A value held as a
// scalar or an address, cast to a scalar or pointer type, converts as in C; a variable of
// another kind (floating, aggregate) has its storage read as the cast type.
void Cast(ExprValue& v, const ExprValue& t) {
  if (ParseExpression(v, kPrecCast)) return;
  if (HasValue(v) && (t.flags & (kValueScalar | kValueAddress)) && !IsArrayType(v.type)) {
    v.value = ConvertToType(v.value, t.type);
    v.kind = 0;
    v.bit_field = 0;
    v.type = t.type;
    v.flags = t.flags;
    if (g_eval.scope_high == 0) NarrowScopeRange(0, 0xFFFFFFFF);
    return;
  }
  if (v.kind != 0) {
    int c = ClassOfType(v.type);
    if (IsAggregateClass(c)) {
      if (!IsArrayType(v.type)) {
        SetError(1);
        return;
      }
      v.value = AddressOfRecord(v);
      v.kind = 0;
      v.type = t.type;
      v.flags = t.flags;
      v.bit_field = 0;
      return;
    }
    v.bit_field = 0;
    v.type = t.type;
    v.flags = 0;
    FetchValue(v);
    return;
  }
  if (!(t.flags & (kValueScalar | kValueAddress))) {
    SetError(1);
    return;
  }
  v.type = t.type;
  v.flags = t.flags;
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
  if (!HasValue(v)) {
    SetError(1);
    return;
  }
  uint32_t pointer_type = 0;
  uint32_t scale = PointerScale(v, &pointer_type);
  uint8_t flags = v.flags;
  uint32_t type = v.type;
  if (StoreInto(v, op == '+' ? v.value + scale : v.value - scale)) {
    v.flags = flags;
    v.type = type;
  }
}

void AddressOf(ExprValue& v) {
  if (ParseExpression(v, kPrecPrefix)) return;
  if (Numeric() || v.kind == 0 || v.kind == 5 || v.bit_field) {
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
  if (Skipping() && !HasValue(v)) {
    SetError(1);
    return;
  }
  if (!IndexValue(v, 0)) {
    SetError(1);
    return;
  }
  FetchValue(v);
}

void PrefixOperator(ExprValue& v, char c) {
  switch (c) {
    case '!':
      if (ParseExpression(v, kPrecPrefix)) return;
      if (!Numeric() && !HasValue(v)) break;
      SetScalar(v, v.value == 0);
      if (!Numeric()) v.type = kTypeInt;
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
      if (!Numeric() && !(v.flags & kValueScalar)) break;
      SetScalar(v, c == '~' ? ~v.value : v.value);
      return;
    case '-':
      if (*Cur() == '-') {
        PreIncrement(v, '-');
        return;
      }
      if (ParseExpression(v, kPrecPrefix)) return;
      if (!Numeric() && !(v.flags & kValueScalar)) break;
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
        if (const char* after = ParseTypeName(t, Cur())) {
          Cur() = after;
          Cast(v, t);
          return;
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
    if (const char* after = ParseTypeName(t, Cur() + 1)) {
      Cur() = after;
      SetScalar(v, TypeSize(t.type));
      v.type = kTypeUint;
      return;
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
  if (Skipping()) {
    // No target reads: a placeholder of the right kind.
    int c = ClassOfType(v.type);
    v.value = 0;
    if (IsAggregateClass(c))
      v.flags = IsArrayType(v.type) ? kValueAddress : 0;
    else if (IsPointerClass(c))
      v.flags = kValueAddress;
    else if (c == kClassFloat || c == kClassDouble || c == kClassLong64 || c == kClassUlong64)
      v.flags = 0;
    else
      v.flags = kValueScalar;
    return;
  }
  uint32_t precedence = v.precedence;
  InspectHeadRecord head = g_value_print.InspectHead;
  PrintValue(v, kPrintFetch);
  g_value_print.InspectHead = head;
  v.precedence = precedence;
  if (g_value_print.fetch_flag == 1) {
    v.flags = kValueScalar;
    v.value = g_value_print.fetch_value;
  } else if (g_value_print.fetch_flag == 2) {
    v.flags = kValueAddress;
    v.value = g_value_print.fetch_value;
  } else {
    v.flags = 0;
  }
}

int ParseExpression(ExprValue& v, uint32_t min_precedence) {
  if (Failed()) return 1;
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
      g_eval = saved;
      g_eval.scope_low = low;
      g_eval.scope_high = high;
      SetCommandError(error);
    }
  } restore;
  ClearCommandError();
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
// static of any unit.
bool FunctionOrVariableAddress(std::string_view name, uint32_t* address) {
  const uint32_t pc = Target().RegisterWord(kRegisterWordPc);
  uint32_t found = FindStaticByName(name, pc);
  if (found == 0 && FindSymbolValue(name, address)) return true;
  if (found == 0) found = FindStaticInAnyUnit(name);
  if (found == 0) return false;
  *address = ScopeAt(found - 1).value;
  return true;
}

}  // namespace

int ParseLineSpec(const char** cursor, std::string* module, uint32_t* line) {
  const char* p = *cursor;
  if (*p == ':') return 1;
  static constexpr std::string_view kDelimiters = "+-*/&|!^<>=:()[],% \t";
  const char* start = p;
  const char* colon = nullptr;
  for (; *p; ++p) {
    if (p[0] == ':' && p[1] == ':') {
      ++p;
      continue;
    }
    if (*p == ':') {
      colon = p;
      break;
    }
    if (kDelimiters.find(*p) != std::string_view::npos) break;
  }
  StoreCurrentGuard keep;
  if (colon) {
    *module = std::string(start, static_cast<size_t>(colon - start));
    p = colon + 1;
    while (*p == ' ' || *p == '\t') ++p;
    uint32_t n = 0;
    if (!ReadLineNumber(p, &n)) return 1;
    *line = n;
    *cursor = p;
    return 0;
  }
  std::string name(start, static_cast<size_t>(p - start));
  uint32_t address = 0;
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
