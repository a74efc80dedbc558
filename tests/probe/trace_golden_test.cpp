// The trace recorder's records, field by field, against the records stored in
// tests/probe/golden/ from the recorder that wrote one ring slot per
// instruction: the fixture programs run to a breakpoint in both byte orders
// (breakpoints marked in decoded pages, exceptions, TLB refills, branch-likely), the board
// example, a long run that fills the recorder many times over, a timer
// interrupt ending WAITs (time stamps across idle cycles), and code that
// stores over words that already ran, then is overwritten by the probe before
// the trace is read (the trace shows the words as they ran).
// ZL_TRACE_GOLDEN_WRITE=1 writes the files instead of comparing.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "probe/prb_api.h"
#include "tests/probe/sim_harness.h"

namespace zl::test {
namespace {

std::string GoldenPath(const std::string& name) {
  return std::string(ZL_TEST_SOURCE_DIR) + "/tests/probe/golden/trace-" + name + ".txt";
}

// Every record from the oldest, one line each, in the relative (mode 1) and
// absolute (mode 3) time forms.
std::vector<std::string> Records(PrbHandle h) {
  std::vector<std::string> lines;
  for (uint16_t mode : {uint16_t{1}, uint16_t{3}}) {
    std::array<uint8_t, kPrbTraceOpenSize> block{};
    PrbPutU32(block.data(), kPrbTraceOpenCycleOff, static_cast<uint32_t>(-262143));
    PrbPutU16(block.data(), kPrbTraceOpenModeOff, mode);
    PrbPutU16(block.data(), 18, 128);
    if (PrbOpenTraceEx2(h, block.data()) != kPrbOk) return lines;
    std::array<uint8_t, kPrbTraceRecordSize> b{};
    size_t i = 0;
    while (PrbReadTraceEx2(h, b.data()) == kPrbOk) {
      const uint8_t* p = b.data();
      const uint64_t time =
          PrbGetU32(p, kPrbTraceTimeLowOff) | uint64_t{PrbGetU32(p, kPrbTraceTimeHighOff)} << 32;
      char line[160];
      if (mode == 1) {
        const uint16_t raw_len = PrbGetU16(p, kPrbTraceRawLenOff);
        std::string raw;
        for (int k = 0; k < (raw_len + 1) / 2; ++k) {
          char byte[4];
          std::snprintf(byte, sizeof byte, "%02X", p[kPrbTraceRawOff + k]);
          raw += byte;
        }
        std::snprintf(line, sizeof line, "%d %u %u %08X %08X %08X %u %s %010llX",
                      static_cast<int32_t>(PrbGetU32(p, kPrbTraceCycleOff)), PrbGetU16(p, kPrbTraceStatusOff),
                      PrbGetU16(p, kPrbTraceSizeOff), PrbGetU32(p, kPrbTraceAddressOff),
                      PrbGetU32(p, kPrbTraceSecondOff), PrbGetU32(p, kPrbTraceInsnOff), PrbGetU16(p, kPrbTraceFlagsOff),
                      raw.c_str(), static_cast<unsigned long long>(time));
        lines.push_back(line);
      } else if (i < lines.size()) {
        std::snprintf(line, sizeof line, " %010llX", static_cast<unsigned long long>(time));
        lines[i] += line;
      }
      ++i;
    }
  }
  return lines;
}

// Runs with more records than this keep their count, a digest of all lines and the newest lines.
constexpr size_t kWholeLines = 3000, kTailLines = 300;

std::vector<std::string> Summary(const std::vector<std::string>& lines) {
  if (lines.size() <= kWholeLines) return lines;
  uint64_t digest = 0xCBF29CE484222325ull;  // FNV-1a
  for (const std::string& l : lines)
    for (char c : l + "\n") digest = (digest ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
  char head[80];
  std::snprintf(head, sizeof head, "records %zu digest %016llX", lines.size(), static_cast<unsigned long long>(digest));
  std::vector<std::string> out{head};
  out.insert(out.end(), lines.end() - kTailLines, lines.end());
  return out;
}

// The stored records hold for the program they were made from: a fixture built
// otherwise (another compiler) is named by another digest of its loaded bytes.
std::string ProgramLine(const ElfImage* image) {
  if (!image) return "program: words in the test";
  char line[64];
  std::snprintf(line, sizeof line, "program %016llX", static_cast<unsigned long long>(LoadedDigest(*image)));
  return line;
}

void CheckGolden(const std::string& name, const std::vector<std::string>& lines, const ElfImage* image = nullptr) {
  ASSERT_FALSE(lines.empty()) << name << ": no records";
  std::vector<std::string> got = Summary(lines);
  got.insert(got.begin(), ProgramLine(image));
  const std::string path = GoldenPath(name);
  if (std::getenv("ZL_TRACE_GOLDEN_WRITE")) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path);
    for (const std::string& l : got) out << l << "\n";
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::vector<std::string> want;
  for (std::string l; std::getline(in, l);) want.push_back(l);
  if (want.empty() || want[0] != got[0]) GTEST_SKIP() << name << ": the fixture was built otherwise than the stored one";
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    ASSERT_EQ(got[i], want[i]) << name << ": line " << i + 1 << " of the summary";
  EXPECT_EQ(got.size(), want.size()) << name;
}

bool LoadElf(SimSession& sim, const std::string& path, ElfImage& image) {
  std::string error;
  if (!std::filesystem::exists(path)) return false;
  EXPECT_TRUE(ReadElf(path, image, error)) << error;
  EXPECT_TRUE(sim.ok() && sim.Load(image));
  return true;
}

void SetBreakpoint(SimSession& sim, uint32_t address) {
  const PrbAccessSpec bp = PrbMakeSpec(0, address);
  ASSERT_EQ(PrbSetBreakpoint(sim.h(), bp.data()), kPrbOk);
}

TEST(TraceGolden, FixtureProgramsToABreakpoint) {
  struct Case {
    const char* program;
    const char* elf;
    const char* stop;
    uint32_t size;
  };
  const std::string run = std::string(ZL_TEST_BINARY_DIR) + "/tests/fixtures/run/";
  const std::string sim_dir = std::string(ZL_TEST_BINARY_DIR) + "/tests/fixtures/sim/";
  for (const Case& c : {Case{"exc", "exc", "done", 262143}, Case{"insns", "insns", "done", 262143},
                        Case{"exc-small", "exc", "done", 700}, Case{"hello", "", "_exit", 262143}}) {
    for (bool be : {false, true}) {
      const std::string elf = *c.elf ? sim_dir + c.elf + (be ? "-eb.elf" : "-el.elf") : run + "hello.elf";
      if (!*c.elf && be) continue;  // the board example is little-endian
      const std::string name = std::string(c.program) + (be ? "-eb" : "-el");
      SCOPED_TRACE(name);
      SimSession sim(std::string(be ? "endian big\n" : "") + "trace_size " + std::to_string(c.size) + "\n");
      ElfImage image;
      if (!LoadElf(sim, elf, image)) GTEST_SKIP() << elf << " not built";
      SetBreakpoint(sim, image.Symbol(c.stop));
      ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
      ASSERT_NE(sim.RunToStop(), ~0u);
      ASSERT_EQ(PrbTrace(sim.h(), 0), kPrbOk);
      CheckGolden(name, Records(sim.h()), &image);
    }
  }
}

TEST(TraceGolden, ALongRunThatFillsTheRecorderManyTimes) {
  for (bool be : {false, true}) {
    const std::string name = std::string("bench") + (be ? "-eb" : "-el");
    SCOPED_TRACE(name);
    SimSession sim(std::string(be ? "endian big\n" : "") + "trace_size 5000\n", true, 100000);
    ElfImage image;
    if (!LoadElf(sim, FixturePath(be ? "bench-eb.elf" : "bench-el.elf"), image)) GTEST_SKIP() << "not built";
    ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
    ASSERT_EQ(sim.RunToStop(30), ~0u);  // 3 M instructions, then a break
    CheckGolden(name, Records(sim.h()), &image);
  }
}

TEST(TraceGolden, TimerInterruptsEndingWaits) {
  SimSession sim("trace_size 400\n", true, 1000);
  ASSERT_TRUE(sim.ok());
  ASSERT_TRUE(sim.WriteWords(0x80001000, {0x34088001, 0x40094800, 0x25290028, 0x40895800, 0x40886000, 0x240a0000,
                                          0x42000020, 0x254a0001, 0x3c0b8000, 0xad6a2000, 0x1000fffb, 0x00000000}));
  ASSERT_TRUE(sim.WriteWords(0x80000180,
                             {0x401a4800, 0x275a001e, 0x409a5800, 0x3c1b8000, 0x8f7b2000, 0x42000018, 0x00000000}));
  sim.SetReg(kPrbRegPc, 0x80001000);
  sim.SetReg(PrbRegCp0(12), 0);
  ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
  ASSERT_EQ(sim.RunToStop(3), ~0u);
  CheckGolden("wait", Records(sim.h()));
}

TEST(TraceGolden, CodeStoredOverAfterItRan) {
  SimSession sim("trace_size 400\n");
  ASSERT_TRUE(sim.ok());
  // Three passes: the first stores "li t5, 2" over its own "li t5, 1", which the
  // next passes run.
  ASSERT_TRUE(sim.WriteWords(0x80001048,
                             {0x3c0b8000, 0x240c0003, 0x240d0001, 0x8d6e3000, 0xad6e1050, 0x258cffff, 0x1580fffb,
                              0x00000000, 0x7000003f, 0x00000000}));
  ASSERT_TRUE(sim.WriteWords(0x80003000, {0x240d0002}));
  sim.SetReg(kPrbRegPc, 0x80001048);
  ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
  ASSERT_NE(sim.RunToStop(), ~0u);
  ASSERT_EQ(PrbTrace(sim.h(), 0), kPrbOk);
  // The probe writes over the code that ran before the trace is read.
  ASSERT_TRUE(sim.WriteWords(0x80001048, std::vector<uint32_t>(10, 0x00000000)));
  CheckGolden("stored-over", Records(sim.h()));
}

}  // namespace
}  // namespace zl::test
