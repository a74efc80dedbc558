// K against gdb's bt on QEMU's 4Kc (Malta board; gdb loads the program into its RAM): at a
// breakpoint in the leaf of a call chain four deep (a large frame, a frame pointer,
// recursion), every fixture build lists the same functions and return addresses, the
// outermost first; G @ stops at the caller's return address; stopping at each word of a
// prologue (before and after the return address is saved) still names the right caller.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "engine/format_text.h"
#include "tests/debuginfo/loader_fixture.h"

namespace zl::test {
namespace {

std::string FrameFixture(const std::string& name) { return std::string(ZL_FRAME_FIXTURES) + "/" + name + ".elf"; }

using Frames = std::vector<std::pair<std::string, std::string>>;  // {function, address}, innermost first

// The outputs of every command `command` in the log, in order.
std::vector<std::vector<std::string>> AllOutputs(const std::string& log, const std::string& command) {
  std::vector<std::vector<std::string>> out;
  bool in = false;
  for (const std::string& line : SplitLines(log)) {
    if (!line.empty() && line[0] == '>') {
      in = line == ">" + command;
      if (in) out.emplace_back();
      continue;
    }
    if (in) out.back().push_back(line);
  }
  return out;
}

// K's lines (outermost first) as frames, innermost first.
Frames KFrames(const std::vector<std::string>& lines) {
  Frames frames;
  const std::regex line(R"(: ([0-9A-F]{8}) (\w+)(?:[+-][0-9A-F]+)?\()");
  for (const std::string& l : lines) {
    std::smatch m;
    if (std::regex_search(l, m, line)) frames.insert(frames.begin(), {m[2].str(), "0x" + m[1].str()});
  }
  for (auto& [function, address] : frames)
    for (char& c : address) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return frames;
}

struct GdbStop {
  Frames frames;  // #0 carries the stop PC
  std::string output;
};

GdbStop GdbBacktrace(const std::string& elf, bool big, const std::string& where) {
  const std::string qemu = big ? "qemu-system-mips" : "qemu-system-mipsel";
  ScratchDir dir("frames_qemu");
  WriteFile(dir.File("zero.bin"), std::string(4, '\0'));
  WriteFile(dir.File("bt.gdb"), "set pagination off\nset confirm off\ntarget remote | exec " + qemu +
                                    " -M malta -cpu 4Kc -m 64 -display none -monitor none -serial none "
                                    "-nodefaults -bios '" + dir.File("zero.bin") +
                                    "' -gdb stdio -S\nload\nset $pc = _start\nbreak " + where +
                                    "\ncontinue\nprint/x $pc\nbt\nkill\nquit\n");
  GdbStop stop;
  stop.output = RunTool({"timeout", "60", "gdb-multiarch", "-batch", "-nx", "-x", dir.File("bt.gdb"), elf}).output;
  const std::regex pc(R"(^\$1 = (0x[0-9a-f]+))"), frame(R"(^#(\d+)\s+(?:(0x[0-9a-f]+) in )?(\w+) )");
  std::string stop_pc;
  for (const std::string& l : SplitLines(stop.output)) {
    std::smatch m;
    if (std::regex_search(l, m, pc)) stop_pc = m[1];
    if (std::regex_search(l, m, frame)) {
      std::string address = m[2].matched ? m[2].str() : stop_pc;
      address = "0x" + std::string(10 - address.size(), '0') + address.substr(2);
      stop.frames.push_back({m[3].str(), address});
    }
  }
  return stop;
}

class FramesVsQemu : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    elf_ = FrameFixture(GetParam());
    big_ = GetParam().ends_with("eb");
    if (!std::filesystem::exists(elf_)) GTEST_SKIP() << GetParam() << " not built";
    if (!HaveTool("gdb-multiarch") || !HaveTool(big_ ? "qemu-system-mips" : "qemu-system-mipsel"))
      GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  }
  std::string elf_;
  bool big_ = false;
};

