// The trace cache over the simulated target's trace recorder: every cycle and sub-record
// looked up through the cache matches the records read straight from the probe, in each
// open mode; lookups past the ends, odd deltas, refused opens and failed reads.
#include "target/trace_cache.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "engine/errors.h"
#include "target/probe_link.h"
#include "target/trace.h"
#include "tests/engine/engine_harness.h"

namespace zl {
namespace {

using probetest::Fn;

// At 0x80000000: a loop of a load and an add (mipsel-linux-gnu-as -march=4kc):
//   lui t0,0x8000; addiu t1,zero,0; loop: lw t2,256(t0); addiu t1,t1,1; b loop; nop
constexpr uint32_t kProgram[] = {0x3c088000, 0x24090000, 0x8d0a0100, 0x25290001, 0x1000fffd, 0x00000000};
constexpr uint32_t kInstructions = 1200;  // run before the break: about 1500 records

using Raw = std::array<uint8_t, kPrbTraceRecordSize>;

class TraceCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetEngineState();
    ResetProbeLinkState();
    ResetTraceCacheState();
    probetest::ResetAll();
    probetest::SetDeterministic(true, kInstructions);
    ASSERT_EQ(OpenProbe(""), 0);
    const PrbHandle h = g_probe.ProbeHandle;
    for (uint32_t i = 0; i < std::size(kProgram); ++i) {
      uint8_t bytes[4];
      PrbPutU32(bytes, 0, kProgram[i]);
      const PrbAccessSpec spec = PrbMakeSpec(4, 0x80000000 + 4 * i);
      uint32_t count = 4;
      ASSERT_EQ(PrbWriteMemory(h, spec.data(), &count, bytes), kPrbOk);
    }
    ASSERT_EQ(PrbSetReg64(h, kPrbRegPc, 0x80000000, 0xFFFFFFFF), kPrbOk);
    ASSERT_EQ(PrbTrace(h, 1), kPrbOk);
    ASSERT_EQ(PrbRun(h), kPrbOk);
    uint8_t info[kPrbInfoSize];
    ASSERT_EQ(PrbInfo(h, info), kPrbOk);  // runs the budget
    ASSERT_EQ(PrbBreak(h), kPrbOk);
    ASSERT_EQ(PrbTrace(h, 0), kPrbOk);
    InitProbe(0);  // the cache
  }
  void TearDown() override {
    CloseProbeSession();
    probetest::ResetAll();
    ResetTraceCacheState();
    test::ResetEngineState();
  }

  // Every record of the buffer, read straight from the probe in an open mode.
  static std::vector<Raw> ProbeRecords(uint16_t mode) {
    std::array<uint8_t, kPrbTraceOpenSize> block{};
    PrbPutU32(block.data(), kPrbTraceOpenCycleOff, static_cast<uint32_t>(-kPrbTraceMaxCycle));
    PrbPutU16(block.data(), kPrbTraceOpenModeOff, mode);
    EXPECT_EQ(PrbOpenTraceEx2(g_probe.ProbeHandle, block.data()), kPrbOk);
    std::vector<Raw> out;
    Raw r{};
    while (PrbReadTraceEx2(g_probe.ProbeHandle, r.data()) == kPrbOk) out.push_back(r);
    return out;
  }
};

int32_t CycleOf(const Raw& r) { return static_cast<int32_t>(PrbGetU32(r.data(), kPrbTraceCycleOff)); }

void ExpectSame(const TraceRecord& got, const Raw& want, int32_t sub_records) {
  EXPECT_EQ(got.cycle, CycleOf(want));
  EXPECT_EQ(got.address, PrbGetU32(want.data(), kPrbTraceAddressOff));
  EXPECT_EQ(got.second_word, PrbGetU32(want.data(), kPrbTraceSecondOff));
  EXPECT_EQ(got.status, PrbGetU16(want.data(), kPrbTraceStatusOff));
  EXPECT_EQ(got.address_size, PrbGetU16(want.data(), kPrbTraceSizeOff));
  EXPECT_EQ(got.raw_length, PrbGetU16(want.data(), kPrbTraceRawLenOff));
  EXPECT_EQ(got.time_low, PrbGetU32(want.data(), kPrbTraceTimeLowOff));
  EXPECT_EQ(got.sub_records, sub_records);
}

