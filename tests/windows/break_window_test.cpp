// The Break window over the real engine and the simulated board: a breakpoint added from its
// dialog shows 'E' at nm's address, F9 disables it and memory holds objdump's word again,
// hardware channels set with BH get their rows, Del and F3 delete, and the "full" rule
// counts software breakpoints only.
#include "windows/break_window.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/ports.h"
#include "windows/app.h"
#include "windows/window_harness.h"

namespace zl::win::test {
namespace {

constexpr const char* kProgram = ZL_TEST_BINARY_DIR "/tests/fixtures/elf/programs/gcc-el.elf";

std::string Shell(const std::string& command) {
  EXPECT_EQ(std::system((command + " > tool.out").c_str()), 0) << command;
  std::ifstream in("tool.out");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

uint32_t Hex(const std::string& text) { return static_cast<uint32_t>(std::stoul(text, nullptr, 16)); }

class BreakWindowTest : public WindowTest {
 protected:
  void OpenWithBreak() {
    Open("", QSize(600, 300),
         "Break Window=[0,0,640,300],0,11,[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n");
    window_ = dynamic_cast<TBreakWindow*>(WindowOf(kBreakWindow));
    ASSERT_NE(window_, nullptr);
    frame_->client()->setActiveSubWindow(window_->sub_window());
    frame_->app().LoadDebugFile(kProgram, false);
    ASSERT_EQ(services_.boxes.size(), 0u) << BoxTexts();
    window_->Refresh(true);
  }
  // The text the window paints on a row.
  std::string BreakRow(int row) {
    int length = window_->FormatLine(row);
    return std::string(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length));
  }
  void Key(Qt::Key key) {
    QTest::keyClick(window_, key);
    Tick(2);
  }
  void CursorTo(uint32_t line) {
    while (window_->cursor_line() > line) QTest::keyClick(window_, Qt::Key_Up);
    while (window_->cursor_line() < line) QTest::keyClick(window_, Qt::Key_Down);
  }
  bool Enabled(int id) {
    shell::CommandEnabler state;
    window_->EnableCommand(id, state);
    return state.enabled;
  }

  TBreakWindow* window_ = nullptr;
};

TEST_F(BreakWindowTest, AddFromTheDialogThenDisableAndDelete) {
  OpenWithBreak();
  const uint32_t main = Hex(Shell(std::string("mipsel-linux-gnu-nm ") + kProgram + " | awk '$3==\"main\"{print $1}'"));
  // objdump's first word of main (its second column at main's address).
  const uint32_t original = Hex(Shell(std::string("mipsel-linux-gnu-objdump -d ") + kProgram +
                                      " | awk '/^" + QString::number(main, 16).rightJustified(8, '0').toStdString() +
                                      " <main>:/{getline; print $2}'"));
  EXPECT_EQ(BreakRow(0), " NO E/D Address                   Pass  Command");

  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->findChild<QComboBox*>(QStringLiteral("ctl100"))->setCurrentText(QStringLiteral("main"));
    d->findChild<QLineEdit*>(QStringLiteral("ctl101"))->setText(QStringLiteral("1"));
    d->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
  });
  QTest::keyClick(window_, Qt::Key_Insert);
  Tick(2);
  char expected[32];
  std::snprintf(expected, sizeof expected, "  1  E  %08X main", main);
  EXPECT_EQ(BreakRow(1).substr(0, std::strlen(expected)), expected);
  // After an add the cursor is on the last line.
  EXPECT_EQ(window_->cursor_line(), window_->line_count() - 1);

  // F9 on the breakpoint: 'D', and memory holds the program's own word there.
  CursorTo(1);
  EXPECT_TRUE(Enabled(kCmdBreakToggle));
  EXPECT_EQ(g_windows.Commands->Action(kCmdBreakToggle)->text(), shell::String(kStringBreakDisable));
  probetest::RecordCalls(true);
  Key(Qt::Key_F9);
  probetest::RecordCalls(false);
  EXPECT_EQ(BreakRow(1).substr(0, 7), "  1  D ");
  // The probe took the breakpoint out at main, and memory there is the program's word.
  bool removed = false;
  for (const probetest::Call& call : probetest::CallLog())
    removed |= call.fn == probetest::Fn::RemoveBreakPoint && call.args.size() > 1 && call.args[1] == main;
  EXPECT_TRUE(removed) << probetest::CallLogText();
  uint32_t word = 0;
  ASSERT_TRUE(Target().ReadWord(main, &word));
  EXPECT_EQ(word, original);
  Enabled(kCmdBreakToggle);
  EXPECT_EQ(g_windows.Commands->Action(kCmdBreakToggle)->text(), shell::String(kStringBreakEnable));
  // Enter toggles back; Del deletes it.
  Key(Qt::Key_Return);
  EXPECT_EQ(BreakRow(1).substr(0, 7), "  1  E ");
  CursorTo(1);
  Key(Qt::Key_Delete);
  EXPECT_EQ(host::BreakpointEntryCount(), 0);
  EXPECT_EQ(BreakRow(1).substr(0, 4), " BP ");  // the hardware heading follows the heading
}

