#include "symbolic/line_assembler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/args.h"
#include "symbolic/disassembler.h"
#include "tests/symbolic/test_seam.h"
#include "tests/symbolic/tool_run.h"

namespace zl {
namespace {
using namespace zl::test;

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  size_t e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

TEST(LineAssembler, LinesFromTheDataFile) {
  InstallTestSeam();
  std::ifstream f(std::string(ZL_TEST_SOURCE_DIR) + "/tests/symbolic/data/asm_lines.txt");
  ASSERT_TRUE(f.good());
  std::string line;
  int count = 0;
  for (int n = 1; std::getline(f, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    size_t bar1 = line.find('|'), bar2 = line.rfind('|');
    ASSERT_NE(bar1, bar2) << "asm_lines.txt:" << n;
    std::istringstream head(line.substr(0, bar1));
    uint32_t address = 0;
    head >> std::dec >> g_parse.InputRadix >> std::hex >> address;
    // The line itself keeps its blanks (minus the one before the bar).
    std::string text = line.substr(bar1 + 2, bar2 - bar1 - 3);
    std::string expected = Trim(line.substr(bar2 + 1));
    gDisasm.address = address;
    gDisasm.instructionWord = 0xDEADBEEF;
    g_parse.CommandErrorFlag = 7;
    bool ok = AssembleLine(text.c_str());
    if (expected == "?") {
      EXPECT_FALSE(ok) << "asm_lines.txt:" << n << " gave " << std::hex << gDisasm.instructionWord;
      EXPECT_EQ(g_parse.CommandErrorFlag, 1) << "asm_lines.txt:" << n;
    } else {
      EXPECT_TRUE(ok) << "asm_lines.txt:" << n;
      EXPECT_EQ(gDisasm.instructionWord, std::stoul(expected, nullptr, 16))
          << "asm_lines.txt:" << n << ": " << std::hex << gDisasm.instructionWord;
      EXPECT_EQ(g_parse.CommandErrorFlag, 0) << "asm_lines.txt:" << n;
    }
    ++count;
  }
  EXPECT_GT(count, 60);
}

TEST(LineAssembler, TokensAndTemplates) {
  InstallTestSeam();
  EXPECT_EQ(MatchOperandFormat("r2,(r28)"), 7);  // offset 0 inserted
  EXPECT_EQ(g_assembler.value_count, 3);
  EXPECT_EQ(g_assembler.values[1], 0u);
  EXPECT_EQ(MatchOperandFormat("f1,f2,f3[4]"), 14);
  EXPECT_EQ(MatchOperandFormat("dr3,$4"), 3);
  EXPECT_EQ(MatchOperandFormat("5,r2(r3)"), 13);
  EXPECT_EQ(MatchOperandFormat("r1,r2,r3,r4,r5"), -1);  // five values
  EXPECT_EQ(MatchOperandFormat("r1)"), -1);             // no such template
  EXPECT_EQ(MatchOperandFormat(",,,,,,,,,,"), -1);      // more than nine tokens
}

// The refused lines of the data file are refused by GNU as too.
TEST(LineAssembler, ErrorCasesAreRefusedByGnuAs) {
  if (!HaveTool("mipsel-linux-gnu-as")) GTEST_SKIP() << "mipsel-linux-gnu-as not installed";
  ScratchDir dir("asm-errors");
  const char* lines[] = {
      "sll $2,$3,32",         // SLL r2,r3,20 in radix 16
      "addiu $2,$0,-0x8001",  // ADDIU r2,r0,-8001
      "lui $8,0x10000",       // LUI r8,10000
      "beq $0,$0,.+6",        // a misaligned branch target
  };
  for (const char* line : lines) {
    WriteFile(dir.File("e.s"), std::string(".set noreorder\n") + line + "\n");
    ToolResult r =
        RunTool({"mipsel-linux-gnu-as", "-march=4kc", "-o", dir.File("e.o"), dir.File("e.s")});
    EXPECT_NE(r.status, 0) << line;
    EXPECT_NE(r.output.find("Error"), std::string::npos) << line << ": " << r.output;
  }
  // And the limits just inside are accepted by both.
  WriteFile(
      dir.File("ok.s"),
      ".set noreorder\nsll $2,$3,31\naddiu $2,$0,-0x8000\nlui $8,0xffff\nbeq $0,$0,.+0x20004\n");
  ToolResult r =
      RunTool({"mipsel-linux-gnu-as", "-march=4kc", "-o", dir.File("ok.o"), dir.File("ok.s")});
  EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace zl

namespace zl {
namespace {

// Immediates go through the expression evaluator in the input radix, and failures set
// the command error flag.
TEST(EngineWiredAssemblerTest, ImmediatesUseTheEvaluator) {
  InstallTestSeam();
  gDisasm.address = 0x80000000;
  ASSERT_TRUE(AssembleLine("ADDIU r2,r0,10+2*3"));  // precedence: 0x10 + 6
  EXPECT_EQ(gDisasm.instructionWord, 0x24020016u);
  EXPECT_EQ(g_parse.CommandErrorFlag, 0);
  g_parse.InputRadix = 10;
  ASSERT_TRUE(AssembleLine("ADDIU r2,r0,10"));
  EXPECT_EQ(gDisasm.instructionWord, 0x2402000Au);
  EXPECT_FALSE(AssembleLine("ADDIU r2,r0,1+"));
  EXPECT_EQ(g_parse.CommandErrorFlag, 1);
}

}  // namespace
}  // namespace zl