TEST_F(TraceCacheTest, EveryCycleAndSubRecordMatchesTheProbeInEachOpenMode) {
  // mode 0 plain, 1 decoded with relative time tags, 3 decoded with absolute ones.
  struct View {
    int32_t td_control;
    uint16_t time_tag;
    uint16_t mode;
  } views[] = {{0, 1, 0}, {2, 0, 1}, {2, 1, 3}};
  for (const View& v : views) {
    SCOPED_TRACE(v.mode);
    const std::vector<Raw> records = ProbeRecords(v.mode);
    ASSERT_GT(records.size(), 2u * kTraceCacheSlots);
    g_trace.TdControl = v.td_control;
    g_trace.TimeTagWord = v.time_tag;
    int32_t first = -1;
    const int32_t last = ProbeTraceRange(&first);
    EXPECT_EQ(first, CycleOf(records.front()));
    EXPECT_EQ(last, CycleOf(records.back()));
    g_trace.first_cycle = first;

    size_t head = 0;
    for (int32_t cycle = first; cycle <= last; ++cycle) {
      while (CycleOf(records[head]) < cycle) ++head;
      size_t run = 1;
      while (head + run < records.size() && CycleOf(records[head + run]) == cycle) ++run;
      for (size_t delta = 0; delta < run; ++delta) {
        TraceRecord got;
        ASSERT_EQ(GetTraceRecord(cycle, static_cast<int32_t>(delta), &got), 0) << cycle << "+" << delta;
        ExpectSame(got, records[head + delta], delta == 0 ? static_cast<int32_t>(run - 1) : 0);
      }
    }
  }
}

TEST_F(TraceCacheTest, LookupsOutsideTheTraceAndOddDeltas) {
  int32_t first = 0;
  const int32_t last = ProbeTraceRange(&first);
  g_trace.first_cycle = first;
  TraceRecord got;
  EXPECT_EQ(GetTraceRecord(last + 1, 0, &got), kTraceEmptyCycle);
  EXPECT_EQ(got.cycle, kTraceEmptyCycle);
  EXPECT_EQ(GetTraceRecord(last + 100000, 0, &got), kTraceEmptyCycle);
  EXPECT_EQ(GetTraceRecord(first - 50, 0, &got), 0);  // at or before the first: the first
  EXPECT_EQ(got.cycle, first);
  for (int32_t delta : {-1, -1000, kTraceCacheSlots - 1, kTraceCacheSlots, 1 << 30})
    EXPECT_EQ(GetTraceRecord(first + 10, delta, &got), kTraceEmptyCycle) << delta;
  // A delta that runs past the cache's window reopens it further on.
  EXPECT_EQ(GetTraceRecord(first + 1, 350, &got), 0);
  EXPECT_GT(got.cycle, first + 250);
}

TEST_F(TraceCacheTest, RefusedOpensAndFailedReads) {
  TraceRecord got;
  // An open the probe refuses: the trace is unreadable, and the refusal is reported.
  probetest::InjectFault(Fn::OpenTraceEx2, kPrbErrLost);
  EXPECT_EQ(GetTraceRecord(5, 0, &got), kTraceUnreadable);
  EXPECT_EQ(g_probe.LostConnectionMark, 1);
  EXPECT_EQ(g_errors.PendingErrorWord, kErrorWordProbeText);
  // The empty buffer after a refusal is marked read; a lookup elsewhere opens again.
  EXPECT_EQ(GetTraceRecord(500, 0, &got), 0);
  EXPECT_EQ(got.cycle, 500);

  // A read that fails while the cache fills: no record now, a fresh open next time.
  g_errors.PendingErrorWord = 0;
  probetest::InjectFault(Fn::ReadTraceEx2, kPrbErrTimeout);
  EXPECT_EQ(GetTraceRecord(100, 0, &got), kTraceEmptyCycle);
  EXPECT_EQ(StatusTextOf(g_errors.PendingErrorWord).text, "Probe does not answer (time-out)");
  EXPECT_EQ(GetTraceRecord(101, 0, &got), 0);
  EXPECT_EQ(got.cycle, 101);

  // No data: the open's code comes back without a report.
  g_errors.PendingErrorWord = 0;
  ASSERT_EQ(PrbTrace(g_probe.ProbeHandle, 1), kPrbOk);  // a new recording empties the buffer
  ASSERT_EQ(PrbTrace(g_probe.ProbeHandle, 0), kPrbOk);
  EXPECT_EQ(ProbeOpenTrace(1, 1), kPrbTraceNoData);
  EXPECT_EQ(g_errors.PendingErrorWord, 0);
  int32_t first = -1;
  EXPECT_EQ(ProbeTraceRange(&first), 0);
  EXPECT_EQ(first, 0);

  // Without the cache (start-up not done) nothing is read.
  ResetTraceCacheState();
  EXPECT_EQ(GetTraceRecord(1, 0, &got), kTraceUnreadable);
}

TEST_F(TraceCacheTest, TrcIsRefusedOnlyWhileTheTraceIsUnavailable) {
  g_parse.CommandErrorFlag = 0;
  TraceModeCommand();
  EXPECT_EQ(g_parse.CommandErrorFlag, 0);
  g_trace.TraceSettingsWord = kTraceUnavailable;
  TraceModeCommand();
  EXPECT_EQ(g_parse.CommandErrorFlag, 1);
}

}  // namespace
}  // namespace zl
