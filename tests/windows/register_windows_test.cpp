// The Register, Stack and Back-trace windows over a real program stopped in the simulator:
// what their rows show (as painted), their switches, a register changed from the window as
// R then prints it, a frame shown from the Back-trace window, and the display words through
// the project file.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <regex>

#include "probe/prb_layout.h"
#include "probe/prb_test.h"
#include "tests/windows/window_harness.h"
#include "windows/app.h"
#include "windows/register_windows.h"
#include "windows/window_rows.h"

namespace zl::win::test {
namespace {

const std::string kElf = std::string(ZL_FRAME_FIXTURES) + "/gcc-O0-el.elf";

std::string WindowLine(const char* key, int x, int order) {
  return std::string(key) + "=[" + std::to_string(x) + ",0," + std::to_string(x + 420) + ",300],0," + std::to_string(order) +
         ",[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n";
}
const std::string kThreeWindows = WindowLine("Register Window", 0, 2) + WindowLine("Stack Window", 420, 3) +
                                  WindowLine("Back Trace Window", 840, 5);

class DataWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kElf)) GTEST_SKIP() << "frames fixture not built";
    WindowTest::SetUp();
  }

  // The program stopped at the leaf of its call chain.
  void StopAtLeaf(const std::string& flags = "[0,0,0,0,0]") {
    OpenWith(kThreeWindows, flags);
    Command(QString::fromStdString("L " + kElf));
    Command(QStringLiteral("G leaf"));
    for (int i = 0; i < 2000 && host::TargetRunning(); ++i) Tick();
    ASSERT_FALSE(host::TargetRunning());
    RefreshDataWindows();
  }

  void OpenWith(const std::string& more, const std::string& flags) {
    WriteFile(QString::fromLatin1(kProjectFileName), ProjectWith(more, flags));
    g_windows.StartupText = " -XG -B40000 ";
    frame_ = OpenMainWindow();
    ASSERT_NE(frame_, nullptr) << BoxTexts();
    Settle();
    Tick();
  }

  static std::string ProjectWith(const std::string& more, const std::string& flags) {
    std::string text = TestProjectFile(QSize(600, 300), QSize(1400, 900), more);
    return std::regex_replace(text, std::regex(R"(OptWin Status=\[[^\]]*\])"), "OptWin Status=" + flags);
  }

  template <class W>
  static W* Window(int kind) {
    auto* w = dynamic_cast<W*>(WindowOf(kind));
    EXPECT_NE(w, nullptr) << kind;
    return w;
  }

  // Row r as the window paints it.
  static std::string RowText(TListWindow* w, int r) {
    int length = w->FormatLine(r);
    std::string text(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // The row showing line index, scrolled into view.
  static int ShowLine(TListWindow* w, uint32_t index) {
    for (uint32_t at = w->cursor_line(); at < index; at = w->cursor_line()) {
      w->DownKey();
      if (w->cursor_line() == at) break;
    }
    for (uint32_t at = w->cursor_line(); at > index; at = w->cursor_line()) {
      w->UpKey();
      if (w->cursor_line() == at) break;
    }
    return w->cursor_row();
  }

  // The Command window's output of the last command, its rows after the one typed.
  std::vector<std::string> Output(const std::string& typed) {
    Settle();
    std::vector<std::string> lines;
    int at = -1;
    for (int r = Cmd()->rows() - 1; r >= 0 && at < 0; --r)
      if (Row(r).rfind(">" + typed, 0) == 0) at = r;
    for (int r = at + 1; at >= 0 && r < Cmd()->rows(); ++r) lines.push_back(Row(r));
    return lines;
  }

  // The value of register name in R's listing (" PC:80020000", "R 0- 7:..." rows).
  static std::string RegisterInListing(const std::vector<std::string>& rows, int reg) {
    for (const std::string& r : rows) {
      std::smatch m;
      if (!std::regex_search(r, m, std::regex(R"(^R([ 0-9]{2})-([ 0-9]{2}):((?:[0-9A-F]{8} ?){8}))"))) continue;
      int first = std::stoi(m[1].str());
      if (reg < first || reg >= first + 8) continue;
      return m[3].str().substr(static_cast<size_t>(reg - first) * 9, 8);
    }
    return {};
  }
};

TEST_F(DataWindowTest, TheRegisterWindowShowsWhatRPrintsAndChangesIt) {
  StopAtLeaf();
  auto* regs = Window<TRegWindow>(kRegisterWindow);
  ASSERT_NE(regs, nullptr);
  Command(QStringLiteral("R"));
  const std::vector<std::string> listing = Output("R");
  // Every general register's line holds R's value; the PC's line the PC.
  for (int reg = 0; reg < 32; ++reg) {
    const std::string value = RegisterInListing(listing, reg);
    ASSERT_EQ(value.size(), 8u) << reg;
    const std::string line = RowText(regs, ShowLine(regs, static_cast<uint32_t>(reg)));
    EXPECT_NE(line.find(value), std::string::npos) << "R" << reg << ": " << line;
  }
  ASSERT_GE(regs->line_count(), 35u);
  const uint32_t lines = regs->line_count();
  // F9: decimal values, a repaint only (the lines keep their number).
  const int r4 = ShowLine(regs, 4);
  const std::string hex = RowText(regs, r4);
  QTest::keyClick(regs, Qt::Key_F9);
  EXPECT_NE(RowText(regs, r4), hex);
  EXPECT_EQ(regs->line_count(), lines);
  QTest::keyClick(regs, Qt::Key_F9);
  EXPECT_EQ(RowText(regs, r4), hex);
  // The CP0 section: a forced refresh, more lines at once; off again, the count comes back.
  EXPECT_TRUE(regs->ExecuteCommand(kCmdRegCp0));
  EXPECT_GT(regs->line_count(), lines);
  shell::CommandEnabler state;
  regs->EnableCommand(kCmdRegCp0, state);
  EXPECT_TRUE(state.checked);
  regs->ExecuteCommand(kCmdRegCp0);
  EXPECT_EQ(regs->line_count(), lines);
  // Increment and decrement serve only the CPU lines (R0 to R31 and the PC).
  ShowLine(regs, lines - 1);
  regs->EnableCommand(kCmdRegIncrement, state);
  EXPECT_FALSE(state.enabled) << RowText(regs, regs->cursor_row());
  // A0 (R4) incremented twice and decremented once from the window: R prints one more; F3
  // zeroes it; the row shows the new value at once.
  const uint32_t a0 = static_cast<uint32_t>(std::stoul(RegisterInListing(listing, 4), nullptr, 16));
  const int row = ShowLine(regs, 4);
  regs->ExecuteCommand(kCmdRegIncrement);
  regs->ExecuteCommand(kCmdRegIncrement);
  regs->ExecuteCommand(kCmdRegDecrement);
  char expected[9];
  std::snprintf(expected, sizeof expected, "%08X", a0 + 1);
  EXPECT_NE(RowText(regs, row).find(expected), std::string::npos) << RowText(regs, row);
  Command(QStringLiteral("R"));
  EXPECT_EQ(RegisterInListing(Output("R"), 4), expected);
  QTest::keyClick(regs, Qt::Key_F3);
  Command(QStringLiteral("R"));
  EXPECT_EQ(RegisterInListing(Output("R"), 4), "00000000");
  // R0 cannot be changed: the window beeps and nothing changes.
  ShowLine(regs, 0);
  const int beeps = services_.beeps;
  regs->ExecuteCommand(kCmdRegIncrement);
  EXPECT_EQ(services_.beeps, beeps + 1);
}

// A register set at the prompt shows in the window at once, as a fresh paint shows it.
TEST_F(DataWindowTest, ARegisterSetAtThePromptShowsInTheWindow) {
  StopAtLeaf();
  auto* regs = Window<TRegWindow>(kRegisterWindow);
  ASSERT_NE(regs, nullptr);
  const int row = ShowLine(regs, 4);
  Settle();
  const QImage before = regs->grab().toImage();
  for (const char* command : {"R R4=12345678", "R A0", "5A5A5A5A", "."}) Command(QString::fromLatin1(command));
  FlushDataRefresh();  // the refresh a request asks for waits for the display frame
  Settle();
  EXPECT_NE(RowText(regs, row).find("5A5A5A5A"), std::string::npos) << RowText(regs, row);
  const QImage shown = regs->grab().toImage();
  regs->Refresh(true);
  const QImage fresh = regs->grab().toImage();
  EXPECT_FALSE(fresh == before) << "the row did not change";
  EXPECT_TRUE(shown == fresh) << "the window shows the value before R";
}

// A stop whose registers the probe does not give: the window shows every register but the
// PC as unknown, with no column derived from its value (the word it points at), until a
// later stop's read succeeds.
TEST_F(DataWindowTest, RegistersAStopCannotReadShowAsUnknownUntilAReadSucceeds) {
  StopAtLeaf("[2,0,0,0,0]");
  auto* regs = Window<TRegWindow>(kRegisterWindow);
  ASSERT_NE(regs, nullptr);
  const std::string sp_before = RowText(regs, ShowLine(regs, 29));
  ASSERT_EQ(sp_before.find("????????"), std::string::npos) << sp_before;
  probetest::InjectFault(probetest::Fn::ReadAllReg64, kPrbErrTimeout, 2);
  Command(QStringLiteral("T"));
  Settle();
  RefreshDataWindows();
  const std::string sp = RowText(regs, ShowLine(regs, 29));
  EXPECT_NE(sp.find("????????"), std::string::npos) << sp;
  EXPECT_EQ(sp.find("*["), std::string::npos) << sp;
  const std::string pc = RowText(regs, ShowLine(regs, 32));
  EXPECT_NE(pc.find("PC"), std::string::npos) << pc;
  EXPECT_EQ(pc.find("????????"), std::string::npos) << pc;
  Command(QStringLiteral("T"));
  Settle();
  RefreshDataWindows();
  EXPECT_EQ(RowText(regs, ShowLine(regs, 29)).find("????????"), std::string::npos) << RowText(regs, ShowLine(regs, 29));
}

// Enter opens the change dialog of the cursor's register: titled with its name and alias,
// filled with R's value; OK writes what R then prints, Cancel writes nothing, a bad value
// keeps the dialog open.
TEST_F(DataWindowTest, TheChangeDialogSetsTheCursorsRegister) {
  StopAtLeaf();
  auto* regs = Window<TRegWindow>(kRegisterWindow);
  ASSERT_NE(regs, nullptr);
  Command(QStringLiteral("R"));
  const std::string a1 = RegisterInListing(Output("R"), 5);
  ASSERT_EQ(a1.size(), 8u);
  const int row = ShowLine(regs, 5);
  struct Case {
    const char* typed;  // nullptr: Cancel
    const char* expected;
  } cases[] = {{"1234abcd", "1234ABCD"}, {nullptr, "1234ABCD"}, {"12G4", "1234ABCD"}, {"7", "00000007"}};
  std::string shown = a1;
  for (const Case& c : cases) {
    bool opened = false, stayed = false;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      opened = true;
      EXPECT_EQ(d->windowTitle(), QStringLiteral("R5(a1)"));
      auto* value = d->findChild<QLineEdit*>(QStringLiteral("ctl101"));
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->text().toStdString(), shown);
      if (c.typed) {
        value->setText(QString::fromLatin1(c.typed));
        d->findChild<QPushButton*>(QStringLiteral("ctl10"))->click();
        stayed = d->isVisible();
      }
      if (d->isVisible()) d->findChild<QPushButton*>(QStringLiteral("ctl11"))->click();
    });
    QTest::keyClick(regs, Qt::Key_Return);
    ASSERT_TRUE(opened) << (c.typed ? c.typed : "cancel");
    EXPECT_EQ(stayed, c.typed && std::string(c.expected) != c.typed && std::string(c.typed) == "12G4");
    Command(QStringLiteral("R"));
    EXPECT_EQ(RegisterInListing(Output("R"), 5), c.expected) << (c.typed ? c.typed : "cancel");
    EXPECT_NE(RowText(regs, row).find(c.expected), std::string::npos) << RowText(regs, row);
    shown = c.expected;
  }
  // 491 stays disabled; its text names the precision it would switch to.
  shell::CommandEnabler state;
  regs->EnableCommand(kCmdRegFpuDouble, state);
  EXPECT_FALSE(state.enabled);
  EXPECT_EQ(g_windows.Commands->Action(kCmdRegFpuDouble)->text(), shell::String(kStringFpuDouble));
  host::SetRegisterViewFlags(host::RegisterViewFlags() | 0x800);
  regs->EnableCommand(kCmdRegFpuDouble, state);
  EXPECT_EQ(g_windows.Commands->Action(kCmdRegFpuDouble)->text(), shell::String(kStringFpuSingle));
}

