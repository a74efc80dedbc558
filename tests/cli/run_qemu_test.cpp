// T over a branch and its delay slot and P over a JAL, against gdb-multiarch's stepi and
// nexti on QEMU's 4Kc (Malta board, the fixture as its boot ROM): the general registers,
// PC, LO and HI that R lists after each are the ones gdb's "info registers" shows. Run to
// the code pane's cursor line (F7) against gdb's "break file:line" and "continue".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_session.h"

namespace zl::test {
namespace {

// The registers of each "info registers" in gdb's output, in the order of R's listing:
// R0-R31, PC, LO, HI.
std::vector<std::vector<uint32_t>> GdbRegisterSets(const std::string& out) {
  std::vector<std::vector<uint32_t>> sets;
  std::vector<uint32_t> current;
  const std::regex row(R"(^\s*R(\d+)\s+((?:[0-9a-f]{8}\s+){7}[0-9a-f]{8})\s*$)");
  const std::regex special_head(R"(^\s*sr\s+lo\s+hi\s+bad\s+cause\s+pc\s*$)");
  std::istringstream lines(out);
  bool special_next = false;
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (special_next) {
      special_next = false;
      std::istringstream words(l);
      uint32_t sr, lo, hi, bad, cause, pc;
      words >> std::hex >> sr >> lo >> hi >> bad >> cause >> pc;
      current.push_back(pc);
      current.push_back(lo);
      current.push_back(hi);
      sets.push_back(current);
      current.clear();
    } else if (std::regex_match(l, m, row)) {
      std::istringstream words(m[2].str());
      uint32_t v;
      while (words >> std::hex >> v) current.push_back(v);
    } else if (std::regex_match(l, special_head)) {
      special_next = true;
    }
  }
  return sets;
}

class StepsVsQemu : public SessionTest {};

TEST_F(StepsVsQemu, TraceAndStepOverLeaveTheRegistersWhereStepiAndNextiDo) {
  const std::string bin = FixturePath("steps.bin"), elf = FixturePath("steps.elf");
  if (!std::filesystem::exists(bin)) GTEST_SKIP() << "fixture not built (no cross tools)";
  if (!HaveTool("gdb-multiarch") || !HaveTool("qemu-system-mipsel")) GTEST_SKIP() << "QEMU or gdb-multiarch missing";

  // Ten steps reach the JAL: the branch over the board's word, two loads, three passes
  // of the loop's add and its branch with the delay slot, and the LUI.
  const std::string ours = Session(FixturePath("steps.srec"), "T 3\nT 3\nT 3\nT\nR\nP\nR\n");
  const size_t at_p = ours.find(">P");
  ASSERT_NE(at_p, std::string::npos) << ours;
  const std::vector<uint32_t> before = LastRegisterListing(ours.substr(0, at_p));
  const std::vector<uint32_t> after = LastRegisterListing(ours);

  const std::filesystem::path script = dir_ / "steps.gdb";
  std::ofstream(script) << "set pagination off\nset confirm off\n"
                        << "target remote | exec qemu-system-mipsel -M malta -cpu 4Kc -m 64 -display none "
                           "-monitor none -serial none -nodefaults -bios '"
                        << bin << "' -gdb stdio -S\n"
                        << "stepi 10\ninfo registers\nnexti\ninfo registers\nkill\nquit\n";
  const std::string gdb = RunTool({"timeout", "60", "gdb-multiarch", "-batch", "-nx", "-x", script.string(), elf}).output;
  const std::vector<std::vector<uint32_t>> theirs = GdbRegisterSets(gdb);
  ASSERT_EQ(theirs.size(), 2u) << gdb;
  ASSERT_EQ(before.size(), 35u) << ours;
  ASSERT_EQ(after.size(), 35u) << ours;
  // k0 and k1 (26, 27) are the board's own; every other register is compared.
  for (size_t i = 0; i < 35; ++i) {
    if (i == 26 || i == 27) continue;
    EXPECT_EQ(before[i], theirs[0][i]) << "register " << i << " after ten steps\n" << ours << gdb;
    EXPECT_EQ(after[i], theirs[1][i]) << "register " << i << " after P\n" << ours << gdb;
  }
  EXPECT_EQ(after[32], before[32] + 8);  // behind the JAL's delay slot
}

// P over a recursive call: gdb's next ends in the frame where it began, and so does P.
// The breakpoint at fact stops the first call (n = 3); T reaches its first line, where
// gdb's break stops; two line steps over end behind the recursive call in the same frame.
TEST_F(StepsVsQemu, StepOverARecursiveCallEndsInTheFrameWhereGdbsNextEnds) {
  if (!HaveTool("gdb-multiarch") || !HaveTool("qemu-system-mipsel")) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  for (const char* name : {"lines-gcc.elf", "lines-clang.elf"}) {
    SCOPED_TRACE(name);
    const std::string elf = FixturePath(name);
    if (!std::filesystem::exists(elf)) {
      EXPECT_STREQ(name, "lines-clang.elf") << "the gcc fixture is built with the others";
      continue;
    }
    const std::string ours = Session("", "L " + elf + "\nBP fact\nG\nBC *\nT\nP\nP\nR\n");
    const std::vector<uint32_t> after = LastRegisterListing(ours);
    const std::filesystem::path script = dir_ / "next.gdb";
    std::ofstream(script) << "set pagination off\nset confirm off\n"
                          << "target remote | exec qemu-system-mipsel -M malta -cpu 4Kc -m 64 -display none "
                             "-monitor none -serial none -nodefaults -kernel '"
                          << elf << "' -gdb stdio -S\n"
                          << "break fact\ncontinue\ndelete\nnext\nnext\ninfo registers\nkill\nquit\n";
    const std::string gdb = RunTool({"timeout", "60", "gdb-multiarch", "-batch", "-nx", "-x", script.string(), elf}).output;
    const std::vector<std::vector<uint32_t>> theirs = GdbRegisterSets(gdb);
    ASSERT_EQ(theirs.size(), 1u) << gdb;
    ASSERT_EQ(after.size(), 35u) << ours;
    EXPECT_EQ(after[32], theirs[0][32]) << "PC\n" << ours << gdb;
    EXPECT_EQ(after[29], theirs[0][29]) << "SP\n" << ours << gdb;
    EXPECT_EQ(after[31], theirs[0][31]) << "RA\n" << ours << gdb;
  }
}

class CursorVsQemu : public SessionTest {};

// A key replay file: the lines, each ended by CR.
std::string KeyFile(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

TEST_F(CursorVsQemu, RunToTheCursorLineStopsWhereGdbsBreakAtThatLineDoes) {
  const std::string elf = std::string(ZL_TEST_BINARY_DIR) + "/tests/fixtures/elf/programs/gcc-el.elf";
  const std::string rom = FixturePath("steps.bin");
  if (!std::filesystem::exists(elf) || !std::filesystem::exists(rom)) GTEST_SKIP() << "fixtures not built";
  if (!HaveTool("gdb-multiarch") || !HaveTool("qemu-system-mipsel")) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  const int line = 41;  // in main, after the loops: "shapes[1].area = shape_area;"

  // The pane shows main.c from the line, the cursor goes on (Home) at its first row, F7
  // runs there (key codes in the input radix: Home 3E, F7 68, F9 6A).
  std::ofstream("keys.txt") << KeyFile({"*TM_MAX 30", "*TM_KEY 0", "L " + elf, "V main.c:" + std::to_string(line),
                                        "*CODE 0,3E,0", "*CODE 0,68,0", "R", "*CODE 0,6A,0", "BP", "*CODE 0,6A,0",
                                        "BP"});
  const std::string ours = Session("", "", "", "-KEYkeys.txt");
  const std::vector<uint32_t> regs = LastRegisterListing(ours);
  ASSERT_EQ(regs.size(), 35u) << ours;

  const std::filesystem::path script = dir_ / "cursor.gdb";
  std::ofstream(script) << "set pagination off\nset confirm off\n"
                        << "target remote | exec qemu-system-mipsel -M malta -cpu 4Kc -m 64 -display none "
                           "-monitor none -serial none -nodefaults -bios '"
                        << rom << "' -gdb stdio -S\n"
                        << "load\nset $pc = _start\nbreak main.c:" << line << "\ncontinue\ninfo registers\nkill\nquit\n";
  const std::string gdb = RunTool({"timeout", "60", "gdb-multiarch", "-batch", "-nx", "-x", script.string(), elf}).output;
  const std::vector<std::vector<uint32_t>> theirs = GdbRegisterSets(gdb);
  ASSERT_EQ(theirs.size(), 1u) << gdb;
  // k0 and k1 (26, 27) are the board's own; every other register is compared.
  for (size_t i = 0; i < 35; ++i) {
    if (i == 26 || i == 27) continue;
    EXPECT_EQ(regs[i], theirs[0][i]) << "register " << i << "\n" << ours << gdb;
  }
  // F9 on the stop line sets a breakpoint at that address; F9 again removes it.
  char pc[16];
  std::snprintf(pc, sizeof pc, "%08X", regs[32]);
  EXPECT_EQ(LinesStartingWith(ours, std::string(" 1  E  ") + pc).size(), 1u) << ours;
  const std::string empty_list = ">BP\nNO E/D Address        Pass                  Command\n";
  const size_t last = ours.rfind(empty_list);
  ASSERT_NE(last, std::string::npos) << ours;
  EXPECT_NE(ours.compare(last + empty_list.size(), 3, " 1 "), 0) << ours;
}

}  // namespace
}  // namespace zl::test
