/*
 * Checks the listing text and the instruction class produced for single MIPS words. A word goes in
 * through gDisasm.instructionWord, not as an argument, so it has to be stored before each call;
 * failures come back in g_parse.CommandErrorFlag. Two data files supply valid and invalid words,
 * while the tables here cover labels, register variables and name cuts. Those depend on symbols
 * and a gp value that a test puts into the seam after InstallTestSeam and before it disassembles.
 */
#include "symbolic/disassembler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/args.h"
#include "tests/symbolic/test_seam.h"

namespace zl {
namespace {
using namespace zl::test;

// The line is the one-based line in the data file, printed when a case fails.
struct WordCase {
  int line;
  uint32_t address;
  uint32_t word;
  std::string text;
};

// Appends to numbers without clearing it, so it must come in empty for numbers[i] to belong to
// lines[i]. Skipped lines still count: a word after one remark and one blank line gets number 3. A
// file that cannot be opened gives an empty list, which the tests' own size checks then stop on.
std::vector<std::string> DataLines(const std::string& name, std::vector<int>* numbers) {
  std::ifstream f(std::string(ZL_TEST_SOURCE_DIR) + "/tests/symbolic/data/" + name);
  EXPECT_TRUE(f.good()) << name;
  std::vector<std::string> lines;
  std::string line;
  for (int n = 1; std::getline(f, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    lines.push_back(line);
    numbers->push_back(n);
  }
  return lines;
}

std::vector<WordCase> LoadWordCases() {
  std::vector<int> numbers;
  std::vector<WordCase> cases;
  auto lines = DataLines("disasm_words.txt", &numbers);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    WordCase c{numbers[i], 0, 0, {}};
    std::string mnemonic, operands;
    in >> std::hex >> c.address >> c.word >> mnemonic;
    // Takes the rest of the line whole, trailing blanks included, because a label ends the text
    // with a space. Without operands the string stays empty and no tab is added.
    std::getline(in >> std::ws, operands);
    c.text = operands.empty() ? mnemonic : mnemonic + "\t" + operands;
    cases.push_back(c);
  }
  return cases;
}

std::string Disassemble(uint32_t address, uint32_t word) {
  gDisasm.instructionWord = word;
  std::string out;
  EXPECT_EQ(DisassembleInstruction(address, out), 1);
  return out;
}

TEST(Disassembler, WordsFromTheDataFile) {
  InstallTestSeam();
  auto cases = LoadWordCases();
  ASSERT_GT(cases.size(), 50u);
  for (const WordCase& c : cases)
    EXPECT_EQ(Disassemble(c.address, c.word), c.text) << "disasm_words.txt:" << c.line;
}

TEST(Disassembler, InvalidWordsGiveQuestionMarksAndLeaveNoError) {
  InstallTestSeam();
  std::vector<int> numbers;
  auto lines = DataLines("disasm_invalid.txt", &numbers);
  ASSERT_FALSE(lines.empty());
  for (size_t i = 0; i < lines.size(); ++i) {
    uint32_t word = static_cast<uint32_t>(std::stoul(lines[i], nullptr, 16));
    // A nonzero start value makes the 0 below prove that DisassembleInstruction clears the flag.
    g_parse.CommandErrorFlag = 5;
    EXPECT_EQ(Disassemble(0x80000000, word), "????") << "disasm_invalid.txt:" << numbers[i];
    EXPECT_EQ(g_parse.CommandErrorFlag, 0);
    // A decode on its own reports the failure.
    gDisasm.instructionWord = word;
    EXPECT_EQ(DecodeInstruction(), -1);
    EXPECT_EQ(g_parse.CommandErrorFlag, 1);
    EXPECT_EQ(gDisasm.form, nullptr);
  }
}

// 0x34420001 is ORI, whose immediate is zero-extended; its result must still equal kClassPlain,
// with no further bit set.
TEST(Disassembler, DecodeReturnsTheClassWithoutTheUnsignedBit) {
  InstallTestSeam();
  const std::pair<uint32_t, int> cases[] = {
      {0x3C08FFFF, kClassPlain}, {0x1000FFFF, kClassBranch}, {0x5443FFFE, kClassBranchLikely},
      {0x08000000, kClassJ},     {0x0C000000, kClassJal},    {0x03E00008, kClassJr},
      {0x0320F809, kClassJalr},  {0x42000018, kClassEret},   {0x34420001, kClassPlain},
  };
  for (auto [word, cls] : cases) {
    gDisasm.instructionWord = word;
    EXPECT_EQ(DecodeInstruction(), cls) << std::hex << word;
  }
}

// In the -4 case the address is 80008000 - 4 = 80007FFC. gdata lies above it, so the label comes
// from far at 80000100, which is 7EFC below.
TEST(Disassembler, LabelsFollowExactTargetsAndGpRelativeOperands) {
  TestSeam& seam = InstallTestSeam();
  seam.globals = {{0x80000000, "main"}, {0x80008000, "gdata"}, {0x80000100, "far"}};
  seam.gp = 0x80008000;
  const std::tuple<uint32_t, uint32_t, const char*> cases[] = {
      {0x80000010, 0x0C000000, "JAL\t80000000 main "},       // exact start
      {0x80000000, 0x10000001, "BEQ\tr0,r0,80000008"},       // inside main: no label
      {0x80000000, 0x8F820010, "LW\tr2,10(r28) gdata+10 "},  // gp-relative: always
      {0x80000000, 0x8F82FFFC, "LW\tr2,-4(r28) far+7EFC "},
      {0x80000000, 0x8C620010, "LW\tr2,10(r3)"},  // other bases: none
      {0x80000000, 0x3C088000, "LUI\tr8,8000"},   // no symbol at 0x8000
  };
  for (auto [address, word, text] : cases) EXPECT_EQ(Disassemble(address, word), text);
}

// The operand address is 10000020. g is 10 away; s is first 10 away, then 8; l is first 8 away,
// then 0, where the offset is left out. Each assignment replaces one list and leaves the others in
// play.
TEST(Disassembler, LabelCandidatesGoByStrictNearness) {
  TestSeam& seam = InstallTestSeam();
  seam.gp = 0x10000000;
  auto lw = [] { return Disassemble(0x80000000, 0x8F820020); };  // r28 + 0x20
  seam.globals = {{0x10000010, "g"}};
  EXPECT_EQ(lw(), "LW\tr2,20(r28) g+10 ");
  seam.statics = {{0x10000010, "s"}};  // as near as the global: the global stays
  EXPECT_EQ(lw(), "LW\tr2,20(r28) g+10 ");
  seam.statics = {{0x10000018, "s"}};  // nearer: the static wins
  EXPECT_EQ(lw(), "LW\tr2,20(r28) s+8 ");
  seam.locals = {{0x10000018, "l"}};  // as near as the winner: not taken
  EXPECT_EQ(lw(), "LW\tr2,20(r28) s+8 ");
  seam.locals = {{0x10000020, "l"}};
  EXPECT_EQ(lw(), "LW\tr2,20(r28) l ");
}

TEST(Disassembler, RegisterVariablesAndLongNamesAreCut) {
  TestSeam& seam = InstallTestSeam();
  seam.register_variables = {{16, "count"}, {2, std::string(30, 'v')}};
  EXPECT_EQ(Disassemble(0x80000000, 0x26100001), "ADDIU\tr16 count,r16 count,1");
  // Only general registers carry variable names.
  EXPECT_EQ(Disassemble(0x80000000, 0x44100800), "MFC1\tr16 count,f1");
  EXPECT_EQ(Disassemble(0x80000000, 0x00021021),
            "ADDU\tr2 " + std::string(28, 'v') + "\xFE,r0,r2 " + std::string(28, 'v') + "\xFE");

  // A cut never splits a double-byte character: 27 single bytes then a pair.
  seam.register_variables.clear();
  // The pair would fill bytes 28 and 29, across the 28-byte limit, so both go and 27 bytes plus
  // the cut mark remain. "bc" is a literal of its own because the \xA0 escape would otherwise
  // swallow its letters.
  seam.globals = {{0x80000040, std::string(27, 'a') + "\x82\xA0" + "bc"}};
  EXPECT_EQ(Disassemble(0x80000000, 0x0C000010), "JAL\t80000040 " + std::string(27, 'a') + "\xFE ");
  seam.globals = {{0x80000040, std::string(28, 'a')}};  // 28 bytes: not cut
  EXPECT_EQ(Disassemble(0x80000000, 0x0C000010), "JAL\t80000040 " + std::string(28, 'a') + " ");
}

// 0xFFFF means no match. Case is ignored and a comma or bracket may end the name, but a further
// digit, underscore or quote makes it another name. HexDigitChar uses the low four bits: 0x1A
// gives 'A'.
TEST(Disassembler, AbiRegisterNamesAndHexDigits) {
  const std::pair<const char*, unsigned> cases[] = {
      {"v0", 2},       {"A3", 7},        {"t7", 15},     {"s8", 0xFFFF},
      {"t8", 24},      {"gp", 28},       {"Sp,", 29},    {"fp)", 30},
      {"ra", 31},      {"zero", 0xFFFF}, {"at", 0xFFFF}, {"sp1", 0xFFFF},
      {"sp_", 0xFFFF}, {"sp'", 0xFFFF},  {"s", 0xFFFF},  {"", 0xFFFF},
  };
  for (auto [text, number] : cases) EXPECT_EQ(LookupAbiRegister(text), number) << text;
  EXPECT_EQ(HexDigitChar(0), '0');
  EXPECT_EQ(HexDigitChar(0x1A), 'A');
  EXPECT_EQ(HexDigitChar(0xFF), 'F');
}

}  // namespace
}  // namespace zl
