// The trace recorder on the loop fixture: records against objdump's
// disassembly of the fixture, data cycles, cycle numbering and open
// positions, time stamps, the end codes and the buffer-full bit.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "tests/probe/loop_fixture.h"

namespace zl::test {
namespace {

struct Rec {
  int32_t cycle;
  uint32_t address, second, insn;
  uint16_t status, size, flags, raw_len;
  std::vector<uint8_t> raw;
  uint64_t time;
};

Rec Decode(const std::array<uint8_t, kPrbTraceRecordSize>& b) {
  Rec r{};
  r.cycle = static_cast<int32_t>(PrbGetU32(b.data(), kPrbTraceCycleOff));
  r.address = PrbGetU32(b.data(), kPrbTraceAddressOff);
  r.second = PrbGetU32(b.data(), kPrbTraceSecondOff);
  r.insn = PrbGetU32(b.data(), kPrbTraceInsnOff);
  r.status = PrbGetU16(b.data(), kPrbTraceStatusOff);
  r.size = PrbGetU16(b.data(), kPrbTraceSizeOff);
  r.flags = PrbGetU16(b.data(), kPrbTraceFlagsOff);
  r.raw_len = PrbGetU16(b.data(), kPrbTraceRawLenOff);
  r.raw.assign(b.begin() + kPrbTraceRawOff, b.begin() + kPrbTraceRawOff + (r.raw_len + 1) / 2);
  r.time = PrbGetU32(b.data(), kPrbTraceTimeLowOff) | uint64_t{PrbGetU32(b.data(), kPrbTraceTimeHighOff)} << 32;
  return r;
}

int32_t Open(PrbHandle h, int32_t cycle, uint16_t mode = 0) {
  std::array<uint8_t, kPrbTraceOpenSize> block{};
  PrbPutU32(block.data(), kPrbTraceOpenCycleOff, static_cast<uint32_t>(cycle));
  PrbPutU16(block.data(), kPrbTraceOpenModeOff, mode);
  PrbPutU16(block.data(), 18, 128);
  return PrbOpenTraceEx2(h, block.data());
}

// Every record from the open position to the end (code 229).
std::vector<Rec> ReadAll(PrbHandle h) {
  std::vector<Rec> out;
  std::array<uint8_t, kPrbTraceRecordSize> b{};
  int32_t code;
  while ((code = PrbReadTraceEx2(h, b.data())) == kPrbOk) out.push_back(Decode(b));
  EXPECT_EQ(code, kPrbTraceEnd);
  return out;
}

// address -> instruction word from `objdump -d`.
std::map<uint32_t, uint32_t> Disassembly(const std::string& elf, bool be) {
  std::map<uint32_t, uint32_t> words;
  const std::string cmd = std::string(be ? "mips-linux-gnu-objdump" : "mipsel-linux-gnu-objdump") + " -d " + elf;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return words;
  const std::regex line(R"(^\s*([0-9a-f]{8}):\s+([0-9a-f]{8})\s)");
  char buf[512];
  while (fgets(buf, sizeof buf, p.get())) {
    std::cmatch m;
    if (std::regex_search(buf, m, line))
      words[static_cast<uint32_t>(std::stoul(m[1], nullptr, 16))] = static_cast<uint32_t>(std::stoul(m[2], nullptr, 16));
  }
  return words;
}

// Runs the loop with tracing on; answers the records from the first.
std::vector<Rec> TraceLoop(SimSession& sim, bool be, ElfImage& image, uint16_t mode = 0) {
  if (!LoadLoop(sim, be, image)) return {};
  EXPECT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
  EXPECT_EQ(sim.RunToStop() & ~kPrbStatusTraceFull, PrbCauseBit(kPrbCauseSdbbp));
  EXPECT_EQ(PrbTrace(sim.h(), 0), kPrbOk);
  EXPECT_EQ(Open(sim.h(), -262143, mode), kPrbOk);
  return ReadAll(sim.h());
}

TEST(Trace, LoopRecordsMatchObjdump) {
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    const char* tool = be ? "mips-linux-gnu-objdump" : "mipsel-linux-gnu-objdump";
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    SimSession sim(be ? "endian big\n" : "");
    ElfImage image;
    const std::vector<Rec> recs = TraceLoop(sim, be, image);
    const auto words = Disassembly(FixturePath(be ? "loop-eb.elf" : "loop-el.elf"), be);
    ASSERT_FALSE(words.empty());
    const uint32_t start = image.Symbol("_start"), loop = image.Symbol("loop"), done = image.Symbol("done");
    const uint32_t buf = image.Symbol("buf");

    // The executed addresses: the set-up, four passes, the SDBBP.
    std::vector<uint32_t> path;
    for (uint32_t a = start; a < loop; a += 4) path.push_back(a);
    for (int pass = 0; pass < 4; ++pass)
      for (uint32_t a = loop; a < done; a += 4) path.push_back(a);
    path.push_back(done);

    size_t i = 0;
    int32_t cycle = 0;
    uint32_t prev = 0;
    int pass = 0;
    for (uint32_t a : path) {
      ASSERT_LT(i, recs.size());
      const Rec& r = recs[i++];
      SCOPED_TRACE(testing::Message() << "cycle " << cycle + 1 << " at " << std::hex << a);
      EXPECT_EQ(r.cycle, ++cycle);
      EXPECT_EQ(r.address, a);
      ASSERT_TRUE(words.count(a));
      EXPECT_EQ(r.insn, words.at(a));
      EXPECT_EQ(r.second, words.at(a));
      EXPECT_EQ(r.size, kPrbTraceInsnCycle);
      EXPECT_EQ(r.status, cycle == 1 || a != prev + 4 ? kPrbTraceNseq : kPrbTraceLseq);
      EXPECT_EQ(r.raw_len, 8);
      const uint32_t w = words.at(a);
      const std::vector<uint8_t> target_order =
          be ? std::vector<uint8_t>{uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)}
             : std::vector<uint8_t>{uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
      EXPECT_EQ(r.raw, target_order);
      prev = a;
      // sw and lw are followed by their data cycle, with the same cycle number.
      if (a == loop || a == loop + 4) {
        ASSERT_LT(i, recs.size());
        const Rec& d = recs[i++];
        const uint32_t value = 4 - pass;
        EXPECT_EQ(d.cycle, cycle);
        EXPECT_EQ(d.size, kPrbTraceDataCycle);
        EXPECT_EQ(d.status, kPrbTraceData);
        EXPECT_EQ(d.address, buf + 4 * pass);
        EXPECT_EQ(d.second, value);
        EXPECT_EQ(d.flags, a == loop ? 1 : 2);
        EXPECT_EQ(d.raw_len, 8);
        const std::vector<uint8_t> raw_be{0, 0, 0, uint8_t(value)}, raw_le{uint8_t(value), 0, 0, 0};
        EXPECT_EQ(d.raw, be ? raw_be : raw_le);
        if (a == loop + 4) ++pass;
      }
    }
    EXPECT_EQ(i, recs.size());
  }
}

// The loop first runs untraced (its page is decoded), then traced from its
// entry: the records are those of a traced first run.
TEST(Trace, RecordsOfCodeThatRanUntracedBefore) {
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    std::vector<Rec> expected;
    {
      SimSession fresh(be ? "endian big\n" : "");  // one connection at a time
      ElfImage image;
      expected = TraceLoop(fresh, be, image);
    }
    ASSERT_FALSE(expected.empty());

    SimSession sim(be ? "endian big\n" : "");
    ElfImage again;
    ASSERT_TRUE(LoadLoop(sim, be, again));
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    sim.SetReg(kPrbRegPc, again.entry);
    ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
    ASSERT_EQ(sim.RunToStop() & ~kPrbStatusTraceFull, PrbCauseBit(kPrbCauseSdbbp));
    ASSERT_EQ(PrbTrace(sim.h(), 0), kPrbOk);
    ASSERT_EQ(Open(sim.h(), -262143), kPrbOk);
    const std::vector<Rec> recs = ReadAll(sim.h());
    ASSERT_EQ(recs.size(), expected.size());
    for (size_t i = 0; i < recs.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "record " << i);
      EXPECT_EQ(recs[i].cycle, expected[i].cycle);
      EXPECT_EQ(recs[i].address, expected[i].address);
      EXPECT_EQ(recs[i].insn, expected[i].insn);
      EXPECT_EQ(recs[i].second, expected[i].second);
      EXPECT_EQ(recs[i].status, expected[i].status);
      EXPECT_EQ(recs[i].flags, expected[i].flags);
    }
  }
}

