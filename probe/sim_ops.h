// The simulator's decoder: the ops of sim_ops.def as an enum, the decode
// tables made from the rows' encodings, and the operands each form takes from
// a word. Internal to the simulator (sim_cpu*.cpp).
#pragma once

#include <array>
#include <cstdint>

namespace zl::sim {

// Which fields of a word an op's operands are. s, t: the source registers; d: the
// destination; k: the constant.
enum class Form : uint8_t {
  None,   // no operands
  R,      // s = rs, t = rt, d = rd
  Shift,  // t = rt, d = rd, k = sa
  Acc,    // s = rs, t = rt; the result goes to HI/LO
  Imm,    // s = rs, d = rt, k = the immediate sign-extended
  ImmZ,   // s = rs, d = rt, k = the immediate zero-extended
  Upper,  // d = rt, k = the immediate << 16
  Branch, // s = rs, t = rt, k = the offset << 2 (in the near form: the target's offset in the page)
  Jump,   // k = the target field << 2
  Mem,    // s = base, t = d = rt, k = the offset sign-extended
  Cp0,    // s = the CP0 register (rd), t = d = rt, k = the select
};

// How the loop runs an op (sim_ops.def).
enum class Kind : uint8_t { Internal, Alu, Load, Store, Branch, Likely, Jump, Sys };

enum class Field : uint8_t { None, Primary, Special, Regimm, Special2, Cop0, Cop0Co };

// The ops: those the loop keeps for itself, then the rows; a branch row has
// a second op right after it for a target in the branch's own page.
enum Op : uint8_t {
  kOpNew,  // the word has not been decoded since it was written
  kOpEnd,  // past the last word of a page
  kOpMark, // a word with a breakpoint or an instruction channel's mark
#define ZL_ALU(name, ...) kOp_##name,
#define ZL_LOAD(name, ...) kOp_##name,
#define ZL_STORE(name, ...) kOp_##name,
#define ZL_BRANCH(name, ...) kOp_##name, kOp_##name##_near,
#define ZL_LIKELY(name, ...) kOp_##name,
#define ZL_JUMP(name, ...) kOp_##name,
#define ZL_SYS(name, ...) kOp_##name,
#define ZL_ALSO(...)
#include "probe/sim_ops.def"
  kOpCount
};
static_assert(kOpCount <= 256, "op numbers fit a byte");
static_assert(kOpNew == 0, "Cpu::Undecode writes 0");

// What every op is: its name, kind and form.
struct OpInfo {
  const char* name;
  Kind kind;
  Form form;
};
inline constexpr OpInfo kOpInfo[kOpCount] = {
    {"(new)", Kind::Internal, Form::None},
    {"(end)", Kind::Internal, Form::None},
    {"(mark)", Kind::Internal, Form::None},
#define ZL_ALU(name, field, code, form, ...) {#name, Kind::Alu, Form::form},
#define ZL_LOAD(name, ...) {#name, Kind::Load, Form::Mem},
#define ZL_STORE(name, ...) {#name, Kind::Store, Form::Mem},
#define ZL_BRANCH(name, ...) {#name, Kind::Branch, Form::Branch}, {#name, Kind::Branch, Form::Branch},
#define ZL_LIKELY(name, ...) {#name, Kind::Likely, Form::Branch},
#define ZL_JUMP(name, field, code, form, ...) {#name, Kind::Jump, Form::form},
#define ZL_SYS(name, field, code, form, ...) {#name, Kind::Sys, Form::form},
#define ZL_ALSO(...)
#include "probe/sim_ops.def"
};

// Every encoding: the op's own and its ZL_ALSO rows.
struct Encoding {
  Field field;
  uint8_t code;
  uint8_t op;
};
inline constexpr Encoding kEncodings[] = {
#define ZL_ROW(name, field, code) {Field::field, code, kOp_##name},
#define ZL_ALU(name, field, code, ...) ZL_ROW(name, field, code)
#define ZL_LOAD(name, field, code, ...) ZL_ROW(name, field, code)
#define ZL_STORE(name, field, code, ...) ZL_ROW(name, field, code)
#define ZL_BRANCH(name, field, code, ...) ZL_ROW(name, field, code)
#define ZL_LIKELY(name, field, code, ...) ZL_ROW(name, field, code)
#define ZL_JUMP(name, field, code, ...) ZL_ROW(name, field, code)
#define ZL_SYS(name, field, code, ...) ZL_ROW(name, field, code)
#define ZL_ALSO(name, field, code) ZL_ROW(name, field, code)
#include "probe/sim_ops.def"
#undef ZL_ROW
};

// The op of each code of a field; codes no row names give `fallback`.
template <size_t N>
constexpr std::array<uint8_t, N> FieldTable(Field field, uint8_t fallback) {
  std::array<uint8_t, N> t{};
  t.fill(fallback);
  for (const Encoding& e : kEncodings)
    if (e.field == field) t[e.code] = e.op;
  return t;
}
inline constexpr auto kPrimaryOps = FieldTable<64>(Field::Primary, kOp_ri);
inline constexpr auto kSpecialOps = FieldTable<64>(Field::Special, kOp_ri);
inline constexpr auto kRegimmOps = FieldTable<32>(Field::Regimm, kOp_ri);
inline constexpr auto kSpecial2Ops = FieldTable<64>(Field::Special2, kOp_ri);
inline constexpr auto kCop0Ops = FieldTable<32>(Field::Cop0, kOp_cop0_ri);
inline constexpr auto kCop0CoOps = FieldTable<64>(Field::Cop0Co, kOp_cop0_ri);

constexpr bool EncodingsAreUniqueAndInRange() {
  for (size_t i = 0; i < std::size(kEncodings); ++i) {
    const Encoding& a = kEncodings[i];
    const uint32_t limit = a.field == Field::Regimm || a.field == Field::Cop0 ? 32 : 64;
    if (a.field != Field::None && a.code >= limit) return false;
    for (size_t j = 0; j < i; ++j)
      if (a.field != Field::None && kEncodings[j].field == a.field && kEncodings[j].code == a.code) return false;
  }
  return true;
}
static_assert(EncodingsAreUniqueAndInRange(), "sim_ops.def: two rows for one encoding, or a code outside its field");

// The op a word's fields name.
constexpr uint8_t OpOf(uint32_t w) {
  switch (w >> 26) {
    case 0x00: return kSpecialOps[w & 63];
    case 0x01: return kRegimmOps[(w >> 16) & 31];
    // COP0: bit 25 (CO) set: the function in bits 5-0; clear: the form in bits 25-21
    case 0x10: return (w & (1u << 25)) ? kCop0CoOps[w & 63] : kCop0Ops[(w >> 21) & 31];
    case 0x1C: return kSpecial2Ops[w & 63];
    default: return kPrimaryOps[w >> 26];
  }
}

// A word decoded: its op and operands. Register 32 takes the writes to r0 of the
// ops that do more than write it.
struct DecodedWord {
  uint8_t op;
  uint8_t s, t, d;
  uint32_t k;
};
constexpr uint8_t kSinkRegister = 32;

// Decodes word w found at word index of its page (which picks the near form of
// a branch whose target lies in the page).
constexpr DecodedWord Decode(uint32_t w, uint32_t index) {
  DecodedWord out{OpOf(w), 0, 0, 0, 0};
  const uint8_t rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31;
  const uint32_t simm = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w)));
  const OpInfo& info = kOpInfo[out.op];
  bool has_dest = true;
  switch (info.form) {
    case Form::None: has_dest = false; break;
    case Form::R: out = {out.op, rs, rt, rd, 0}; break;
    case Form::Shift: out = {out.op, rs, rt, rd, (w >> 6) & 31}; break;
    case Form::Acc: out = {out.op, rs, rt, 0, 0}; has_dest = false; break;
    case Form::Imm: out = {out.op, rs, rt, rt, simm}; break;
    case Form::ImmZ: out = {out.op, rs, rt, rt, w & 0xFFFF}; break;
    case Form::Upper: out = {out.op, rs, rt, rt, (w & 0xFFFF) << 16}; break;
    case Form::Branch: {
      out = {out.op, rs, rt, 0, simm << 2};
      has_dest = false;
      const int32_t target = int32_t(index * 4 + 4) + int32_t(out.k);
      if (info.kind == Kind::Branch && target >= 0 && target < 4096) {
        out.op = static_cast<uint8_t>(out.op + 1);  // the near form
        out.k = static_cast<uint32_t>(target);
      }
      break;
    }
    case Form::Jump: out.k = (w & 0x03FFFFFF) << 2; has_dest = false; break;
    case Form::Mem: out = {out.op, rs, rt, rt, simm}; break;
    case Form::Cp0: out = {out.op, rd, rt, rt, w & 7}; break;
  }
  if (has_dest && out.d == 0) {
    if (info.kind == Kind::Alu) return {kOp_nop, 0, 0, 0, 0};  // a result into r0 is dropped
    out.d = kSinkRegister;
  }
  return out;
}

}  // namespace zl::sim