TEST_P(FramesVsQemu, BackTraceAndReturnAreGdbs) {
  const GdbStop gdb = GdbBacktrace(elf_, big_, "leaf");
  ASSERT_GE(gdb.frames.size(), 5u) << gdb.output;
  ASSERT_EQ(gdb.frames.back().first, "main") << gdb.output;
  const std::string stop = gdb.frames[0].second.substr(2);
  CliRun run = RunCli("L " + elf_ + "\nG " + stop + "\nK\nG @\nK\n", big_);
  std::vector<std::vector<std::string>> k = AllOutputs(run.log, "K");
  ASSERT_EQ(k.size(), 2u) << run.output;
  EXPECT_EQ(KFrames(k[0]), gdb.frames) << run.output << gdb.output;
  // G @ stops at the caller's return address: the leaf's frame is gone.
  Frames after(gdb.frames.begin() + 1, gdb.frames.end());
  EXPECT_EQ(KFrames(k[1]), after) << run.output << gdb.output;
}

TEST_P(FramesVsQemu, EveryPrologueWordNamesTheCaller) {
  // The first call of recurse comes from big_frame: at recurse's entry and at each of its
  // first prologue words (the frame made, ra not yet saved, ra saved) the caller is
  // big_frame at gdb's return address. (The stops stay clear of branch delay slots.)
  const GdbStop gdb = GdbBacktrace(elf_, big_, "*recurse");
  ASSERT_GE(gdb.frames.size(), 3u) << gdb.output;
  ASSERT_EQ(gdb.frames[1].first, "big_frame") << gdb.output;
  const uint32_t entry = static_cast<uint32_t>(std::stoul(gdb.frames[0].second, nullptr, 16));
  std::string commands = "L " + elf_ + "\n";
  for (uint32_t at = entry; at < entry + 16; at += 4) commands += FormatToString("G %08lX\nK\n", {at});
  CliRun run = RunCli(commands, big_);
  std::vector<std::vector<std::string>> k = AllOutputs(run.log, "K");
  ASSERT_EQ(k.size(), 4u) << run.output;
  for (size_t i = 0; i < k.size(); ++i) {
    Frames frames = KFrames(k[i]);
    ASSERT_GE(frames.size(), 2u) << i << "\n" << run.output;
    EXPECT_EQ(frames[0].first, "recurse") << i;
    EXPECT_EQ(frames[1], gdb.frames[1]) << "stop " << i << "\n" << run.output;
    EXPECT_EQ(frames.back().first, "main") << i;
  }
}

TEST_P(FramesVsQemu, OuterFrameVariablesAreGdbs) {
  // At the leaf, "? name,function" reads the variables of that function's frame further up
  // the stack: gdb's "info args" and "info locals" of the same frame (integers only; gdb's
  // <optimized out> is skipped).
  const std::string qemu = big_ ? "qemu-system-mips" : "qemu-system-mipsel";
  ScratchDir dir("frames_locals");
  WriteFile(dir.File("zero.bin"), std::string(4, '\0'));
  std::string script = "set pagination off\nset confirm off\ntarget remote | exec " + qemu +
                       " -M malta -cpu 4Kc -m 64 -display none -monitor none -serial none -nodefaults -bios '" +
                       dir.File("zero.bin") + "' -gdb stdio -S\nload\nset $pc = _start\nbreak leaf\ncontinue\n";
  const std::vector<std::string> functions = {"recurse", "big_frame", "with_fp"};
  for (const std::string& f : functions) script += "frame function " + f + "\necho @" + f + "\\n\ninfo args\ninfo locals\n";
  WriteFile(dir.File("locals.gdb"), script + "kill\nquit\n");
  const std::string gdb =
      RunTool({"timeout", "60", "gdb-multiarch", "-batch", "-nx", "-x", dir.File("locals.gdb"), elf_}).output;
  std::vector<std::pair<std::string, std::string>> theirs;  // {"name,function", value}
  std::string function;
  const std::regex value(R"(^(\w+) = (-?\d+)$)");
  for (const std::string& l : SplitLines(gdb)) {
    std::smatch m;
    if (l.starts_with("@")) function = l.substr(1);
    else if (!function.empty() && std::regex_match(l, m, value)) theirs.push_back({m[1].str() + "," + function, m[2]});
  }
  ASSERT_NE(gdb.find("@with_fp"), std::string::npos) << gdb;
  if (theirs.empty()) return;  // gcc -O2: gdb has every one optimized out
  std::string commands = "L " + elf_ + "\nG leaf\n";
  for (const auto& [expression, v] : theirs) commands += "? " + expression + "\n";
  CliRun run = RunCli(commands, big_);
  for (const auto& [expression, v] : theirs) {
    std::vector<std::string> lines = CommandOutput(run.log, "? " + expression);
    ASSERT_FALSE(lines.empty()) << expression << "\n" << run.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines.back(), m, std::regex(R"(\) (-?\d+) \()"))) << expression << ": " << lines.back();
    EXPECT_EQ(m[1].str(), v) << expression << "\n" << gdb;
  }
}