TEST_F(DataWindowTest, TheStackWindowShowsTheWordsAboveTheSp) {
  StopAtLeaf();
  auto* stack = Window<TStackWindow>(kStackWindow);
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->line_count(), 128u);  // whatever the stack's depth
  Command(QStringLiteral("D _SP,_SP+7"));  // the first eight bytes, as D dumps them
  const std::vector<std::string> dump = Output("D _SP,_SP+7");
  ASSERT_FALSE(dump.empty());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(dump[0], m, std::regex(R"(^([0-9A-F]{8})  ((?:[0-9A-F]{2} ){8}))"))) << dump[0];
  auto word = [&](int n) {  // little-endian bytes of word n
    std::string b = m[2].str();
    std::string w;
    for (int i = 3; i >= 0; --i) w += b.substr(static_cast<size_t>(n * 4 + i) * 3, 2);
    return w;
  };
  EXPECT_EQ(RowText(stack, 0), " SP     : " + word(0));
  EXPECT_EQ(RowText(stack, 1), " SP+  4 : " + word(1));
  // F7 adds the address, F6 the symbol of a word that is an address in the program.
  QTest::keyClick(stack, Qt::Key_F7);
  EXPECT_EQ(RowText(stack, 0), " SP    [" + m[1].str() + "] : " + word(0));
  shell::CommandEnabler state;
  stack->EnableCommand(kCmdStackAddress, state);
  EXPECT_TRUE(state.checked);
  QTest::keyClick(stack, Qt::Key_F7);
  QTest::keyClick(stack, Qt::Key_F6);
  bool symbol = false;
  for (uint32_t i = 0; i < 128 && !symbol; ++i) {
    ViewLine line;
    host::View(kStackView).Line(i, &line);
    symbol = std::regex_search(line.text, std::regex(R"( : 8002[0-9A-F]{4} \w+)"));
  }
  EXPECT_TRUE(symbol) << "no return address named";
  QTest::keyClick(stack, Qt::Key_F6);
}

