// The simulated CPU against QEMU (Malta board, 4Kc core, through its gdb
// stub): fixture programs built by the cross compilers for both byte orders
// must compute the same results and log the same exceptions, and stepping
// from main must visit the same instructions with the same registers. The
// fixtures compare only what the simulated board defines (no hardware
// interrupt lines, no timer: QEMU runs those on the host's clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "probe/prb_api.h"
#include "tests/probe/sim_harness.h"

namespace zl::test {
namespace {

struct DiffCase {
  const char* program;
  bool big_endian;
};

void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.program << (c.big_endian ? " big-endian" : " little-endian"); }

std::string CaseName(const testing::TestParamInfo<DiffCase>& info) {
  return std::string(info.param.program) + (info.param.big_endian ? "_eb" : "_el");
}

class SimVsQemu : public testing::TestWithParam<DiffCase> {
 protected:
  void SetUp() override {
    const DiffCase& c = GetParam();
    elf_ = FixturePath(std::string(c.program) + (c.big_endian ? "-eb.elf" : "-el.elf"));
    if (!std::filesystem::exists(elf_)) GTEST_SKIP() << "fixture not built (no cross compiler): " << elf_;
    if (!HaveTool("gdb-multiarch") || !HaveTool(c.big_endian ? "qemu-system-mips" : "qemu-system-mipsel"))
      GTEST_SKIP() << "QEMU or gdb-multiarch missing";
    std::string error;
    ASSERT_TRUE(ReadElf(elf_, image_, error)) << error;
  }
  std::string Board() const { return GetParam().big_endian ? "endian big\n" : ""; }

  std::string elf_;
  ElfImage image_;
};

std::string WordDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t base) {
  std::ostringstream out;
  int shown = 0;
  for (size_t i = 0; i + 4 <= std::min(a.size(), b.size()) && shown < 12; i += 4) {
    if (std::equal(a.begin() + i, a.begin() + i + 4, b.begin() + i)) continue;
    char line[96];
    std::snprintf(line, sizeof line, "  %08zX: sim %02X%02X%02X%02X qemu %02X%02X%02X%02X\n", base + i, a[i], a[i + 1],
                  a[i + 2], a[i + 3], b[i], b[i + 1], b[i + 2], b[i + 3]);
    out << line;
    ++shown;
  }
  return out.str();
}

TEST_P(SimVsQemu, SameResultsAndExceptions) {
  const uint32_t done = image_.Symbol("done"), results = image_.Symbol("results"), log = image_.Symbol("exc_log");
  ASSERT_NE(done, 0u);
  ASSERT_NE(results, 0u);
  ASSERT_NE(log, 0u);
  constexpr uint32_t kResultBytes = 1024, kLogBytes = 1024 + 4;  // exc_log then exc_count

  const std::string dump1 = TempPath("zl-results"), dump2 = TempPath("zl-log");
  char cmd1[256], cmd2[256], brk[64];
  std::snprintf(brk, sizeof brk, "break *0x%08X", done);
  std::snprintf(cmd1, sizeof cmd1, "dump binary memory %s 0x%08X 0x%08X", dump1.c_str(), results, results + kResultBytes);
  std::snprintf(cmd2, sizeof cmd2, "dump binary memory %s 0x%08X 0x%08X", dump2.c_str(), log, log + kLogBytes);
  const std::string out = RunQemuGdb(elf_, GetParam().big_endian, {brk, "continue", cmd1, cmd2});
  const auto qemu_results = ReadFileBytes(dump1), qemu_log = ReadFileBytes(dump2);
  std::filesystem::remove(dump1);
  std::filesystem::remove(dump2);
  ASSERT_EQ(qemu_results.size(), kResultBytes) << "QEMU did not reach done:\n" << out;

  SimSession sim(Board());
  ASSERT_TRUE(sim.ok());
  ASSERT_TRUE(sim.Load(image_));
  auto spec = PrbMakeSpec(0, done);
  ASSERT_EQ(PrbSetBreakpoint(sim.h(), spec.data()), kPrbOk);
  const uint32_t status = sim.RunToStop(200);  // at most 200 x 100000 instructions
  ASSERT_EQ(status, PrbCauseBit(kPrbCauseSoftBreak)) << "simulator did not reach done, PC " << std::hex << sim.Pc();
  EXPECT_EQ(sim.Pc(), done);
  const auto sim_results = sim.Read(results, kResultBytes), sim_log = sim.Read(log, kLogBytes);
  EXPECT_EQ(sim_results, qemu_results) << "results differ:\n" << WordDiff(sim_results, qemu_results, results);
  EXPECT_EQ(sim_log, qemu_log) << "exception logs differ:\n" << WordDiff(sim_log, qemu_log, log);

  // Each handler ran at its vector: the marker is the address it ran at
  // (start.S). The TLB refills of the exc program took the refill vector.
  constexpr uint32_t kRefillMarker = 0x8000000C, kGeneralMarker = 0x8000018C;
  const bool be = GetParam().big_endian;
  auto word = [&](uint32_t off) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{sim_log[off + i]} << (be ? 24 - 8 * i : 8 * i);
    return v;
  };
  ASSERT_EQ(sim_log.size(), kLogBytes);
  const uint32_t count = std::min(word(kLogBytes - 4), 64u);
  int refills = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t marker = word(16 * k + 12);
    EXPECT_TRUE(marker == kRefillMarker || marker == kGeneralMarker) << "entry " << k << std::hex << ": " << marker;
    if (marker == kRefillMarker) {
      ++refills;
      const uint32_t code = (word(16 * k) >> 2) & 31;
      EXPECT_TRUE(code == 2 || code == 3) << "entry " << k << ": a refill on a load or store, not " << code;
    }
  }
  if (std::string(GetParam().program) == "exc") {
    EXPECT_GE(refills, 2) << "no exception took the refill vector";
  }
}

