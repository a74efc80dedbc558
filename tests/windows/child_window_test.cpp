// The child-window base and the console window base on the Command window: window keys,
// close as minimise, the context menu, whole-row selection with scrolling, the window
// pseudo-keys and the System Error box.
#include <QMdiArea>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

#include "windows/window_harness.h"
#include "windows/window_rows.h"

namespace zl::win::test {
namespace {

TEST_F(WindowTest, WindowKeysAndTheCloseBoxMinimiseInsteadOfClosing) {
  Open();
  QMdiSubWindow* sub = Cmd()->sub_window();
  // Ctrl+Alt+C chooses the Command window; pressed again while it is active, it minimises it.
  // While the keys are down the status bar is to show the window chooser's legend.
  QTest::keyPress(Cmd(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(g_timer.StatusLegendRequest, 0x400D);
  QTest::keyRelease(Cmd(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(sub->isMinimized());
  QTest::keyClick(Cmd(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FALSE(sub->isMinimized());
  // The close box and the MDI close keys never close a child window.
  sub->close();
  EXPECT_TRUE(sub->isMinimized());
  EXPECT_NE(g_windows.CommandWindow, nullptr);
  sub->showNormal();
  QTest::keyClick(Cmd(), Qt::Key_W, Qt::ControlModifier);
  QTest::keyClick(Cmd(), Qt::Key_F4, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_TRUE(sub->isVisible());
  EXPECT_FALSE(sub->isMinimized());
}

// A window brought back from its icon by its window-bar button takes the keys at once.
TEST_F(WindowTest, AWindowRestoredFromTheWindowBarTakesTheKeys) {
  Open("", QSize(760, 420), "Break Window=[0,0,300,200],1,7,[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n");
  TZLWindow* breaks = WindowOf(kBreakWindow);
  ASSERT_NE(breaks, nullptr);
  frame_->activateWindow();
  Cmd()->setFocus();
  QCoreApplication::processEvents();
  ASSERT_TRUE(breaks->sub_window()->isMinimized());
  frame_->router().Action(kCmdShowBreak)->trigger();
  QCoreApplication::processEvents();
  Tick(12);
  QCoreApplication::processEvents();
  EXPECT_FALSE(breaks->sub_window()->isMinimized());
  EXPECT_EQ(g_windows.ActiveWindowKind, kBreakWindow);
  EXPECT_EQ(QApplication::focusWidget(), breaks);
  frame_->router().Action(kCmdShowCommand)->trigger();
  frame_->router().Action(kCmdShowCommand)->trigger();  // the active window's button minimises it
  ASSERT_TRUE(Cmd()->sub_window()->isMinimized());
  frame_->router().Action(kCmdShowCommand)->trigger();
  QCoreApplication::processEvents();
  Tick(12);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), Cmd());
}

// Ctrl+Tab steps through the window kinds (not the MDI area's order of last use); Ctrl+Alt
// with a letter chooses a window.
TEST_F(WindowTest, CtrlTabCyclesByKindAndCtrlAltChoosesAWindow) {
  Open();
  QMdiArea* client = frame_->client();
  auto* watch = new TZLWindow(client, QStringLiteral("watch"), kWatchWindow);
  auto* memo = new TZLWindow(client, QStringLiteral("memo"), kMemoWindow);
  for (TZLWindow* w : {watch, memo}) {
    w->sub_window()->show();
    client->setActiveSubWindow(w->sub_window());
  }
  client->setActiveSubWindow(Cmd()->sub_window());
  ASSERT_EQ(g_windows.ActiveWindowKind, kCommandWindow);
  QTest::keyClick(Cmd(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(client->activeSubWindow(), watch->sub_window());  // kind 0 follows 10 (11 and 12 are absent)
  EXPECT_EQ(g_windows.ActiveWindowKind, kWatchWindow);
  QTest::keyClick(watch, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(client->activeSubWindow(), memo->sub_window());
  QTest::keyClick(memo, Qt::Key_F2, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(client->activeSubWindow(), Cmd()->sub_window());
  // Activation keeps the order of use for the next start: the last one used comes last.
  EXPECT_EQ(Cmd()->record().creation_order, LayoutSlots());
  EXPECT_EQ(memo->record().creation_order, LayoutSlots() - 1);
}

TEST_F(WindowTest, ContextMenuIsTheWindowsOwnMenu) {
  Open();
  Tick(2);
  services_.SetClipboardText(QStringLiteral("x"));
  QStringList items;
  bool paste_enabled = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) items << action->text();
    paste_enabled = frame_->router().Action(409)->isEnabled();
    menu->close();
  });
  QTest::mouseClick(Cmd(), Qt::RightButton, {}, QPoint(20, 20));
  EXPECT_EQ(items.size(), 5);
  EXPECT_TRUE(items.contains(QString::fromUtf8("履歴(&H)..\tShift+F2")));
  EXPECT_TRUE(paste_enabled);  // the enablers ran before the menu showed
}

// Dragging below the window takes whole rows and scrolls the scroll-back one line a tick.
TEST_F(WindowTest, WholeRowSelectionScrollsAndCopiesTheRows) {
  Open();
  PrintLines(0, 40);
  Cmd()->EvVScroll(kScrollTop, 0);
  Tick(2);
  const int last = Cmd()->rows() - 2;  // the last row above the input row
  auto centre = [&](int row) { return QPoint(Cmd()->char_width() / 2, row * Cmd()->line_height() + 2); };
  int32_t top_before = static_cast<int32_t>(ScrollbackLinesAboveView());
  QTest::mousePress(Cmd(), Qt::LeftButton, {}, centre(1));
  Tick(5);
  QTest::mouseMove(Cmd(), centre(3));
  // The selected rows show the highlight: colour 2 behind, colour 1 in front.
  QImage image = Grab();
  const int blank = static_cast<int>(Row(2).find(' '));
  ASSERT_GT(blank, 0);
  EXPECT_EQ(image.pixelColor(CellRect(blank, 2).center()), ColourOf(Cmd()->record().colour[1]));
  QTest::mouseMove(Cmd(), QPoint(centre(0).x(), Cmd()->height() + 10));
  EXPECT_EQ(Cmd()->click_state(), kClickBelow);
  Tick(3);
  QTest::mouseRelease(Cmd(), Qt::LeftButton, {}, QPoint(centre(0).x(), Cmd()->height() + 10));
  int32_t scrolled = static_cast<int32_t>(ScrollbackLinesAboveView()) - top_before;
  EXPECT_GE(scrolled, 3);
  QStringList copied = services_.clipboard.split(QLatin1Char('\n'));
  ASSERT_EQ(copied.size(), last + scrolled + 1);  // rows 1 to the last shown, each with its line end
  for (int i = 0; i + 1 < copied.size(); ++i) {
    std::string line;
    ASSERT_TRUE(ScrollbackLineAt(top_before + 1 + i, &line));
    EXPECT_EQ(copied[i].toStdString(), line) << i;
  }
}

TEST_F(WindowTest, WindowPseudoKeys) {
  Open();
  // A click in the Command pane takes the engine's keyboard out of the code pane.
  g_keyboard.code_cursor = true;
  g_window_input.click_row = static_cast<int16_t>(g_screen.SplitRow + 1);
  CoreInputEvent.special = 0x8010;
  Cmd()->Run();
  EXPECT_FALSE(host::CodeCursorActive());
  // An echo replaces the input row with the action text and prompts again.
  host::SetActionText("BP 80001000");
  CoreInputEvent.special = 0x8102;
  Cmd()->Run();
  EXPECT_EQ(Row(Cmd()->rows() - 2), "BP 80001000");
  EXPECT_EQ(Row(Cmd()->rows() - 1), ">");
  std::string last;
  ASSERT_TRUE(ScrollbackLineAt(static_cast<int32_t>(g_screen.ring.lines) - 1, &last));
  EXPECT_EQ(last, "BP 80001000");  // the scroll-back agrees with the screen
  // Focusing the Command window moves the engine's keyboard to the command line.
  g_keyboard.code_cursor = true;
  Cmd()->EvSetFocus();
  EXPECT_FALSE(host::CodeCursorActive());
}

TEST_F(WindowTest, DuringAMouseSelectionOnlyTheRunKeysPass) {
  Open("-LOGkeys.log");
  Tick(2);
  QTest::mousePress(Cmd(), Qt::LeftButton, {}, QPoint(4, 4));
  QTest::keyClick(Cmd(), Qt::Key_Left);  // dropped
  QTest::keyClick(Cmd(), Qt::Key_A);     // dropped
  QTest::keyClick(Cmd(), Qt::Key_F8);    // trace: passes
  QTest::keyClick(Cmd(), Qt::Key_Escape);
  QTest::mouseRelease(Cmd(), Qt::LeftButton, {}, QPoint(4, 4));
  QFile log(QStringLiteral("keys.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll(), QByteArray("\x00\x69\x00\x00\x00\x1b", 6));
}

TEST_F(WindowTest, SavedRowsEndWithTheirNulEvenAtTheLastRow) {
  Open();
  int last = Cmd()->rows() - 1;
  std::string full(200, 'w');
  for (int c = 0; c < 200; ++c) {
    g_screen.cells[static_cast<size_t>((g_screen.SplitRow + last) * kRowBytes + c * 2)] = 'w';
  }
  SavedRows rows = SaveConsoleRows(Cmd(), last, last + 1, 0);
  ASSERT_EQ(rows.text.size(), 201u);
  EXPECT_EQ(rows.text[200], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rows.text.data())), full);
  EXPECT_EQ(Cmd()->FormatLine(last), 200);
}

TEST_F(WindowTest, LostTargetAsksToReinitialiseAndStopsThePumpMeanwhile) {
  Open();
  struct {
    int16_t message;
    shell::BoxButtons buttons;
    bool tick_goes_on;  // after the box the tick runs the engine
  } cases[] = {{800, shell::BoxButtons::kYesNo, true}, {808, shell::BoxButtons::kOk, false},
               {809, shell::BoxButtons::kOk, false}};
  for (const auto& c : cases) {
    g_output.pending_message = c.message;
    uint32_t switches = g_core.switches;
    RunCoreSlice(Cmd());  // a message waits: the engine is not run
    EXPECT_EQ(g_core.switches, switches);
    Tick();
    EXPECT_EQ(g_core.switches > switches, c.tick_goes_on) << c.message;
    ASSERT_FALSE(services_.boxes.empty());
    EXPECT_EQ(services_.boxes.back().caption, QStringLiteral("System Error"));
    EXPECT_EQ(services_.boxes.back().buttons, c.buttons) << c.message;
    EXPECT_EQ(host::PendingMessage(), 0);
    EXPECT_EQ(g_timer.ShowingSystemError, 0);
  }
  EXPECT_TRUE(services_.boxes[0].text.endsWith(shell::String(802)));
  EXPECT_EQ(services_.boxes[2].text, shell::String(809));
}

}  // namespace
}  // namespace zl::win::test