TEST_F(DataWindowTest, TheBacktraceWindowListsKsFramesInnermostFirst) {
  StopAtLeaf();
  auto* bt = Window<TBtraceWindow>(kBacktraceWindow);
  ASSERT_NE(bt, nullptr);
  Command(QStringLiteral("K"));
  std::vector<std::string> k = Output("K");
  while (!k.empty() && (k.back().empty() || k.back()[0] == '>')) k.pop_back();
  ASSERT_EQ(k.size(), 7u);
  ASSERT_EQ(bt->line_count(), 7u);
  // Both switches on: K's lines, the outermost last.
  bt->ExecuteCommand(kCmdBtSource);
  bt->ExecuteCommand(kCmdBtAddress);
  for (int r = 0; r < 7; ++r) EXPECT_EQ(RowText(bt, r), k[static_cast<size_t>(6 - r)]) << r;
  // Both off: the character at column 20 and the text behind the address word.
  bt->ExecuteCommand(kCmdBtSource);
  bt->ExecuteCommand(kCmdBtAddress);
  EXPECT_EQ(RowText(bt, 0), " leaf(x=a)");
  EXPECT_EQ(RowText(bt, 6), " main+24()");
  QTest::keyClick(bt, Qt::Key_F7);  // the address word only
  EXPECT_EQ(RowText(bt, 6), " 8002020C main+24()");
  QTest::keyClick(bt, Qt::Key_F9);
  QTest::keyClick(bt, Qt::Key_F7);
  EXPECT_EQ(RowText(bt, 6), " CHAIN.C     :  37 : main+24()");
  // Enter on with_fp's line shows that frame's address in the code pane (disassembly); the
  // Back-trace window gets the focus back from the timer.
  ShowLine(bt, 5);
  bt->setFocus();
  QTest::keyClick(bt, Qt::Key_Return);
  Tick(12);
  const ScreenState& s = host::Screen();
  std::string first;
  for (int c = 0; c < 8; ++c) first += static_cast<char>(s.cells[1 * kRowBytes + 2 * static_cast<size_t>(c)]);
  EXPECT_EQ(first, "800201C0");
  EXPECT_EQ(g_timer.PendingReactivation, 0);
  // A double click on big_frame's row does the same for that frame.
  const int row = ShowLine(bt, 4);
  QTest::mouseDClick(bt, Qt::LeftButton, Qt::NoModifier, QPoint(10, row * bt->line_height() + 2));
  Tick(12);
  first.clear();
  for (int c = 0; c < 8; ++c) first += static_cast<char>(s.cells[1 * kRowBytes + 2 * static_cast<size_t>(c)]);
  EXPECT_EQ(first, "80020168");
}