TEST(Trace, OpenPositionsTimeStampsAndEndCodes) {
  SimSession sim("unit_kind 2\n");
  ElfImage image;
  std::vector<Rec> recs = TraceLoop(sim, false, image, 3);
  ASSERT_FALSE(recs.empty());
  const int32_t last = recs.back().cycle;
  // Mode 3: from the start of the recording, one unit per instruction.
  for (const Rec& r : recs) EXPECT_EQ(r.time, static_cast<uint64_t>(r.cycle - 1)) << r.cycle;
  // Mode 1: from the previous cycle.
  ASSERT_EQ(Open(sim.h(), 1, 1), kPrbOk);
  recs = ReadAll(sim.h());
  for (const Rec& r : recs) EXPECT_EQ(r.time, r.cycle == 1 ? 0u : 1u) << r.cycle;

  // Opening positions: clamped to the range, a data cycle's instruction first.
  struct Case {
    int32_t open;
    int32_t first;
  };
  for (const Case c : {Case{-262143, 1}, Case{0, 1}, Case{5, 5}, Case{last, last}, Case{262143, last}}) {
    ASSERT_EQ(Open(sim.h(), c.open), kPrbOk);
    std::array<uint8_t, kPrbTraceRecordSize> b{};
    ASSERT_EQ(PrbReadTraceEx2(sim.h(), b.data()), kPrbOk);
    const Rec r = Decode(b);
    EXPECT_EQ(r.cycle, c.first) << c.open;
    EXPECT_EQ(r.size, kPrbTraceInsnCycle) << c.open;
  }
  // Past the last record: 229, again and again.
  std::array<uint8_t, kPrbTraceRecordSize> b{};
  EXPECT_EQ(PrbReadTraceEx2(sim.h(), b.data()), kPrbTraceEnd);
  EXPECT_EQ(PrbReadTraceEx2(sim.h(), b.data()), kPrbTraceEnd);

  // A new recording empties the buffer: no data until something runs.
  ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
  EXPECT_EQ(Open(sim.h(), 0), kPrbTraceNoData);
  EXPECT_EQ(PrbTrace(sim.h(), 0), kPrbOk);
}

