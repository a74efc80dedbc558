/*
 * Turns DWARF location expressions into places on a target with 32-bit words. The work has two
 * stages that share one decoder: first an expression is classified without being run, giving a
 * plain static, register or frame place where one operation says it all and otherwise a view of
 * its bytes. Those bytes can be packed with a small head into a pool blob, and evaluation later
 * unpacks the blob and runs it on a stack machine against the selected frame, the target's
 * registers and its memory. The outcome is a register, a memory address or composed bytes with a
 * known flag for each. Member offsets take a separate, shorter path that needs no target.
 */
#include "debuginfo/dwarf2_location.h"

#include <algorithm>
#include <string>

#include "debuginfo/frames.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "engine/ports.h"
#include "engine/string_helpers.h"
#include "target/register_table.h"

namespace zl {

namespace {

// The operations read, with the shape of their operands. An operation not in the table
// is not followed: its operands' length is unknown, so nothing behind it can be read.
enum class Operands : uint8_t { kNone, kU8, kS8, kU16, kS16, kU32, kS32, kU64, kS64, kUleb, kSleb, kUlebSleb, kBlock };

// The values are DWARF's own encodings, and the range tests below depend on their order: lit, reg
// and breg each span 32 consecutive codes, so the operand is the distance from the first. Codes
// 0x09 to 0x0F, the other fixed-size constants, have no name here and are reached as offsets from
// kOpConst1u.
enum Op : uint8_t {
  kOpAddr = 0x03,
  kOpDeref = 0x06,
  kOpConst1u = 0x08,
  kOpConstu = 0x10,
  kOpConsts = 0x11,
  kOpDup = 0x12,
  kOpDrop = 0x13,
  kOpOver = 0x14,
  kOpPick = 0x15,
  kOpSwap = 0x16,
  kOpRot = 0x17,
  kOpAbs = 0x19,
  kOpAnd = 0x1A,
  kOpDiv = 0x1B,
  kOpMinus = 0x1C,
  kOpMod = 0x1D,
  kOpMul = 0x1E,
  kOpNeg = 0x1F,
  kOpNot = 0x20,
  kOpOr = 0x21,
  kOpPlus = 0x22,
  kOpPlusUconst = 0x23,
  kOpShl = 0x24,
  kOpShr = 0x25,
  kOpShra = 0x26,
  kOpXor = 0x27,
  kOpBra = 0x28,
  kOpEq = 0x29,
  kOpGe = 0x2A,
  kOpGt = 0x2B,
  kOpLe = 0x2C,
  kOpLt = 0x2D,
  kOpNe = 0x2E,
  kOpSkip = 0x2F,
  kOpLit0 = 0x30,
  kOpLit31 = 0x4F,
  kOpReg0 = 0x50,
  kOpReg31 = 0x6F,
  kOpBreg0 = 0x70,
  kOpBreg31 = 0x8F,
  kOpRegx = 0x90,
  kOpFbreg = 0x91,
  kOpBregx = 0x92,
  kOpPiece = 0x93,
  kOpDerefSize = 0x94,
  kOpNop = 0x96,
  kOpImplicitValue = 0x9E,
  kOpStackValue = 0x9F,
};

// A DWARF 2 operation, or one of the two later ones that say where the value is.
bool OperandsOf(uint8_t op, Operands* shape) {
  // Indexed by distance from kOpConst1u, so the order must follow the opcodes: 0x0B gives index 3,
  // a signed 16-bit operand.
  static constexpr Operands kConstants[] = {Operands::kU8,  Operands::kS8,  Operands::kU16, Operands::kS16,
                                            Operands::kU32, Operands::kS32, Operands::kU64, Operands::kS64};
  if (op >= kOpConst1u && op < kOpConstu) {
    *shape = kConstants[op - kOpConst1u];
    return true;
  }
  // The lit and reg ranges touch, so one test covers 0x30 to 0x6F. Pick and plus_uconst lie inside
  // the operand-free ranges but do carry an operand, so they are cut out here and get their shape
  // from the switch below.
  if ((op >= kOpLit0 && op <= kOpReg31) || (op >= kOpDup && op <= kOpRot && op != kOpPick) ||
      (op >= kOpAbs && op <= kOpXor && op != kOpPlusUconst) || (op >= kOpEq && op <= kOpNe)) {
    *shape = Operands::kNone;
    return true;
  }
  if (op >= kOpBreg0 && op <= kOpBreg31) {
    *shape = Operands::kSleb;
    return true;
  }
  switch (op) {
    case kOpAddr: *shape = Operands::kU32; return true;
    case kOpDeref:
    case kOpNop:
    case kOpStackValue: *shape = Operands::kNone; return true;
    case kOpConstu:
    case kOpPlusUconst:
    case kOpRegx:
    case kOpPiece: *shape = Operands::kUleb; return true;
    case kOpConsts:
    case kOpFbreg: *shape = Operands::kSleb; return true;
    case kOpPick:
    case kOpDerefSize: *shape = Operands::kU8; return true;
    case kOpBra:
    case kOpSkip: *shape = Operands::kS16; return true;
    case kOpBregx: *shape = Operands::kUlebSleb; return true;
    case kOpImplicitValue: *shape = Operands::kBlock; return true;
    default: return false;
  }
}

// One decoded operation.
struct Operation {
  uint8_t op = 0;
  uint32_t a = 0;  // the first operand (signed ones as their 32-bit pattern)
  uint32_t b = 0;  // bregx: the offset
  // A view, not a copy: the expression's bytes must outlive the operation and whatever takes the
  // block over from it.
  std::span<const uint8_t> block;
};

// Unknown means the opcode has no entry in the operand table, so the reader's position behind it
// is useless; malformed means the opcode was known but reading its operands failed.
enum class Decoded : uint8_t { kOk, kUnknown, kMalformed };

// Reads one operation and leaves the reader at the next, which is what lets branch offsets count
// from there. Signed operands are widened to 32 bits before storage, so a one-byte 0xFF becomes
// 0xFFFFFFFF and adding it with wraparound subtracts 1.
Decoded Decode(ByteReader& r, Operation* o) {
  o->op = r.U8();
  Operands shape = Operands::kNone;
  if (!OperandsOf(o->op, &shape)) return Decoded::kUnknown;
  switch (shape) {
    case Operands::kNone: break;
    case Operands::kU8: o->a = r.U8(); break;
    case Operands::kS8: o->a = static_cast<uint32_t>(static_cast<int8_t>(r.U8())); break;
    case Operands::kU16: o->a = r.U16(); break;
    case Operands::kS16: o->a = static_cast<uint32_t>(static_cast<int16_t>(r.U16())); break;
    case Operands::kU32:
    case Operands::kS32: o->a = r.U32(); break;
    case Operands::kU64:
    case Operands::kS64: o->a = static_cast<uint32_t>(r.U64()); break;  // the stack holds 32 bits
    case Operands::kUleb: o->a = r.Uleb(); break;
    case Operands::kSleb: o->a = static_cast<uint32_t>(r.Sleb()); break;
    case Operands::kUlebSleb:
      o->a = r.Uleb();
      o->b = static_cast<uint32_t>(r.Sleb());
      break;
    case Operands::kBlock: {
      o->a = r.Uleb();
      ByteReader block = r.Sub(o->a);
      o->block = std::span<const uint8_t>(block.data(), block.size());
      break;
    }
  }
  // One check after all operands is enough, because the caller drops the operation unless the
  // result is kOk.
  return r.ok() ? Decoded::kOk : Decoded::kMalformed;
}

// Blob of a kept expression: flags, the frame base's adjustment (little-endian), then the
// expression's bytes.
constexpr uint8_t kFlagBigEndian = 1;
constexpr uint8_t kFlagLiteralValues = 2;
// One flag byte and four bytes of adjustment. The writer and the evaluator both count on this
// length, so a change to the head must be made in both.
constexpr size_t kExpressionHead = 5;

constexpr size_t kStackLimit = 64;
constexpr int kOperationBudget = 4096;  // operations one evaluation runs (skip and bra may loop)
constexpr uint32_t kComposedLimit = 4096;  // bytes a value in pieces may have

bool IsRegisterOp(uint8_t op) { return (op >= kOpReg0 && op <= kOpReg31) || op == kOpRegx; }

// The register of a register operation, or of a register-relative one (for bregx: a).
uint32_t RegisterOf(const Operation& o) {
  // The caller must pass a register or register-relative operation, as other opcodes fall through
  // to their first operand. For example 0x53 is register 3 and 0x8D is register 29 as a base.
  if (o.op >= kOpReg0 && o.op <= kOpReg31) return o.op - kOpReg0;
  if (o.op >= kOpBreg0 && o.op <= kOpBreg31) return o.op - kOpBreg0;
  return o.a;
}

// A register's word where the selected frame runs; false for a number no register has.
bool ReadPlaceRegister(uint32_t reg, uint32_t* value) {
  // The chain relies on the numbering order: general registers first, then the floating-point
  // ones, then hi and lo. Just the first group is asked of the selected frame; the rest are words
  // read from the target itself.
  if (reg < kPlaceRegisterFpu) {
    *value = SelectedFrameRegister(reg);
  } else if (reg < kPlaceRegisterHi) {
    *value = Target().RegisterWord(kWordFpu + (reg - kPlaceRegisterFpu));
  } else if (reg == kPlaceRegisterHi) {
    *value = Target().RegisterWord(kWordHi);
  } else if (reg == kPlaceRegisterLo) {
    *value = Target().RegisterWord(kWordLo);
  } else {
    return false;
  }
  return true;
}

// n bytes of target memory as a number in the target's byte order.
bool ReadMemoryNumber(uint32_t address, uint32_t n, uint32_t* value) {
  // Bytes 12 34 give 0x1234 on a big-endian target and 0x3412 on a little-endian one. The caller
  // keeps n at 4 or less, since larger shifts would leave the 32-bit word, and value is written
  // only when the whole read succeeds.
  const bool big = Target().BigEndian();
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b = 0;
    if (!Target().ReadByte(address + i, &b)) return false;
    v |= static_cast<uint32_t>(b) << (big ? 8 * (n - 1 - i) : 8 * i);
  }
  *value = v;
  return true;
}

// The low-order n bytes of a number, in the byte order given (more than 4: zeros above).
void AppendNumberBytes(uint32_t value, uint32_t n, bool big, std::vector<uint8_t>* out) {
  for (uint32_t i = 0; i < n; ++i) {
    // With 0x11223344 and n of 2, big-endian order appends 33 44 and little-endian order 44 33.
    // With n of 8 the significances 4 to 7 become zero bytes, which come first in big-endian
    // order.
    const uint32_t k = big ? n - 1 - i : i;  // the byte's significance
    out->push_back(k < 4 ? static_cast<uint8_t>(value >> (8 * k)) : 0);
  }
}

// What a piece (or the whole expression) describes.
struct PieceSource {
  // The kind decides which other field counts: where for memory, register and value, the span for
  // implicit bytes. Empty stands for a part that the expression gives no location for.
  enum Kind : uint8_t { kEmpty, kMemory, kRegister, kValue, kImplicit } kind = kEmpty;
  uint32_t where = 0;  // address, register or value
  std::span<const uint8_t> implicit;
};

struct Piece {
  PieceSource source;
  uint32_t size = 0;
};

// One evaluation of one expression. Call Run once and read the results only if it returned true:
// pieces() when the expression was split, otherwise whole(), which stays empty if there are
// pieces. Implicit sources still point into the expression's bytes, so these must live as long as
// the results are used.
class Machine {
 public:
  Machine(ByteReader expr, int32_t frame_adjust, bool literal_values)
      : expr_(expr), frame_adjust_(frame_adjust), literal_values_(literal_values) {}