// The memory display (F7, kept in the project file) reads the word at each register's
// value; R0 = 0 lies outside every MAP range. The word shows "????????" and leaves no error
// behind: every step moves the PC, from the first one of the session on, and T, P and G
// run with the display switched off again.
TEST_F(DataWindowTest, TheMemoryDisplayNeverStopsARun) {
  OpenWith(kThreeWindows, "[2,0,0,0,0]");
  auto* regs = Window<TRegWindow>(kRegisterWindow);
  ASSERT_NE(regs, nullptr);
  Command(QString::fromStdString("L " + kElf));
  RefreshDataWindows();
  const std::string r0 = RowText(regs, ShowLine(regs, 0));
  EXPECT_EQ(r0.substr(0, 3), " R0");
  EXPECT_NE(r0.find(" *[????????]"), std::string::npos) << r0;
  // A readable word shows as a number: SP points into RAM.
  EXPECT_TRUE(std::regex_search(RowText(regs, ShowLine(regs, 29)), std::regex(R"( \*\[[0-9A-F]{8}\])")))
      << RowText(regs, ShowLine(regs, 29));
  for (int i = 0; i < 10; ++i) {
    const uint32_t pc = host::TargetPc();
    Command(QStringLiteral("T"));
    RefreshDataWindows();
    EXPECT_NE(host::TargetPc(), pc) << "step " << i;
  }
  QTest::keyClick(regs, Qt::Key_F7);
  EXPECT_EQ(host::RegisterViewFlags() & 2, 0);
  uint32_t pc = host::TargetPc();
  Command(QStringLiteral("P"));
  EXPECT_NE(host::TargetPc(), pc);
  pc = host::TargetPc();
  Command(QStringLiteral("G leaf"));
  for (int i = 0; i < 2000 && host::TargetRunning(); ++i) Tick();
  EXPECT_NE(host::TargetPc(), pc);
}