TEST(Trace, SoftwareBreakpointsAndChannelsStillStopWhileTracing) {
  SimSession sim;
  ElfImage image;
  ASSERT_TRUE(LoadLoop(sim, false, image));
  const uint32_t loop = image.Symbol("loop");
  auto spec = PrbMakeSpec(0, loop + 4);
  ASSERT_EQ(PrbSetBreakpoint(sim.h(), spec.data()), kPrbOk);
  ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
  EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSoftBreak));
  EXPECT_EQ(sim.Pc(), loop + 4);
  // An instruction channel on the next word: the run steps off the breakpoint.
  std::array<uint8_t, kPrbHwBreakSize> t{};
  ASSERT_EQ(PrbGetDataEx(sim.h(), kPrbItemHwBreak, t.data(), kPrbHwBreakSize), kPrbOk);
  PrbPutU16(t.data() + kPrbHwInstOff, kPrbHwKindOff, kPrbHwInstOn);
  PrbPutU32(t.data() + kPrbHwInstOff, kPrbHwAddressOff, loop + 8);
  ASSERT_EQ(PrbSetDataEx(sim.h(), kPrbItemHwBreak, t.data(), kPrbHwBreakSize), kPrbOk);
  EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseInstBreak));
  EXPECT_EQ(sim.Pc(), loop + 8);
  ASSERT_EQ(PrbTrace(sim.h(), 0), kPrbOk);
  // Recorded: _start's three, sw and its store, then lw and its load.
  ASSERT_EQ(Open(sim.h(), 0), kPrbOk);
  const std::vector<Rec> recs = ReadAll(sim.h());
  ASSERT_EQ(recs.size(), 7u);
  EXPECT_EQ(recs[3].address, loop);
  EXPECT_EQ(recs[5].address, loop + 4);
  EXPECT_EQ(recs[6].size, kPrbTraceDataCycle);
  EXPECT_EQ(recs[6].flags, 2);
}

