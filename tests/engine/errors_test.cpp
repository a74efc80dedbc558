// Error reports: the PendingErrorWord of each class and what the status bar shows for it,
// the beep rule, the waited reports, fatal messages with the quit question, and the guards.
#include "engine/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/codec.h"
#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/ports.h"
#include "engine/strings.h"
#include "tests/engine/engine_harness.h"

namespace zl {
namespace {

using test::RunInEngine;

// What the recording window saw. These are globals because its methods write them while the test
// bodies read them; SetUp clears them for each test.
int g_beeps = 0;
struct ShownBox {
  std::string caption, text;
  BoxKind kind;
};
std::vector<ShownBox> g_boxes;
// What the next boxes return; in these tests 1 stands for OK and 0 for Cancel.
uint32_t g_box_answer = 0;

// The window side counts beeps and records boxes; the target gives a probe text and a
// run state.
struct RecordingWindow : WindowPort {
  void Beep() override { ++g_beeps; }
  uint32_t ShowMessageBox(std::string_view caption, std::string_view text, BoxKind kind) override {
    g_boxes.push_back({std::string(caption), std::string(text), kind});
    return g_box_answer;
  }
};
struct FakeTarget : TargetPort {
  std::string probe_text;
  bool running = false;
  std::string_view ProbeErrorText() override { return probe_text; }
  bool IsRunning() override { return running; }
};

// Connects the recording window and the fake target after the reset, so that reports raised in the
// test body reach them. Both are members and thus live as long as the body that uses them through
// the ports.
class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetEngineState();
    ConnectWindow(&window_);
    ConnectTarget(&target_);
    g_beeps = 0;
    g_boxes.clear();
    g_box_answer = 0;
  }
  void TearDown() override { test::ResetEngineState(); }

  RecordingWindow window_;
  FakeTarget target_;
};

// The engine's texts are CP932; converting them lets the tables below hold readable UTF-8.
std::string Utf8(std::string_view cp932) { return Cp932ToUtf8(cp932); }

TEST_F(ErrorReportTest, EachClassSetsItsWordAndTheStatusBarShowsItsText) {
  target_.probe_text = "Probe warning";
  struct Case {
    int n, report_class;
    uint16_t word;
    const char* shown;  // UTF-8
    int style;
    bool beep;
  } cases[] = {
      {34, kReportMessage, 35, "コマンド エラー", 1, true},
      {3, kReportStatus, 0x8017, "ﾌﾞﾚｰｸﾎﾟｲﾝﾄが設定できません", 1, true},
      {0x0FFF, kReportMessage, 0x1000, "Probe warning", 1, true},  // becomes the probe-text word
      {0x1000, kReportWord, 0x1000, "Probe warning", 1, true},
      {34, kReportNotice, 0x2023, "コマンド エラー", 2, false},
      {5, kReportStatusText, 0x4019, "ﾀｰｹﾞｯﾄCPUは実行中です", 2, true},
      {0, kReportText, 0x801C, "win3_syscmd Error", 1, true},  // outside the engine
      {0, kReportTextIdle, 0x801C, "win3_syscmd Error", 1, true},
  };
  // A message number is stored plus one: 34 becomes 35, and a notice adds 0x2000 to that, giving
  // 0x2023. Status numbers are stored plus 0x14 under a high bit: 3 gives 0x8017 and 5 gives
  // 0x4019. By the same plus one, message 0x0FFF lands on 0x1000, the word that shows the probe's
  // text.
  for (const Case& c : cases) {
    g_beeps = 0;
    ReportError(c.n, c.report_class);
    EXPECT_EQ(g_errors.PendingErrorWord, c.word) << c.n << "/" << c.report_class;
    StatusText shown = StatusTextOf(g_errors.PendingErrorWord);
    EXPECT_EQ(Utf8(shown.text), c.shown) << c.n << "/" << c.report_class;
    EXPECT_EQ(shown.style, c.style) << c.n << "/" << c.report_class;
    EXPECT_EQ(g_beeps, c.beep ? 1 : 0) << c.n << "/" << c.report_class;
  }
}

