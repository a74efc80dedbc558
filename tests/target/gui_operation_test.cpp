// The operation runner of the window side: what it saves and restores, the request
// parameters of the address operation, and how failures and left-over requests reach the
// status bar.
#include "target/gui_operation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/args.h"
#include "engine/codec.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/strings.h"
#include "target/breakpoints.h"
#include "target/probe_link.h"
#include "target/run_control.h"
#include "tests/engine/engine_harness.h"
#include "tests/target/target_fixture.h"

namespace zl {
namespace {

class GuiOperationTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetEngineState(); }
  void TearDown() override { test::ResetEngineState(); }
};

std::string Status() { return Cp932ToUtf8(StatusTextOf(g_errors.PendingErrorWord).text); }

TEST_F(GuiOperationTest, TheAddressOperationFillsTheRequestParameters) {
  struct Case {
    const char* text;
    int result;
    uint32_t p1, p2;
  } cases[] = {
      {"80001000", 0, 0x80001000, 7},   // one value: the second parameter is left alone
      {"10,20", 0, 0x10, 20},           // the first in hex, the second in decimal
      {"1+1, 0x10", 0, 2, 16},
      {"80001000,", 1, 0x80001000, 7},  // an empty second value
      {"zz", 1, 7, 7},
  };
  for (const Case& c : cases) {
    g_gui_request.p1 = g_gui_request.p2 = 7;
    g_errors.PendingErrorWord = 0;
    EXPECT_EQ(RunGuiOperation(c.text, kOpEvalAddress), c.result) << c.text;
    EXPECT_EQ(g_gui_request.p1, c.p1) << c.text;
    EXPECT_EQ(g_gui_request.p2, c.p2) << c.text;
    if (c.result) {
      EXPECT_EQ(Status(), "アドレス指定が誤りです") << c.text;
    }
  }
}

TEST_F(GuiOperationTest, ParserStateIsRestoredAndTheEnginesLineIsUntouched) {
  char line[] = "D 100";
  std::strcpy(g_parse.ExecuteBuffer, line);
  g_parse.ParseCursor = g_parse.ExecuteBuffer + 2;
  g_parse.InputRadix = 10;
  g_parse.CommandErrorFlag = 1;
  g_gui_request.CoreRequest = kReqRefreshBreak;
  EXPECT_EQ(RunGuiOperation("1234", kOpEvalAddress), 0);
  EXPECT_EQ(g_gui_request.p1, 0x1234u);
  EXPECT_STREQ(g_parse.ExecuteBuffer, line);
  EXPECT_EQ(g_parse.ParseCursor, g_parse.ExecuteBuffer + 2);
  EXPECT_EQ(g_parse.InputRadix, 10);
  EXPECT_EQ(g_parse.CommandErrorFlag, 1);
  EXPECT_EQ(g_gui_request.CoreRequest, kReqRefreshBreak);
}

TEST_F(GuiOperationTest, FailuresReachTheStatusBar) {
  struct Case {
    const char* text;
    int operation;
    int result;
    const char* status;  // UTF-8; "" none
  } cases[] = {
      {"1+", kOpEvalExpression, 1, "データ指定が誤りです"},
      {"2*3", kOpEvalExpression, 0, ""},
      {"", kOpRtm, 1, "コマンド エラー"},
      {"", 1, 0, ""},
      {"*", kOpDeleteWatch, 0, ""},
      {"9", kOpDeleteWatch, 1, "指定された設定がありません"},  // no watch 9
  };
  for (const Case& c : cases) {
    g_errors.PendingErrorWord = 0;
    EXPECT_EQ(RunGuiOperation(c.text, c.operation), c.result) << c.operation << " " << c.text;
    EXPECT_EQ(c.status[0] ? Status() : std::string(), c.status) << c.operation << " " << c.text;
    EXPECT_EQ(g_output.pending_message, 0);
  }
  // A message still pending from before: the operation does not run, and the message is
  // what the status bar shows.
  g_output.pending_message = 35 + 1;  // message 35
  EXPECT_EQ(RunGuiOperation("2*3", kOpEvalExpression), 1);
  EXPECT_EQ(Status(), "指定ファイルがありません");
  EXPECT_EQ(g_output.pending_message, 0);
}

// The window side as the operations see it: every request it is handed, answered with 5.
class RequestSpy : public test::TargetTestWindow {
 public:
  void ServeRequest(GuiRequestBlock& r) override {
    served.push_back(r.CoreRequest);
    r.answer = 5;
  }
  std::vector<uint16_t> served;
};

class OperationRequestTest : public test::TargetTest {};

