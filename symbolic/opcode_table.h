// The MIPS opcode table: every instruction form the disassembler knows and the line
// assembler accepts, one row each, 424 rows and a closing all-zero row.
//
// Ordering rule: a word is decoded by the FIRST row whose fixed bits match
// ((word & mask) == (match & mask)), so special forms stand before general ones and
// the order is part of the meaning:
//   - NOP (all zero) precedes SSNOP and SLL; MOVE (ADDU with rt = 0) precedes ADDU;
//   - the condition-code-free branch and compare forms precede the forms with a code;
//   - BREAK and SYSCALL without operands precede their rows with a code operand (the
//     disassembler always prints them bare; the assembler needs the second rows);
//   - the branch, jump and ERET forms occupy rows 0 to 40;
//   - COP0 to COP3 close the table as catch-alls of their major opcode.
// Rows of one instruction that occur several times (the MDMX forms, the compares,
// BREAK and SYSCALL, BC1 and BC2, MUL, MADD and MAD) are kept on purpose. MADD and MADDU,
// the 4Kc's own names, stand before the R4650's MAD and MADU, which name the same words.
// The assembler takes the first row with the typed mnemonic and operand template,
// preferring a row of the 4Kc's own instruction set (kMips32) over other rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zl {

// Columns: mnemonic, match, mask, operand coder (cd), operand template (tp), register
// kinds (kind), form class (cls), instruction set (isa).

// Which instruction set a row belongs to. kMips32 rows are MIPS32 Release 1 with the
// 4Kc's additions; the others are decoded for foreign code but never preferred.
enum class OpcodeIsa : uint8_t {
  // This enumerator has the value 0, so a row that leaves out its last column would count as a row
  // of this set. The set decides between rows with the same mnemonic and template: MUL with
  // template 4 stands at row 309 (match 0x00000058, kVr5400) and again at row 344 (match
  // 0x70000002, this set). Table order alone would assemble the first word, and the preference for
  // this set gives the second. The end row carries the value too, so it does not prove that a row
  // is a real instruction.
  kMips32,   // MIPS32 (the 4Kc)
  // CFC3 and CTC3 at rows 167 and 170 carry this value as well. COP3 shares its major opcode with
  // the MIPS IV indexed and multiply-add rows, whose masks leave bits 21 to 25 free, so it gets
  // only what those rows leave over: 0x4E000020 AND 0xFC00003F is 0x4C000020, which makes the word
  // MADD.S at row 223, long before COP3 at row 423 is tried.
  kMips1,    // MIPS I coprocessor forms dropped by MIPS32 (RFE, BC0x, BC3x, COP3)
  // Only rows 17, 19, 25 and 27 carry this value. Each differs from its plain form in bit 17
  // alone: BC0F is 0x41000000 and BC0FL is 0x41020000. Both masks are 0xFFFF0000 and so include
  // that bit, which means the two forms cannot match the same word and their relative order does
  // not matter.
  kMips2,    // MIPS II branch-likely forms of those (BC0xL, BC3xL)
  // The 64-bit integer rows such as DADDU, LD and DCLO belong here too, not only floating point.
  // The order rule holds inside this set as it does for the 32-bit rows: 0x0080102D has rt = 0, so
  // it passes the mask 0xFC1F07FF of row 55 and reads as DMOVE. With DADDU (row 68, mask
  // 0xFC0007FF) placed first, DMOVE would never be decoded.
  kMips64,   // MIPS64 and MIPS IV floating-point forms
  // Rows 340 and 341 have the match values of MADDU and MADD but the tighter mask 0xFC00FFFF. As
  // the looser rows 307 and 308 stand earlier, each word that fits these two rows has already been
  // taken: 0x70850000 decodes as MADD, not MAD. The two rows therefore serve the assembler, which
  // can still find them by mnemonic. Moving them ahead of row 307 would change the disassembly of
  // such words.
  kR4650,    // MAD, MADU
  // Only rows 305 and 306 carry this value. Their mask 0xFC00FFFF also demands zeros in bits 6 to
  // 15, so a word with function code 0x28 and some bit set there does not match MADD16. Row 305 is
  // one of the rows pinned by number in the assertions below the table.
  kVr4111,   // MADD16, DMADD16
  // The MDMX forms depend on their order. ADD.OB stands at rows 347 to 349, and the third mask,
  // 0xFC20003F, leaves bits 22 to 25 free. The fixed bits of the other two forms pass it as well:
  // 0x4AC0000B AND 0xFC20003F is 0x4800000B, and so is 0x4BC0000B AND 0xFC20003F. If the third row
  // came first, it would take every word of the other two, and these would be shown with the wrong
  // operand template.
  kVr5400,   // vendor multiply-accumulate, rotate, performance counters, debug registers, MDMX
};

// Form classes (the low 7 bits); kClassUnsigned may be or-ed in.
inline constexpr uint8_t kClassPlain = 0;
// The target is relative to the delay slot: its address plus the signed 16-bit field times four. A
// branch at 0x1000 with the field 0xFFFF goes to 0x1004 - 4 = 0x1000, that is, to itself. The
// instruction in the delay slot runs whether or not the branch is taken. Linking branches share
// this class, for example BGEZAL at row 1, so the class does not tell whether a return address is
// written.
inline constexpr uint8_t kClassBranch = 1;
// Only row 36 has this class. The target is not relative as in a branch: the low 26 bits times
// four replace the low 28 bits of the delay slot's address. The word 0x08000800 at 0x80001000 has
// the index 0x800, which gives 0x2000 and so the target 0x80002000. The same word in another 256
// MB region goes elsewhere, so the target cannot be worked out without the address of the
// instruction.
inline constexpr uint8_t kClassJ = 2;
// The target is formed as for J, and the call also writes register 31 with the address after the
// delay slot: a JAL at 0x80001000 returns to 0x80001008. Code after the call is therefore normally
// reached again, while nothing falls through past the delay slot of a J. The separate value keeps
// that difference visible to code that follows control flow.
inline constexpr uint8_t kClassJal = 3;
// The target comes from a register, so it cannot be read from the instruction word. The mask
// 0xFC1FFFFF of row 39 leaves only bits 21 to 25 free: 0x03E00008 has register 31 there, the usual
// return, and reduces to the match value 0x00000008. A word with any of bits 6 to 20 set does not
// match this row.
inline constexpr uint8_t kClassJr = 4;
// The target comes from a register as for JR, but a return address is written, and the word itself
// names the register that receives it. Row 38 leaves both fields free: in 0x0320F809 the target
// register is 25 and the link register is 31. Code that assumes register 31 for the link would be
// wrong for words with another register in bits 11 to 15. In the table this form stands before JR,
// although its class value is the higher one.
inline constexpr uint8_t kClassJalr = 5;
// Only row 40 has this class. ERET differs from the jumps in that it has no delay slot, so the
// word after it does not run as part of it, and its target comes from coprocessor 0 state and not
// from an operand. Code that treats each nonzero class as having a delay slot would go wrong here.
inline constexpr uint8_t kClassEret = 6;
// A likely branch runs its delay slot only when it is taken and cancels it otherwise, so that slot
// must not be treated like the one of kClassBranch. The target is computed in the same way. The
// value is not next to kClassBranch, so a test for any conditional branch has to name both 1 and
// 7; a range test from 1 to 7 would also take in the jumps and ERET. The linking forms BGEZALL and
// BLTZALL are in this class as well.
inline constexpr uint8_t kClassBranchLikely = 7;
// This is a flag and not a class of its own, so it has to be masked off before the class is
// compared: ORI holds 0x80, and 0x80 AND 0x7F is 0, kClassPlain. Only LUI, ANDI, XORI and ORI set
// it. The field 0xFFFF means 65535 in the ORI word 0x3442FFFF but -1 in the ADDIU word 0x2442FFFF.
// SLTIU and TGEIU do not set it, because the processor sign-extends their immediate and only the
// comparison is unsigned.
inline constexpr uint8_t kClassUnsigned = 0x80;  // immediate printed and assembled unsigned