// Single steps from main: a branch and its delay slot are one step in both.
class SimVsQemuSteps : public SimVsQemu {};

TEST_P(SimVsQemuSteps, LockstepFromMain) {
  const uint32_t main_addr = image_.Symbol("main");
  ASSERT_NE(main_addr, 0u);
  constexpr int kSteps = 400;
  char brk[64], loop[96];
  std::snprintf(brk, sizeof brk, "break *0x%08X", main_addr);
  std::snprintf(loop, sizeof loop, "while $i < %d", kSteps);
  // QEMU's boot code leaves registers set: take them over at main.
  static const char* const kNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                         "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                         "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"};
  std::vector<std::string> cmds{brk, "continue", "delete"};
  for (int r = 0; r < 32; ++r)
    cmds.push_back("printf \"REG " + std::to_string(r) + " %08x\\n\", $" + kNames[r]);
  cmds.insert(cmds.end(), {"printf \"REG 33 %08x\\nREG 34 %08x\\n\", $hi, $lo", "set $i = 0", loop, "stepi",
                           "printf \"STEP %08x %08x %08x %08x\\n\", $pc, $v0, $a0, $sp", "set $i = $i + 1", "end"});
  const std::string out = RunQemuGdb(elf_, GetParam().big_endian, cmds, 120);
  std::string qemu;
  std::vector<std::pair<uint32_t, uint32_t>> regs;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("STEP ", 0) == 0) qemu += line + "\n";
    unsigned n, v;
    if (std::sscanf(line.c_str(), "REG %u %x", &n, &v) == 2) regs.emplace_back(n, v);
  }
  ASSERT_EQ(regs.size(), 34u) << out;

  SimSession sim(Board());
  ASSERT_TRUE(sim.Load(image_));
  auto spec = PrbMakeSpec(0, main_addr);
  ASSERT_EQ(PrbSetBreakpoint(sim.h(), spec.data()), kPrbOk);
  ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSoftBreak));
  ASSERT_EQ(PrbRemoveBreakPoint(sim.h(), spec.data()), kPrbOk);
  for (auto [n, v] : regs) sim.SetReg(2 * n, v);
  std::string mine;
  for (int i = 0; i < kSteps; ++i) {
    const int32_t r = PrbStep(sim.h());
    ASSERT_TRUE(r == kPrbOk || r == kPrbStepInfo) << r;
    char line[64];
    std::snprintf(line, sizeof line, "STEP %08x %08x %08x %08x\n", sim.Pc(), sim.Reg(PrbRegGpr(2)),
                  sim.Reg(PrbRegGpr(4)), sim.Reg(PrbRegGpr(29)));
    mine += line;
  }
  ASSERT_FALSE(qemu.empty()) << out;
  EXPECT_EQ(mine, qemu);
}