  // false: the expression cannot be evaluated here.
  bool Run() {
    int budget = kOperationBudget;
    while (!expr_.AtEnd()) {
      // A skip by -3 lands on its own opcode, since the operation is three bytes long; without the
      // budget that expression would never end.
      if (--budget < 0) return false;
      Operation o;
      if (Decode(expr_, &o) != Decoded::kOk) return false;
      if (!Step(o)) return false;
    }
    if (!pieces_.empty()) return located_ == Located::kNothing;  // nothing after the last piece
    return Finish(&whole_);
  }

  const std::vector<Piece>& pieces() const { return pieces_; }
  const PieceSource& whole() const { return whole_; }

 private:
  // What the operations since the last piece said about its place.
  enum class Located : uint8_t { kNothing, kStack, kRegister, kValue, kImplicit };

  // The first push marks the location as one on the stack, and popping does not undo the mark. An
  // expression that pushes and then drops everything is therefore refused by Finish instead of
  // passing as an empty location.
  bool Push(uint32_t v) {
    if (stack_.size() >= kStackLimit) return false;
    stack_.push_back(v);
    if (located_ == Located::kNothing) located_ = Located::kStack;
    return true;
  }
  bool Pop(uint32_t* v) {
    if (stack_.empty()) return false;
    *v = stack_.back();
    stack_.pop_back();
    return true;
  }
  // The top of the stack is the right-hand operand: pushing 10, then 3, then minus leaves 7.
  bool Binary(uint32_t (*f)(uint32_t, uint32_t)) {
    uint32_t b = 0, a = 0;
    if (!Pop(&b) || !Pop(&a)) return false;
    return Push(f(a, b));
  }

