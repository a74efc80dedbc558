#include "engine/errors.h"

#include <gtest/gtest.h>

#include "engine/coroutine.h"
#include "engine/ports.h"
#include "wiring/state_registry.h"

namespace zl {
namespace {

struct CountingWindow : WindowPort {
  int beeps = 0;
  void Beep() override { ++beeps; }
};

class ReportErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAllState(&window); }
  void TearDown() override { ResetAllState(); }
  CountingWindow window;
};

// The status-bar word each report class leaves for the window side, and its beep.
TEST_F(ReportErrorTest, ClassesEncodeTheStatusWord) {
  struct {
    int n, cls;
    uint16_t word;
    int beeps;
  } cases[] = {
      {1, 0, 2, 1},            // string n + 1
      {5, 1, 0x8000 + 25, 1},  // string 720 + n
      {3, 3, 0x2000 + 4, 0},   // string n + 1 in the second style, silent
      {0x1000, 4, 0x1000, 1},  // the code itself: the probe's error text
      {7, 5, 0x4000 + 27, 1},  // string 720 + n through the message text buffer
      {0, 2, 0x8000 + 28, 1},  // the message text outside the engine: string 728
  };
  for (const auto& c : cases) {
    window.beeps = 0;
    ReportError(c.n, c.cls);
    EXPECT_EQ(g_errors.PendingErrorWord, c.word) << c.n << " class " << c.cls;
    EXPECT_EQ(window.beeps, c.beeps) << c.n << " class " << c.cls;
  }
}

TEST_F(ReportErrorTest, AProbeErrorReportDoesNotBeepOnce) {
  g_errors.ProbeErrorFlag = true;
  ReportError(0x1000, 4);
  ReportError(0x1000, 4);
  EXPECT_EQ(window.beeps, 1);
  EXPECT_FALSE(g_errors.ProbeErrorFlag);
}

// Inside the engine a message-text report waits, polling, until the window side took it.
TEST_F(ReportErrorTest, MessageTextReportWaitsForTheWindowSide) {
  static bool reported;
  reported = false;
  SeedEngine([] {
    ReportError(0, 2);
    reported = true;
    g_core.CoreStatus = kCoreWaiting;
    YieldToGui();
  });
  ResumeCore();
  EXPECT_EQ(g_errors.PendingErrorWord, 0x4000);
  EXPECT_EQ(g_core.CoreStatus, kCorePolling);
  ResumeCore();  // not taken yet: the engine waits again
  EXPECT_FALSE(reported);
  g_errors.PendingErrorWord = 0;  // the window side shows the text and clears the word
  ResumeCore();
  EXPECT_TRUE(reported);
  EXPECT_EQ(window.beeps, 0);
}

}  // namespace
}  // namespace zl
