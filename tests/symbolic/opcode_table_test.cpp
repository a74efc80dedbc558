// Self-test of the opcode table: row shape, operand fields inside the free bits,
// shadowed rows against an allow-list, and encode/decode round trips of every row.
#include "symbolic/opcode_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>

#include "symbolic/disassembler.h"
#include "symbolic/line_assembler.h"
#include "symbolic/mips_operands.h"
#include "tests/symbolic/test_seam.h"

namespace zl {
namespace {
using namespace zl::test;

// A row named by its mnemonic and, where the mnemonic has several rows, by
// the operand template or the instruction set that tells them apart.
struct RowKey {
  const char* mnemonic;
  std::optional<uint8_t> operandTemplate = std::nullopt;
  std::optional<OpcodeIsa> isa = std::nullopt;
};

// The index of the one row the key names (kOpcodeCount, and a failure, when
// it names none or several).
size_t Row(const RowKey& key) {
  size_t found = kOpcodeCount;
  int matches = 0;
  for (size_t i = 0; i < kOpcodeCount; ++i) {
    const OpcodeRecord& r = OpcodeTable[i];
    if (std::strcmp(r.mnemonic, key.mnemonic) != 0) continue;
    if (key.operandTemplate && r.operandTemplate != *key.operandTemplate) continue;
    if (key.isa && r.isa != *key.isa) continue;
    found = i;
    ++matches;
  }
  EXPECT_EQ(matches, 1) << key.mnemonic << ": the key must name exactly one row";
  return matches == 1 ? found : kOpcodeCount;
}

using RowNotes = std::map<size_t, const char*>;
RowNotes Rows(const std::vector<std::pair<RowKey, const char*>>& notes) {
  RowNotes out;
  for (const auto& [key, why] : notes) out[Row(key)] = why;
  return out;
}

// The BC2 rows without a condition code: branch rows that come last.
const std::vector<RowKey> kLateBranchRows = {{"BC2F", 1}, {"BC2FL", 1}, {"BC2T", 1}, {"BC2TL", 1}};

// Rows that no word can reach because an earlier row matches every word they match.
// Each entry says why; every entry must really be shadowed.
RowNotes ShadowedRows() {
  return Rows({
      {{"BREAK", 1}, "BREAK with a code: the assembler's row, the bare row decodes"},
      {{"MAD"}, "MAD: MADD, the 4Kc's name, takes its words"},
      {{"MADU"}, "MADU: MADDU, the 4Kc's name, takes its words"},
      {{"SYSCALL", 1}, "SYSCALL with a code: the assembler's row, the bare row decodes"},
      {{"RACM.OB"}, "RACM.OB: its word lies in the BC2 branch space, and the branch rows come first"},
      {kLateBranchRows[0], "BC2F: the rows with a condition code come first"},
      {kLateBranchRows[1], "BC2FL: as BC2F"},
      {kLateBranchRows[2], "BC2T: as BC2F"},
      {kLateBranchRows[3], "BC2TL: as BC2F"},
  });
}

// Rows that words with only their operand fields set never reach.
RowNotes NotReachedByOperands() {
  return Rows({
      {{"SHFL.PACH.OB"}, "SHFL.PACH.OB: the four BC2 rows with a condition code together cover it"},
  });
}

bool Covers(const OpcodeRecord& earlier, const OpcodeRecord& later) {
  return (earlier.mask & ~later.mask) == 0 && ((earlier.match ^ later.match) & earlier.mask) == 0;
}

bool HasUnencodedOperand(const OpcodeRecord& r) {
  return r.operandCoder == 2 && r.operandTemplate == 1;  // BREAK n, SYSCALL n
}

TEST(OpcodeTable, RowsAreWellFormed) {
  for (size_t i = 0; i < kOpcodeCount; ++i) {
    const OpcodeRecord& r = OpcodeTable[i];
    SCOPED_TRACE("row " + std::to_string(i) + " " + r.mnemonic);
    size_t len = strnlen(r.mnemonic, sizeof r.mnemonic);
    EXPECT_GT(len, 0u);
    EXPECT_LE(len, 12u);
    for (size_t k = 0; k < len; ++k)
      EXPECT_TRUE((r.mnemonic[k] >= 'A' && r.mnemonic[k] <= 'Z') ||
                  (r.mnemonic[k] >= '0' && r.mnemonic[k] <= '9') || r.mnemonic[k] == '.');
    EXPECT_NE(r.mask, 0u);
    EXPECT_EQ(r.match & ~r.mask, 0u) << "fixed bits outside the mask";
    ASSERT_GE(r.operandCoder, 1);
    ASSERT_LT(r.operandCoder, kOperandCoderCount);
    ASSERT_LT(r.operandTemplate, kOperandFormatCount);
    const OperandCoder& coder = OperandCoderTable[r.operandCoder];
    if (!HasUnencodedOperand(r)) {
      EXPECT_EQ(TemplateOperandCount(r.operandTemplate), coder.count);
    }
    // Every operand field lies in the free bits, and no two fields overlap.
    uint32_t used = 0;
    for (uint8_t k = 0; k < coder.count; ++k) {
      uint32_t m = FieldMask(coder.fields[k]);
      EXPECT_EQ(m & r.mask, 0u) << "operand " << int(k) << " overlaps fixed bits";
      EXPECT_EQ(m & used, 0u) << "operand " << int(k) << " overlaps another";
      used |= m;
    }
  }
  // Branch, jump and ERET forms come first, up to ERET; later only the late BC2 rows branch.
  const size_t eret = Row({"ERET"});
  std::set<size_t> late;
  for (const RowKey& k : kLateBranchRows) late.insert(Row(k));
  for (size_t i = 0; i < kOpcodeCount; ++i) {
    const bool branchOrJump = (OpcodeTable[i].formClass & 0x7F) != kClassPlain;
    EXPECT_EQ(branchOrJump, i <= eret || late.count(i) != 0) << "row " << i << " " << OpcodeTable[i].mnemonic;
  }
}

TEST(OpcodeTable, ShadowedRowsAreExactlyTheAllowedOnes) {
  const RowNotes kShadowedRows = ShadowedRows();
  std::set<size_t> shadowed;
  for (size_t j = 0; j < kOpcodeCount; ++j) {
    for (size_t i = 0; i < j; ++i) {
      if (Covers(OpcodeTable[i], OpcodeTable[j])) {
        shadowed.insert(j);
        EXPECT_TRUE(kShadowedRows.count(j))
            << "row " << j << " " << OpcodeTable[j].mnemonic << " is shadowed by row " << i << " "
            << OpcodeTable[i].mnemonic;
        break;
      }
    }
  }
  for (const auto& [row, why] : kShadowedRows)
    EXPECT_TRUE(shadowed.count(row))
        << "allow-list entry " << row << " (" << why << ") is not shadowed";
}

TEST(OpcodeTable, NoDuplicateRows) {
  std::set<std::tuple<std::string, uint32_t, uint32_t, uint8_t>> seen;
  for (size_t i = 0; i < kOpcodeCount; ++i) {
    const OpcodeRecord& r = OpcodeTable[i];
    EXPECT_TRUE(seen.insert({r.mnemonic, r.match, r.mask, r.operandTemplate}).second)
        << "row " << i << " " << r.mnemonic;
  }
}

// The decoder walks only the rows of the word's major opcode: it must find the same
// first row as a walk of the whole table.
TEST(OpcodeTable, DecodeFindsTheFirstMatchingRow) {
  InstallTestSeam();
  std::mt19937 rng(7);
  for (int n = 0; n < 200000; ++n) {
    uint32_t word = rng();
    if (n & 1) word = OpcodeTable[rng() % kOpcodeCount].match | (word & 0x03FFFFFF);
    const OpcodeRecord* first = nullptr;
    for (size_t i = 0; i < kOpcodeCount && !first; ++i)
      if (((word ^ OpcodeTable[i].match) & OpcodeTable[i].mask) == 0) first = &OpcodeTable[i];
    gDisasm.instructionWord = word;
    DecodeInstruction();
    ASSERT_EQ(gDisasm.form, first) << std::hex << word;
  }
}

// Our immediates are upper-case hex, registers lower-case: put a 0 in front of every
// immediate so that a0-a3 and f0-f31 are not read back as registers (radix 16).
std::string GuardImmediates(const std::string& operands) {
  static const std::regex immediate("(^|[,(\\[])(-?)([0-9A-F]+)");
  return std::regex_replace(operands, immediate, "$1$020$3");
}

// Words with every operand field random and every other free bit clear, disassembled,
// assembled again at the same address: the same word comes back.
TEST(OpcodeTable, EveryRowRoundTripsThroughTextAndEncoder) {
  InstallTestSeam();
  const RowNotes kShadowedRows = ShadowedRows(), kNotReachedByOperands = NotReachedByOperands();
  const size_t vendor_mul = Row({"MUL", std::nullopt, OpcodeIsa::kVr5400});
  std::mt19937 rng(4242);
  const uint32_t address = 0x80400000;
  std::map<size_t, int> decodedAs;
  for (size_t row = 0; row < kOpcodeCount; ++row) {
    const OpcodeRecord& r = OpcodeTable[row];
    const OperandCoder& coder = OperandCoderTable[r.operandCoder];
    uint32_t fields = 0;
    for (uint8_t k = 0; k < coder.count; ++k) fields |= FieldMask(coder.fields[k]);
    // Element selectors above 7 decode but do not assemble.
    fields &= ~(FieldMask(OperandField::kElement) & 0x02000000u);
    if (FormHasFreeSel(r)) fields |= FieldMask(OperandField::kSel);
    for (int n = 0; n < 24; ++n) {
      uint32_t word = r.match | (rng() & fields & ~r.mask);
      // CLO and the like repeat rd in rt.
      if (r.operandCoder == 17 && (r.mask & FieldMask(OperandField::kRt)) == 0)
        word |= ((word >> 11) & 31) << 16;
      gDisasm.instructionWord = word;
      std::string text;
      DisassembleInstruction(address, text);
      ASSERT_NE(text, "????");
      decodedAs[gDisasm.form - OpcodeTable.data()]++;
      const bool vendorMul = gDisasm.form == &OpcodeTable[vendor_mul];
      size_t tab = text.find('\t');
      std::string line = tab == std::string::npos
                             ? text
                             : text.substr(0, tab) + " " + GuardImmediates(text.substr(tab + 1));
      gDisasm.address = address;
      ASSERT_TRUE(AssembleLine(line.c_str())) << "row " << row << ": " << line;
      if (vendorMul) {
        // MUL assembles as the MIPS32 form the 4Kc executes.
        EXPECT_EQ(gDisasm.instructionWord & 0xFC00003F, 0x70000002u) << line;
        continue;
      }
      EXPECT_EQ(gDisasm.instructionWord, word)
          << "row " << row << " " << r.mnemonic << ": " << line << " from " << std::hex << word;
    }
  }
  // Every row that is not shadowed was decoded as itself.
  for (size_t row = 0; row < kOpcodeCount; ++row) {
    if (!kShadowedRows.count(row) && !kNotReachedByOperands.count(row)) {
      EXPECT_GT(decodedAs[row], 0) << "row " << row;
    }
  }
}

}  // namespace
}  // namespace zl
