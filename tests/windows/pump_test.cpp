// The pump, the request service and the timer, with the real engine behind the Command window.
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>

#include "engine/args.h"
#include "engine/errors.h"
#include "engine/input.h"
#include "engine/ports.h"
#include "target/breakpoints.h"
#include "windows/find_dialog.h"
#include "windows/window_harness.h"

namespace zl::win::test {
namespace {

constexpr uint16_t kNotFound = 0x8000 | 21;  // string 721

int LegendTicksAfter(ScriptedServices& services, const std::function<void()>& tick, int limit) {
  for (int n = 1; n <= limit; ++n) {
    tick();
    if (!services.status.empty() && services.status.back().second == shell::kStatusLegend) return n;
  }
  return -1;
}

TEST_F(WindowTest, AnErrorTextStandsFiftyTicksThenTheLegendReturns) {
  Open();
  Tick(5);  // the window's legend is up
  ASSERT_FALSE(services_.status.empty());
  EXPECT_EQ(services_.status.back().second, shell::kStatusLegend);

  g_errors.PendingErrorWord = kNotFound;
  Tick();
  ASSERT_EQ(services_.status.back(), std::make_pair(shell::String(721), int{shell::kStatusMessage}));
  EXPECT_EQ(LegendTicksAfter(services_, [&] { Tick(); }, 60), 53);  // 50 ticks, then two stable ones

  // A second error while the first stands replaces it at once.
  g_errors.PendingErrorWord = kNotFound;
  Tick(10);
  size_t shown = services_.status.size();
  g_errors.PendingErrorWord = 0x8000 | 27;
  Tick();
  EXPECT_EQ(services_.status.size(), shown + 1);
  EXPECT_EQ(services_.status.back().first, shell::String(727));
}

TEST_F(WindowTest, CtrlAltShowsTheWindowChooserUntilReleased) {
  Open();
  Tick(5);
  QTest::keyPress(Cmd(), Qt::Key_Control, Qt::ControlModifier);
  QTest::keyPress(Cmd(), Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
  Tick(4);
  EXPECT_EQ(services_.status.back().first, shell::String(713));
  QTest::keyRelease(Cmd(), Qt::Key_Alt, Qt::ControlModifier);
  QTest::keyRelease(Cmd(), Qt::Key_Control, Qt::NoModifier);
  Tick(5);
  EXPECT_EQ(services_.status.back().first, shell::String(710));  // the console windows' legend
  EXPECT_EQ(services_.status.back().second, shell::kStatusLegend);
}

// Serves a request as if the engine had left it.
void Serve(uint16_t code, uint32_t p1 = 0, uint32_t p2 = 0, const char* text = nullptr) {
  GuiRequestBlock& r = g_gui_request;
  r.CoreRequest = code;
  r.p1 = p1;
  r.p2 = p2;
  r.text = text;
  ServiceCoreRequest();
  r.text = nullptr;
}

TEST_F(WindowTest, EngineMessagesAreBoxesThatMayEndTheProgram) {
  Open();
  Serve(kReqMessageBox, 0, 0, "\n  bad thing");
  ASSERT_EQ(services_.boxes.size(), 1u);
  EXPECT_EQ(services_.boxes[0].caption, QStringLiteral("ZELMARO ERROR"));
  EXPECT_EQ(services_.boxes[0].text, QStringLiteral("bad thing"));
  EXPECT_EQ(services_.boxes[0].buttons, shell::BoxButtons::kOk);
  EXPECT_EQ(host::Request().CoreRequest, kReqNone);

  // A message that offers to end the program: Cancel goes on, OK ends it.
  g_core.QuitFlag = 2;
  Serve(kReqMessageBox, 0, 0, "lost");
  EXPECT_EQ(services_.boxes[1].buttons, shell::BoxButtons::kOkCancel);
  EXPECT_EQ(services_.boxes[1].text, QStringLiteral("lost\n") + shell::String(803));
  EXPECT_EQ(host::QuitFlagWord(), 0);
  g_core.QuitFlag = 2;
  services_.answers.push_back(shell::BoxAnswer::kOk);
  Serve(kReqMessageBox, 0, 0, "lost");
  EXPECT_EQ(host::QuitFlagWord(), 1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(frame_->isVisible());  // the frame closed, and nothing was saved
  EXPECT_FALSE(QFile::exists(QStringLiteral("ZLXQM32X.DAT")));
}

TEST_F(WindowTest, AQuestionOfTheEngineIsAnsweredYesOrNo) {
  Open();
  struct {
    shell::BoxAnswer answer;
    int16_t state;
    uint32_t word;
  } cases[] = {{shell::BoxAnswer::kYes, 3, 1}, {shell::BoxAnswer::kNo, 4, 0}};
  for (const auto& c : cases) {
    g_parse.InterpreterState = 2;
    services_.answers.push_back(c.answer);
    Serve(kReqMessageBox, 0, 0, "go on?");
    EXPECT_EQ(services_.boxes.back().caption, QStringLiteral("ZELMARO"));
    EXPECT_EQ(services_.boxes.back().buttons, shell::BoxButtons::kYesNo);
    EXPECT_EQ(host::InterpreterState(), c.state);
    EXPECT_EQ(host::Request().answer, c.word);
  }
}

TEST_F(WindowTest, RequestsOfTheWindowSide) {
  Open();
  Serve(kReqStatusLegend, 2);
  EXPECT_EQ(g_timer.StatusLegendRequest, 0x4000 + 12);
  Serve(kReqScrollBar, 1, 250);
  EXPECT_EQ(Cmd()->scroll_bar()->value(), 250);
  Serve(kReqCopyText, 0, 0, "copied \x8a\xbf");
  EXPECT_EQ(services_.clipboard, QString::fromUtf8("copied 漢"));
  Serve(kReqAskOtherCodeWindow, 5, 6);
  EXPECT_EQ(host::Request().answer, 0u);
  // The module dialog, cancelled: no module chosen.
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  Serve(kReqModuleDialog, 3);
  EXPECT_EQ(host::Request().p1 >> 16, 0xFFFFu);
  // Help of command code 0xA1: its page when the help pages are there, else the engine's
  // text of the command in a window (never only a beep).
  Serve(kReqHelpTopic, 0x21);
  ASSERT_EQ(services_.help_texts.size(), 1u);
  EXPECT_TRUE(services_.help_texts[0].second.startsWith(QStringLiteral("BP [address")))
      << services_.help_texts[0].second.toStdString();
  EXPECT_EQ(services_.beeps, 0);
  services_.help_pages = true;
  Serve(kReqHelpTopic, 0x21);
  EXPECT_EQ(services_.help, std::vector<int>{90});
  Serve(kReqZoom);
  EXPECT_TRUE(Cmd()->sub_window()->isMaximized());
  Serve(kReqZoom);
  EXPECT_FALSE(Cmd()->sub_window()->isMaximized());
  Serve(77);  // an unknown code is cleared
  EXPECT_EQ(host::Request().CoreRequest, kReqNone);
  services_.answers.push_back(shell::BoxAnswer::kOk);  // the exit question
  Serve(kReqClose);
  EXPECT_EQ(host::Request().CoreRequest, kReqNone);
  QCoreApplication::processEvents();
  EXPECT_FALSE(frame_->isVisible());
  EXPECT_TRUE(QFile::exists(QStringLiteral("ZLXQM32X.DAT")));  // closed through the exit key
}

// The operations the windows and dialogs run through the engine's runner, for every
// subsystem there: breakpoints set, saved and restored; a value list written into memory.
TEST_F(WindowTest, OperationsServedByTheEngine) {
  Open();
  EXPECT_EQ(host::RunGuiOperation("80001000,2", kOpBreakpoint), 0);
  EXPECT_EQ(g_breaks.count, 1);
  EXPECT_EQ(host::RunGuiOperation("", kOpSaveBreaks), 0);
  Command(QStringLiteral("BC *"));
  EXPECT_EQ(g_breaks.count, 0);
  EXPECT_EQ(host::RunGuiOperation("", kOpRestoreBreaks), 0);
  EXPECT_EQ(g_breaks.count, 1);
  EXPECT_EQ(g_breaks.table[0].pass, 2);

  GuiRequestBlock& r = g_gui_request;
  r.p1 = 0x80000100;
  r.p2 = 16;  // radix
  r.p3 = 2;   // words of 32 bits
  EXPECT_EQ(host::RunGuiOperation("12345678,9abcdef0", kOpWriteValues), 0);
  EXPECT_EQ(r.answer, 8u);
  uint32_t word = 0;
  EXPECT_TRUE(Target().ReadWord(0x80000104, &word));
  EXPECT_EQ(word, 0x9abcdef0u);
  // A bad value: the runner says why in the status bar.
  r.p1 = 0x80000100;
  EXPECT_EQ(host::RunGuiOperation("zz", kOpWriteValues), 1);
  EXPECT_NE(host::ErrorWord(), 0);
}

TEST_F(WindowTest, FindRequestSearchesTheCommandWindowLines) {
  Open();
  PrintLines(0, 12);
  UpdateSearchStrings(QStringLiteral("L7"));
  GuiRequestBlock& r = g_gui_request;
  r.CoreRequest = kReqFind;
  r.find = FindRequest{};
  r.find.mode = kFindScrollback | kFindAgain;  // find again with the last search text, forwards
  r.find.first_call = 1;
  ServiceCoreRequest();
  ASSERT_EQ(r.find.found, 1u);
  std::string line;
  ASSERT_TRUE(ScrollbackLineAt(static_cast<int32_t>(r.find.hit_line), &line));
  EXPECT_EQ(line.substr(r.find.hit_column, r.find.hit_end - r.find.hit_column), "L7");
  EXPECT_EQ(line.substr(0, r.find.hit_column), ">PF '");  // the command line comes first

  // Not found: the status bar says so at the next tick.
  UpdateSearchStrings(QStringLiteral("absent"));
  r.CoreRequest = kReqFind;
  r.find = FindRequest{};
  r.find.mode = kFindScrollback | kFindAgain;
  r.find.first_call = 1;
  ServiceCoreRequest();
  EXPECT_EQ(r.find.found, 0u);
  Tick();
  EXPECT_EQ(services_.status.back().first, shell::String(721));
}

// Find next in the Command window marks each hit on the screen and gives the previous
// hit's cells their own colours back.
TEST_F(WindowTest, FindNextInTheCommandWindowUnmarksThePreviousHit) {
  Open();
  Command(QStringLiteral("PF 'aa needle'"));
  Command(QStringLiteral("PF 'bb needle'"));
  UpdateSearchStrings(QStringLiteral("needle"));
  // Most of a marked cell is the hit's background; a plain cell is mostly the window's.
  auto marked = [&](const QImage& image, int col, int row) {
    const QRect cell = CellRect(col, row);
    return PixelsOtherThan(image, cell, Background()) > cell.width() * cell.height() / 2;
  };
  const int newest = RowOf("bb needle");
  const int echo = RowOf(">PF 'bb needle'");
  ASSERT_GE(newest, 0);
  ASSERT_GE(echo, 0);
  // The first search runs upwards from the newest line; the next one goes on upwards.
  QTest::keyClick(Cmd(), Qt::Key_L, Qt::ControlModifier);
  Settle();
  QImage image = Grab();
  for (int col = 3; col < 9; ++col) EXPECT_TRUE(marked(image, col, newest)) << col;
  EXPECT_FALSE(marked(image, 2, newest));
  QTest::keyClick(Cmd(), Qt::Key_L, Qt::ControlModifier);
  Settle();
  image = Grab();
  for (int col = 8; col < 14; ++col) EXPECT_TRUE(marked(image, col, echo)) << col;
  for (int col = 3; col < 9; ++col) EXPECT_FALSE(marked(image, col, newest)) << col;
  EXPECT_EQ(Row(newest), "bb needle");
}

TEST_F(WindowTest, FindCommandsFeedTheEnginesFindKeys) {
  Open();
  // The engine's find is its code pane's: while the pane shows nothing the commands
  // cannot act.
  static struct Pane : CodePanePort {
    int mode = kCodeViewNone;
    int CodeViewMode() override { return mode; }
  } pane;
  ConnectCodePane(&pane);  // the next test's reset connects the program's own again
  frame_->router().RunEnablers();
  EXPECT_FALSE(frame_->router().Action(482)->isEnabled());
  pane.mode = kCodeViewDisassembly;
  frame_->router().RunEnablers();
  EXPECT_TRUE(frame_->router().Action(482)->isEnabled());
  EXPECT_FALSE(frame_->router().Action(483)->isEnabled());  // nothing was searched for yet
  frame_->router().Execute(482);
  EXPECT_EQ(g_output.detail_text, std::string("\x11\x06"));
  EXPECT_TRUE(host::PendingInputActive());
  UpdateSearchStrings(QStringLiteral("x"));
  frame_->router().RunEnablers();
  EXPECT_TRUE(frame_->router().Action(483)->isEnabled());
}

TEST_F(WindowTest, HistoryListChoosesALineForTheEditor) {
  Open();
  Command("PF 'one'");
  Command("PF 'two'");
  // Shift+F2 asks the engine for its history; the list shows and the last line is chosen.
  QStringList shown;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>();
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    dialog->accept();
  });
  frame_->router().Execute(484);
  EXPECT_EQ(shown, (QStringList{QStringLiteral("  2: PF 'one'"), QStringLiteral("  1: PF 'two'")}));
  EXPECT_EQ(Row(Cmd()->rows() - 1), ">PF 'two'");
}

TEST_F(WindowTest, NothingResumesTheEngineWhileARequestIsServed) {
  Open();
  uint32_t switches = g_core.switches;
  g_gui_request.CoreRequest = kReqHistoryList;  // a request's dialog is open
  RunCoreSlice(Cmd());
  Tick(3);
  WaitCoreStopped();
  EXPECT_EQ(g_core.switches, switches);
  g_gui_request.CoreRequest = kReqNone;
  // Without a pass of the enablers the timer does not run the engine either.
  g_timer.EnablersCurrent = 0;
  CodeWindowTimer(Cmd());
  EXPECT_EQ(g_core.switches, switches);
  Tick();
  EXPECT_GT(g_core.switches, switches);
}

TEST_F(WindowTest, DebugKeysGoToTheEngineAsItsKeys) {
  Open();
  struct {
    uint16_t code;
    int16_t state_before, state_after;
    uint16_t special;
    int16_t shift, character;
  } cases[] = {
      {1, 0, 0, 107, 0, 0},     {2, 0, 0, 105, 0, 0},    {3, 0, 0, 102, 0, 0},       {5, 0, 0, 104, 0, 0},
      {6, 0, 0, 102, 16, 0},    {7, 0, 0, 106, 0, 0},    {4, 0, 0, 0, 0, 27},        {4, 254, 252, 0, 0, 27},
      {0x8009, 0, 0, 0x8009, 0, 0},
  };
  for (const auto& c : cases) {
    CoreInputEvent = InputEvent{};
    g_parse.InterpreterState = c.state_before;
    PostDebugKey(c.code);
    EXPECT_EQ(CoreInputEvent.special, c.special) << c.code;
    EXPECT_EQ(CoreInputEvent.shift, c.shift) << c.code;
    EXPECT_EQ(CoreInputEvent.character, c.character) << c.code;
    EXPECT_EQ(host::InterpreterState(), c.state_after) << c.code;
  }
  g_parse.InterpreterState = 0;
  CoreInputEvent = InputEvent{};
}

// ---- a busy engine command ----

int g_polls_left = 0;
bool g_saw_escape = false;

// A command that polls for keys while it works, then waits at its prompt.
void BusyMain() {
  for (;;) {
    while (g_polls_left > 0) {
      --g_polls_left;
      g_core.CoreStatus = kCorePolling;
      YieldToGui();
      if (CoreInputEvent.character == 27) g_saw_escape = true;
    }
    g_core.CoreStatus = kCoreWaiting;
    YieldToGui();
  }
}

TEST_F(WindowTest, WaitingForABusyCommandNeverInterruptsIt) {
  Open();
  SeedEngine(BusyMain);
  g_polls_left = 40;
  host::Resume();
  ASSERT_TRUE(host::Busy());
  WaitCoreStopped();
  EXPECT_EQ(g_polls_left, 0);  // it ran to its end
  EXPECT_FALSE(g_saw_escape);
  EXPECT_FALSE(host::Busy());

  // A command that does not end within 10 s is left running and the caller goes on.
  g_fake_ms_step = 100;
  g_polls_left = 1000000;
  host::Resume();
  WaitCoreStopped();
  EXPECT_TRUE(host::Busy());
  EXPECT_GT(g_polls_left, 1000000 - 120);
  EXPECT_FALSE(g_saw_escape);
}

}  // namespace
}  // namespace zl::win::test
