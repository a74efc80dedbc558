// The watch and local views against gdb on QEMU's 4Kc (Malta board; gdb loads the program
// into its RAM): stopped at the same lines of the call-chain fixture one after another, the
// Local window's lines hold the names and values of gdb's "info args" and "info locals" for
// the frame, and the Watch window's lines the values gdb prints for the same expressions.
// K's arguments at the leaf are gdb's. The -O2 builds are left out: gdb shows their
// variables as optimised out.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/debuginfo/loader_fixture.h"

namespace zl::test {
namespace {

std::string FrameFixture(const std::string& name) { return std::string(ZL_FRAME_FIXTURES) + "/" + name + ".elf"; }

// Lines of chain.c, in the order the program reaches them: big_frame after its loop,
// recurse at its first level, leaf, recurse one level up after its call returned.
const std::vector<std::string> kStops = {"26", "17", "11", "19"};
// The watched expressions.
const std::vector<std::string> kWatches = {"g", "s.a", "s.b", "sink"};

using Values = std::map<std::string, std::string>;  // name -> decimal value

// gdb's "name = value" lines, values up to the first blank; arrays and structures left out.
Values GdbValues(const std::vector<std::string>& lines) {
  Values v;
  const std::regex line(R"(^(\w+(?:\.\w+)?) = (-?\d+)$)");
  for (const std::string& l : lines) {
    std::smatch m;
    if (std::regex_match(l, m, line)) v[m[1]] = m[2];
  }
  return v;
}

// The "[local]" or "[watch]" lines after the command ">command" in the console text.
std::vector<std::string> Block(const std::string& output, const std::string& command, const std::string& mark) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& l : SplitLines(output)) {
    if (!l.empty() && l[0] == '>') {
      if (in) break;
      in = l == ">" + command;
      continue;
    }
    if (in && l.rfind(mark, 0) == 0) out.push_back(l.substr(mark.size()));
  }
  return out;
}

class ViewsVsQemu : public ::testing::TestWithParam<std::string> {};

TEST_P(ViewsVsQemu, LocalAndWatchLinesAreGdbs) {
  const std::string elf = FrameFixture(GetParam());
  const bool big = GetParam().ends_with("eb");
  const std::string qemu = big ? "qemu-system-mips" : "qemu-system-mipsel";
  if (!std::filesystem::exists(elf)) GTEST_SKIP() << GetParam() << " not built";
  if (!HaveTool("gdb-multiarch") || !HaveTool(qemu)) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  ScratchDir dir("views_qemu");
  WriteFile(dir.File("zero.bin"), std::string(4, '\0'));
  std::string script = "set pagination off\nset confirm off\ntarget remote | exec " + qemu +
                       " -M malta -cpu 4Kc -m 64 -display none -monitor none -serial none -nodefaults -bios '" +
                       dir.File("zero.bin") + "' -gdb stdio -S\nload\nset $pc = _start\n";
  for (const std::string& line : kStops) {
    script += "tbreak chain.c:" + line + "\ncontinue\necho ==stop\\n\ninfo args\ninfo locals\n";
    for (const std::string& w : kWatches) script += "printf \"" + w + " = %d\\n\", " + w + "\n";
    if (line == "11") script += "bt\n";
  }
  script += "kill\nquit\n";
  WriteFile(dir.File("views.gdb"), script);
  const std::string gdb = RunTool({"timeout", "90", "gdb-multiarch", "-batch", "-nx", "-x", dir.File("views.gdb"), elf}).output;
  // gdb's output per stop.
  std::vector<std::vector<std::string>> stops;
  for (std::string l : SplitLines(gdb)) {
    if (l == "==stop") {
      stops.emplace_back();
      continue;
    }
    if (stops.empty()) continue;
    stops.back().push_back(l);
  }
  ASSERT_EQ(stops.size(), kStops.size()) << gdb;

  std::string commands = "L " + elf + "\n";
  for (const std::string& w : kWatches) commands += "W ?" + w + "\n";
  for (const std::string& line : kStops) commands += "G .chain.c:" + line + (line == "11" ? "\nK\n" : "\n");
  CliRun run = RunCli(commands, big);
  for (size_t i = 0; i < kStops.size(); ++i) {
    SCOPED_TRACE("chain.c:" + kStops[i]);
    const Values theirs = GdbValues(stops[i]);
    const std::vector<std::string> locals = Block(run.output, "G .chain.c:" + kStops[i], "[local]");
    const std::vector<std::string> watches = Block(run.output, "G .chain.c:" + kStops[i], "[watch]");
    // "  name = 7 (0x7)" and " 1| (int )g = 5 (0x5)".
    Values ours;
    const std::regex local(R"(^ [ +-](\w+) = (?:'.*'\s+)?(-?\d+) \()"), watch(R"(^..\| \([^)]*\)([\w.]+) = (-?\d+) \()");
    for (const std::string& l : locals) {
      std::smatch m;
      if (std::regex_search(l, m, local)) ours[m[1]] = m[2];
    }
    size_t watched = 0;
    for (const std::string& l : watches) {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(l, m, watch)) << l;
      ours[m[1]] = m[2];
      ++watched;
    }
    EXPECT_EQ(watched, kWatches.size()) << run.output;
    size_t compared = 0;
    for (const auto& [name, value] : theirs) {
      auto it = ours.find(name);
      ASSERT_NE(it, ours.end()) << name << "\n" << run.output << "\n" << gdb;
      EXPECT_EQ(it->second, value) << name;
      ++compared;
    }
    // Every scalar the local view shows is one gdb shows.
    for (const auto& [name, value] : ours) EXPECT_TRUE(theirs.count(name)) << name << "\n" << gdb;
    EXPECT_GE(compared, kWatches.size() + 1);
  }
  // K's arguments at the leaf, by name, are gdb bt's (K lists the outermost first, in hex).
  std::vector<std::string> theirs_bt, ours_k;
  const std::regex gdb_frame(R"(^#\d+\s+(?:0x[0-9a-f]+ in )?(\w+) \(([^)]*)\))"), arg(R"((\w+)=(-?\d+))");
  for (const std::string& l : stops[2]) {
    std::smatch m;
    if (!std::regex_search(l, m, gdb_frame)) continue;
    std::string args = m[2], text = m[1].str() + "(";
    for (auto it = std::sregex_iterator(args.begin(), args.end(), arg); it != std::sregex_iterator(); ++it)
    {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(std::stol((*it)[2].str())));
      text += (*it)[1].str() + "=" + hex + ",";
    }
    theirs_bt.insert(theirs_bt.begin(), text);
  }
  const std::regex k_frame(R"( (\w+)(?:[+-][0-9A-F]+)?\(([^)]*)\)$)");
  for (const std::string& l : CommandOutput(run.log, "K")) {
    std::smatch m;
    if (!std::regex_search(l, m, k_frame)) continue;
    std::string args = m[2];
    ours_k.push_back(m[1].str() + "(" + (args.empty() ? "" : args + ","));
  }
  EXPECT_EQ(ours_k, theirs_bt) << run.log << gdb;
}

INSTANTIATE_TEST_SUITE_P(Chain, ViewsVsQemu,
                         ::testing::Values("gcc-O0-el", "gcc-O0-eb", "clang-O0-el", "clang-O0-eb"));

}  // namespace
}  // namespace zl::test