TEST_F(OperationRequestTest, RequestsAnOperationPostsAreServedAtOnceOrRefused) {
  Open();
  ASSERT_EQ(InitProbe(0), 0);
  RequestSpy spy;
  ConnectWindow(&spy);
  // The breakpoint operation changes the table: the Break window is told, and the status
  // bar shows no dropped request.
  g_errors.PendingErrorWord = 0;
  EXPECT_EQ(RunGuiOperation("80001000", kOpBreakpoint), 0);
  EXPECT_EQ(g_breaks.count, 1);
  EXPECT_EQ(std::count(spy.served.begin(), spy.served.end(), kReqRefreshBreak), 1);
  EXPECT_EQ(g_errors.PendingErrorWord, 0);
  EXPECT_EQ(g_gui_request.CoreRequest, kReqNone);
  EXPECT_FALSE(g_gui_request.operation_running);
  // Outside an operation and outside the engine nothing is posted.
  spy.served.clear();
  EXPECT_EQ(PostGuiRequest(kReqRefreshData), 0u);
  EXPECT_TRUE(spy.served.empty());
  // Under an operation a request is served and answered; the list of request 12, which
  // needs the engine resumed, is refused with a message instead.
  g_gui_request.operation_running = true;
  EXPECT_EQ(PostGuiRequest(kReqRefreshData), 5u);
  EXPECT_EQ(PostGuiRequest(kReqHistoryList, 1, 3), 0u);
  g_gui_request.operation_running = false;
  EXPECT_EQ(spy.served, std::vector<uint16_t>{kReqRefreshData});
  EXPECT_EQ(Status(), "win3_syscmd Error");
  ConnectWindow(&TestWindow());
}

TEST_F(GuiOperationTest, SystemErrorReinitialisationRunsUnlessAMessageIsPending) {
  struct CountingTarget : TargetPort {
    int reinits = 0;
    void InitializeTarget(int reinit) override {
      reinits += reinit;
      AbortCommand();  // a failing re-initialisation ends at the trap's abort point
    }
  } target;
  ConnectTarget(&target);
  g_run.RunState = kRunRunning;
  SetWatchdogInterval(5000);
  ArmWindowErrorTrap();
  EXPECT_EQ(target.reinits, 1);
  EXPECT_EQ(g_run.RunState, kRunIdle);  // the target is taken as stopped
  EXPECT_EQ(g_run.WatchdogInterval, 1000u);
  g_output.pending_message = 801;
  ArmWindowErrorTrap();
  EXPECT_EQ(target.reinits, 1);
}

// One System Error policy for every host: 808 and 809 alone, with or without the hang bit;
// the others ask, and Yes re-initialises (a hang notice then stands).
TEST_F(GuiOperationTest, SystemErrorBoxesFollowOnePolicy) {
  struct ReinitTarget : TargetPort {
    int reinits = 0;
    void InitializeTarget(int reinit) override { reinits += reinit; }
  } target;
  ConnectTarget(&target);
  struct Case {
    int16_t word;
    bool answer;
    SystemErrorResult result;
    bool question;
    int reinits;
  } cases[] = {
      {808, true, SystemErrorResult::kShownAlone, false, 0},
      {static_cast<int16_t>(0x8000 | 809), true, SystemErrorResult::kShownAlone, false, 0},
      {800, false, SystemErrorResult::kDeclined, true, 0},
      {800, true, SystemErrorResult::kReinitialised, true, 1},
      {static_cast<int16_t>(0x8000 | 801), true, SystemErrorResult::kHangNoticed, true, 1},
      {0, true, SystemErrorResult::kNone, false, 0},
  };
  for (const Case& c : cases) {
    target.reinits = 0;
    g_output.pending_message = c.word;
    std::vector<std::pair<std::string, bool>> shown;
    SystemErrorResult result = ServeSystemError([&](std::string_view text, bool question) {
      shown.emplace_back(Cp932ToUtf8(text), question);
      return c.answer;
    });
    EXPECT_EQ(result, c.result) << c.word;
    EXPECT_EQ(target.reinits, c.reinits) << c.word;
    EXPECT_EQ(g_output.pending_message, 0) << c.word;
    if (c.word == 0) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u) << c.word;
    EXPECT_EQ(shown[0].second, c.question) << c.word;
    const std::string own = Cp932ToUtf8(StringText(c.word & 0x7FFF));
    EXPECT_EQ(shown[0].first.substr(0, own.size()), own) << c.word;
  }
  EXPECT_EQ(g_run.HangNoticeFlag, 1);
  ConnectTarget(nullptr);
}

}  // namespace
}  // namespace zl