TEST_F(DataWindowTest, TheDisplayWordsComeBackFromTheProjectFile) {
  // Register: decimal and 64-bit; back-trace: the source column; stack: addresses.
  StopAtLeaf("[4097,1,2,0,0]");
  EXPECT_EQ(host::RegisterViewFlags(), 0x1001);
  EXPECT_EQ(host::StackViewFlags(), 2);
  auto* stack = Window<TStackWindow>(kStackWindow);
  ASSERT_NE(stack, nullptr);
  EXPECT_NE(RowText(stack, 0).find("["), std::string::npos);
  auto* regs = Window<TRegWindow>(kRegisterWindow);
  ASSERT_NE(regs, nullptr);
  // The windows' switches are the engine's words: a user layout loaded later leaves them.
  ASSERT_TRUE(frame_->router().Execute(kCmdSaveUserLayout1));
  regs->ExecuteCommand(kCmdRegCp0);
  ASSERT_TRUE(frame_->router().Execute(kCmdUserLayout1));
  EXPECT_EQ(host::RegisterViewFlags(), 0x1101);
  QTest::keyClick(stack, Qt::Key_F6);
  services_.answers = {shell::BoxAnswer::kOk};
  ASSERT_TRUE(frame_->close());
  frame_.reset();
  const std::string saved = ReadFile(QString::fromLatin1(kProjectFileName));
  EXPECT_NE(saved.find("OptWin Status=[4353,1,3,0,0]"), std::string::npos) << saved;
  // The three windows' places are saved too.
  for (const char* key : {"Register Window=", "Stack Window=", "Back Trace Window="})
    EXPECT_NE(saved.find(key), std::string::npos) << key;
}

