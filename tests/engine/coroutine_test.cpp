#include "engine/coroutine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/gui_request.h"
#include "engine/ports.h"
#include "wiring/state_registry.h"

namespace zl {
namespace {

// What the engine functions below record, read by the tests on the window side.
struct Trace {
  std::vector<uintptr_t> stack_marks;
  std::vector<std::string> events;
  int counter = 0;
};
Trace trace;

class CoroutineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAllState();
    trace = Trace{};
  }
  void TearDown() override { ResetAllState(); }
};

uintptr_t StackMark() {
  volatile char here = 0;
  return reinterpret_cast<uintptr_t>(&here);
}

void YieldForever() {
  for (;;) {
    trace.stack_marks.push_back(StackMark());
    ++trace.counter;
    g_core.CoreStatus = kCoreWaiting;
    YieldToGui();
  }
}

// An engine left where it waits is unwound when discarded: its objects go, nothing else runs.
void WaitHoldingAString() {
  struct Noted {
    ~Noted() { trace.events.push_back("destroyed"); }
  } noted;
  std::string held(100, 'x');  // on the heap: a leak unless unwound
  g_core.CoreStatus = kCoreWaiting;
  YieldToGui();
  trace.events.push_back("went on");
}

TEST_F(CoroutineTest, DiscardingUnwindsAWaitingEngine) {
  SeedEngine(WaitHoldingAString);
  DiscardEngine();  // never entered: nothing to unwind, nothing runs
  EXPECT_EQ(g_core.switches, 0u);
  ResumeCore();
  DiscardEngine();
  EXPECT_EQ(trace.events, std::vector<std::string>{"destroyed"});
  EXPECT_EQ(g_core.CoreStatus, kCoreParked);
  DiscardEngine();  // unwound already: not resumed again
  EXPECT_EQ(g_core.switches, 2u);
}

TEST_F(CoroutineTest, ManyResumeYieldCyclesKeepTheStackFlat) {
  SeedEngine(YieldForever);
  for (int i = 0; i < 10000; ++i) {
    ResumeCore();
    ASSERT_EQ(g_core.CoreActive, 0u);
    ASSERT_EQ(g_core.CoreStatus, kCoreWaiting);
  }
  ASSERT_EQ(trace.counter, 10000);
  for (uintptr_t mark : trace.stack_marks) ASSERT_EQ(mark, trace.stack_marks.front());
}

// Recurses with live objects on every level, then aborts from the bottom.
void DeepAbort(int depth) {
  std::string local(64, static_cast<char>('a' + depth % 26));
  std::vector<int> more(depth + 1, depth);
  if (depth > 0) DeepAbort(depth - 1);
  else if (g_core.CoreActive) AbortCommand();  // the tests call it inside the engine
  trace.events.push_back(local);  // never reached
}

void CommandLoopWithAborts() {
  MarkAbortPointValid();
  for (;;) {
    bool completed = RunAbortable([] { DeepAbort(60); });
    trace.events.push_back(completed ? "completed" : "aborted");
    trace.stack_marks.push_back(StackMark());
    g_core.CoreStatus = kCoreWaiting;
    YieldToGui();
  }
}

TEST_F(CoroutineTest, AbortsFromDeepFramesReturnToTheLoopWithoutGrowth) {
  SeedEngine(CommandLoopWithAborts);
  for (int i = 0; i < 1000; ++i) ResumeCore();
  ASSERT_EQ(trace.events.size(), 1000u);
  for (const auto& e : trace.events) ASSERT_EQ(e, "aborted");
  for (uintptr_t mark : trace.stack_marks) ASSERT_EQ(mark, trace.stack_marks.front());
}

void NestedTryBlocks() {
  MarkAbortPointValid();
  bool outer = RunAbortable([] {
    bool inner = RunAbortable([] { trace.events.push_back("inner body"); });
    trace.events.push_back(inner ? "inner completed" : "inner aborted");
    bool inner2 = RunAbortable([] { AbortCommand(); });
    trace.events.push_back(inner2 ? "inner2 completed" : "inner2 aborted");
    // The inner blocks have ended: this abort belongs to the outer block.
    AbortCommand();
  });
  trace.events.push_back(outer ? "outer completed" : "outer aborted");
  g_core.CoreStatus = kCoreWaiting;
  YieldToGui();
}

TEST_F(CoroutineTest, NestedTryBlocksRecoverAtTheirOwnLevel) {
  SeedEngine(NestedTryBlocks);
  ResumeCore();
  EXPECT_EQ(trace.events, (std::vector<std::string>{"inner body", "inner completed", "inner2 aborted",
                                                    "outer aborted"}));
}

