// MIPS instruction operands: the bit fields an instruction form reads, the operand
// coders (which fields a form has, in which order) and the operand templates (how the
// operands are laid out in text). The disassembler extracts with these tables and the
// line assembler inserts with them, through the one Extract/Insert pair below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zl {

// One operand field of an instruction word.
enum class OperandField : uint8_t {
  kRs,          // bits 25..21 (also fr of the multiply-add forms)
  kRt,          // bits 20..16 (also ft)
  kRd,          // bits 15..11 (also fs)
  kSa,          // bits 10..6 (also fd, shift amounts)
  kImm16,       // bits 15..0, sign-extended unless the form is unsigned
  kUimm16,      // bits 15..0, zero-extended (LUI)
  kBranch16,    // PC + 4 + simm16 * 4
  kJump26,      // bits 25..0 * 4 within the 256 MB region of PC + 4
  kCode25,      // bits 24..0 (COPz)
  kCcHigh,      // bits 20..18 (branch and move condition codes)
  kCcLow,       // bits 10..8 (compare condition codes)
  kElement,     // bits 25..22 (MDMX element selector)
  kAlniIndex,   // bits 23..21 (ALNI.OB byte index)
  kBits5To1,    // bits 5..1 (performance counter selector)
  kSel,         // bits 2..0 (coprocessor 0 register select)
};

// How a field sits in the word and how its value is formed.
struct OperandFieldInfo {
  OperandField field;
  uint8_t size;       // width in bits
  uint8_t lsb;        // lowest bit in the word
  uint8_t shift;      // value = field << shift
  bool is_signed;      // sign-extended (unless the form is marked unsigned)
  bool pc_relative;    // value is relative to PC + 4
};

inline constexpr std::array<OperandFieldInfo, 15> OperandFieldTable = {{
    // field                    size lsb shift signed pc_rel
    {OperandField::kRs,          5, 21, 0, false, false},
    {OperandField::kRt,          5, 16, 0, false, false},
    {OperandField::kRd,          5, 11, 0, false, false},
    {OperandField::kSa,          5,  6, 0, false, false},
    {OperandField::kImm16,      16,  0, 0, true,  false},
    {OperandField::kUimm16,     16,  0, 0, false, false},
    {OperandField::kBranch16,   16,  0, 2, true,  true},
    {OperandField::kJump26,     26,  0, 2, false, false},
    {OperandField::kCode25,     25,  0, 0, false, false},
    {OperandField::kCcHigh,      3, 18, 0, false, false},
    {OperandField::kCcLow,       3,  8, 0, false, false},
    {OperandField::kElement,     4, 22, 0, false, false},
    {OperandField::kAlniIndex,   3, 21, 0, false, false},
    {OperandField::kBits5To1,    5,  1, 0, false, false},
    {OperandField::kSel,         3,  0, 0, false, false},
}};

constexpr const OperandFieldInfo& FieldInfo(OperandField f) {
  return OperandFieldTable[static_cast<std::size_t>(f)];
}

constexpr uint32_t FieldMask(OperandField f) {
  const OperandFieldInfo& info = FieldInfo(f);
  return (info.size == 32 ? 0xFFFFFFFFu : ((1u << info.size) - 1u)) << info.lsb;
}

// Value of a field of `word` for the instruction at `pc`. `unsigned_form` marks forms
// whose 16-bit immediate is zero-extended.
uint32_t ExtractOperand(OperandField f, uint32_t word, uint32_t pc, bool unsigned_form);

// Puts `value` into field `f` of `*word` for the instruction at `pc`. False when the
// value cannot be encoded (out of range, misaligned target, other 256 MB region).
bool InsertOperand(OperandField f, uint32_t value, uint32_t pc, uint32_t* word);

// Operand coders 1 to 37: the fields of a form in operand order (the same order in the
// text). Coder 0 is unused.
struct OperandCoder {
  uint8_t count;
  std::array<OperandField, 4> fields;
};

inline constexpr uint8_t kOperandCoderCount = 38;

namespace coder_detail {
using F = OperandField;
inline constexpr OperandCoder C0{0, {}};
inline constexpr OperandCoder C(F a) { return {1, {a}}; }
inline constexpr OperandCoder C(F a, F b) { return {2, {a, b}}; }
inline constexpr OperandCoder C(F a, F b, F c) { return {3, {a, b, c}}; }
inline constexpr OperandCoder C(F a, F b, F c, F d) { return {4, {a, b, c, d}}; }
}  // namespace coder_detail