TEST_F(DataWindowTest, TheWindowsShowTextAndOpenFromTheWindowBar) {
  StopAtLeaf();
  for (int kind : {kRegisterWindow, kStackWindow, kBacktraceWindow}) {
    TZLWindow* w = WindowOf(kind);
    ASSERT_NE(w, nullptr) << kind;
    const QImage image = w->grab().toImage();
    const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
    int ink = 0;
    for (int y = 0; y < w->line_height(); ++y)
      for (int x = 0; x < image.width(); ++x) ink += image.pixelColor(x, y) != background;
    EXPECT_GT(ink, 20) << "the first row of kind " << kind << " is blank";
  }
  // The window bar's buttons activate them.
  for (int kind : {kRegisterWindow, kStackWindow, kBacktraceWindow}) {
    shell::CommandEnabler state;
    ASSERT_TRUE(frame_->app().EnableCommand(WindowRowOf(kind).show_command, state));
    EXPECT_TRUE(state.enabled) << kind;
    ASSERT_TRUE(frame_->app().ExecuteCommand(WindowRowOf(kind).show_command));
    Settle();
    EXPECT_EQ(g_windows.ActiveWindowKind, kind);
  }
}

}  // namespace
}  // namespace zl::win::test

namespace zl::win::test {
namespace {

TEST_F(DataWindowTest, AMinimisedBacktraceWindowShowsTheFramesWhenBroughtUp) {
  std::string layout = kThreeWindows;
  layout.replace(layout.find("Back Trace Window=[840,0,1260,300],0"), 36, "Back Trace Window=[840,0,1260,300],1");
  OpenWith(layout, "[0,0,0,0,0]");
  Command(QString::fromStdString("L " + kElf));
  Command(QStringLiteral("G leaf"));
  for (int i = 0; i < 2000 && host::TargetRunning(); ++i) Tick();
  ASSERT_FALSE(host::TargetRunning());
  RefreshDataWindows();
  TZLWindow* bt = WindowOf(kBacktraceWindow);
  ASSERT_NE(bt, nullptr);
  ASSERT_TRUE(bt->sub_window()->isMinimized());
  ActivateChildWindow(kBacktraceWindow);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_FALSE(bt->sub_window()->isMinimized());
  EXPECT_EQ(static_cast<TListWindow*>(bt)->line_count(), 7u);
  const QImage image = bt->grab().toImage();
  const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
  int ink = 0;
  for (int y = 0; y < bt->line_height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += image.pixelColor(x, y) != background;
  EXPECT_GT(ink, 20) << "the first frame is not shown";
}

}  // namespace
}  // namespace zl::win::test

namespace zl::win::test {
namespace {

// Tiled in a frame of the sample's size, the Register window shows each register's name and
// value (beside the next window when half its column holds them, else on its own row).
TEST_F(DataWindowTest, ATiledRegisterWindowShowsNamesAndValues) {
  WriteFile(QString::fromLatin1(kProjectFileName),
            TestProjectFile(QSize(600, 300), QSize(1000, 720),
                            WindowLine("Watch Window", 0, 1) + WindowLine("Register Window", 420, 2) +
                                WindowLine("Local Window", 840, 3)));
  g_windows.StartupText = " -XG -B40000 ";
  frame_ = OpenMainWindow();
  ASSERT_NE(frame_, nullptr) << BoxTexts();
  Settle();
  Command(QString::fromStdString("L " + kElf));
  Command(QStringLiteral("G leaf"));
  for (int i = 0; i < 2000 && host::TargetRunning(); ++i) Tick();
  ASSERT_FALSE(host::TargetRunning());
  frame_->router().Execute(24362);  // Tile
  QCoreApplication::processEvents();
  RefreshDataWindows();
  auto* regs = Window<TRegWindow>(kRegisterWindow);
  ASSERT_NE(regs, nullptr);
  const QImage shown = regs->grab(regs->ClientRect()).toImage();
  for (int row : {2, 4}) {
    const std::string line = RowText(regs, row);
    ASSERT_GE(line.size(), 25u) << line;
    EXPECT_TRUE(PictureRowShows(regs, shown, row, line.substr(0, 25), g_line.attr[0]))
        << "row " << row << " does not show \"" << line.substr(0, 25) << "\" in " << regs->columns() << " columns";
  }
}

}  // namespace
}  // namespace zl::win::test