// The program of pages.S (one function on each of 1,024 pages) from stop to stop,
// with QEMU logging every instruction it runs: between the runs the debugger sets
// and clears breakpoints (hit ones, and unhit ones on 14 pages that run) and
// rewrites a word of a function that ran, while the program rewrites functions
// and moves TLB mappings. Each stop (PC, v0, v1, a3, ra), the results and the
// address of every instruction that ran, from the trace, must be QEMU's.
class SimVsQemuPages : public testing::TestWithParam<bool> {};

// The trace's instruction addresses, oldest first.
std::vector<uint32_t> TracedAddresses(PrbHandle h) {
  std::vector<uint32_t> out;
  std::array<uint8_t, kPrbTraceOpenSize> block{};
  PrbPutU32(block.data(), kPrbTraceOpenCycleOff, static_cast<uint32_t>(-262143));
  PrbPutU16(block.data(), 18, 128);
  if (PrbOpenTraceEx2(h, block.data()) != kPrbOk) return out;
  std::array<uint8_t, kPrbTraceRecordSize> b{};
  while (PrbReadTraceEx2(h, b.data()) == kPrbOk)
    if (PrbGetU16(b.data(), kPrbTraceSizeOff) == 6) out.push_back(PrbGetU32(b.data(), kPrbTraceAddressOff));
  return out;
}

