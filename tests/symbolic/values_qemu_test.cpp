// At a breakpoint inside a function, ? of its arguments and locals answers what gdb's
// "info args" and "info locals" show for the same program stopped at the same line under
// QEMU's 4Kc (Malta board; gdb loads the program into its RAM): in add (frame variables, a
// structure) and in scale, which gcc optimises (its variables live in registers).
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "tests/debuginfo/loader_fixture.h"

namespace zl::test {
namespace {

std::string ValueFixture(const std::string& name) { return std::string(ZL_VALUE_FIXTURES) + "/" + name + ".elf"; }

class LocalsVsQemu : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(LocalsVsQemu, ArgumentsAndLocalsAreGdbs) {
  const std::string name = std::get<0>(GetParam());
  const std::string stop = std::get<1>(GetParam());
  const bool big = name.ends_with("eb");
  const std::string qemu = big ? "qemu-system-mips" : "qemu-system-mipsel";
  if (!std::filesystem::exists(ValueFixture(name))) GTEST_SKIP() << name << " not built";
  if (!HaveTool("gdb-multiarch") || !HaveTool(qemu)) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  ScratchDir dir("values_qemu");
  WriteFile(dir.File("zero.bin"), std::string(4, '\0'));
  WriteFile(dir.File("stop.gdb"), "set pagination off\nset confirm off\ntarget remote | exec " + qemu +
                                      " -M malta -cpu 4Kc -m 64 -display none -monitor none -serial none "
                                      "-nodefaults -bios '" + dir.File("zero.bin") +
                                      "' -gdb stdio -S\nload\nset $pc = _start\nbreak values.c:" + stop + "\ncontinue\n"
                                      "info args\ninfo locals\nprint/x $pc\nkill\nquit\n");
  std::string gdb =
      RunTool({"timeout", "60", "gdb-multiarch", "-batch", "-nx", "-x", dir.File("stop.gdb"), ValueFixture(name)}).output;
  // "name = value" lines; a structure's scalar members as name.member.
  std::map<std::string, std::string> theirs;
  std::regex line(R"(^(\w+) = (.*)$)"), member(R"((\w+) = (-?\d+))");
  for (const std::string& l : SplitLines(gdb)) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    std::string var = m[1], value = m[2];
    if (value.starts_with("{")) {
      for (auto it = std::sregex_iterator(value.begin(), value.end(), member); it != std::sregex_iterator(); ++it)
        theirs[var + "." + (*it)[1].str()] = (*it)[2];
    } else if (value != "<optimized out>") {
      theirs[var] = value.substr(0, value.find(' '));
    }
  }
  // add: a, b, sum, local_s, li.x, li.tag; scale: v, k (gcc: acc, v)
  ASSERT_GE(theirs.size(), stop == "79" ? 6u : 2u) << gdb;
  std::string commands = "L " + ValueFixture(name) + "\nG .values.c:" + stop + "\n";
  for (const auto& [var, value] : theirs) commands += "? " + var + "\n";
  CliRun run = RunCli(commands, big);
  for (const auto& [var, value] : theirs) {
    std::vector<std::string> lines = CommandOutput(run.log, "? " + var);
    ASSERT_FALSE(lines.empty()) << var << "\n" << run.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines.back(), m, std::regex(R"(\) (?:'.*'\s+)?\s*(-?\d+) \()"))) << lines.back();
    EXPECT_EQ(m[1].str(), value) << var << ": " << lines.back() << "\n" << gdb;
  }
}

// Line 79 is in add, behind its locals' initialisation; line 86 in scale.
INSTANTIATE_TEST_SUITE_P(Values, LocalsVsQemu,
                         ::testing::Combine(::testing::Values("gcc-el", "gcc-eb", "clang-el", "clang-eb"),
                                            ::testing::Values("79", "86")));

}  // namespace
}  // namespace zl::test