// Damaged stacks end the walk: a saved ra pointing into data (the walk looks for a
// plausible return address among the next stack words and goes on to main), an SP that is
// not aligned, an SP in unmapped memory (the lines built so far stay, with the message).
TEST(FramesDamaged, WalkEndsCleanly) {
  const std::string elf = FrameFixture("gcc-O0-el");
  if (!std::filesystem::exists(elf)) GTEST_SKIP() << "gcc-O0-el not built";
  // At leaf's entry recurse(0)'s frame is at the SP (8002D2E0) and its ra slot 28 bytes
  // above it; 80020260 is the data word g.
  CliRun run = RunCli("L " + elf + "\nG leaf\nK\nEL 8002D2FC,80020260\nK\nR R29=1\nK\nR R29=C0000000\nK\n", false);
  // The console's text (the log file ends at the target's error message).
  std::vector<std::vector<std::string>> k = AllOutputs(run.output, "K");
  ASSERT_EQ(k.size(), 4u) << run.output;
  Frames intact = KFrames(k[0]);
  ASSERT_EQ(intact.size(), 7u) << run.output;
  ASSERT_NE(run.output.find("8002D2E0"), std::string::npos) << "the fixture's stack moved\n" << run.output;
  // A walk that meets the damage ends there and says so on its last line.
  auto ends_with_note = [](const std::vector<std::string>& lines) {
    return !lines.empty() && lines.back().find("ﾌﾚｰﾑの遡りを終了") != std::string::npos;
  };
  // recurse(0)'s saved return address overwritten with a data word: its callers are lost.
  Frames bad_ra = KFrames(k[1]);
  ASSERT_GE(bad_ra.size(), 2u) << run.output;
  EXPECT_EQ(bad_ra.front().first, "leaf");
  EXPECT_LT(bad_ra.size(), intact.size()) << run.output;
  EXPECT_TRUE(ends_with_note(k[1])) << run.output;
  // An unaligned SP: leaf's caller still comes from ra, and the -O0 frames are found through
  // their frame pointer, which the SP does not change.
  Frames unaligned = KFrames(k[2]);
  ASSERT_GE(unaligned.size(), 1u) << run.output;
  EXPECT_EQ(unaligned.front().first, "leaf");
  EXPECT_LE(unaligned.size(), bad_ra.size()) << run.output;
  EXPECT_TRUE(ends_with_note(k[2])) << run.output;
  // An SP the TLB does not map: leaf's argument is in a register and its caller comes from ra;
  // a read through the SP says what failed, and the walk ends with its note.
  Frames unmapped = KFrames(k[3]);
  ASSERT_GE(unmapped.size(), 1u) << run.output;
  EXPECT_EQ(unmapped.front().first, "leaf");
  EXPECT_LE(unmapped.size(), bad_ra.size()) << run.output;
  EXPECT_TRUE(ends_with_note(k[3])) << run.output;
  EXPECT_NE(run.output.find("Address not mapped"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Builds, FramesVsQemu,
                         ::testing::Values("gcc-O0-el", "gcc-O0-eb", "gcc-O2-el", "gcc-O2-eb", "clang-O0-el",
                                           "clang-O0-eb", "clang-O2-el", "clang-O2-eb"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace zl::test