inline constexpr std::array<OperandCoder, kOperandCoderCount> OperandCoderTable = [] {
  using namespace coder_detail;
  return std::array<OperandCoder, kOperandCoderCount>{{
      C0,                                   //  0 unused
      C0,                                   //  1 none (ERET, NOP, SYNC, TLB*)
      C0,                                   //  2 none (BREAK, SYSCALL, SDBBP, DERET)
      C(F::kRd),                            //  3 rd
      C(F::kRs),                            //  4 rs
      C(F::kRs, F::kRt),                    //  5 rs, rt
      C(F::kRd, F::kRs, F::kRt),            //  6 rd, rs, rt
      C(F::kRd, F::kRt, F::kRs),            //  7 rd, rt, rs
      C(F::kRs, F::kImm16),                 //  8 rs, simm16
      C(F::kRt, F::kUimm16),                //  9 rt, uimm16
      C(F::kRd, F::kRt, F::kSa),            // 10 rd, rt, sa
      C(F::kRt, F::kRs, F::kImm16),         // 11 rt, rs, simm16
      C(F::kRs, F::kBranch16),              // 12 rs, branch target
      C(F::kRs, F::kRt, F::kBranch16),      // 13 rs, rt, branch target
      C(F::kRt, F::kImm16, F::kRs),         // 14 rt, offset, base
      C(F::kRt, F::kImm16, F::kRs),         // 15 op number, offset, base
      C(F::kJump26),                        // 16 jump target
      C(F::kRd, F::kRs),                    // 17 rd, rs
      C(F::kBranch16),                      // 18 branch target
      C(F::kRt, F::kRd),                    // 19 rt, rd
      C(F::kSa, F::kRd),                    // 20 fd, fs
      C(F::kSa, F::kRd, F::kRt),            // 21 fd, fs, ft
      C(F::kRd, F::kRt),                    // 22 fs, ft
      C(F::kCode25),                        // 23 COPz function
      C(F::kCcHigh, F::kBranch16),          // 24 cc, branch target
      C(F::kCcLow, F::kRd, F::kRt),         // 25 cc, fs, ft
      C(F::kSa, F::kRt, F::kRs),            // 26 fd, index, base
      C(F::kRd, F::kRt, F::kRs),            // 27 fs, index, base
      C(F::kSa, F::kRs, F::kRd, F::kRt),    // 28 fd, fr, fs, ft
      C(F::kRd, F::kRs, F::kCcHigh),        // 29 rd, rs, cc
      C(F::kSa, F::kRd, F::kCcHigh),        // 30 fd, fs, cc
      C(F::kSa, F::kRd, F::kRt),            // 31 fd, fs, ft
      C(F::kSa, F::kRd, F::kRt, F::kElement),   // 32 fd, fs, ft, element
      C(F::kSa, F::kRd, F::kRt, F::kAlniIndex), // 33 fd, fs, ft, byte index
      C(F::kRd, F::kRt, F::kElement),       // 34 fs, ft, element
      C(F::kSa),                            // 35 fd
      C(F::kSa, F::kRt),                    // 36 fd, ft as a number
      C(F::kRt, F::kBits5To1),              // 37 rt, counter selector
  }};
}();

// Operand template codes.
inline constexpr uint8_t kTplEnd = 0x00;
inline constexpr uint8_t kTplRegister = 0x01;
inline constexpr uint8_t kTplComma = 0x50;
inline constexpr uint8_t kTplOpenParen = 0x51;
inline constexpr uint8_t kTplCloseParen = 0x52;
inline constexpr uint8_t kTplOpenBracket = 0x53;
inline constexpr uint8_t kTplCloseBracket = 0x54;
inline constexpr uint8_t kTplImmediate = 0x60;

inline constexpr uint8_t kOperandFormatCount = 17;
inline constexpr uint8_t kOperandFormatLength = 9;
using OperandFormatCodes = std::array<uint8_t, kOperandFormatLength>;

// Operand templates 1 to 16 (0 means no operands).
inline constexpr std::array<OperandFormatCodes, kOperandFormatCount> OperandFormat = [] {
  constexpr uint8_t R = kTplRegister, I = kTplImmediate, C = kTplComma, O = kTplOpenParen,
                    P = kTplCloseParen, B = kTplOpenBracket, E = kTplCloseBracket;
  return std::array<OperandFormatCodes, kOperandFormatCount>{{
      {},                          //  0 none
      {I},                         //  1 I
      {R},                         //  2 R
      {R, C, R},                   //  3 R,R
      {R, C, R, C, R},             //  4 R,R,R
      {R, C, I},                   //  5 R,I
      {R, C, R, C, I},             //  6 R,R,I
      {R, C, I, O, R, P},          //  7 R,I(R)
      {I, C, I, O, R, P},          //  8 I,I(R)
      {I, C, I},                   //  9 I,I
      {I, C, R, C, R},             // 10 I,R,R
      {R, C, R, O, R, P},          // 11 R,R(R)
      {R, C, R, C, R, C, R},       // 12 R,R,R,R
      {I, C, R, O, R, P},          // 13 I,R(R)
      {R, C, R, C, R, B, I, E},    // 14 R,R,R[I]
      {R, C, R, C, R, C, I},       // 15 R,R,R,I
      {R, C, R, B, I, E},          // 16 R,R[I]
  }};
}();

// Number of operand values a template holds.
constexpr int TemplateOperandCount(uint8_t tpl) {
  int n = 0;
  for (uint8_t c : OperandFormat[tpl]) n += (c == kTplRegister || c == kTplImmediate);
  return n;
}

}  // namespace zl
