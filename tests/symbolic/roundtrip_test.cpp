// Round trip through the GNU tools: the fixture programs are built by the cross
// compiler and assembler, objdump's text of their code is turned into our syntax, and
// the line assembler must give back the same words; our disassembly of each word must
// assemble to the word as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "engine/args.h"
#include "symbolic/disassembler.h"
#include "symbolic/line_assembler.h"
#include "tests/symbolic/test_seam.h"
#include "tests/symbolic/tool_run.h"

namespace zl {
namespace {
using namespace zl::test;

const std::string kFixtures = std::string(ZL_TEST_SOURCE_DIR) + "/tests/fixtures/disasm/";

struct Line {
  uint32_t address;
  uint32_t word;
  std::string mnemonic;
  std::string operands;
};

std::vector<Line> ObjdumpLines(const std::string& elf) {
  ToolResult r = RunTool({"mipsel-linux-gnu-objdump", "-d", "-z", "-M",
                          "no-aliases,gpr-names=numeric,fpr-names=numeric,cp0-names=numeric", elf});
  EXPECT_EQ(r.status, 0) << r.output;
  static const std::regex line(R"(^\s*([0-9a-f]+):\t([0-9a-f]{8}) \t(\S+)(?:\t(.*))?$)");
  std::vector<Line> out;
  std::istringstream in(r.output);
  std::string text;
  std::smatch m;
  while (std::getline(in, text))
    if (std::regex_match(text, m, line))
      out.push_back({static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)),
                     static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)), m[3], m[4]});
  return out;
}

// Bits our syntax has no operand for: codes of BREAK, SYSCALL, SDBBP, WAIT and the
// traps, and the SYNC type. objdump's line keeps them; the word we assemble has them 0.
uint32_t IgnoredBits(const std::string& m) {
  if (m == "break" || m == "syscall" || m == "sdbbp") return 0x03FFFFC0;
  if (m == "wait") return 0x01FFFFC0;
  if (m == "sync") return 0x000007C0;
  if (m == "teq" || m == "tne" || m == "tge" || m == "tgeu" || m == "tlt" || m == "tltu")
    return 0x0000FFC0;
  return 0;
}

// objdump's operands in our syntax (radix 10, "0x" for hex).
std::string ToOurSyntax(const Line& l) {
  static const std::regex target(R"(([0-9a-f]+) <[^>]*>)");
  static const std::regex cc(R"(\$f?cc)");
  static const std::map<std::string, std::string> fp_control = {
      {"c1_fir", "$0"},   {"c1_ufr", "$1"},   {"c1_unfr", "$4"}, {"c1_fccr", "$25"},
      {"c1_fexr", "$26"}, {"c1_fenr", "$28"}, {"c1_fcsr", "$31"}};
  std::string ops = std::regex_replace(l.operands, target, "0x$1");
  ops = std::regex_replace(ops, cc, "");
  for (const auto& [name, reg] : fp_control)
    if (size_t p = ops.find(name); p != std::string::npos) ops.replace(p, name.size(), reg);
  std::string m = l.mnemonic;
  size_t commas = static_cast<size_t>(std::count(ops.begin(), ops.end(), ','));
  if (m == "jalr" && commas == 0) ops = "$31," + ops;
  if ((m == "div" || m == "divu" || m == "ddiv" || m == "ddivu") && ops.rfind("$0,", 0) == 0 &&
      commas == 2)
    ops.erase(0, 3);
  if (m == "neg" || m == "negu") {  // SUB rd,r0,rt
    m = m == "neg" ? "sub" : "subu";
    ops.insert(ops.find(',') + 1, "$0,");
  }
  if (IgnoredBits(m) && m != "break" && m != "syscall") {
    // Our forms of these have no code operand.
    if (m.rfind("t", 0) == 0)
      ops = ops.substr(0, ops.find(',', ops.find(',') + 1));
    else
      ops.clear();
  }
  for (char& c : m) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return ops.empty() ? m : m + " " + ops;
}

class RoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"mipsel-linux-gnu-gcc", "mipsel-linux-gnu-as", "mipsel-linux-gnu-ld",
                             "mipsel-linux-gnu-objdump"})
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
  }

  void Check(const std::string& elf) {
    InstallTestSeam();
    auto lines = ObjdumpLines(elf);
    ASSERT_GT(lines.size(), 100u) << elf;
    int failures = 0;
    for (const Line& l : lines) {
      std::string text = ToOurSyntax(l);
      uint32_t expected = l.word & ~IgnoredBits(l.mnemonic);
      g_parse.InputRadix = 10;
      gDisasm.address = l.address;
      bool ok = AssembleLine(text.c_str());
      if ((!ok || gDisasm.instructionWord != expected) && ++failures <= 20)
        ADD_FAILURE() << elf << " " << std::hex << l.address << ": \"" << l.mnemonic << "\t"
                      << l.operands << "\" as \"" << text << "\" gave "
                      << (ok ? gDisasm.instructionWord : 0xFFFFFFFFu) << ", want " << expected;
      // Our own text of the word assembles to the same word (radix 16, no labels).
      g_parse.InputRadix = 16;
      gDisasm.instructionWord = l.word;
      std::string ours;
      DisassembleInstruction(l.address, ours);
      std::replace(ours.begin(), ours.end(), '\t', ' ');
      gDisasm.address = l.address;
      ok = AssembleLine(ours.c_str());
      if ((!ok || gDisasm.instructionWord != expected) && ++failures <= 20)
        ADD_FAILURE() << elf << " " << std::hex << l.address << ": our \"" << ours << "\" gave "
                      << (ok ? gDisasm.instructionWord : 0xFFFFFFFFu) << ", want " << expected;
    }
    EXPECT_EQ(failures, 0) << "of " << lines.size() << " lines of " << elf;
  }
};

TEST_F(RoundTrip, CompiledProgram) {
  ScratchDir dir("roundtrip-c");
  for (const char* endian : {"-EL", "-EB"}) {
    for (const char* opt : {"-O0", "-O2"}) {
      std::string elf = dir.File(std::string("program") + endian + opt + ".elf");
      ToolResult r =
          RunTool({"mipsel-linux-gnu-gcc", endian, "-march=4kc", "-mno-abicalls", "-fno-pic", "-G0",
                   opt, "-nostdlib", "-static", "-gdwarf-2", "-gstrict-dwarf",
                   "-Wl,-Ttext=0x80000000", "-Wl,-e,_start", kFixtures + "program.c", "-o", elf});
      ASSERT_EQ(r.status, 0) << r.output;
      Check(elf);
    }
  }
}

TEST_F(RoundTrip, AssembledProgram) {
  ScratchDir dir("roundtrip-s");
  for (const char* endian : {"-EL", "-EB"}) {
    std::string obj = dir.File(std::string("program") + endian + ".o");
    std::string elf = dir.File(std::string("program") + endian + ".elf");
    ToolResult r =
        RunTool({"mipsel-linux-gnu-as", endian, "-march=4kc", kFixtures + "program.s", "-o", obj});
    ASSERT_EQ(r.status, 0) << r.output;
    // Linked at the boot address, in the last 256 MB region.
    r = RunTool(
        {"mipsel-linux-gnu-ld", endian, "-Ttext=0xBFC00000", "-e", "asm_start", obj, "-o", elf});
    ASSERT_EQ(r.status, 0) << r.output;
    Check(elf);
  }
}

// Words from the line assembler run on QEMU's 4Kc: MUL must be the form the 4Kc
// executes, and CLO must count. The exit status is the result.
TEST_F(RoundTrip, AssembledWordsRunOnThe4Kc) {
  if (!HaveTool("qemu-mipsel")) GTEST_SKIP() << "qemu-mipsel not installed";
  InstallTestSeam();
  const char* lines[] = {
      "ADDIU r3,r0,7",   "ADDIU r4,r0,6", "MUL r2,r3,r4",  // 42
      "ADDIU r6,r0,-1",  "CLO r5,r6",                      // 32
      "ADDU a0,r2,r5",                                     // exit status 74
      "ADDIU v0,r0,FA1",                                   // exit
      "SYSCALL",
  };
  std::string source = ".set noreorder\n.globl _start\n_start:\n";
  uint32_t address = 0x00400000;
  for (const char* line : lines) {
    gDisasm.address = address;
    ASSERT_TRUE(AssembleLine(line)) << line;
    char word[32];
    snprintf(word, sizeof word, ".word 0x%08X\n", gDisasm.instructionWord);
    source += word;
    address += 4;
  }
  ScratchDir dir("roundtrip-qemu");
  WriteFile(dir.File("run.s"), source);
  ToolResult r =
      RunTool({"mipsel-linux-gnu-as", "-march=4kc", dir.File("run.s"), "-o", dir.File("run.o")});
  ASSERT_EQ(r.status, 0) << r.output;
  r = RunTool({"mipsel-linux-gnu-ld", "-Ttext=0x400000", "-e", "_start", dir.File("run.o"), "-o",
               dir.File("run")});
  ASSERT_EQ(r.status, 0) << r.output;
  r = RunTool({"qemu-mipsel", "-cpu", "4Kc", dir.File("run")});
  EXPECT_EQ(r.status, 74) << r.output;
}

}  // namespace
}  // namespace zl