TEST_F(ErrorReportTest, AProbeErrorSilencesOnlyTheNextBeepingReport) {
  g_errors.ProbeErrorFlag = true;
  ReportError(1, kReportNotice);  // does not beep and leaves the flag
  EXPECT_TRUE(g_errors.ProbeErrorFlag);
  // This report would beep, so it uses up the flag: it stays silent itself and the next one is
  // heard again.
  ReportError(0x1000, kReportWord);
  EXPECT_EQ(g_beeps, 0);
  EXPECT_FALSE(g_errors.ProbeErrorFlag);
  ReportError(1, kReportMessage);
  EXPECT_EQ(g_beeps, 1);
}

TEST_F(ErrorReportTest, TextReportsInsideTheEngineWaitUntilTheWindowSideTakesThem) {
  std::vector<uint16_t> statuses;
  auto run = RunInEngine([&] {
    PostMessageText(0, std::string(3000, 'x'));  // cut to the buffer
    // Reached only after the report was taken; by then the engine has put its status back from
    // waiting to running.
    statuses.push_back(g_core.CoreStatus);
    SetMessageText("idle wait");
    ReportError(0, kReportTextIdle);
  });
  EXPECT_FALSE(run.aborted);
  // One word for each of the two reports. The harness clears PendingErrorWord after each resume,
  // which is what lets the engine go on.
  EXPECT_EQ(run.status_words, (std::vector<uint16_t>{0x4000, 0x4000}));
  EXPECT_EQ(statuses, std::vector<uint16_t>{kCoreRunning});
  EXPECT_EQ(g_beeps, 0);
  EXPECT_STREQ(g_errors.message_text, "idle wait");
  PostMessageText(0, std::string(3000, 'y'));
  // One byte of the buffer is kept for the terminating zero.
  EXPECT_EQ(std::string(g_errors.message_text), std::string(kMessageTextBytes - 1, 'y'));
}

// A window side that never takes the report: the engine drops it after 1000 yields and
// goes on.
bool g_report_done = false;
void ReportNobodyTakes() {
  SetMessageText("never taken");
  ReportError(0, kReportText);
  g_report_done = true;
  // Parks the engine, which ends the loop of the test.
  FinishEngine();
}

TEST_F(ErrorReportTest, AReportNobodyTakesIsDroppedAfterAThousandYields) {
  g_report_done = false;
  SeedEngine(ReportNobodyTakes);
  int resumes = 0;
  // Only resumes, and leaves PendingErrorWord alone. The bound of 2000 keeps a report that is
  // never dropped from hanging the test.
  for (; resumes < 2000 && g_core.CoreStatus != kCoreParked; ++resumes) {
    ResumeCore();
    if (!g_report_done) {
      EXPECT_EQ(g_core.CoreStatus, kCorePolling);
    }
  }
  ReleaseEngine();
  EXPECT_TRUE(g_report_done);
  // The first resume runs up to the first yield, and each of the 1000 yields takes one more to
  // return from: 1 + 1000.
  EXPECT_EQ(resumes, 1001);
  // Nobody else cleared the word, so the engine withdrew it when it gave up.
  EXPECT_EQ(g_errors.PendingErrorWord, 0);
}