// A run that steps off a breakpoint records the word that ran, not the mark that
// replaces it in the page the CPU fetches from; an unaligned load records its aligned
// word; the first instruction of an exception vector is an EXP cycle.
TEST(Trace, SteppedOffBreakpointsUnalignedLoadsAndExceptionVectors) {
  constexpr uint32_t kCode = 0x80001000, kVector = 0xBFC00380;  // the general vector while BEV is set
  constexpr uint32_t kAddiu = 0x24420001, kLwl = 0x88830101, kSyscall = 0x0000000C, kSdbbp = 0x7000003F;
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    SimSession sim(be ? "endian big\n" : "");
    ASSERT_TRUE(sim.WriteWords(kCode, {kAddiu, kLwl, kSyscall, 0}, be));
    ASSERT_TRUE(sim.WriteWords(0x80000100, {0x11223344}, be));
    ASSERT_TRUE(sim.WriteWords(kVector, {kSdbbp, 0}, be));
    sim.SetReg(kPrbRegPc, kCode);
    sim.SetReg(2 * 4, 0x80000000);  // a0: lwl v1, 0x101(a0)
    auto spec = PrbMakeSpec(0, kCode);
    ASSERT_EQ(PrbSetBreakpoint(sim.h(), spec.data()), kPrbOk);
    ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
    EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    ASSERT_EQ(PrbTrace(sim.h(), 0), kPrbOk);
    ASSERT_EQ(Open(sim.h(), 0), kPrbOk);
    const std::vector<Rec> recs = ReadAll(sim.h());
    ASSERT_EQ(recs.size(), 5u);
    EXPECT_EQ(recs[0].address, kCode);
    EXPECT_EQ(recs[0].second, kAddiu);
    EXPECT_EQ(recs[0].status, kPrbTraceNseq);
    EXPECT_EQ(recs[1].second, kLwl);
    EXPECT_EQ(recs[1].status, kPrbTraceLseq);
    EXPECT_EQ(recs[2].size, kPrbTraceDataCycle);
    EXPECT_EQ(recs[2].address, 0x80000100u);
    EXPECT_EQ(recs[2].second, 0x11223344u);
    EXPECT_EQ(recs[2].flags, 2);
    EXPECT_EQ(recs[3].second, kSyscall);
    EXPECT_EQ(recs[4].address, kVector);
    EXPECT_EQ(recs[4].second, kSdbbp);
    EXPECT_EQ(recs[4].status, kPrbTraceExp);
    EXPECT_EQ(recs[4].cycle, 4);
  }
}

// The ring keeps where runs of sequential instructions begin and the accesses, not
// each instruction; the records rebuilt from it are those of every instruction.
TEST(Trace, ARunOfSequentialInstructionsTakesOneRingSlot) {
  constexpr uint32_t kCode = 0x80001000, kAddiu = 0x24420001;  // addiu v0, v0, 1
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    SimSession sim(std::string(be ? "endian big\n" : "") + "trace_size 3000\n");
    std::vector<uint32_t> code(100, kAddiu);
    code.push_back(0x1000FF9B);  // b kCode
    code.push_back(0);
    ASSERT_TRUE(sim.WriteWords(kCode, code, be));
    sim.SetReg(kPrbRegPc, kCode);
    ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
    const uint64_t before = probetest::InstructionCount();
    ASSERT_EQ(sim.RunToStop(3), ~0u);  // 300,000 instructions, then a break
    const uint64_t ran = probetest::InstructionCount() - before;
    EXPECT_LE(probetest::TraceSlotsWritten() * 50, ran);  // a slot for each pass of 102
    ASSERT_EQ(Open(sim.h(), 0), kPrbOk);
    const std::vector<Rec> recs = ReadAll(sim.h());
    ASSERT_EQ(recs.size(), 3000u);
    for (size_t i = 0; i < recs.size(); ++i) {
      const Rec& r = recs[i];
      SCOPED_TRACE(testing::Message() << "record " << i << " at " << std::hex << r.address);
      ASSERT_EQ(r.cycle, static_cast<int32_t>(i + 1));
      ASSERT_GE(r.address, kCode);
      ASSERT_LT(r.address, kCode + 4 * code.size());
      ASSERT_EQ(r.insn, code[(r.address - kCode) / 4]);
      if (i > 0) {
        ASSERT_EQ(r.status, r.address == kCode ? kPrbTraceNseq : kPrbTraceLseq);
        ASSERT_EQ(r.address, recs[i - 1].address == kCode + 4 * 101 ? kCode : recs[i - 1].address + 4);
      }
    }
  }
}

// Code spread over more pages than the CPU keeps decoded tables for, then a store
// over the first page's word: the trace shows the word that ran there.
TEST(Trace, WordsThatRanOnPagesWhoseDecodedTablesWentStayInTheTrace) {
  constexpr uint32_t kBase = 0x80010000, kPages = 130, kAddiu = 0x24420001;  // addiu v0, v0, 1
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    SimSession sim(std::string(be ? "endian big\n" : "") + "trace_size 1000\n");
    for (uint32_t k = 0; k < kPages; ++k) {
      const uint32_t next = kBase + 0x1000 * (k + 1);
      ASSERT_TRUE(sim.WriteWords(kBase + 0x1000 * k, {kAddiu, (2u << 26) | ((next >> 2) & 0x03FFFFFF), 0}, be));
    }
    // lui t0, 0x8001 ; sw zero, 0(t0) ; sdbbp
    ASSERT_TRUE(sim.WriteWords(kBase + 0x1000 * kPages, {0x3C088001, 0xAD000000, 0x7000003F, 0}, be));
    sim.SetReg(kPrbRegPc, kBase);
    ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
    EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(sim.Read(kBase, 4), std::vector<uint8_t>(4, 0));
    ASSERT_EQ(Open(sim.h(), 0), kPrbOk);
    const std::vector<Rec> recs = ReadAll(sim.h());
    ASSERT_EQ(recs.size(), 3 * kPages + 4);
    for (uint32_t k = 0; k < kPages; ++k) {
      EXPECT_EQ(recs[3 * k].address, kBase + 0x1000 * k);
      EXPECT_EQ(recs[3 * k].insn, kAddiu) << "page " << k;
    }
  }
}