TEST_P(SimVsQemuPages, BreakpointsCodeChangesAndRemapsOverAThousandPages) {
  const bool be = GetParam();
  const std::string elf = FixturePath(be ? "pages-eb.elf" : "pages-el.elf");
  if (!std::filesystem::exists(elf)) GTEST_SKIP() << "fixture not built (no cross compiler): " << elf;
  if (!HaveTool("gdb-multiarch") || !HaveTool(be ? "qemu-system-mips" : "qemu-system-mipsel"))
    GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  ElfImage image;
  std::string error;
  ASSERT_TRUE(ReadElf(elf, image, error)) << error;
  const uint32_t main_addr = image.Symbol("main"), funcs = image.Symbol("funcs"), smc = image.Symbol("after_smc"),
                 done = image.Symbol("done"), results = image.Symbol("results");
  ASSERT_TRUE(main_addr && funcs && smc && done && results);
  const auto f = [&](uint32_t i) { return funcs + 0x1000 * i; };
  constexpr uint32_t kMapped = 0x00400000;  // 16 pages through the TLB
  std::vector<uint32_t> unhit;              // words that never run, on pages that run
  for (uint32_t k = 0; k < 14; ++k) unhit.push_back(f(73 * k + 20) + 0x40);
  const auto with_unhit = [&](std::vector<uint32_t> v) {
    v.insert(v.end(), unhit.begin(), unhit.end());
    return v;
  };
  struct Step {
    std::vector<uint32_t> breakpoints;  // in force for the run
    uint32_t poke_at = 0, poke = 0;     // a word the debugger writes before it
  };
  const Step steps[] = {
      {with_unhit({f(10)})},                           // pass 0: the eleventh call
      {with_unhit({f(900) + 0x10})},                   // pass 0: a return
      {{smc}},                                         // the program has rewritten functions
      {{f(500), f(501) + 4}, f(500), 0x24421E61},      // pass 1: addiu v0,v0,7777 written there
      {{f(501) + 4}},                                  // the next function's skip
      {with_unhit({kMapped + 0x3000})},                // pass 2: function 103 through the TLB
      {{kMapped + 0x400C}},                            // pass 3 only: function 605, whose skip is gone
      {{done}},
  };

  // QEMU, through gdb, logging each instruction it runs.
  const std::string log = TempPath("zl-qemu-exec") + ".log";
  const auto hex = [](uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return std::string(b);
  };
  const char* const kStopLine = "printf \"STOP %08x %08x %08x %08x %08x\\n\", $pc, $v0, $v1, $a3, $ra";
  std::vector<std::string> cmds{"break *" + hex(main_addr), "continue", "delete"};
  for (const Step& s : steps) {
    if (s.poke_at) cmds.push_back("set {unsigned int}" + hex(s.poke_at) + " = " + hex(s.poke));
    for (uint32_t a : s.breakpoints) cmds.push_back("break *" + hex(a));
    cmds.insert(cmds.end(), {"continue", kStopLine, "delete"});
  }
  const std::string dump = TempPath("zl-pages-results");
  cmds.push_back("dump binary memory " + dump + " " + hex(results) + " " + hex(results + 48));
  const std::string out = RunQemuGdb(elf, be, cmds, 180, "", "-singlestep -d exec,nochain -D " + log);
  const auto qemu_results = ReadFileBytes(dump);
  std::filesystem::remove(dump);
  std::string qemu_stops;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("STOP ", 0) == 0) qemu_stops += line + "\n";
  std::vector<uint32_t> qemu_trace;  // from main's first instruction
  {
    // "Trace ... [cs_base/pc/flags/cflags]" before each instruction (one a block), but
    // "Stopped execution of TB chain before ... [pc]" right after it when the block
    // did not run (QEMU's host-timed interrupt lines asked it to stop).
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find('[');
      unsigned cs, pc;
      if (at == std::string::npos) continue;
      if (line.rfind("Stopped execution", 0) == 0 && std::sscanf(line.c_str() + at, "[%x]", &pc) == 1) {
        if (!qemu_trace.empty() && qemu_trace.back() == pc) qemu_trace.pop_back();
      } else if (line.rfind("Trace ", 0) == 0 && std::sscanf(line.c_str() + at, "[%x/%x/", &cs, &pc) == 2) {
        if (!qemu_trace.empty() || pc == main_addr) qemu_trace.push_back(pc);
      }
    }
  }
  std::filesystem::remove(log);
  ASSERT_EQ(qemu_results.size(), 48u) << "QEMU did not reach done:\n" << out;

  SimSession sim(std::string(be ? "endian big\n" : "") + "trace_size 262143\n");
  ASSERT_TRUE(sim.Load(image));
  ASSERT_EQ(PrbSetBreakpoint(sim.h(), PrbMakeSpec(0, main_addr).data()), kPrbOk);
  ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSoftBreak));
  std::vector<uint32_t> set{main_addr};
  std::string stops;
  std::vector<uint32_t> trace;
  for (const Step& s : steps) {
    if (s.poke_at) {
      ASSERT_TRUE(sim.WriteWords(s.poke_at, {s.poke}, be));
    }
    for (uint32_t a : set)
      if (std::find(s.breakpoints.begin(), s.breakpoints.end(), a) == s.breakpoints.end()) {
        ASSERT_EQ(PrbRemoveBreakPoint(sim.h(), PrbMakeSpec(0, a).data()), kPrbOk);
      }
    for (uint32_t a : s.breakpoints) ASSERT_EQ(PrbSetBreakpoint(sim.h(), PrbMakeSpec(0, a).data()), kPrbOk);
    set = s.breakpoints;
    ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSoftBreak)) << "stop " << stops.size() / 45 + 1;
    ASSERT_EQ(PrbTrace(sim.h(), 0), kPrbOk);
    const std::vector<uint32_t> run = TracedAddresses(sim.h());
    ASSERT_LT(run.size(), 200000u) << "the recorder may have dropped records";
    trace.insert(trace.end(), run.begin(), run.end());
    char line[64];
    std::snprintf(line, sizeof line, "STOP %08x %08x %08x %08x %08x\n", sim.Pc(), sim.Reg(PrbRegGpr(2)),
                  sim.Reg(PrbRegGpr(3)), sim.Reg(PrbRegGpr(7)), sim.Reg(PrbRegGpr(31)));
    stops += line;
  }
  EXPECT_EQ(stops, qemu_stops) << out;
  const auto mine = sim.Read(results, 48);
  EXPECT_EQ(mine, qemu_results) << "results differ:\n" << WordDiff(mine, qemu_results, results);
  ASSERT_GT(trace.size(), 20000u);
  const auto differ = std::mismatch(trace.begin(), trace.end(), qemu_trace.begin(), qemu_trace.end());
  if (differ.first != trace.end() || differ.second != qemu_trace.end()) {
    const size_t i = static_cast<size_t>(differ.first - trace.begin());
    std::ostringstream msg;
    for (size_t k = i >= 3 ? i - 3 : 0; k < i + 3; ++k)
      msg << "  " << k << ": sim " << (k < trace.size() ? hex(trace[k]) : "-") << " qemu "
          << (k < qemu_trace.size() ? hex(qemu_trace[k]) : "-") << "\n";
    ADD_FAILURE() << "the instructions that ran differ at " << i << " of " << trace.size() << " (QEMU "
                  << qemu_trace.size() << "):\n" << msg.str();
  }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SimVsQemuPages, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "eb" : "el"; });