TEST_F(CoroutineTest, YieldOutsideTheEngineDoesNothing) {
  ASSERT_EQ(g_core.CoreActive, 0u);
  g_core.CoreStatus = kCoreWaiting;
  YieldToGui();
  EXPECT_EQ(g_core.CoreActive, 0u);
  EXPECT_EQ(g_core.CoreStatus, kCoreWaiting);
  EXPECT_EQ(g_core.switches, 0u);
}

// The window side of these tests: records the fatal messages, raised inside the engine
// (a message-box request) or outside it (the window port's box).
std::vector<std::string> fatal_texts;
class FatalRecorder : public WindowPort {
 public:
  void ServeRequest(GuiRequestBlock& r) override {
    if (r.CoreRequest == kReqMessageBox) fatal_texts.push_back(r.text);
  }
  uint32_t ShowMessageBox(std::string_view, std::string_view text, BoxKind) override {
    fatal_texts.emplace_back(text);
    return 0;
  }
};
FatalRecorder recorder;

// Resumes the engine and serves its requests until it waits or parks.
void Resume() {
  ResumeCore();
  while (ServeEngineRequest()) ResumeCore();
}

void EngineWaitingInACommand() {
  MarkAbortPointValid();
  for (;;) {
    RunAbortable([] {
      std::string held = "state";  // short: no heap block left on the released stack
      g_core.CoreStatus = kCoreWaiting;
      YieldToGui();
      trace.events.push_back("engine resumed with " + held);
    });
  }
}

TEST_F(CoroutineTest, WindowSideAbortStaysOnTheWindowStack) {
  fatal_texts.clear();
  ConnectWindow(&recorder);
  SeedEngine(EngineWaitingInACommand);
  ResumeCore();
  // A formatter called from the window side aborts inside its own guard.
  bool completed = RunAbortable([] { AbortCommand(); });
  EXPECT_FALSE(completed);
  EXPECT_TRUE(fatal_texts.empty());
  // Without a guard the abort is reported, and still unwinds only the window side.
  EXPECT_THROW(AbortCommand(), EngineAbort);
  EXPECT_EQ(fatal_texts, std::vector<std::string>{"ABORT(RETMAIN1)"});
  // The suspended engine is intact.
  ResumeCore();
  EXPECT_EQ(trace.events, std::vector<std::string>{"engine resumed with state"});
}

void AbortDuringStartup() {
  trace.events.push_back("start");
  AbortCommand();
}

TEST_F(CoroutineTest, AbortDuringStartupReportsAndParks) {
  fatal_texts.clear();
  ConnectWindow(&recorder);
  SeedEngine(AbortDuringStartup);
  Resume();
  EXPECT_EQ(fatal_texts, std::vector<std::string>{"ABORT(RETMAIN0)"});
  EXPECT_EQ(g_core.QuitFlag & 1, 1);  // the program is to end
  EXPECT_EQ(g_core.CoreStatus, kCoreParked);
  ResumeCore();  // a parked engine only yields again
  EXPECT_EQ(g_core.CoreStatus, kCoreParked);
  EXPECT_EQ(trace.events, std::vector<std::string>{"start"});
}

void StartupWithOwnAbortPoint() {
  bool ok = RunAbortable([] { AbortCommand(); });
  trace.events.push_back(ok ? "completed" : "recovered");
  g_core.CoreStatus = kCoreWaiting;
  YieldToGui();
}

TEST_F(CoroutineTest, StartupCodeWithItsOwnAbortPointRecovers) {
  fatal_texts.clear();
  ConnectWindow(&recorder);
  SeedEngine(StartupWithOwnAbortPoint);
  Resume();
  EXPECT_EQ(trace.events, std::vector<std::string>{"recovered"});
  EXPECT_EQ(fatal_texts, std::vector<std::string>{"ABORT(RETMAIN0)"});
  EXPECT_EQ(g_core.CoreStatus, kCoreWaiting);
}

void FinishFromDeepInside() {
  std::string held(100, 'x');
  RunAbortable([] {
    std::vector<int> deep(1000);
    FinishEngine();
  });
  trace.events.push_back("not reached");
}

TEST_F(CoroutineTest, FinishUnwindsTheEngineAndParks) {
  SeedEngine(FinishFromDeepInside);
  ResumeCore();
  EXPECT_EQ(g_core.CoreStatus, kCoreParked);
  EXPECT_TRUE(trace.events.empty());
}

}  // namespace
}  // namespace zl