  // Ends the current location: into out.
  bool Finish(PieceSource* out) {
    // Serves both a piece and an expression without pieces. It also clears the stack and the
    // location state, so each piece starts afresh and cannot see what an earlier one left behind.
    switch (located_) {
      case Located::kNothing:
        out->kind = PieceSource::kEmpty;
        break;
      case Located::kRegister:
        out->kind = PieceSource::kRegister;
        out->where = register_;
        break;
      case Located::kImplicit:
        out->kind = PieceSource::kImplicit;
        out->implicit = implicit_;
        break;
      case Located::kStack:
      case Located::kValue:
        if (stack_.empty()) return false;
        // Only the top entry counts. With literal values on, a lone lit5 is the value 5; with them
        // off it is address 5. Once a register, the frame base or memory has been read, the result
        // is an address in both cases, unless stack_value said otherwise.
        out->where = stack_.back();
        // A stack of literals alone is the value where the compiler writes values so.
        out->kind = located_ == Located::kValue || (literal_values_ && !read_target_) ? PieceSource::kValue
                                                                                      : PieceSource::kMemory;
        break;
    }
    stack_.clear();
    located_ = Located::kNothing;
    read_target_ = false;
    return true;
  }

  bool Step(const Operation& o) {
    // After a register, a value or implicit bytes only a piece may follow.
    if (located_ != Located::kNothing && located_ != Located::kStack && o.op != kOpPiece) return false;
    const uint8_t op = o.op;
    if (op >= kOpLit0 && op <= kOpLit31) return Push(op - kOpLit0);
    if (IsRegisterOp(op)) {
      // A register operation names the place itself and takes no input, so entries still on the
      // stack mean an expression that makes no sense.
      if (!stack_.empty()) return false;
      located_ = Located::kRegister;
      register_ = RegisterOf(o);
      return true;
    }
    if ((op >= kOpBreg0 && op <= kOpBreg31) || op == kOpBregx) {
      uint32_t base = 0;
      if (!ReadPlaceRegister(RegisterOf(o), &base)) return false;
      read_target_ = true;
      // The sum wraps at 32 bits, which is how negative offsets work: a base of 0x1000 with offset
      // -8, held as 0xFFFFFFF8, gives 0xFF8.
      return Push(base + (op == kOpBregx ? o.b : o.a));
    }
    if (op >= kOpConst1u && op <= kOpConsts) return Push(o.a);
    switch (op) {
      case kOpAddr: return Push(o.a);
      case kOpFbreg:
        read_target_ = true;
        // The adjustment kept with the expression is added to the current frame base before the
        // operand; all three are summed as unsigned words, so negative parts wrap correctly.
        return Push(g_store.current.frame_base + static_cast<uint32_t>(frame_adjust_) + o.a);
      case kOpDeref:
      case kOpDerefSize: {
        const uint32_t n = op == kOpDeref ? 4 : o.a;
        uint32_t address = 0, value = 0;
        // The size is tested before anything is popped, and its range of 1 to 4 is what
        // ReadMemoryNumber needs for its shifts.
        if (n == 0 || n > 4 || !Pop(&address) || !ReadMemoryNumber(address, n, &value)) return false;
        read_target_ = true;
        return Push(value);
      }
      case kOpDup: return !stack_.empty() && Push(stack_.back());
      case kOpDrop: {
        uint32_t v = 0;
        return Pop(&v);
      }
      case kOpOver: return stack_.size() >= 2 && Push(stack_[stack_.size() - 2]);
      // Index 0 is the top entry, so pick 0 does the same as dup and pick 1 the same as over.
      case kOpPick: return o.a < stack_.size() && Push(stack_[stack_.size() - 1 - o.a]);
      case kOpSwap:
        if (stack_.size() < 2) return false;
        std::swap(stack_[stack_.size() - 1], stack_[stack_.size() - 2]);
        return true;
      case kOpRot:
        if (stack_.size() < 3) return false;
        // From bottom to top, 1 2 3 becomes 3 1 2.
        std::rotate(stack_.end() - 3, stack_.end() - 1, stack_.end());  // top goes third
        return true;
      case kOpAbs:
      case kOpNeg:
      case kOpNot: {
        uint32_t v = 0;
        if (!Pop(&v)) return false;
        const auto s = static_cast<int32_t>(v);
        // Negation is an unsigned subtraction, so 0x80000000 maps to itself without the signed
        // overflow that C++ leaves undefined.
        return Push(op == kOpNot ? ~v : op == kOpNeg || s < 0 ? 0u - v : v);
      }
      case kOpPlusUconst: {
        uint32_t v = 0;
        return Pop(&v) && Push(v + o.a);
      }
      case kOpDiv:
      case kOpMod: {
        uint32_t b = 0, a = 0;
        if (!Pop(&b) || !Pop(&a) || b == 0) return false;
        const auto sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
        // Division is signed. The lowest integer divided by -1 does not fit in 32 bits and would
        // be undefined in C++, so the wrapped quotient, which equals the dividend, is pushed
        // directly.
        if (op == kOpDiv) return Push(sa == INT32_MIN && sb == -1 ? a : static_cast<uint32_t>(sa / sb));
        return Push(a % b);  // DW_OP_mod is unsigned
      }
      case kOpAnd: return Binary([](uint32_t a, uint32_t b) { return a & b; });
      case kOpOr: return Binary([](uint32_t a, uint32_t b) { return a | b; });
      case kOpXor: return Binary([](uint32_t a, uint32_t b) { return a ^ b; });
      case kOpPlus: return Binary([](uint32_t a, uint32_t b) { return a + b; });
      case kOpMinus: return Binary([](uint32_t a, uint32_t b) { return a - b; });
      case kOpMul: return Binary([](uint32_t a, uint32_t b) { return a * b; });
      // C++ leaves shifts by 32 or more undefined, so the logical shifts give 0 there. The
      // arithmetic one below caps its count at 31 instead, which fills the word with the sign:
      // 0x80000000 shifted by 40 gives 0xFFFFFFFF.
      case kOpShl: return Binary([](uint32_t a, uint32_t b) { return b >= 32 ? 0u : a << b; });
      case kOpShr: return Binary([](uint32_t a, uint32_t b) { return b >= 32 ? 0u : a >> b; });
      case kOpShra:
        return Binary([](uint32_t a, uint32_t b) {
          return static_cast<uint32_t>(static_cast<int32_t>(a) >> std::min<uint32_t>(b, 31));
        });
      case kOpEq: return Binary([](uint32_t a, uint32_t b) { return uint32_t{a == b}; });
      case kOpNe: return Binary([](uint32_t a, uint32_t b) { return uint32_t{a != b}; });
      // The ordering comparisons are signed, so 0xFFFFFFFF counts as -1 and is less than 1.
      // Equality needs no such cast.
      case kOpGe:
        return Binary([](uint32_t a, uint32_t b) { return uint32_t{static_cast<int32_t>(a) >= static_cast<int32_t>(b)}; });
      case kOpGt:
        return Binary([](uint32_t a, uint32_t b) { return uint32_t{static_cast<int32_t>(a) > static_cast<int32_t>(b)}; });
      case kOpLe:
        return Binary([](uint32_t a, uint32_t b) { return uint32_t{static_cast<int32_t>(a) <= static_cast<int32_t>(b)}; });
      case kOpLt:
        return Binary([](uint32_t a, uint32_t b) { return uint32_t{static_cast<int32_t>(a) < static_cast<int32_t>(b)}; });
      case kOpSkip:
      case kOpBra: {
        if (op == kOpBra) {
          uint32_t v = 0;
          if (!Pop(&v)) return false;
          if (v == 0) return true;
        }
        // Decode has already consumed the operand, so the offset counts from the following
        // operation. The sum is made in 64 bits to keep a negative target from wrapping, and a
        // target exactly at the end is allowed: it simply finishes the run.
        const int64_t to = static_cast<int64_t>(expr_.pos()) + static_cast<int32_t>(o.a);
        return to >= 0 && to <= static_cast<int64_t>(expr_.size()) && expr_.Seek(static_cast<uint32_t>(to));
      }
      case kOpNop: return true;
      case kOpStackValue:
        if (stack_.empty()) return false;
        located_ = Located::kValue;
        return true;
      case kOpImplicitValue:
        located_ = Located::kImplicit;
        implicit_ = o.block;
        return true;
      case kOpPiece: {
        Piece p;
        p.size = o.a;
        // A piece with no operation before it is valid and becomes an empty source, which marks
        // that part of the value as unavailable.
        if (!Finish(&p.source)) return false;
        pieces_.push_back(p);
        return true;
      }
      default:
        return false;
    }
  }