// From the reset vector: the boot ROM image reads the CP0 registers whose
// reset values both share (QEMU's Malta leaves reset Status alone only when
// it starts from a boot ROM, not from a loaded kernel).
class SimVsQemuReset : public testing::TestWithParam<bool> {};

TEST_P(SimVsQemuReset, SameCp0AtTheResetVector) {
  const bool be = GetParam();
  const std::string elf = FixturePath(be ? "reset-eb.elf" : "reset-el.elf");
  const std::string bios = FixturePath(be ? "reset-eb.bin" : "reset-el.bin");
  if (!std::filesystem::exists(bios))
    GTEST_SKIP() << "fixture not built (no cross compiler): " << bios;
  if (!HaveTool("gdb-multiarch") || !HaveTool(be ? "qemu-system-mips" : "qemu-system-mipsel"))
    GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  ElfImage image;
  std::string error;
  ASSERT_TRUE(ReadElf(elf, image, error)) << error;
  const uint32_t done = image.Symbol("done");
  ASSERT_NE(done, 0u);
  char brk[64];
  std::snprintf(brk, sizeof brk, "break *0x%08X", done);
  const std::string out =
      RunQemuGdb(elf, be,
                 {brk, "continue",
                  R"(printf "CP0 %08x %08x %08x %08x %08x %08x\n", $t0, $t1, $t2, $t3, $t4, $t5)"},
                 60, bios);
  std::string qemu;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("CP0 ", 0) == 0) qemu = line;
  ASSERT_FALSE(qemu.empty()) << out;

  SimSession sim(be ? "endian big\n" : "");
  for (const auto& seg : image.segments) {
    if (seg.vaddr != 0xBFC00000) continue;  // the boot ROM; the others are notes
    uint32_t n = static_cast<uint32_t>(seg.data.size());
    ASSERT_EQ(PrbWriteMemory(sim.h(), PrbMakeSpec(4, seg.vaddr).data(), &n, seg.data.data()),
              kPrbOk);
  }
  ASSERT_EQ(PrbReset(sim.h()), kPrbOk);
  ASSERT_EQ(PrbSetBreakpoint(sim.h(), PrbMakeSpec(0, done).data()), kPrbOk);
  ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSoftBreak));
  char mine[96];
  std::snprintf(mine, sizeof mine, "CP0 %08x %08x %08x %08x %08x %08x", sim.Reg(PrbRegGpr(8)),
                sim.Reg(PrbRegGpr(9)), sim.Reg(PrbRegGpr(10)), sim.Reg(PrbRegGpr(11)),
                sim.Reg(PrbRegGpr(12)), sim.Reg(PrbRegGpr(13)));
  EXPECT_EQ(mine, qemu) << "Status PRId Config Config1 Config2 Config3";
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SimVsQemuReset, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "eb" : "el";
                         });

INSTANTIATE_TEST_SUITE_P(Fixtures, SimVsQemu,
                         testing::Values(DiffCase{"insns", false}, DiffCase{"insns", true}, DiffCase{"exc", false},
                                         DiffCase{"exc", true}),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Fixtures, SimVsQemuSteps, testing::Values(DiffCase{"insns", false}, DiffCase{"insns", true}),
                         CaseName);

}  // namespace
}  // namespace zl::test