// A store over a word that ran, on a page the stores already reach without the slow
// path: the trace shows the word that ran.
TEST(Trace, AStoreOverAWordThatRanLeavesTheTraceItsWord) {
  constexpr uint32_t kCode = 0x80005000, kAddiu = 0x24420001;
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    SimSession sim(be ? "endian big\n" : "");
    // lui t0, 0x8000 ; sw zero, 0x5100(t0) ; addiu v0, v0, 1 ; sw zero, 0x5008(t0) ; sdbbp
    ASSERT_TRUE(sim.WriteWords(kCode, {0x3C088000, 0xAD005100, kAddiu, 0xAD005008, 0x7000003F, 0}, be));
    sim.SetReg(kPrbRegPc, kCode);
    ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
    EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    ASSERT_EQ(Open(sim.h(), 0), kPrbOk);
    const std::vector<Rec> recs = ReadAll(sim.h());
    ASSERT_EQ(recs.size(), 7u);
    EXPECT_EQ(recs[3].address, kCode + 8);
    EXPECT_EQ(recs[3].insn, kAddiu);
  }
}

TEST(Trace, SameRecordsOnTheWorkerThread) {
  SimSession sim("", /*deterministic=*/false);
  ElfImage image;
  const std::vector<Rec> recs = TraceLoop(sim, false, image);
  ASSERT_EQ(recs.size(), 36u);
  EXPECT_EQ(recs.back().address, image.Symbol("done"));
}

TEST(Trace, UnitKindZeroHasNoTimeStamps) {
  SimSession sim("unit_kind 0\n");
  ElfImage image;
  const std::vector<Rec> recs = TraceLoop(sim, false, image, 3);
  ASSERT_FALSE(recs.empty());
  for (const Rec& r : recs) EXPECT_EQ(r.time, ~0ull);
}

TEST(Trace, BufferFullBit) {
  struct Case {
    uint32_t size;
    bool full;
  };
  // The loop gives 3 + 4 x 8 + 1 = 36 records.
  for (const Case c : {Case{16, true}, Case{36, true}, Case{37, false}}) {
    SCOPED_TRACE(c.size);
    SimSession sim("trace_size " + std::to_string(c.size) + "\n");
    ElfImage image;
    const std::vector<Rec> recs = TraceLoop(sim, false, image);
    uint32_t status = 0;
    ASSERT_EQ(PrbGetBreakStatus(sim.h(), &status), kPrbOk);
    EXPECT_EQ((status & kPrbStatusTraceFull) != 0, c.full);
    EXPECT_EQ(status & ~kPrbStatusTraceFull, PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(recs.size(), std::min<size_t>(c.size, 36));
    // The newest records are kept, numbered from 1 at the oldest.
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.back().address, image.Symbol("done"));
    EXPECT_EQ(recs.front().cycle, 1);
  }
  // Without a recorder tracing still answers 0, with no data.
  SimSession none("trace_size 0\n");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(PrbTrace(none.h(), 1), kPrbOk);
  EXPECT_EQ(Open(none.h(), 0), kPrbTraceNoData);
}

TEST(Trace, FullBitShowsWhileRunning) {
  // The engine polls the full bit while the target runs.
  SimSession sim("trace_size 100\n", true, 1000);
  ASSERT_TRUE(sim.ok());
  // A counting loop: j self with addiu in the slot.
  ASSERT_TRUE(sim.WriteWords(0x80001000, {0x08000400, 0x24420001}));
  sim.SetReg(kPrbRegPc, 0x80001000);
  ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
  ASSERT_EQ(PrbRun(sim.h()), kPrbOk);
  EXPECT_TRUE(sim.Running());
  uint32_t status = 0;
  ASSERT_EQ(PrbGetBreakStatus(sim.h(), &status), kPrbOk);
  EXPECT_EQ(status, kPrbStatusTraceFull);
  ASSERT_EQ(PrbBreak(sim.h()), kPrbOk);
}

}  // namespace
}  // namespace zl::test