  ByteReader expr_;
  const int32_t frame_adjust_;
  const bool literal_values_;
  std::vector<uint32_t> stack_;
  Located located_ = Located::kNothing;
  bool read_target_ = false;  // an operation read a register or memory since the last piece
  uint32_t register_ = 0;
  std::span<const uint8_t> implicit_;
  std::vector<Piece> pieces_;
  PieceSource whole_;
};

// The bytes of one piece, appended to out and known (false where they have no value).
void AppendPiece(const PieceSource& s, uint32_t size, bool big, EvaluatedPlace* out) {
  // The bytes and known flags have equal length on entry and must have it again on return. A
  // register read can fail after some words were appended, so the final resize to at + size cuts
  // or pads to the exact length.
  const size_t at = out->bytes.size();
  bool ok = false;
  switch (s.kind) {
    case PieceSource::kEmpty:
      break;
    case PieceSource::kMemory:
      ok = true;
      for (uint32_t i = 0; i < size; ++i) {
        uint8_t b = 0;
        // Readability is recorded byte by byte, so a value that is only partly readable keeps its
        // good bytes.
        const bool read = Target().ReadByte(s.where + i, &b);
        out->bytes.push_back(b);
        out->known.push_back(read);
      }
      return;
    case PieceSource::kRegister:
      ok = RegisterPieceBytes(s.where, size, big, &out->bytes);
      break;
    case PieceSource::kValue:
      AppendNumberBytes(s.where, size, big, &out->bytes);
      ok = true;
      break;
    case PieceSource::kImplicit:
      // A block shorter than the piece is not used in part: the whole piece becomes zeros marked
      // unknown.
      ok = s.implicit.size() >= size;
      if (ok) out->bytes.insert(out->bytes.end(), s.implicit.begin(), s.implicit.begin() + size);
      break;
  }
  out->bytes.resize(at + size, 0);
  out->known.resize(at + size, ok);
}

// The place one operation names alone; false for any other operation.
bool SimplePlace(const Operation& o, Dwarf2Location* loc) {
  if (o.op == kOpAddr) {
    loc->kind = kScopeStatic;
    loc->value = o.a;
  } else if (IsRegisterOp(o.op)) {
    loc->kind = kScopeRegister;
    loc->value = RegisterOf(o);
  } else if (o.op >= kOpBreg0 && o.op <= kOpBreg31) {
    loc->kind = kScopeFrame;
    // The register is stored one higher than its number, so breg29 stores 30. The fbreg branch
    // below leaves this field untouched.
    loc->base_register = static_cast<uint8_t>(RegisterOf(o) + 1);
    loc->value = o.a;
  } else if (o.op == kOpFbreg) {
    loc->kind = kScopeFrame;
    loc->value = o.a;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Classifies an expression without running it, so no target is needed. A lone addr, reg or fbreg
// fills kind and value and leaves the expression unset. For reg2 piece 4 reg3 piece 4, the kind
// and value describe register 2 and the full expression is kept as well. For fbreg followed by
// deref, only the expression is kept. An empty expression is accepted, with neither present nor
// place set here.
LocationEval EvalDwarf2Location(ByteReader expr, Dwarf2Location* loc) {
  *loc = Dwarf2Location{};
  std::vector<Operation> ops;
  // Taken before decoding moves the reader. The resulting span points into the caller's bytes, so
  // it has to be stored or used while they exist.
  const uint8_t* start = expr.data() + expr.pos();
  const size_t length = expr.remaining();
  while (!expr.AtEnd()) {
    Operation o;
    switch (Decode(expr, &o)) {
      case Decoded::kOk: break;
      case Decoded::kUnknown: return LocationEval::kNotFollowed;
      case Decoded::kMalformed: return LocationEval::kMalformed;
    }
    // A register MIPS has no number for holds nothing the program can have put there.
    if (IsRegisterOp(o.op) && RegisterOf(o) >= kPlaceRegisterCount) return LocationEval::kNotFollowed;
    ops.push_back(o);
  }
  if (ops.empty()) return LocationEval::kOk;
  loc->present = loc->place = true;
  const bool first_alone = ops.size() == 1 || ops[1].op == kOpPiece;
  Dwarf2Location first;
  if (first_alone && SimplePlace(ops[0], &first)) {
    loc->kind = first.kind;
    loc->value = first.value;
    loc->base_register = first.base_register;
    if (ops.size() == 1) return LocationEval::kOk;
  }
  loc->expression = std::span<const uint8_t>(start, length);
  return LocationEval::kOk;
}

LocationEval MemberLocationOffset(ByteReader expr, uint32_t* offset) {
  // The usual expression, DW_OP_plus_uconst and its operand alone, read at once.
  const uint8_t* p = expr.data() + expr.pos();
  const size_t n = expr.remaining();
  // Six bytes are the opcode and the five that a 32-bit LEB128 number can take. The bytes 23 90 01
  // give 0x10 plus 1 shifted left by 7, which is 144.
  if (n >= 2 && n <= 6 && p[0] == kOpPlusUconst) {
    uint32_t value = 0;
    size_t i = 1;
    for (unsigned shift = 0; i < n; ++i, shift += 7) {
      value |= static_cast<uint32_t>(p[i] & 0x7F) << shift;
      if (!(p[i] & 0x80)) break;
    }
    // The number must end exactly at the last byte. If it ends sooner or not at all, the loop
    // below decodes from the start, as the reader itself has not moved yet.
    if (i == n - 1) {
      *offset = value;
      return LocationEval::kOk;
    }
  }
  while (!expr.AtEnd()) {
    Operation o;
    switch (Decode(expr, &o)) {
      case Decoded::kOk: break;
      case Decoded::kUnknown: return LocationEval::kNotFollowed;
      case Decoded::kMalformed: return LocationEval::kMalformed;
    }
    if (o.op == kOpPlusUconst || (o.op >= kOpConst1u && o.op <= kOpConsts)) *offset = o.a;
    else if (o.op >= kOpLit0 && o.op <= kOpLit31) *offset = o.op - kOpLit0;
    else if (o.op != kOpNop) return LocationEval::kNotFollowed;
  }
  return LocationEval::kOk;
}

// Appends the bytes a value of this size has when it starts in the given register. Up to four
// bytes are the low-order part of one word. On failure, words already appended stay in out, so the
// caller has to trim it.
bool RegisterPieceBytes(uint32_t reg, uint32_t size, bool big, std::vector<uint8_t>* out) {
  if (size <= 4) {
    uint32_t word = 0;
    if (!ReadPlaceRegister(reg, &word)) return false;
    AppendNumberBytes(word, size, big, out);
    return true;
  }
  // Wider: whole words from this register on. A floating-point pair holds the value's low
  // word in its even register, which comes second in a big-endian target's memory.
  const uint32_t words = (size + 3) / 4;
  const bool fpu = reg >= kPlaceRegisterFpu && reg < kPlaceRegisterHi;
  for (uint32_t i = 0; i < words; ++i) {
    // An eight-byte value in a big-endian floating-point pair takes reg + 1 first and then reg; in
    // other cases the words go upwards from reg.
    const uint32_t n = fpu && big && words == 2 ? reg + 1 - i : reg + i;
    // A run of floating-point registers must not spill over into hi and lo, whose numbers follow
    // directly.
    if (n >= kPlaceRegisterCount || (fpu && n >= kPlaceRegisterHi)) return false;
    uint32_t word = 0;
    if (!ReadPlaceRegister(n, &word)) return false;
    AppendNumberBytes(word, std::min<uint32_t>(4, size - 4 * i), big, out);
  }
  return true;
}

uint32_t StoreLocationExpression(std::span<const uint8_t> expression, bool big_endian, int32_t frame_adjust,
                                 bool literal_values) {
  // An expression too long for one pool blob yields kNoName instead of an id.
  if (expression.size() + kExpressionHead > kPoolBlobLimit) return kNoName;
  std::string blob;
  blob += static_cast<char>((big_endian ? kFlagBigEndian : 0) | (literal_values ? kFlagLiteralValues : 0));
  // The low byte goes first whatever the target's order, matching LoadLe32 in EvaluatePlace: -16
  // is written as F0 FF FF FF.
  for (int i = 0; i < 4; ++i) blob += static_cast<char>(static_cast<uint32_t>(frame_adjust) >> (8 * i));
  blob.append(reinterpret_cast<const char*>(expression.data()), expression.size());
  return PoolAppend(static_cast<uint32_t>(blob.size()), blob.data());
}

// Runs a stored expression for a value of size bytes. A result left at its defaults means that no
// place or value could be found, be it for a short blob, a failed run or bytes that are all
// unknown.
EvaluatedPlace EvaluatePlace(uint32_t expression_id, uint32_t size) {
  EvaluatedPlace out;
  const std::string_view blob = BlobBytes(expression_id);
  if (blob.size() < kExpressionHead) return out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(blob.data());
  const uint8_t flags = bytes[0];
  const auto adjust = static_cast<int32_t>(LoadLe32(bytes + 1));
  // The stored flag gives the byte order of operands inside the expression, while the value's own
  // bytes follow the target's order, asked for separately below.
  Machine m(ByteReader(bytes + kExpressionHead, blob.size() - kExpressionHead, (flags & kFlagBigEndian) != 0),
            adjust, (flags & kFlagLiteralValues) != 0);
  if (!m.Run()) return out;
  const bool big = Target().BigEndian();
  const std::vector<Piece>& pieces = m.pieces();
  // One place for the whole value: a register or memory is the variable itself.
  const PieceSource* single = pieces.empty() ? &m.whole() : nullptr;
  // A single piece that covers the value is as good as an unsplit expression. A smaller one is
  // composed below, and the bytes it does not reach stay unknown.
  if (pieces.size() == 1 && pieces[0].size >= size) single = &pieces[0].source;
  if (single && single->kind == PieceSource::kRegister && single->where < kPlaceRegisterCount) {
    out.kind = EvaluatedPlace::kRegister;
    out.where = single->where;
    return out;
  }
  if (single && single->kind == PieceSource::kMemory) {
    out.kind = EvaluatedPlace::kMemory;
    out.where = single->where;
    return out;
  }
  // Pieces in memory one behind the other are that memory.
  uint32_t covered = 0;
  // Piece sizes come straight from the expression and may be close to 2^32. Capping each at 4096,
  // with at most 4096 operations run, keeps the sum from wrapping.
  for (const Piece& p : pieces) covered += std::min(p.size, kComposedLimit);
  bool contiguous = !pieces.empty() && covered >= size;
  for (size_t i = 0; i < pieces.size() && contiguous; ++i)
    contiguous = pieces[i].source.kind == PieceSource::kMemory &&
                 (i == 0 || pieces[i].source.where == pieces[i - 1].source.where + pieces[i - 1].size);
  // Four bytes at 0x100 followed by four at 0x104 become plain memory at 0x100, while a gap, an
  // overlap or a piece of another kind leads to composed bytes.
  if (contiguous) {
    out.kind = EvaluatedPlace::kMemory;
    out.where = pieces[0].source.where;
    return out;
  }
  // A value of its own: the pieces' bytes one behind the other.
  const uint32_t total = std::min(size, kComposedLimit);
  if (single) {
    AppendPiece(*single, total, big, &out);
  } else {
    for (const Piece& p : pieces) {
      // Stopping here also keeps the subtraction in the next line from going below zero; the last
      // piece used is cut to what the value still needs.
      if (out.bytes.size() >= total) break;
      AppendPiece(p.source, std::min<uint32_t>(p.size, total - static_cast<uint32_t>(out.bytes.size())), big, &out);
    }
    // Pieces that end before the value does leave a tail of zeros marked unknown.
    out.bytes.resize(total, 0);
    out.known.resize(total, false);
  }
  if (std::none_of(out.known.begin(), out.known.end(), [](bool k) { return k; })) return EvaluatedPlace{};
  out.kind = EvaluatedPlace::kBytes;
  return out;
}

}  // namespace zl