TEST_F(BreakWindowTest, HardwareRowsFollowBhAndF3DeletesBothLists) {
  OpenWithBreak();
  Command(QStringLiteral("BP main"));
  Command(QStringLiteral("BH IBP2 main"));
  Command(QStringLiteral("BH ABP1 tick_count WT"));
  window_->Refresh(true);
  // Line 2 is the hardware heading; IBP1.. follow.
  EXPECT_EQ(BreakRow(2).substr(0, 8), " BP  Kin");
  EXPECT_EQ(BreakRow(3), "IBP1 Disable");
  EXPECT_EQ(BreakRow(4).substr(0, 9), "IBP2  -- ");
  std::string data_row;
  for (int row = 5; row < window_->rows() && data_row.empty(); ++row)
    if (BreakRow(row).rfind("ABP1", 0) == 0) data_row = BreakRow(row);
  EXPECT_EQ(data_row.substr(0, 9), "ABP1  WT ") << data_row;

  // The hardware heading offers nothing; a set channel toggles and deletes.
  CursorTo(2);
  EXPECT_FALSE(Enabled(kCmdBreakToggle));
  EXPECT_FALSE(Enabled(kCmdBreakDelete));
  Key(Qt::Key_Return);
  EXPECT_EQ(BreakRow(4).substr(0, 9), "IBP2  -- ");
  CursorTo(4);
  EXPECT_TRUE(Enabled(kCmdBreakToggle));
  Key(Qt::Key_F9);
  EXPECT_EQ(BreakRow(4), "IBP2 Disable");
  Key(Qt::Key_F9);
  EXPECT_EQ(BreakRow(4).substr(0, 9), "IBP2  -- ");
  CursorTo(3);
  EXPECT_FALSE(Enabled(kCmdBreakDelete));  // a channel never set
  EXPECT_FALSE(Enabled(kCmdBreakToggle));
  Key(Qt::Key_F9);
  EXPECT_EQ(BreakRow(3), "IBP1 Disable");
  // A click puts the cursor on the clicked line; a click on the heading does not.
  QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(20, 4 * window_->line_height() + 2));
  EXPECT_EQ(window_->cursor_line(), 4u);
  QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(20, 2));
  EXPECT_EQ(window_->cursor_line(), 4u);
  CursorTo(3);

  // F3: both lists emptied.
  Key(Qt::Key_F3);
  EXPECT_EQ(host::BreakpointEntryCount(), 0);
  EXPECT_FALSE(host::HardwareBreakRowSet(-1));
  EXPECT_EQ(BreakRow(2), "IBP1 Disable");
}

// F4 saves the breakpoints as settings text, F6 brings them back and puts the cursor on the
// last line; without breakpoints F4 beeps.
TEST_F(BreakWindowTest, SaveAndRestoreTheSettings) {
  OpenWithBreak();
  EXPECT_FALSE(Enabled(kCmdBreakSave));
  int beeps = services_.beeps;
  Key(Qt::Key_F4);
  EXPECT_EQ(services_.beeps, beeps + 1);
  Command(QStringLiteral("BP main,4"));
  Key(Qt::Key_F4);
  Command(QStringLiteral("BC *"));
  ASSERT_EQ(host::BreakpointEntryCount(), 0);
  window_->Refresh(true);
  CursorTo(1);
  EXPECT_TRUE(Enabled(kCmdBreakLoad));
  Key(Qt::Key_F6);
  ASSERT_EQ(host::BreakpointEntryCount(), 1);
  EXPECT_EQ(BreakRow(1).substr(0, 7), "  1  E ");
  EXPECT_NE(BreakRow(1).find(" 4 :"), std::string::npos) << BreakRow(1);
  EXPECT_EQ(window_->cursor_line(), window_->line_count() - 1);
}

// A double click on a breakpoint's row toggles it; one on the heading row changes nothing.
TEST_F(BreakWindowTest, DoubleClickTogglesALineButNotTheHeading) {
  OpenWithBreak();
  Command(QStringLiteral("BP main"));
  window_->Refresh(true);
  CursorTo(1);
  auto double_click = [&](int row) {
    QTest::mouseDClick(window_, Qt::LeftButton, Qt::NoModifier, QPoint(10, row * window_->line_height() + 2));
    Tick(2);
  };
  double_click(0);
  EXPECT_EQ(BreakRow(1).substr(0, 7), "  1  E ");
  EXPECT_EQ(window_->cursor_line(), 1u);
  double_click(1);
  EXPECT_EQ(BreakRow(1).substr(0, 7), "  1  D ");
}

// Add is refused only when 15 software breakpoints exist, whatever the hardware rows add.
TEST_F(BreakWindowTest, FullCountsSoftwareBreakpoints) {
  OpenWithBreak();
  const uint32_t main = Hex(Shell(std::string("mipsel-linux-gnu-nm ") + kProgram + " | awk '$3==\"main\"{print $1}'"));
  for (int i = 0; i < 14; ++i) Command(QStringLiteral("BP %1").arg(main + 4 * static_cast<uint32_t>(i), 0, 16));
  window_->Refresh(true);
  ASSERT_GT(window_->line_count(), 15u);  // the heading rows and the channels come on top
  EXPECT_TRUE(Enabled(kCmdBreakAdd));
  Command(QStringLiteral("BP %1").arg(main + 4 * 14, 0, 16));
  ASSERT_EQ(host::SoftwareBreakpointCount(), 15);
  EXPECT_FALSE(Enabled(kCmdBreakAdd));
  const int beeps = services_.beeps;
  window_->AddBreakpointCommand();  // no dialog: a beep
  EXPECT_EQ(services_.beeps, beeps + 1);
}

}  // namespace
}  // namespace zl::win::test