TEST_F(ErrorReportTest, FatalMessagesOutsideTheEngineAskWhetherToEndWhenOffered) {
  const std::string question = "\n" + std::string(StringText(803));
  struct Case {
    uint16_t quit_before;
    uint32_t answer;
    BoxKind kind;
    uint16_t quit_after;
    uint16_t status_after;
  } cases[] = {
      {0, 1, BoxKind::kError, 0, kCoreRunning},
      {2, 1, BoxKind::kQuestion, 1, kCoreWaiting},  // OK ends the program
      {2, 0, BoxKind::kQuestion, 0, kCoreRunning},  // Cancel clears the offer
  };
  // A QuitFlag of 2 offers to end the program. Only then does the box become a question, and only
  // then does the answer change the flag: OK turns it into 1 and sets the engine's status to
  // waiting, Cancel turns it into 0. Without the offer the answer 1 is merely returned.
  for (const Case& c : cases) {
    g_boxes.clear();
    g_core.QuitFlag = c.quit_before;
    g_core.CoreStatus = kCoreRunning;
    g_box_answer = c.answer;
    // The leading newlines and blanks are dropped before the text is shown.
    EXPECT_EQ(ShowFatalMessage(0, "\n\n  bad line"), c.answer);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, "ZELMARO ERROR");
    EXPECT_EQ(g_boxes[0].text, c.kind == BoxKind::kQuestion ? "bad line" + question : "bad line");
    EXPECT_EQ(g_boxes[0].kind, c.kind);
    EXPECT_EQ(g_core.QuitFlag, c.quit_after);
    EXPECT_EQ(g_core.CoreStatus, c.status_after);
  }
}

TEST_F(ErrorReportTest, FatalMessageTexts) {
  target_.probe_text = "Probe does not answer (time-out)";
  struct Case {
    int n;
    const char* text;
    const char* shown;  // UTF-8
  } cases[] = {
      {kFatalProbeText, nullptr, "Probe does not answer (time-out)"},
      {0, nullptr, "ＺＥＬＭＡＲＯの内部エラー"},
      {0, "", "ＺＥＬＭＡＲＯの内部エラー"},
      {34, "ignored", "コマンド エラー"},
      {0, "WINDOWS ERROR Memory full", "WINDOWS ERROR Memory full"},
  };
  // A message number wins over the text passed with it, as 34 does over "ignored". With number 0
  // the text itself is shown, and a null or empty one falls back to the internal error message.
  // kFatalProbeText asks the target for its text.
  for (const Case& c : cases) {
    g_boxes.clear();
    ShowFatalMessage(c.n, c.text);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(Utf8(g_boxes[0].text), c.shown) << c.n;
  }
  // Inside the engine the text goes to the message-box request, whose answer comes back.
  std::string posted;
  uint32_t answer = 0;
  auto run = RunInEngine(
      [&] {
        // Waits inside the engine until the harness has served the request with the answer 1, so
        // the next line sees the request block after its use.
        answer = ShowFatalMessage(34, nullptr);
        posted = g_gui_request.text ? g_gui_request.text : "(none)";
      },
      1);
  EXPECT_EQ(run.boxes, std::vector<std::string>{std::string(MessageText(34))});
  EXPECT_EQ(answer, 1u);
  EXPECT_EQ(posted, "(none)");  // the request's text does not outlive the request
}

// The two guards return opposite senses: RefuseWhileRunning gives 1 when the command must not go
// on, RequireTargetStopped gives 1 when it may. Swapping one for the other inverts the caller's
// test. They also report different texts.
TEST_F(ErrorReportTest, GuardsRefuseWhileTheTargetRuns) {
  target_.running = false;
  EXPECT_EQ(RefuseWhileRunning(), 0);
  EXPECT_EQ(RequireTargetStopped(), 1);
  EXPECT_EQ(g_errors.PendingErrorWord, 0);
  target_.running = true;
  EXPECT_EQ(RefuseWhileRunning(), 1);
  EXPECT_EQ(Utf8(StatusTextOf(g_errors.PendingErrorWord).text), "ﾀｰｹﾞｯﾄCPUは実行中です");
  EXPECT_EQ(RequireTargetStopped(), 0);
  EXPECT_EQ(Utf8(StatusTextOf(g_errors.PendingErrorWord).text), "現在使用できないコマンドです");
  // One beep for each refusal; the calls with the target stopped reported nothing.
  EXPECT_EQ(g_beeps, 2);
}

}  // namespace
}  // namespace zl