// Register kinds, two bits per register operand, first register in the low bits.
inline constexpr uint8_t kRegGeneral = 0;      // "r"
// The value lands in a different pair of bits for each operand position. LDC1 has 0x01, with only
// its first register a float; MFC1 has 0x04, a general register and then a float; ADD.S has 0x15,
// three floats; MADD.S has 0x55, four. MOVN.S has 0x05 although it takes three registers, because
// its third operand, the one tested, is a general register.
inline constexpr uint8_t kRegFloat = 1;        // "f"
// This kind covers coprocessor registers that are not floating-point data registers. CFC1 and MFC1
// show the difference: both move from coprocessor 1, but CFC1 reads a control register and has
// 0x08 (2 in the second pair), while MFC1 reads a data register and has 0x04. LDC2 and its
// neighbours have 0x02, since there the coprocessor register comes first.
inline constexpr uint8_t kRegCoprocessor = 2;  // "$"
// Only MFDR and MTDR use this kind, as 0x0C, which is 3 in the second pair and a general register
// in the first. It is the last value that two bits can hold. A fifth kind would need wider fields,
// and four operands of two bits each already fill the whole byte, so registerKinds would have to
// grow with it.
inline constexpr uint8_t kRegDebug = 3;        // "dr"

// One row serves both directions: a decoder tests match and mask against a word and then reads the
// other columns to print it, while the assembler looks for the mnemonic and template and takes its
// bits from the same row. The struct is an aggregate that the table fills by position. Swapping
// two fields of the same type, such as match and mask or two of the byte columns, would still
// compile and silently give each row another meaning, so fields and table columns have to change
// together.
struct OpcodeRecord {
  // The array holds 12 characters and the terminating zero. SHFL.MIXH.OB uses all 12, and a longer
  // name does not compile until the array grows. The name is not a unique key: ADD.OB has three
  // rows and BREAK two, so a lookup also needs the operand template. A format suffix is part of
  // the name, which makes ADD and ADD.S unrelated entries. The end row is recognised by its empty
  // name and not by its match value, because NOP and SLL have match 0 too.
  char mnemonic[13];         // upper case, '.' before format suffixes; "" ends the table
  // In each row of the table the set bits of match lie inside mask, and a new row should keep to
  // that. A bit set here but clear in mask would be ignored in decoding, since both sides are
  // masked, yet it would remain in the value that names the form. For example, ADDU is 0x00000021
  // under the mask 0xFC0007FF, with the three register fields zero in both.
  uint32_t match;            // the form's fixed bits
  // A set bit must equal the same bit of match; a clear bit is an operand or is not checked. For
  // 0x00851021, the MOVE mask 0xFC1F07FF gives 0x00050021, which is not 0x21, so the search goes
  // on to ADDU, whose mask 0xFC0007FF gives 0x21. Clear bits need not be operands: TEQ leaves bits
  // 6 to 15 free, so words that differ only there share one row. A mask of zero would match every
  // word, which is why a search must stop before the end row.
  uint32_t mask;             // which bits are fixed
  // This says where the operands sit in the word, which the template alone does not settle. ADD
  // and SLLV both have template 4, three registers, but coders 6 and 7, because the shift is
  // written with its rt register before rs. In the same way MFHI and MTHI share template 2 and
  // differ in the coder, 3 for a register in the rd field and 4 for one in the rs field. The value
  // 0 occurs only in the end row.
  uint8_t operandCoder;      // 1..37: the operand fields (OperandCoderTable)
  // Together with the mnemonic this selects the row when assembling, so two rows may differ in it
  // alone, as the two BREAK rows do. For the compares it follows from the word: C.EQ.S with a zero
  // condition code fits row 245 and has template 3. In 0x46041132 the code is 1, so masking with
  // 0xFFE007FF gives 0x46000132 and row 245 fails; row 277, with mask 0xFFE000FF, gives 0x46000032
  // and matches with template 10.
  uint8_t operandTemplate;   // 0..16: the operand layout (OperandFormat), 0 = none
  // The kind of register operand i, counted from 0, is (registerKinds >> (2 * i)) & 3. For MFC1
  // the value 0x04 gives 0 for the first operand and 1 for the second. Keeping the kinds apart
  // from the template lets ADD and ADD.S share template 4 with 0x00 and 0x15. The byte has room
  // for four registers, which MADD.S uses up. A row can also fill pairs it has no register for:
  // RACH.OB, with template 2, still holds 0x55.
  uint8_t registerKinds;     // two bits per register operand
  // Two things share this byte, so code that wants the class has to use formClass & 0x7F and code
  // that wants the sign rule has to test bit 7. Comparing the whole byte with kClassPlain would
  // wrongly leave out ORI and the three other rows that hold 0x80. In the table the flag occurs
  // only together with the plain class.
  uint8_t formClass;         // kClass* (| kClassUnsigned)
  // The decoding rule looks at match and mask only, so this column does not keep a row from being
  // decoded: a word that fits a vendor row is shown under the vendor name even in code for another
  // processor. It matters when the assembler has to choose between rows. As the last field, it can
  // be left out of a row without a compile error and then becomes kMips32, which would make that
  // row a preferred one.
  OpcodeIsa isa;
};

// This counts the real rows, so the array has one element more, and OpcodeTable.size() is 425 and
// not this number. Loops over instructions should run to this constant. When a row is added
// without raising it, the table has too many initialisers and does not compile. The opposite slip
// is silent: if it is raised without a new row, the spare element at the end is filled with zeros,
// and its zero mask would match any word.
inline constexpr std::size_t kOpcodeCount = 424;

