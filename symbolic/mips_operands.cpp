/*
 * Converts between operand values and their bit fields in an instruction word, with widths and
 * positions taken from OperandFieldTable. ExtractOperand widens the raw bits to a value or a
 * target address; InsertOperand goes the other way and checks first whether the value can be
 * encoded. Branch and jump targets are absolute addresses on both sides, reckoned from pc + 4.
 */
#include "symbolic/mips_operands.h"

namespace zl {

namespace {

constexpr uint32_t SignExtend16(uint32_t v) {
  return static_cast<uint32_t>(static_cast<int16_t>(v));
}

constexpr uint32_t FieldBits(const OperandFieldInfo& info, uint32_t word) {
  return (word >> info.lsb) & ((1u << info.size) - 1u);
}

constexpr uint32_t PutBits(const OperandFieldInfo& info, uint32_t word, uint32_t bits) {
  uint32_t m = ((1u << info.size) - 1u) << info.lsb;
  return (word & ~m) | ((bits << info.lsb) & m);
}

// Accepted 16-bit immediates: -0x8000 to 0xFFFF.
constexpr bool Fits16(uint32_t v) {
  // Negative values arrive wrapped to 32 bits, so the upper test takes -0x8000 to -1. Both -1 and
  // 0xFFFF are stored as 0xFFFF.
  return v <= 0xFFFFu || v >= 0xFFFF8000u;
}

}  // namespace

uint32_t ExtractOperand(OperandField f, uint32_t word, uint32_t pc, bool unsigned_form) {
  const OperandFieldInfo& info = FieldInfo(f);
  uint32_t bits = FieldBits(info, word);
  switch (f) {
    case OperandField::kRs:
    case OperandField::kRt:
    case OperandField::kRd:
    case OperandField::kSa:
    case OperandField::kUimm16:
    case OperandField::kCode25:
    case OperandField::kCcHigh:
    case OperandField::kCcLow:
    case OperandField::kElement:
    case OperandField::kAlniIndex:
    case OperandField::kBits5To1:
    case OperandField::kSel:
      return bits;
    case OperandField::kImm16:
      return unsigned_form ? bits : SignExtend16(bits);
    case OperandField::kBranch16:
      // Unsigned wraparound does the subtraction: at pc 0x1000 the bits 0xFFFF add -4 to 0x1004
      // and give 0x1000.
      return pc + 4 + (SignExtend16(bits) << info.shift);
    case OperandField::kJump26:
      // The target lies in the 256 MB region of the delay slot.
      return ((pc + 4) & 0xF0000000u) | (bits << info.shift);
  }
  return 0;
}

// *word is written only after the checks pass, so a refused value leaves it as it was.
bool InsertOperand(OperandField f, uint32_t value, uint32_t pc, uint32_t* word) {
  const OperandFieldInfo& info = FieldInfo(f);
  uint32_t bits = 0;
  switch (f) {
    case OperandField::kRs:
    case OperandField::kRt:
    case OperandField::kRd:
    case OperandField::kSa:  // shift amounts 0..31 as well
    case OperandField::kCcHigh:
    case OperandField::kCcLow:
    case OperandField::kAlniIndex:
    case OperandField::kBits5To1:
    case OperandField::kSel:
      if (value >= (1u << info.size)) return false;
      bits = value;
      break;
    case OperandField::kElement:  // element selectors 0..7 (bits 25..23 of the field's 4)
      if (value > 7) return false;
      bits = value;
      break;
    case OperandField::kImm16:
    case OperandField::kUimm16:
      if (!Fits16(value)) return false;
      bits = value & 0xFFFFu;
      break;
    case OperandField::kCode25:
      bits = value & 0x1FFFFFFu;
      break;
    case OperandField::kBranch16: {
      if (value & 3u) return false;
      int64_t offset = static_cast<int64_t>(static_cast<int32_t>(value - (pc + 4)));
      // The 16-bit word offset spans 18 bits in bytes. A branch to itself has offset -4, which
      // masks to 0x3FFFC and shifts to 0xFFFF.
      if (offset < -0x20000 || offset > 0x1FFFF) return false;
      bits = (static_cast<uint32_t>(offset) & 0x3FFFFu) >> info.shift;
      break;
    }
    case OperandField::kJump26:
      if (value & 3u) return false;
      // The region is that of pc + 4, not of pc: a jump at 0x8FFFFFFC reaches only targets from
      // 0x90000000 to 0x9FFFFFFC.
      if ((value ^ (pc + 4)) & 0xF0000000u) return false;
      bits = (value >> info.shift) & 0x3FFFFFFu;
      break;
  }
  *word = PutBits(info, *word, bits);
  return true;
}

}  // namespace zl
