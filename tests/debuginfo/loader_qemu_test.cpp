// Programs loaded with L run as they run under QEMU: the values their constructors leave,
// read at the same breakpoint through gdb-multiarch on qemu-system-mipsel and through
// zelmaro-cli on the simulated board.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/debuginfo/loader_fixture.h"

namespace zl::test {
namespace {

// A C constructor and a C++ static constructor run from .init_array before main (ctors-el).
TEST(LoaderQemu, ConstructorsLeaveTheValuesTheyLeaveUnderQemu) {
  if (!HaveFixture("ctors-el")) GTEST_SKIP() << "fixture missing";
  if (!HaveTool("gdb-multiarch") || !HaveTool("qemu-system-mipsel")) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  const std::vector<std::string> names = {"from_constructor", "seen_by_main", "from_cpp"};
  ScratchDir dir("loader_qemu");
  std::ofstream script(dir.File("ctors.gdb"));
  script << "set pagination off\nset confirm off\n"
         << "target remote | exec qemu-system-mipsel -M malta -cpu 4Kc -m 64 -display none -monitor none "
            "-serial none -nodefaults -kernel '"
         << FixturePath("ctors-el") << "' -gdb stdio -S\nbreak done\ncontinue\n";
  for (const std::string& name : names) script << "printf \"" << name << "=%X\\n\", " << name << "\n";
  script << "kill\nquit\n";
  script.close();
  const std::string gdb =
      RunTool({"timeout", "60", "gdb-multiarch", "-batch", "-nx", "-x", dir.File("ctors.gdb"), FixturePath("ctors-el")})
          .output;
  std::string commands = "L {elf}\nBP done\nG\n";
  for (const std::string& name : names) commands += "PF '&X',*" + name + "\n";
  CliRun run = RunCli(commands, false, "ctors-el");
  for (const std::string& name : names) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(gdb, m, std::regex(name + "=([0-9A-F]+)\n"))) << gdb;
    EXPECT_EQ(CommandOutput(run.log, "PF '&X',*" + name), std::vector<std::string>{m[1].str()})
        << name << "\n" << run.log << gdb;
  }
}

}  // namespace
}  // namespace zl::test
