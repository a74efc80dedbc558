// Run control's rules that a session cannot single out: the hold around an access of a
// running target, the hit rule under a data break's mask, the command text of a hit, and the
// run state machine's table.
#include <gtest/gtest.h>

#include "target/breakpoints.h"
#include "target/run_commands.h"
#include "target/run_control.h"
#include "target_fixture.h"

namespace zl {
namespace {

using probetest::Fn;

class RunControlUnitTest : public test::TargetTest {
 protected:
  // A spin at 0x80001000 (b . ; nop), the PC there, the registers read.
  void SpinAt1000() {
    Open();
    PutProbeBytes(0x80001000, std::string("\xFF\xFF\x00\x10\x00\x00\x00\x00", 8));
    ASSERT_EQ(PrbSetReg64(g_probe.ProbeHandle, kPrbRegPc, 0x80001000, 0), 0);
    ReadAllRegisters();
  }
  // Starts the target as a plain G does: it runs on its own.
  static void StartAsync() {
    g_run.RunKind = kRunKindAsync;
    GoAndWait(kGoRun);
    g_run.RunKind = 0;
  }
};

TEST_F(RunControlUnitTest, AHoldKeepsTheStopOfABreakpointAndDoesNotResume) {
  SpinAt1000();
  test::RunInEngine([] {
    AddBreakpoint(0x80001000, 1, nullptr);
    StartAsync();
    ASSERT_TRUE(TargetRunning());
    probetest::ClearCallLog();
    ReadTargetByte(0x80002000);  // the access holds the target, which meets the breakpoint
  });
  EXPECT_EQ(g_run.RunState, kRunStopped);  // recorded for the command loop
  EXPECT_EQ(g_run.stop_cause, kCauseSoftwareBreak);
  EXPECT_EQ(Calls(Fn::Run), 0);
  // The command loop's report finds the hit.
  test::RunInEngine([] { FinishStop(); });
  EXPECT_EQ(g_breaks.HitNumber, 1);
  EXPECT_EQ(g_run.RunState, kRunIdle);
}

// Every view hears of a recorded stop.
TEST_F(RunControlUnitTest, TheViewsHearOfAStop) {
  struct StopCounter : ViewSource {
    void OnStop() override { ++stops; }
    int stops = 0;
  } counter;
  SpinAt1000();
  ConnectView(kWatchView, &counter);
  GoAndWait(kGoStep);
  ConnectView(kWatchView, nullptr);
  EXPECT_EQ(counter.stops, 1);
}

TEST_F(RunControlUnitTest, AHoldOfARunningTargetStopsAndResumesIt) {
  SpinAt1000();
  test::RunInEngine([] {
    StartAsync();
    probetest::ClearCallLog();
    ReadTargetByte(0x80002000);
    EXPECT_TRUE(TargetRunning());
  });
  EXPECT_EQ(Calls(Fn::Break), 1);
  EXPECT_EQ(Calls(Fn::Run), 1);
  EXPECT_EQ(g_run.RunState, kRunRunning);
}

TEST_F(RunControlUnitTest, UnderADataBreaksMaskEveryMatchCountsAndTheLowestReadyEntryIsTheHit) {
  Open();
  test::RunInEngine([] {
    AddBreakpoint(0x80001000, 3, nullptr);
    AddBreakpoint(0x80001004, 1, nullptr);
  });
  g_run.BreakHitMask = 0xFFFFFFF8;  // a stop of cause 172
  RegisterWord(kWordPc) = 0x80001004;
  test::RunInEngine([] { EXPECT_EQ(CheckBreakpointHit(), 0); });
  EXPECT_EQ(g_breaks.HitNumber, 2);
  EXPECT_EQ(g_breaks.table[0].pass, 2);
  // A hit number outside the table names no command.
  EXPECT_EQ(BreakpointCommandText(3), nullptr);
  EXPECT_EQ(BreakpointCommandText(0), nullptr);
}

}  // namespace
}  // namespace zl

namespace zl {
namespace {

// The run state changes along the edges of its table only: each edge lands, a forbidden
// change stops a debug build and is refused, leaving the state, in a release build; the
// trace-on-start bit is consumed by a start.
TEST(RunStateMachine, ChangesAlongItsTableAndRefusesOtherEdges) {
  ResetRunControlState();
  for (const RunStateEdge& edge : kRunStateEdges) {
    g_run.RunState = edge.from;
    EXPECT_TRUE(ChangeRunState(edge.to)) << edge.from << " -> " << edge.to;
    EXPECT_EQ(g_run.RunState, edge.to);
  }
  struct {
    uint32_t from, to;
  } forbidden[] = {
      {kRunIdle, kRunHeld},         // only a running target is held
      {kRunIdle, kRunResuming},     // only a held one resumes
      {kRunStopped, kRunResuming},
      {kRunHeld, kRunRunning},      // a held target resumes first
      {kRunHeld, kRunStopped},
      {kRunResuming, kRunHeld},
  };
  for (const auto& f : forbidden) {
    g_run.RunState = f.from;
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(ChangeRunState(f.to)), "forbidden edge") << f.from << " -> " << f.to;
    EXPECT_EQ(g_run.RunState, f.from);
  }
  g_run.RunState = kRunHeld;
  ResetRunStateIdle();  // INIT: from any state
  EXPECT_EQ(g_run.RunState, kRunIdle);
  MarkTraceOnStart();
  EXPECT_EQ(g_run.RunState, kRunIdle | kRunTraceOnStart);
  EXPECT_DEBUG_DEATH(EXPECT_FALSE(ChangeRunState(kRunHeld)), "forbidden edge");
  EXPECT_TRUE(ChangeRunState(kRunRunning));
  EXPECT_EQ(g_run.RunState, kRunRunning);
  ResetRunControlState();
}

}  // namespace
}  // namespace zl