// clang-format off
inline constexpr std::array<OpcodeRecord, kOpcodeCount + 1> OpcodeTable = {{
    // mnemonic      match       mask        cd  tp  kind  cls   isa                      row
    {"BGEZ",         0x04010000, 0xFC1F0000, 12,  5, 0x00, 0x01, OpcodeIsa::kMips32},  //   0
    {"BGEZAL",       0x04110000, 0xFC1F0000, 12,  5, 0x00, 0x01, OpcodeIsa::kMips32},  //   1
    {"BGEZALL",      0x04130000, 0xFC1F0000, 12,  5, 0x00, 0x07, OpcodeIsa::kMips32},  //   2
    {"BGEZL",        0x04030000, 0xFC1F0000, 12,  5, 0x00, 0x07, OpcodeIsa::kMips32},  //   3
    {"BGTZ",         0x1C000000, 0xFC1F0000, 12,  5, 0x00, 0x01, OpcodeIsa::kMips32},  //   4
    {"BGTZL",        0x5C000000, 0xFC1F0000, 12,  5, 0x00, 0x07, OpcodeIsa::kMips32},  //   5
    {"BLEZ",         0x18000000, 0xFC1F0000, 12,  5, 0x00, 0x01, OpcodeIsa::kMips32},  //   6
    {"BLEZL",        0x58000000, 0xFC1F0000, 12,  5, 0x00, 0x07, OpcodeIsa::kMips32},  //   7
    {"BLTZ",         0x04000000, 0xFC1F0000, 12,  5, 0x00, 0x01, OpcodeIsa::kMips32},  //   8
    {"BLTZAL",       0x04100000, 0xFC1F0000, 12,  5, 0x00, 0x01, OpcodeIsa::kMips32},  //   9
    {"BLTZALL",      0x04120000, 0xFC1F0000, 12,  5, 0x00, 0x07, OpcodeIsa::kMips32},  //  10
    {"BLTZL",        0x04020000, 0xFC1F0000, 12,  5, 0x00, 0x07, OpcodeIsa::kMips32},  //  11
    {"BEQ",          0x10000000, 0xFC000000, 13,  6, 0x00, 0x01, OpcodeIsa::kMips32},  //  12
    {"BEQL",         0x50000000, 0xFC000000, 13,  6, 0x00, 0x07, OpcodeIsa::kMips32},  //  13
    {"BNE",          0x14000000, 0xFC000000, 13,  6, 0x00, 0x01, OpcodeIsa::kMips32},  //  14
    {"BNEL",         0x54000000, 0xFC000000, 13,  6, 0x00, 0x07, OpcodeIsa::kMips32},  //  15
    {"BC0F",         0x41000000, 0xFFFF0000, 18,  1, 0x00, 0x01, OpcodeIsa::kMips1},   //  16
    {"BC0FL",        0x41020000, 0xFFFF0000, 18,  1, 0x00, 0x07, OpcodeIsa::kMips2},   //  17
    {"BC0T",         0x41010000, 0xFFFF0000, 18,  1, 0x00, 0x01, OpcodeIsa::kMips1},   //  18
    {"BC0TL",        0x41030000, 0xFFFF0000, 18,  1, 0x00, 0x07, OpcodeIsa::kMips2},   //  19
    {"BC1F",         0x45000000, 0xFFFF0000, 18,  1, 0x00, 0x01, OpcodeIsa::kMips32},  //  20
    {"BC1FL",        0x45020000, 0xFFFF0000, 18,  1, 0x00, 0x07, OpcodeIsa::kMips32},  //  21
    {"BC1T",         0x45010000, 0xFFFF0000, 18,  1, 0x00, 0x01, OpcodeIsa::kMips32},  //  22
    {"BC1TL",        0x45030000, 0xFFFF0000, 18,  1, 0x00, 0x07, OpcodeIsa::kMips32},  //  23
    {"BC3F",         0x4D000000, 0xFFFF0000, 18,  1, 0x00, 0x01, OpcodeIsa::kMips1},   //  24
    {"BC3FL",        0x4D020000, 0xFFFF0000, 18,  1, 0x00, 0x07, OpcodeIsa::kMips2},   //  25
    {"BC3T",         0x4D010000, 0xFFFF0000, 18,  1, 0x00, 0x01, OpcodeIsa::kMips1},   //  26
    {"BC3TL",        0x4D030000, 0xFFFF0000, 18,  1, 0x00, 0x07, OpcodeIsa::kMips2},   //  27
    {"BC1F",         0x45000000, 0xFFE30000, 24,  9, 0x00, 0x01, OpcodeIsa::kMips32},  //  28
    {"BC1FL",        0x45020000, 0xFFE30000, 24,  9, 0x00, 0x07, OpcodeIsa::kMips32},  //  29
    {"BC1T",         0x45010000, 0xFFE30000, 24,  9, 0x00, 0x01, OpcodeIsa::kMips32},  //  30
    {"BC1TL",        0x45030000, 0xFFE30000, 24,  9, 0x00, 0x07, OpcodeIsa::kMips32},  //  31
    {"BC2TL",        0x49030000, 0xFFE30000, 24,  9, 0x00, 0x07, OpcodeIsa::kMips32},  //  32
    {"BC2FL",        0x49020000, 0xFFE30000, 24,  9, 0x00, 0x07, OpcodeIsa::kMips32},  //  33
    {"BC2T",         0x49010000, 0xFFE30000, 24,  9, 0x00, 0x01, OpcodeIsa::kMips32},  //  34
    {"BC2F",         0x49000000, 0xFFE30000, 24,  9, 0x00, 0x01, OpcodeIsa::kMips32},  //  35
    {"J",            0x08000000, 0xFC000000, 16,  1, 0x00, 0x02, OpcodeIsa::kMips32},  //  36
    {"JAL",          0x0C000000, 0xFC000000, 16,  1, 0x00, 0x03, OpcodeIsa::kMips32},  //  37
    {"JALR",         0x00000009, 0xFC1F07FF, 17,  3, 0x00, 0x05, OpcodeIsa::kMips32},  //  38
    {"JR",           0x00000008, 0xFC1FFFFF,  4,  2, 0x00, 0x04, OpcodeIsa::kMips32},  //  39
    {"ERET",         0x42000018, 0xFFFFFFFF,  1,  0, 0x00, 0x06, OpcodeIsa::kMips32},  //  40
    {"RFE",          0x42000010, 0xFFFFFFFF,  1,  0, 0x00, 0x00, OpcodeIsa::kMips1},   //  41
    {"NOP",          0x00000000, 0xFFFFFFFF,  1,  0, 0x00, 0x00, OpcodeIsa::kMips32},  //  42
    {"SYNC",         0x0000000F, 0xFFFFF83F,  1,  0, 0x00, 0x00, OpcodeIsa::kMips32},  //  43 stype free
    {"SSNOP",        0x00000040, 0xFFFFFFFF,  1,  0, 0x00, 0x00, OpcodeIsa::kMips32},  //  44
    {"WAIT",         0x42000020, 0xFE00003F,  1,  0, 0x00, 0x00, OpcodeIsa::kMips32},  //  45 code free
    {"TLBP",         0x42000008, 0xFFFFFFFF,  1,  0, 0x00, 0x00, OpcodeIsa::kMips32},  //  46
    {"TLBR",         0x42000001, 0xFFFFFFFF,  1,  0, 0x00, 0x00, OpcodeIsa::kMips32},  //  47
    {"TLBWI",        0x42000002, 0xFFFFFFFF,  1,  0, 0x00, 0x00, OpcodeIsa::kMips32},  //  48
    {"TLBWR",        0x42000006, 0xFFFFFFFF,  1,  0, 0x00, 0x00, OpcodeIsa::kMips32},  //  49
    {"MFHI",         0x00000010, 0xFFFF07FF,  3,  2, 0x00, 0x00, OpcodeIsa::kMips32},  //  50
    {"MFLO",         0x00000012, 0xFFFF07FF,  3,  2, 0x00, 0x00, OpcodeIsa::kMips32},  //  51
    {"MTHI",         0x00000011, 0xFC1FFFFF,  4,  2, 0x00, 0x00, OpcodeIsa::kMips32},  //  52
    {"MTLO",         0x00000013, 0xFC1FFFFF,  4,  2, 0x00, 0x00, OpcodeIsa::kMips32},  //  53
    {"MOVE",         0x00000021, 0xFC1F07FF, 17,  3, 0x00, 0x00, OpcodeIsa::kMips32},  //  54 ADDU rt=0
    {"DMOVE",        0x0000002D, 0xFC1F07FF, 17,  3, 0x00, 0x00, OpcodeIsa::kMips64},  //  55 DADDU rt=0
    {"DDIV",         0x0000001E, 0xFC00FFFF,  5,  3, 0x00, 0x00, OpcodeIsa::kMips64},  //  56
    {"DDIVU",        0x0000001F, 0xFC00FFFF,  5,  3, 0x00, 0x00, OpcodeIsa::kMips64},  //  57
    {"DIV",          0x0000001A, 0xFC00FFFF,  5,  3, 0x00, 0x00, OpcodeIsa::kMips32},  //  58
    {"DIVU",         0x0000001B, 0xFC00FFFF,  5,  3, 0x00, 0x00, OpcodeIsa::kMips32},  //  59
    {"DMULT",        0x0000001C, 0xFC00FFFF,  5,  3, 0x00, 0x00, OpcodeIsa::kMips64},  //  60
    {"DMULTU",       0x0000001D, 0xFC00FFFF,  5,  3, 0x00, 0x00, OpcodeIsa::kMips64},  //  61
    {"MULT",         0x00000018, 0xFC00FFFF,  5,  3, 0x00, 0x00, OpcodeIsa::kMips32},  //  62
    {"MULTU",        0x00000019, 0xFC00FFFF,  5,  3, 0x00, 0x00, OpcodeIsa::kMips32},  //  63
    {"ADD",          0x00000020, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  64
    {"ADDU",         0x00000021, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  65
    {"AND",          0x00000024, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  66
    {"DADD",         0x0000002C, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips64},  //  67
    {"DADDU",        0x0000002D, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips64},  //  68
    {"DSUB",         0x0000002E, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips64},  //  69
    {"DSUBU",        0x0000002F, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips64},  //  70
    {"NOR",          0x00000027, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  71
    {"OR",           0x00000025, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  72
    {"SLT",          0x0000002A, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  73
    {"SLTU",         0x0000002B, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  74
    {"SUB",          0x00000022, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  75
    {"SUBU",         0x00000023, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  76
    {"XOR",          0x00000026, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  77
    {"MOVN",         0x0000000B, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  78
    {"MOVZ",         0x0000000A, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  79
    {"DSLLV",        0x00000014, 0xFC0007FF,  7,  4, 0x00, 0x00, OpcodeIsa::kMips64},  //  80
    {"DSRAV",        0x00000017, 0xFC0007FF,  7,  4, 0x00, 0x00, OpcodeIsa::kMips64},  //  81
    {"DSRLV",        0x00000016, 0xFC0007FF,  7,  4, 0x00, 0x00, OpcodeIsa::kMips64},  //  82
    {"SLLV",         0x00000004, 0xFC0007FF,  7,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  83
    {"SRAV",         0x00000007, 0xFC0007FF,  7,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  84
    {"SRLV",         0x00000006, 0xFC0007FF,  7,  4, 0x00, 0x00, OpcodeIsa::kMips32},  //  85
    {"TEQ",          0x00000034, 0xFC00003F,  5,  3, 0x00, 0x00, OpcodeIsa::kMips32},  //  86 code free
    {"TGE",          0x00000030, 0xFC00003F,  5,  3, 0x00, 0x00, OpcodeIsa::kMips32},  //  87 code free
    {"TGEU",         0x00000031, 0xFC00003F,  5,  3, 0x00, 0x00, OpcodeIsa::kMips32},  //  88 code free
    {"TLT",          0x00000032, 0xFC00003F,  5,  3, 0x00, 0x00, OpcodeIsa::kMips32},  //  89 code free
    {"TLTU",         0x00000033, 0xFC00003F,  5,  3, 0x00, 0x00, OpcodeIsa::kMips32},  //  90 code free
    {"TNE",          0x00000036, 0xFC00003F,  5,  3, 0x00, 0x00, OpcodeIsa::kMips32},  //  91 code free
    {"BREAK",        0x0000000D, 0xFC00003F,  2,  0, 0x00, 0x00, OpcodeIsa::kMips32},  //  92
    {"BREAK",        0x0000000D, 0xFC00003F,  2,  1, 0x00, 0x00, OpcodeIsa::kMips32},  //  93 code operand
    {"SYSCALL",      0x0000000C, 0xFC00003F,  2,  0, 0x00, 0x00, OpcodeIsa::kMips32},  //  94
    {"SYSCALL",      0x0000000C, 0xFC00003F,  2,  1, 0x00, 0x00, OpcodeIsa::kMips32},  //  95 code operand
    {"TEQI",         0x040C0000, 0xFC1F0000,  8,  5, 0x00, 0x00, OpcodeIsa::kMips32},  //  96
    {"TGEI",         0x04080000, 0xFC1F0000,  8,  5, 0x00, 0x00, OpcodeIsa::kMips32},  //  97
    {"TGEIU",        0x04090000, 0xFC1F0000,  8,  5, 0x00, 0x00, OpcodeIsa::kMips32},  //  98
    {"TLTI",         0x040A0000, 0xFC1F0000,  8,  5, 0x00, 0x00, OpcodeIsa::kMips32},  //  99
    {"TLTIU",        0x040B0000, 0xFC1F0000,  8,  5, 0x00, 0x00, OpcodeIsa::kMips32},  // 100
    {"TNEI",         0x040E0000, 0xFC1F0000,  8,  5, 0x00, 0x00, OpcodeIsa::kMips32},  // 101
    {"LUI",          0x3C000000, 0xFFE00000,  9,  5, 0x00, 0x80, OpcodeIsa::kMips32},  // 102
    {"DSLL",         0x00000038, 0xFFE0003F, 10,  6, 0x00, 0x00, OpcodeIsa::kMips64},  // 103
    {"DSLL32",       0x0000003C, 0xFFE0003F, 10,  6, 0x00, 0x00, OpcodeIsa::kMips64},  // 104
    {"DSRA",         0x0000003B, 0xFFE0003F, 10,  6, 0x00, 0x00, OpcodeIsa::kMips64},  // 105
    {"DSRA32",       0x0000003F, 0xFFE0003F, 10,  6, 0x00, 0x00, OpcodeIsa::kMips64},  // 106
    {"DSRL",         0x0000003A, 0xFFE0003F, 10,  6, 0x00, 0x00, OpcodeIsa::kMips64},  // 107
    {"DSRL32",       0x0000003E, 0xFFE0003F, 10,  6, 0x00, 0x00, OpcodeIsa::kMips64},  // 108
    {"SLL",          0x00000000, 0xFFE0003F, 10,  6, 0x00, 0x00, OpcodeIsa::kMips32},  // 109
    {"SRA",          0x00000003, 0xFFE0003F, 10,  6, 0x00, 0x00, OpcodeIsa::kMips32},  // 110
    {"SRL",          0x00000002, 0xFFE0003F, 10,  6, 0x00, 0x00, OpcodeIsa::kMips32},  // 111
    {"ADDI",         0x20000000, 0xFC000000, 11,  6, 0x00, 0x00, OpcodeIsa::kMips32},  // 112
    {"ADDIU",        0x24000000, 0xFC000000, 11,  6, 0x00, 0x00, OpcodeIsa::kMips32},  // 113
    {"DADDI",        0x60000000, 0xFC000000, 11,  6, 0x00, 0x00, OpcodeIsa::kMips64},  // 114
    {"DADDIU",       0x64000000, 0xFC000000, 11,  6, 0x00, 0x00, OpcodeIsa::kMips64},  // 115
    {"ANDI",         0x30000000, 0xFC000000, 11,  6, 0x00, 0x80, OpcodeIsa::kMips32},  // 116
    {"XORI",         0x38000000, 0xFC000000, 11,  6, 0x00, 0x80, OpcodeIsa::kMips32},  // 117
    {"ORI",          0x34000000, 0xFC000000, 11,  6, 0x00, 0x80, OpcodeIsa::kMips32},  // 118
    {"SLTI",         0x28000000, 0xFC000000, 11,  6, 0x00, 0x00, OpcodeIsa::kMips32},  // 119
    {"SLTIU",        0x2C000000, 0xFC000000, 11,  6, 0x00, 0x00, OpcodeIsa::kMips32},  // 120
    {"LB",           0x80000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips32},  // 121
    {"LBU",          0x90000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips32},  // 122
    {"LD",           0xDC000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips64},  // 123
    {"LDL",          0x68000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips64},  // 124
    {"LDR",          0x6C000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips64},  // 125
    {"LH",           0x84000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips32},  // 126
    {"LHU",          0x94000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips32},  // 127
    {"LL",           0xC0000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips32},  // 128
    {"LLD",          0xD0000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips64},  // 129
    {"LWL",          0x88000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips32},  // 130
    {"LW",           0x8C000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips32},  // 131
    {"LWR",          0x98000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips32},  // 132
    {"LWU",          0x9C000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips64},  // 133
    {"SB",           0xA0000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips32},  // 134
    {"SC",           0xE0000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips32},  // 135
    {"SCD",          0xF0000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips64},  // 136
    {"SD",           0xFC000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips64},  // 137
    {"SDL",          0xB0000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips64},  // 138
    {"SDR",          0xB4000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips64},  // 139
    {"SH",           0xA4000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips32},  // 140
    {"SW",           0xAC000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips32},  // 141
    {"SWL",          0xA8000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips32},  // 142
    {"SWR",          0xB8000000, 0xFC000000, 14,  7, 0x00, 0x00, OpcodeIsa::kMips32},  // 143
    {"CACHE",        0xBC000000, 0xFC000000, 15,  8, 0x00, 0x00, OpcodeIsa::kMips32},  // 144
    {"PREF",         0xCC000000, 0xFC000000, 15,  8, 0x00, 0x00, OpcodeIsa::kMips32},  // 145
    {"PREFX",        0x4C00000F, 0xFC0007FF,  7, 13, 0x00, 0x00, OpcodeIsa::kMips64},  // 146
    {"LDC1",         0xD4000000, 0xFC000000, 14,  7, 0x01, 0x00, OpcodeIsa::kMips32},  // 147
    {"LWC1",         0xC4000000, 0xFC000000, 14,  7, 0x01, 0x00, OpcodeIsa::kMips32},  // 148
    {"SDC1",         0xF4000000, 0xFC000000, 14,  7, 0x01, 0x00, OpcodeIsa::kMips32},  // 149
    {"SWC1",         0xE4000000, 0xFC000000, 14,  7, 0x01, 0x00, OpcodeIsa::kMips32},  // 150
    {"LDC2",         0xD8000000, 0xFC000000, 14,  7, 0x02, 0x00, OpcodeIsa::kMips32},  // 151
    {"LWC2",         0xC8000000, 0xFC000000, 14,  7, 0x02, 0x00, OpcodeIsa::kMips32},  // 152
    {"SDC2",         0xF8000000, 0xFC000000, 14,  7, 0x02, 0x00, OpcodeIsa::kMips32},  // 153
    {"SWC2",         0xE8000000, 0xFC000000, 14,  7, 0x02, 0x00, OpcodeIsa::kMips32},  // 154
    {"LDXC1",        0x4C000001, 0xFC00F83F, 26, 11, 0x01, 0x00, OpcodeIsa::kMips64},  // 155
    {"LWXC1",        0x4C000000, 0xFC00F83F, 26, 11, 0x01, 0x00, OpcodeIsa::kMips64},  // 156
    {"SDXC1",        0x4C000009, 0xFC0007FF, 27, 11, 0x01, 0x00, OpcodeIsa::kMips64},  // 157
    {"SWXC1",        0x4C000008, 0xFC0007FF, 27, 11, 0x01, 0x00, OpcodeIsa::kMips64},  // 158
    {"DMFC0",        0x40200000, 0xFFE007FF, 19,  3, 0x08, 0x00, OpcodeIsa::kMips64},  // 159
    {"DMFC1",        0x44200000, 0xFFE007FF, 19,  3, 0x04, 0x00, OpcodeIsa::kMips64},  // 160
    {"DMTC0",        0x40A00000, 0xFFE007FF, 19,  3, 0x08, 0x00, OpcodeIsa::kMips64},  // 161
    {"DMTC1",        0x44A00000, 0xFFE007FF, 19,  3, 0x04, 0x00, OpcodeIsa::kMips64},  // 162
    {"DMFC2",        0x48200000, 0xFFE007FF, 19,  3, 0x08, 0x00, OpcodeIsa::kMips64},  // 163
    {"DMTC2",        0x48A00000, 0xFFE007FF, 19,  3, 0x08, 0x00, OpcodeIsa::kMips64},  // 164
    {"CFC1",         0x44400000, 0xFFE007FF, 19,  3, 0x08, 0x00, OpcodeIsa::kMips32},  // 165
    {"CFC2",         0x48400000, 0xFFE007FF, 19,  3, 0x08, 0x00, OpcodeIsa::kMips32},  // 166
    {"CFC3",         0x4C400000, 0xFFE007FF, 19,  3, 0x08, 0x00, OpcodeIsa::kMips1},   // 167
    {"CTC1",         0x44C00000, 0xFFE007FF, 19,  3, 0x08, 0x00, OpcodeIsa::kMips32},  // 168
    {"CTC2",         0x48C00000, 0xFFE007FF, 19,  3, 0x08, 0x00, OpcodeIsa::kMips32},  // 169
    {"CTC3",         0x4CC00000, 0xFFE007FF, 19,  3, 0x08, 0x00, OpcodeIsa::kMips1},   // 170
    {"MFC0",         0x40000000, 0xFFE007F8, 19,  3, 0x08, 0x00, OpcodeIsa::kMips32},  // 171 sel free
    {"MFC1",         0x44000000, 0xFFE007FF, 19,  3, 0x04, 0x00, OpcodeIsa::kMips32},  // 172
    {"MFC2",         0x48000000, 0xFFE007FF, 19,  3, 0x08, 0x00, OpcodeIsa::kMips32},  // 173
    {"MTC0",         0x40800000, 0xFFE007F8, 19,  3, 0x08, 0x00, OpcodeIsa::kMips32},  // 174 sel free
    {"MTC1",         0x44800000, 0xFFE007FF, 19,  3, 0x04, 0x00, OpcodeIsa::kMips32},  // 175
    {"MTC2",         0x48800000, 0xFFE007FF, 19,  3, 0x08, 0x00, OpcodeIsa::kMips32},  // 176
    {"ABS.S",        0x46000005, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 177
    {"ABS.D",        0x46200005, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 178
    {"NEG.S",        0x46000007, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 179
    {"NEG.D",        0x46200007, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 180
    {"MOV.S",        0x46000006, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 181
    {"MOV.D",        0x46200006, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 182
    {"CVT.D.S",      0x46000021, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 183
    {"CVT.D.W",      0x46800021, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 184
    {"CVT.D.L",      0x46A00021, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 185
    {"CVT.L.S",      0x46000025, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 186
    {"CVT.L.D",      0x46200025, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 187
    {"CVT.S.D",      0x46200020, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 188
    {"CVT.S.W",      0x46800020, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 189
    {"CVT.S.L",      0x46A00020, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 190
    {"CVT.W.S",      0x46000024, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 191
    {"CVT.W.D",      0x46200024, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 192
    {"SQRT.S",       0x46000004, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 193
    {"SQRT.D",       0x46200004, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 194
    {"CEIL.L.S",     0x4600000A, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 195
    {"CEIL.L.D",     0x4620000A, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 196
    {"CEIL.W.S",     0x4600000E, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 197
    {"CEIL.W.D",     0x4620000E, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 198
    {"FLOOR.L.S",    0x4600000B, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 199
    {"FLOOR.L.D",    0x4620000B, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 200
    {"FLOOR.W.S",    0x4600000F, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 201
    {"FLOOR.W.D",    0x4620000F, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 202
    {"ROUND.L.S",    0x46000008, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 203
    {"ROUND.L.D",    0x46200008, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 204
    {"ROUND.W.S",    0x4600000C, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 205
    {"ROUND.W.D",    0x4620000C, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 206
    {"TRUNC.L.S",    0x46000009, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 207
    {"TRUNC.L.D",    0x46200009, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 208
    {"TRUNC.W.S",    0x4600000D, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 209
    {"TRUNC.W.D",    0x4620000D, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 210
    {"RECIP.S",      0x46000015, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 211
    {"RECIP.D",      0x46200015, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 212
    {"RSQRT.S",      0x46000016, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 213
    {"RSQRT.D",      0x46200016, 0xFFFF003F, 20,  3, 0x05, 0x00, OpcodeIsa::kMips64},  // 214
    {"ADD.S",        0x46000000, 0xFFE0003F, 21,  4, 0x15, 0x00, OpcodeIsa::kMips32},  // 215
    {"ADD.D",        0x46200000, 0xFFE0003F, 21,  4, 0x15, 0x00, OpcodeIsa::kMips32},  // 216
    {"SUB.S",        0x46000001, 0xFFE0003F, 21,  4, 0x15, 0x00, OpcodeIsa::kMips32},  // 217
    {"SUB.D",        0x46200001, 0xFFE0003F, 21,  4, 0x15, 0x00, OpcodeIsa::kMips32},  // 218
    {"DIV.S",        0x46000003, 0xFFE0003F, 21,  4, 0x15, 0x00, OpcodeIsa::kMips32},  // 219
    {"DIV.D",        0x46200003, 0xFFE0003F, 21,  4, 0x15, 0x00, OpcodeIsa::kMips32},  // 220
    {"MUL.S",        0x46000002, 0xFFE0003F, 21,  4, 0x15, 0x00, OpcodeIsa::kMips32},  // 221
    {"MUL.D",        0x46200002, 0xFFE0003F, 21,  4, 0x15, 0x00, OpcodeIsa::kMips32},  // 222
    {"MADD.S",       0x4C000020, 0xFC00003F, 28, 12, 0x55, 0x00, OpcodeIsa::kMips64},  // 223
    {"MADD.D",       0x4C000021, 0xFC00003F, 28, 12, 0x55, 0x00, OpcodeIsa::kMips64},  // 224
    {"MSUB.S",       0x4C000028, 0xFC00003F, 28, 12, 0x55, 0x00, OpcodeIsa::kMips64},  // 225
    {"MSUB.D",       0x4C000029, 0xFC00003F, 28, 12, 0x55, 0x00, OpcodeIsa::kMips64},  // 226
    {"NMADD.S",      0x4C000030, 0xFC00003F, 28, 12, 0x55, 0x00, OpcodeIsa::kMips64},  // 227
    {"NMADD.D",      0x4C000031, 0xFC00003F, 28, 12, 0x55, 0x00, OpcodeIsa::kMips64},  // 228
    {"NMSUB.S",      0x4C000038, 0xFC00003F, 28, 12, 0x55, 0x00, OpcodeIsa::kMips64},  // 229
    {"NMSUB.D",      0x4C000039, 0xFC00003F, 28, 12, 0x55, 0x00, OpcodeIsa::kMips64},  // 230
    {"MOVF",         0x00000001, 0xFC0307FF, 29,  6, 0x00, 0x00, OpcodeIsa::kMips32},  // 231
    {"MOVT",         0x00010001, 0xFC0307FF, 29,  6, 0x00, 0x00, OpcodeIsa::kMips32},  // 232
    {"MOVF.S",       0x46000011, 0xFFE3003F, 30,  6, 0x05, 0x00, OpcodeIsa::kMips32},  // 233
    {"MOVF.D",       0x46200011, 0xFFE3003F, 30,  6, 0x05, 0x00, OpcodeIsa::kMips32},  // 234
    {"MOVT.S",       0x46010011, 0xFFE3003F, 30,  6, 0x05, 0x00, OpcodeIsa::kMips32},  // 235
    {"MOVT.D",       0x46210011, 0xFFE3003F, 30,  6, 0x05, 0x00, OpcodeIsa::kMips32},  // 236
    {"MOVN.S",       0x46000013, 0xFFE0003F, 31,  4, 0x05, 0x00, OpcodeIsa::kMips32},  // 237
    {"MOVN.D",       0x46200013, 0xFFE0003F, 31,  4, 0x05, 0x00, OpcodeIsa::kMips32},  // 238
    {"MOVZ.S",       0x46000012, 0xFFE0003F, 31,  4, 0x05, 0x00, OpcodeIsa::kMips32},  // 239
    {"MOVZ.D",       0x46200012, 0xFFE0003F, 31,  4, 0x05, 0x00, OpcodeIsa::kMips32},  // 240
    {"C.F.S",        0x46000030, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 241
    {"C.F.D",        0x46200030, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 242
    {"C.UN.S",       0x46000031, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 243
    {"C.UN.D",       0x46200031, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 244
    {"C.EQ.S",       0x46000032, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 245
    {"C.EQ.D",       0x46200032, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 246
    {"C.UEQ.S",      0x46000033, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 247
    {"C.UEQ.D",      0x46200033, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 248
    {"C.OLT.S",      0x46000034, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 249
    {"C.OLT.D",      0x46200034, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 250
    {"C.ULT.S",      0x46000035, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 251
    {"C.ULT.D",      0x46200035, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 252
    {"C.OLE.S",      0x46000036, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 253
    {"C.OLE.D",      0x46200036, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 254
    {"C.ULE.S",      0x46000037, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 255
    {"C.ULE.D",      0x46200037, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 256
    {"C.SF.S",       0x46000038, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 257
    {"C.SF.D",       0x46200038, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 258
    {"C.NGLE.S",     0x46000039, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 259
    {"C.NGLE.D",     0x46200039, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 260
    {"C.SEQ.S",      0x4600003A, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 261
    {"C.SEQ.D",      0x4620003A, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 262
    {"C.NGL.S",      0x4600003B, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 263
    {"C.NGL.D",      0x4620003B, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 264
    {"C.LT.S",       0x4600003C, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 265
    {"C.LT.D",       0x4620003C, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 266
    {"C.NGE.S",      0x4600003D, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 267
    {"C.NGE.D",      0x4620003D, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 268
    {"C.LE.S",       0x4600003E, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 269
    {"C.LE.D",       0x4620003E, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 270
    {"C.NGT.S",      0x4600003F, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 271
    {"C.NGT.D",      0x4620003F, 0xFFE007FF, 22,  3, 0x05, 0x00, OpcodeIsa::kMips32},  // 272
    {"C.F.S",        0x46000030, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 273
    {"C.F.D",        0x46200030, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 274
    {"C.UN.S",       0x46000031, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 275
    {"C.UN.D",       0x46200031, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 276
    {"C.EQ.S",       0x46000032, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 277
    {"C.EQ.D",       0x46200032, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 278
    {"C.UEQ.S",      0x46000033, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 279
    {"C.UEQ.D",      0x46200033, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 280
    {"C.OLT.S",      0x46000034, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 281
    {"C.OLT.D",      0x46200034, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 282
    {"C.ULT.S",      0x46000035, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 283
    {"C.ULT.D",      0x46200035, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 284
    {"C.OLE.S",      0x46000036, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 285
    {"C.OLE.D",      0x46200036, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 286
    {"C.ULE.S",      0x46000037, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 287
    {"C.ULE.D",      0x46200037, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 288
    {"C.SF.S",       0x46000038, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 289
    {"C.SF.D",       0x46200038, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 290
    {"C.NGLE.S",     0x46000039, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 291
    {"C.NGLE.D",     0x46200039, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 292
    {"C.SEQ.S",      0x4600003A, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 293
    {"C.SEQ.D",      0x4620003A, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 294
    {"C.NGL.S",      0x4600003B, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 295
    {"C.NGL.D",      0x4620003B, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 296
    {"C.LT.S",       0x4600003C, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 297
    {"C.LT.D",       0x4620003C, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 298
    {"C.NGE.S",      0x4600003D, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 299
    {"C.NGE.D",      0x4620003D, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 300
    {"C.LE.S",       0x4600003E, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 301
    {"C.LE.D",       0x4620003E, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 302
    {"C.NGT.S",      0x4600003F, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 303
    {"C.NGT.D",      0x4620003F, 0xFFE000FF, 25, 10, 0x05, 0x00, OpcodeIsa::kMips32},  // 304
    {"MADD16",       0x00000028, 0xFC00FFFF,  5,  3, 0x00, 0x00, OpcodeIsa::kVr4111},  // 305
    {"DMADD16",      0x00000029, 0xFC00FFFF,  5,  3, 0x00, 0x00, OpcodeIsa::kVr4111},  // 306
    {"MADD",         0x70000000, 0xFC00003F,  5,  3, 0x00, 0x00, OpcodeIsa::kMips32},  // 307
    {"MADDU",        0x70000001, 0xFC00003F,  5,  3, 0x00, 0x00, OpcodeIsa::kMips32},  // 308
    {"MUL",          0x00000058, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 309
    {"MULU",         0x00000059, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 310
    {"MULHI",        0x00000258, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 311
    {"MULHIU",       0x00000259, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 312
    {"MULS",         0x000000D8, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 313
    {"MULSU",        0x000000D9, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 314
    {"MULSHI",       0x000002D8, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 315
    {"MULSHIU",      0x000002D9, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 316
    {"MACC",         0x00000158, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 317
    {"MACCU",        0x00000159, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 318
    {"MACCHI",       0x00000358, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 319
    {"MACCHIU",      0x00000359, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 320
    {"MSAC",         0x000001D8, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 321
    {"MSACU",        0x000001D9, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 322
    {"MSACHI",       0x000003D8, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 323
    {"MSACHIU",      0x000003D9, 0xFC0007FF,  6,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 324
    {"ROR",          0x00200002, 0xFFE0003F, 10,  6, 0x00, 0x00, OpcodeIsa::kVr5400},  // 325
    {"RORV",         0x00000046, 0xFC0007FF,  7,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 326
    {"DROR",         0x0020003A, 0xFFE0003F, 10,  6, 0x00, 0x00, OpcodeIsa::kVr5400},  // 327
    {"DROR32",       0x0020003E, 0xFFE0003F, 10,  6, 0x00, 0x00, OpcodeIsa::kVr5400},  // 328
    {"DRORV",        0x00000056, 0xFC0007FF,  7,  4, 0x00, 0x00, OpcodeIsa::kVr5400},  // 329
    {"MFPC",         0x4000C801, 0xFFE0FFC1, 37,  5, 0x00, 0x00, OpcodeIsa::kVr5400},  // 330
    {"MFPS",         0x4000C800, 0xFFE0FFC1, 37,  5, 0x00, 0x00, OpcodeIsa::kVr5400},  // 331
    {"MTPC",         0x4080C801, 0xFFE0FFC1, 37,  5, 0x00, 0x00, OpcodeIsa::kVr5400},  // 332
    {"MTPS",         0x4080C800, 0xFFE0FFC1, 37,  5, 0x00, 0x00, OpcodeIsa::kVr5400},  // 333
    {"SDBBP",        0x7000003F, 0xFC00003F,  2,  0, 0x00, 0x00, OpcodeIsa::kMips32},  // 334
    {"DERET",        0x4200001F, 0xFFFFFFFF,  2,  0, 0x00, 0x00, OpcodeIsa::kMips32},  // 335
    {"DCLO",         0x70000025, 0xFC00003F, 17,  3, 0x00, 0x00, OpcodeIsa::kMips64},  // 336
    {"DCLZ",         0x70000024, 0xFC00003F, 17,  3, 0x00, 0x00, OpcodeIsa::kMips64},  // 337
    {"CLO",          0x70000021, 0xFC00003F, 17,  3, 0x00, 0x00, OpcodeIsa::kMips32},  // 338
    {"CLZ",          0x70000020, 0xFC00003F, 17,  3, 0x00, 0x00, OpcodeIsa::kMips32},  // 339
    {"MADU",         0x70000001, 0xFC00FFFF,  5,  3, 0x00, 0x00, OpcodeIsa::kR4650},   // 340
    {"MAD",          0x70000000, 0xFC00FFFF,  5,  3, 0x00, 0x00, OpcodeIsa::kR4650},   // 341
    {"MSUB",         0x70000004, 0xFC00003F,  5,  3, 0x00, 0x00, OpcodeIsa::kMips32},  // 342
    {"MSUBU",        0x70000005, 0xFC00003F,  5,  3, 0x00, 0x00, OpcodeIsa::kMips32},  // 343
    {"MUL",          0x70000002, 0xFC00003F,  6,  4, 0x00, 0x00, OpcodeIsa::kMips32},  // 344
    {"MFDR",         0x7000003D, 0xFFE007FF, 19,  3, 0x0C, 0x00, OpcodeIsa::kVr5400},  // 345
    {"MTDR",         0x7080003D, 0xFFE007FF, 19,  3, 0x0C, 0x00, OpcodeIsa::kVr5400},  // 346
    {"ADD.OB",       0x4AC0000B, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 347
    {"ADD.OB",       0x4BC0000B, 0xFFE0003F, 31,  6, 0x55, 0x00, OpcodeIsa::kVr5400},  // 348
    {"ADD.OB",       0x4800000B, 0xFC20003F, 32, 14, 0x55, 0x00, OpcodeIsa::kVr5400},  // 349
    {"AND.OB",       0x4AC0000C, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 350
    {"AND.OB",       0x4BC0000C, 0xFFE0003F, 31,  6, 0x55, 0x00, OpcodeIsa::kVr5400},  // 351
    {"AND.OB",       0x4800000C, 0xFC20003F, 32, 14, 0x55, 0x00, OpcodeIsa::kVr5400},  // 352
    {"MAX.OB",       0x4AC00007, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 353
    {"MAX.OB",       0x4BC00007, 0xFFE0003F, 31,  6, 0x55, 0x00, OpcodeIsa::kVr5400},  // 354
    {"MAX.OB",       0x48000007, 0xFC20003F, 32, 14, 0x55, 0x00, OpcodeIsa::kVr5400},  // 355
    {"MIN.OB",       0x4AC00006, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 356
    {"MIN.OB",       0x4BC00006, 0xFFE0003F, 31,  6, 0x55, 0x00, OpcodeIsa::kVr5400},  // 357
    {"MIN.OB",       0x48000006, 0xFC20003F, 32, 14, 0x55, 0x00, OpcodeIsa::kVr5400},  // 358
    {"MUL.OB",       0x4AC00030, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 359
    {"MUL.OB",       0x4BC00030, 0xFFE0003F, 31,  6, 0x55, 0x00, OpcodeIsa::kVr5400},  // 360
    {"MUL.OB",       0x48000030, 0xFC20003F, 32, 14, 0x55, 0x00, OpcodeIsa::kVr5400},  // 361
    {"NOR.OB",       0x4AC0000F, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 362
    {"NOR.OB",       0x4BC0000F, 0xFFE0003F, 31,  6, 0x55, 0x00, OpcodeIsa::kVr5400},  // 363
    {"NOR.OB",       0x4800000F, 0xFC20003F, 32, 14, 0x55, 0x00, OpcodeIsa::kVr5400},  // 364
    {"OR.OB",        0x4AC0000E, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 365
    {"OR.OB",        0x4BC0000E, 0xFFE0003F, 31,  6, 0x55, 0x00, OpcodeIsa::kVr5400},  // 366
    {"OR.OB",        0x4800000E, 0xFC20003F, 32, 14, 0x55, 0x00, OpcodeIsa::kVr5400},  // 367
    {"PICKF.OB",     0x4AC00002, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 368
    {"PICKF.OB",     0x4BC00002, 0xFFE0003F, 31,  6, 0x55, 0x00, OpcodeIsa::kVr5400},  // 369
    {"PICKF.OB",     0x48000002, 0xFC20003F, 32, 14, 0x55, 0x00, OpcodeIsa::kVr5400},  // 370
    {"PICKT.OB",     0x4AC00003, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 371
    {"PICKT.OB",     0x4BC00003, 0xFFE0003F, 31,  6, 0x55, 0x00, OpcodeIsa::kVr5400},  // 372
    {"PICKT.OB",     0x48000003, 0xFC20003F, 32, 14, 0x55, 0x00, OpcodeIsa::kVr5400},  // 373
    {"SLL.OB",       0x4BC00010, 0xFFE0003F, 31,  6, 0x55, 0x00, OpcodeIsa::kVr5400},  // 374
    {"SLL.OB",       0x48000010, 0xFC20003F, 32, 14, 0x55, 0x00, OpcodeIsa::kVr5400},  // 375
    {"SRL.OB",       0x4BC00012, 0xFFE0003F, 31,  6, 0x55, 0x00, OpcodeIsa::kVr5400},  // 376
    {"SRL.OB",       0x48000012, 0xFC20003F, 32, 14, 0x55, 0x00, OpcodeIsa::kVr5400},  // 377
    {"SUB.OB",       0x4AC0000A, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 378
    {"SUB.OB",       0x4BC0000A, 0xFFE0003F, 31,  6, 0x55, 0x00, OpcodeIsa::kVr5400},  // 379
    {"SUB.OB",       0x4800000A, 0xFC20003F, 32, 14, 0x55, 0x00, OpcodeIsa::kVr5400},  // 380
    {"XOR.OB",       0x4AC0000D, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 381
    {"XOR.OB",       0x4BC0000D, 0xFFE0003F, 31,  6, 0x55, 0x00, OpcodeIsa::kVr5400},  // 382
    {"XOR.OB",       0x4800000D, 0xFC20003F, 32, 14, 0x55, 0x00, OpcodeIsa::kVr5400},  // 383
    {"SHFL.MIXH.OB", 0x4980001F, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 384
    {"SHFL.MIXL.OB", 0x49C0001F, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 385
    {"SHFL.PACH.OB", 0x4900001F, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 386
    {"SHFL.PACL.OB", 0x4940001F, 0xFFE0003F, 31,  4, 0x55, 0x00, OpcodeIsa::kVr5400},  // 387
    {"C.EQ.OB",      0x4AC00001, 0xFFE007FF, 22,  3, 0x55, 0x00, OpcodeIsa::kVr5400},  // 388
    {"C.EQ.OB",      0x4BC00001, 0xFFE007FF, 22,  5, 0x55, 0x00, OpcodeIsa::kVr5400},  // 389
    {"C.EQ.OB",      0x48000001, 0xFC2007FF, 34, 16, 0x55, 0x00, OpcodeIsa::kVr5400},  // 390
    {"C.LE.OB",      0x4AC00005, 0xFFE007FF, 22,  3, 0x55, 0x00, OpcodeIsa::kVr5400},  // 391
    {"C.LE.OB",      0x4BC00005, 0xFFE007FF, 22,  5, 0x55, 0x00, OpcodeIsa::kVr5400},  // 392
    {"C.LE.OB",      0x48000005, 0xFC2007FF, 34, 16, 0x55, 0x00, OpcodeIsa::kVr5400},  // 393
    {"C.LT.OB",      0x4AC00004, 0xFFE007FF, 22,  3, 0x55, 0x00, OpcodeIsa::kVr5400},  // 394
    {"C.LT.OB",      0x4BC00004, 0xFFE007FF, 22,  5, 0x55, 0x00, OpcodeIsa::kVr5400},  // 395
    {"C.LT.OB",      0x48000004, 0xFC2007FF, 34, 16, 0x55, 0x00, OpcodeIsa::kVr5400},  // 396
    {"MULA.OB",      0x4AC00033, 0xFFE007FF, 22,  3, 0x55, 0x00, OpcodeIsa::kVr5400},  // 397
    {"MULA.OB",      0x4BC00033, 0xFFE007FF, 22,  5, 0x55, 0x00, OpcodeIsa::kVr5400},  // 398
    {"MULA.OB",      0x48000033, 0xFC2007FF, 34, 16, 0x55, 0x00, OpcodeIsa::kVr5400},  // 399
    {"MULL.OB",      0x4AC00433, 0xFFE007FF, 22,  3, 0x55, 0x00, OpcodeIsa::kVr5400},  // 400
    {"MULL.OB",      0x4BC00433, 0xFFE007FF, 22,  5, 0x55, 0x00, OpcodeIsa::kVr5400},  // 401
    {"MULL.OB",      0x48000433, 0xFC2007FF, 34, 16, 0x55, 0x00, OpcodeIsa::kVr5400},  // 402
    {"MULS.OB",      0x4AC00032, 0xFFE007FF, 22,  3, 0x55, 0x00, OpcodeIsa::kVr5400},  // 403
    {"MULS.OB",      0x4BC00032, 0xFFE007FF, 22,  5, 0x55, 0x00, OpcodeIsa::kVr5400},  // 404
    {"MULS.OB",      0x48000032, 0xFC2007FF, 34, 16, 0x55, 0x00, OpcodeIsa::kVr5400},  // 405
    {"MULSL.OB",     0x4AC00432, 0xFFE007FF, 22,  3, 0x55, 0x00, OpcodeIsa::kVr5400},  // 406
    {"MULSL.OB",     0x4BC00432, 0xFFE007FF, 22,  5, 0x55, 0x00, OpcodeIsa::kVr5400},  // 407
    {"MULSL.OB",     0x48000432, 0xFC2007FF, 34, 16, 0x55, 0x00, OpcodeIsa::kVr5400},  // 408
    {"WACL.OB",      0x4800003E, 0xFFE007FF, 22,  3, 0x55, 0x00, OpcodeIsa::kVr5400},  // 409
    {"ALNI.OB",      0x48000018, 0xFF00003F, 33, 15, 0x55, 0x00, OpcodeIsa::kVr5400},  // 410
    {"RACH.OB",      0x4A00003F, 0xFFFFF83F, 35,  2, 0x55, 0x00, OpcodeIsa::kVr5400},  // 411
    {"RACL.OB",      0x4800003F, 0xFFFFF83F, 35,  2, 0x55, 0x00, OpcodeIsa::kVr5400},  // 412
    {"RACM.OB",      0x4900003F, 0xFFFFF83F, 35,  2, 0x55, 0x00, OpcodeIsa::kVr5400},  // 413
    {"RZU.OB",       0x4BC00020, 0xFFE0F83F, 36,  5, 0x55, 0x00, OpcodeIsa::kVr5400},  // 414
    {"WACH.OB",      0x4A00003E, 0xFFFF07FF,  3,  2, 0x55, 0x00, OpcodeIsa::kVr5400},  // 415
    {"BC2F",         0x49000000, 0xFFFF0000, 18,  1, 0x00, 0x01, OpcodeIsa::kMips32},  // 416
    {"BC2FL",        0x49020000, 0xFFFF0000, 18,  1, 0x00, 0x07, OpcodeIsa::kMips32},  // 417
    {"BC2T",         0x49010000, 0xFFFF0000, 18,  1, 0x00, 0x01, OpcodeIsa::kMips32},  // 418
    {"BC2TL",        0x49030000, 0xFFFF0000, 18,  1, 0x00, 0x07, OpcodeIsa::kMips32},  // 419
    {"COP0",         0x42000000, 0xFE000000, 23,  1, 0x00, 0x00, OpcodeIsa::kMips32},  // 420
    {"COP1",         0x46000000, 0xFE000000, 23,  1, 0x00, 0x00, OpcodeIsa::kMips32},  // 421
    {"COP2",         0x4A000000, 0xFE000000, 23,  1, 0x00, 0x00, OpcodeIsa::kMips32},  // 422
    {"COP3",         0x4E000000, 0xFE000000, 23,  1, 0x00, 0x00, OpcodeIsa::kMips1},   // 423
    {"",             0x00000000, 0x00000000,  0,  0, 0x00, 0x00, OpcodeIsa::kMips32},  // end
}};
// clang-format on

// Rows the code relies on by number.
static_assert(OpcodeTable[42].match == 0 && OpcodeTable[42].mask == 0xFFFFFFFF, "NOP row");
// The table is constexpr, so these checks run at compile time and cost nothing in the program. A
// row inserted anywhere above ERET moves JR (class 4) to index 40, and a row removed there moves
// RFE (class 0) to it; both stop the build. Rows 0 to 40 all have a nonzero class, which lets code
// tell them by index. Swapping two rows below 40 is not noticed here, so the order among them
// needs care by hand.
static_assert(OpcodeTable[40].formClass == kClassEret, "ERET closes the branch rows");
// The two ends of the block are pinned, MADD16 at 305 and MTDR at 346. A row added before 305
// breaks the first comparison, and one added inside the block pushes MFDR (0x7000003D) to 346 and
// breaks the second. Being inside the range does not make a row a vendor one: MADD, CLO, MSUB and
// the MUL of row 344 lie in it and are kMips32, so the isa column has to be asked for that.
static_assert(OpcodeTable[305].match == 0x28 && OpcodeTable[346].match == 0x7080003D,
              "vendor rows");
// These rows check only the top seven bits, so they match nearly everything of their coprocessor
// and have to be tried last. ADD.S, 0x46000000 under its own mask, also passes the COP1 mask
// 0xFE000000, and with COP1 higher up it would never be decoded by name. What reaches these rows
// is the rest: 0x46C00000 fits no earlier row and is shown as COP1. New coprocessor rows belong
// above row 420, and the indices here then have to be raised with kOpcodeCount.
static_assert(OpcodeTable[420].match == 0x42000000 && OpcodeTable[423].match == 0x4E000000,
              "COPz catch-alls close the table");
// No real row has a zero mask, so this shows that the element after the last instruction is the
// end row. It fails, for instance, when a new row is written in place of the end row and
// kOpcodeCount stays as it was. It cannot tell the written end row from one the compiler filled
// with zeros, as both look the same.
static_assert(OpcodeTable[kOpcodeCount].mask == 0, "end row");

}  // namespace zl
