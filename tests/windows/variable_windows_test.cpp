// The Watch and Local windows over the real engine and the simulated board, against gdb on
// QEMU's 4Kc for the same program stopped at the same lines: the Watch window's values are
// gdb's `print` for the same expressions, the Local window's lines and an expanded array are
// gdb's `info args`/`info locals`; then the windows' own commands: a member watched from its
// line, delete on a member line refused, delete one and delete all, a refused expression
// reopening the add dialog, the location display of the Local window.
#include "windows/variable_windows.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "tests/symbolic/tool_run.h"
#include "windows/app.h"
#include "windows/window_harness.h"

namespace zl::win::test {
namespace {

using zl::test::HaveTool;
using zl::test::RunTool;
using zl::test::ScratchDir;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const std::string kElf = std::string(ZL_FRAME_FIXTURES) + "/gcc-O0-el.elf";

using Values = std::map<std::string, std::string>;  // expression -> decimal value

std::string Get(const Values& values, const std::string& name) {
  auto it = values.find(name);
  return it == values.end() ? "(none)" : it->second;
}

// gdb on QEMU (Malta, 4Kc; gdb loads the program into its RAM): per stop, "name = value"
// for what info args, info locals and the printf lines print.
std::vector<Values> GdbStops(const std::vector<std::pair<std::string, std::vector<std::string>>>& stops) {
  ScratchDir dir("watchwin_gdb");
  zl::test::WriteFile(dir.File("zero.bin"), std::string(4, '\0'));
  std::string script = "set pagination off\nset confirm off\ntarget remote | exec qemu-system-mipsel -M malta "
                       "-cpu 4Kc -m 64 -display none -monitor none -serial none -nodefaults -bios '" +
                       dir.File("zero.bin") + "' -gdb stdio -S\nload\nset $pc = _start\n";
  for (const auto& [line, prints] : stops) {
    script += "tbreak chain.c:" + line + "\ncontinue\necho ==stop\\n\ninfo args\ninfo locals\n";
    for (const std::string& p : prints) script += "printf \"" + p + " = %d\\n\", " + p + "\n";
  }
  script += "kill\nquit\n";
  zl::test::WriteFile(dir.File("w.gdb"), script);
  const std::string out =
      RunTool({"timeout", "90", "gdb-multiarch", "-batch", "-nx", "-x", dir.File("w.gdb"), kElf}).output;
  std::vector<Values> result;
  const std::regex value(R"(^([\w.\[\]]+) = (-?\d+)$)");
  for (const std::string& l : SplitLines(out)) {
    if (l == "==stop") result.emplace_back();
    std::smatch m;
    if (!result.empty() && std::regex_match(l, m, value)) result.back()[m[1]] = m[2];
  }
  EXPECT_EQ(result.size(), stops.size()) << out;
  return result;
}

class VariableWindowsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (!std::filesystem::exists(kElf)) GTEST_SKIP() << "fixture not built";
  }
  void OpenBoth() {
    const std::string look = ",[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n";
    Open("", QSize(600, 300), "Watch Window=[0,0,350,260],0,11" + look + "Local Window=[350,0,700,260],0,10" + look);
    watch_ = dynamic_cast<TWatchWindow*>(WindowOf(kWatchWindow));
    local_ = dynamic_cast<TLocalWindow*>(WindowOf(kLocalWindow));
    ASSERT_NE(watch_, nullptr);
    ASSERT_NE(local_, nullptr);
    Command(QString::fromStdString("L " + kElf));
    ASSERT_EQ(services_.boxes.size(), 0u) << BoxTexts();
  }
  // Runs to a line of chain.c: the target stops within a bounded number of timer ticks.
  void RunTo(const std::string& line) {
    Command(QString::fromStdString("G .chain.c:" + line));
    for (int i = 0; i < 2000 && host::TargetRunning(); ++i) Tick();
    ASSERT_FALSE(host::TargetRunning());
    Tick(2);
    watch_->Refresh(true);
    local_->Refresh(true);
  }
  static std::string RowText(TListWindow* window, int row) {
    const int length = window->FormatLine(row);
    std::string text(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  static std::vector<std::string> Rows(TListWindow* window) {
    std::vector<std::string> rows;
    for (uint32_t r = 0; r < window->line_count() && r < static_cast<uint32_t>(window->rows()); ++r)
      rows.push_back(RowText(window, static_cast<int>(r)));
    return rows;
  }
  static void CursorTo(TListWindow* window, uint32_t line) {
    while (window->cursor_line() > line) QTest::keyClick(window, Qt::Key_Up);
    while (window->cursor_line() < line) QTest::keyClick(window, Qt::Key_Down);
  }
  // The line whose text contains what (-1 none).
  static int LineWith(TListWindow* window, const std::string& what) {
    const std::vector<std::string> rows = Rows(window);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].find(what) != std::string::npos) return static_cast<int>(i);
    return -1;
  }
  // Decimal values of the lines "name = 7 (0x7)", "(int )g = 5 (0x5)" or "[2] = 3 (0x3)",
  // keyed by name (a member or element line by prefix + name).
  static Values Parsed(const std::vector<std::string>& rows, const std::string& member_prefix = "") {
    Values v;
    const std::regex line(R"(^[ \d|+-]*(?:\([^)]*\))?([\w\[\]]+) = (?:'.*'\s+)?(-?\d+) \()");
    for (const std::string& r : rows) {
      std::smatch m;
      if (!std::regex_search(r, m, line)) continue;
      const bool member = r.rfind("    ", 0) == 0 && member_prefix.size();
      v[(member && m[1].str()[0] != '[' ? member_prefix + "." : member ? member_prefix : "") + m[1].str()] = m[2];
    }
    return v;
  }
  int Beeps() const { return services_.beeps; }

  TWatchWindow* watch_ = nullptr;
  TLocalWindow* local_ = nullptr;
};

TEST_F(VariableWindowsTest, ValuesAndExpansionAreGdbsOnQemu) {
  if (!HaveTool("gdb-multiarch") || !HaveTool("qemu-system-mipsel")) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  const std::vector<Values> gdb = GdbStops({{"26", {"g", "s.a", "s.b", "block[0]", "block[1]", "block[2]"}},
                                            {"11", {"g", "s.a", "s.b", "sink"}}});
  ASSERT_EQ(gdb.size(), 2u);
  OpenBoth();
  Command(QStringLiteral("W ?g"));
  Command(QStringLiteral("W ?s"));
  Command(QStringLiteral("W ?sink"));

  RunTo("26");
  // The structure watch expands into its members on Enter; the array local on a double click.
  const int s_line = LineWith(watch_, "s = ");
  ASSERT_GE(s_line, 0);
  CursorTo(watch_, static_cast<uint32_t>(s_line));
  QTest::keyClick(watch_, Qt::Key_Return);
  const Values scalars = Parsed(Rows(local_));
  const int block_line = LineWith(local_, "block = ");
  ASSERT_GE(block_line, 0) << testing::PrintToString(Rows(local_));
  const QPoint at(local_->char_width() * 3, block_line * local_->line_height() + local_->line_height() / 2);
  QTest::mouseDClick(local_, Qt::LeftButton, Qt::NoModifier, at);
  {
    const Values watched = Parsed(Rows(watch_), "s");
    const Values elements = Parsed(Rows(local_), "block");
    SCOPED_TRACE(testing::PrintToString(Rows(watch_)) + testing::PrintToString(Rows(local_)) +
                 testing::PrintToString(gdb[0]));
    for (const char* name : {"g", "s.a", "s.b"}) EXPECT_EQ(Get(watched, name), Get(gdb[0], name)) << name;
    for (const char* name : {"x", "r"}) EXPECT_EQ(Get(scalars, name), Get(gdb[0], name)) << name;
    for (const char* name : {"block[0]", "block[1]", "block[2]"}) EXPECT_EQ(Get(elements, name), Get(gdb[0], name));
    EXPECT_EQ(RowText(local_, block_line).find("-block"), 1u);  // expanded: '-'
  }
  // The expansion survives the next stop; the leaf's locals replace big_frame's.
  RunTo("11");
  {
    const Values watched = Parsed(Rows(watch_), "s");
    const Values locals = Parsed(Rows(local_));
    SCOPED_TRACE(testing::PrintToString(Rows(watch_)) + testing::PrintToString(Rows(local_)) +
                 testing::PrintToString(gdb[1]));
    for (const char* name : {"g", "s.a", "s.b", "sink"}) EXPECT_EQ(Get(watched, name), Get(gdb[1], name)) << name;
    EXPECT_EQ(Get(locals, "x"), Get(gdb[1], "x"));
    EXPECT_EQ(locals.size(), 1u);
  }
}

TEST_F(VariableWindowsTest, WatchCommandsFromTheWindow) {
  OpenBoth();
  Command(QStringLiteral("W ?g"));
  Command(QStringLiteral("W ?s"));
  RunTo("26");
  frame_->client()->setActiveSubWindow(watch_->sub_window());
  const int s_line = LineWith(watch_, "s = ");
  ASSERT_EQ(s_line, 1);
  CursorTo(watch_, 1);
  QTest::keyClick(watch_, Qt::Key_Return);
  ASSERT_EQ(watch_->line_count(), 4u) << testing::PrintToString(Rows(watch_));

  // Delete on a member line and Ctrl+W on a head line are refused with a beep.
  CursorTo(watch_, 2);
  int beeps = Beeps();
  QTest::keyClick(watch_, Qt::Key_Delete);
  EXPECT_EQ(Beeps(), beeps + 1);
  EXPECT_EQ(watch_->line_count(), 4u);
  CursorTo(watch_, 0);
  QTest::keyClick(watch_, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(Beeps(), beeps + 2);

  // Ctrl+W on a member line: its expression becomes watch 3 (no command line involved).
  CursorTo(watch_, 3);
  QTest::keyClick(watch_, Qt::Key_W, Qt::ControlModifier);
  ASSERT_EQ(watch_->line_count(), 5u) << testing::PrintToString(Rows(watch_));
  EXPECT_NE(RowText(watch_, 4).find(" 3|"), std::string::npos) << RowText(watch_, 4);
  EXPECT_NE(RowText(watch_, 4).find("s.b = 2"), std::string::npos) << RowText(watch_, 4);
  for (const std::string& row : WindowTest::Rows()) EXPECT_EQ(row.find("s.b"), std::string::npos) << row;

  // Del on watch 1's head line deletes it; the others are numbered again.
  CursorTo(watch_, 0);
  QTest::keyClick(watch_, Qt::Key_Delete);
  ASSERT_EQ(watch_->line_count(), 4u) << testing::PrintToString(Rows(watch_));
  EXPECT_EQ(RowText(watch_, 0).substr(0, 3), " 1|");
  EXPECT_NE(RowText(watch_, 0).find("s = "), std::string::npos);

  // Ins: a rejected expression opens the dialog again; an accepted one is added.
  std::vector<QString> texts = {QStringLiteral("no_such_name"), QStringLiteral("g+1")};
  int dialogs = 0;
  std::function<void()> answer = [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d) {
      QTimer::singleShot(0, answer);
      return;
    }
    d->findChild<QComboBox*>(QStringLiteral("ctl101"))->setCurrentText(texts[static_cast<size_t>(dialogs++)]);
    if (dialogs < 2) QTimer::singleShot(0, answer);
    d->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
  };
  QTimer::singleShot(0, answer);
  QTest::keyClick(watch_, Qt::Key_Insert);
  Tick(3);
  EXPECT_EQ(dialogs, 2);
  const std::vector<std::string> rows = Rows(watch_);
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(rows.back().find("g+1 = 6"), std::string::npos) << testing::PrintToString(rows);

  // F3 deletes every watch.
  QTest::keyClick(watch_, Qt::Key_F3);
  Tick(2);
  EXPECT_EQ(watch_->line_count(), 0u);
  beeps = Beeps();
  QTest::keyClick(watch_, Qt::Key_F3);
  EXPECT_EQ(Beeps(), beeps + 1);
}

// W shows the Watch window, from its icon too, with the new watch on its cursor row, and the
// keyboard stays in the Command window: what is typed next runs there, and after the ticks
// in which the window side used to give the keys back the Command window still has them.
TEST_F(VariableWindowsTest, AWatchComesUpWithoutTakingTheKeyboard) {
  OpenBoth();
  RunTo("26");
  watch_->sub_window()->showMinimized();
  frame_->client()->setActiveSubWindow(Cmd()->sub_window());
  Cmd()->setFocus();
  QCoreApplication::processEvents();
  ASSERT_EQ(g_windows.ActiveWindowKind, kCommandWindow);
  Command(QStringLiteral("W ?g"));
  Command(QStringLiteral("W ?s"));
  Command(QStringLiteral("PF 'typed after'"));
  EXPECT_FALSE(watch_->sub_window()->isMinimized());
  EXPECT_NE(RowText(watch_, 0).find("g = 5"), std::string::npos) << RowText(watch_, 0);
  EXPECT_EQ(watch_->cursor_line(), 1u);  // the newest watch
  EXPECT_GE(RowOf("typed after"), 0);
  for (int i = 0; i < 30; ++i) {
    Tick();
    QCoreApplication::processEvents();
    ASSERT_EQ(g_windows.ActiveWindowKind, kCommandWindow) << "tick " << i;
    ASSERT_EQ(frame_->client()->activeSubWindow(), Cmd()->sub_window()) << "tick " << i;
  }
  EXPECT_EQ(QApplication::focusWidget(), Cmd());
  // The Watch window's cursor row shows it has no keys; its text is drawn.
  const QImage shown = watch_->grab(watch_->ClientRect()).toImage();
  const QColor background = ColourOf(watch_->record().colour[0]);
  EXPECT_EQ(shown.pixelColor(shown.width() - 4, watch_->line_height() + watch_->line_height() / 2), background);
}

TEST_F(VariableWindowsTest, LocalWindowWatchAndLocations) {
  OpenBoth();
  RunTo("26");
  frame_->client()->setActiveSubWindow(local_->sub_window());
  const int r_line = LineWith(local_, " r = ");
  ASSERT_GE(r_line, 0) << testing::PrintToString(Rows(local_));
  // A click puts the cursor on the line; F7 watches it.
  Tick(2);  // the press right after the activation is over
  QTest::mouseClick(local_, Qt::LeftButton, Qt::NoModifier,
                    QPoint(local_->char_width() * 3, r_line * local_->line_height() + local_->line_height() / 2));
  EXPECT_EQ(local_->cursor_line(), static_cast<uint32_t>(r_line));
  QTest::keyClick(local_, Qt::Key_F7);
  watch_->Refresh(true);
  ASSERT_EQ(watch_->line_count(), 1u);
  EXPECT_NE(RowText(watch_, 0).find("r = 0"), std::string::npos) << RowText(watch_, 0);

  // F9 shows each local's location in front of its line, and F9 again hides it.
  const std::string before = RowText(local_, r_line);
  shell::CommandEnabler state;
  local_->EnableCommand(kCmdLocalOffset, state);
  EXPECT_FALSE(state.checked);
  QTest::keyClick(local_, Qt::Key_F9);
  EXPECT_NE(RowText(local_, r_line), before);
  EXPECT_NE(RowText(local_, r_line).find(before.substr(1)), std::string::npos) << RowText(local_, r_line);
  local_->EnableCommand(kCmdLocalOffset, state);
  EXPECT_TRUE(state.checked);
  QTest::keyClick(local_, Qt::Key_F9);
  EXPECT_EQ(RowText(local_, r_line), before);
}

// At -O2 leaf's argument lives in a0: with the location display its line starts with the
// register table's name for it, as the Inspect window's label names it.
TEST_F(VariableWindowsTest, ARegisterLocalsLocationIsTheRegistersName) {
  const std::string elf = std::string(ZL_FRAME_FIXTURES) + "/gcc-O2-el.elf";
  if (!std::filesystem::exists(elf)) GTEST_SKIP() << "fixture not built";
  const std::string look = ",[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n";
  Open("", QSize(600, 300), "Watch Window=[0,0,350,260],0,11" + look + "Local Window=[350,0,700,260],0,10" + look);
  local_ = dynamic_cast<TLocalWindow*>(WindowOf(kLocalWindow));
  watch_ = dynamic_cast<TWatchWindow*>(WindowOf(kWatchWindow));
  ASSERT_NE(local_, nullptr);
  Command(QString::fromStdString("L " + elf));
  Command(QStringLiteral("G leaf"));
  for (int i = 0; i < 2000 && host::TargetRunning(); ++i) Tick();
  ASSERT_FALSE(host::TargetRunning());
  Tick(2);
  frame_->client()->setActiveSubWindow(local_->sub_window());
  QTest::keyClick(local_, Qt::Key_F9);
  local_->Refresh(true);
  const int x_line = LineWith(local_, "x = ");
  ASSERT_GE(x_line, 0) << testing::PrintToString(Rows(local_));
  EXPECT_NE(RowText(local_, x_line).find("[     R4] x = "), std::string::npos) << RowText(local_, x_line);
}

// The location display of local lines comes from the project file's display words and goes
// back there at exit, whatever F9 made of it.
TEST_F(VariableWindowsTest, TheLocalLocationDisplayIsKeptInTheProjectFile) {
  const std::string look = ",[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n";
  const std::string text = TestProjectFile(QSize(600, 300), QSize(700, 560),
                                           "Watch Window=[0,0,350,260],0,11" + look + "Local Window=[350,0,700,260],0,10" + look);
  WriteFile(QString::fromLatin1(kProjectFileName),
            std::regex_replace(text, std::regex(R"(OptWin Status=\[[^\]]*\])"), "OptWin Status=[0,0,0,1,0]"));
  frame_ = OpenMainWindow();
  ASSERT_NE(frame_, nullptr) << BoxTexts();
  Settle();
  Tick();
  watch_ = dynamic_cast<TWatchWindow*>(WindowOf(kWatchWindow));
  local_ = dynamic_cast<TLocalWindow*>(WindowOf(kLocalWindow));
  ASSERT_NE(local_, nullptr);
  Command(QString::fromStdString("L " + kElf));
  RunTo("26");
  const int r_line = LineWith(local_, "r = ");
  ASSERT_GE(r_line, 0) << testing::PrintToString(Rows(local_));
  const std::string located = RowText(local_, r_line);
  shell::CommandEnabler state;
  local_->EnableCommand(kCmdLocalOffset, state);
  EXPECT_TRUE(state.checked);
  // F9 turns it off: the line without its location; the exit writes the word without it.
  frame_->client()->setActiveSubWindow(local_->sub_window());
  QTest::keyClick(local_, Qt::Key_F9);
  const std::string plain = RowText(local_, r_line);
  EXPECT_NE(located, plain);
  EXPECT_NE(located.find(plain.substr(1)), std::string::npos) << located << " / " << plain;
  services_.answers = {shell::BoxAnswer::kOk};
  ASSERT_TRUE(frame_->close());
  frame_.reset();
  const std::string saved = ReadFile(QString::fromLatin1(kProjectFileName));
  EXPECT_NE(saved.find("OptWin Status=[0,0,0,0,0]"), std::string::npos) << saved;
}

// Stopped at a function's first instruction, before its prologue made the frame: an
// expanded local's members are read where its head line reads it, so they agree.
TEST_F(VariableWindowsTest, AtAFunctionsEntryAnExpandedLocalsMembersAgreeWithItsHead) {
  OpenBoth();
  Command("G big_frame");
  for (int i = 0; i < 2000 && host::TargetRunning(); ++i) Tick();
  ASSERT_FALSE(host::TargetRunning());
  Tick(2);
  frame_->client()->setActiveSubWindow(local_->sub_window());
  local_->Refresh(true);
  const int head_line = LineWith(local_, "+block = ");
  ASSERT_GE(head_line, 0) << testing::PrintToString(Rows(local_));
  CursorTo(local_, static_cast<uint32_t>(head_line));
  QTest::keyClick(local_, Qt::Key_Return);
  local_->Refresh(true);
  const std::string head = RowText(local_, head_line), first = RowText(local_, head_line + 1);
  const size_t brace = head.find('{');
  ASSERT_NE(brace, std::string::npos) << head;
  // The head lists the elements in hexadecimal; a member line gives its value in both.
  std::string head_value = head.substr(brace + 1, head.find_first_of(",}", brace) - brace - 1);
  for (char& c : head_value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(first.find("(0x" + head_value + ")"), std::string::npos) << head << "\n" << first;
  EXPECT_EQ(first.find("????"), std::string::npos) << first;
}

TEST_F(VariableWindowsTest, LocalWindowKeepsEachFunctionsExpansionAndCursor) {
  OpenBoth();
  RunTo("26");
  frame_->client()->setActiveSubWindow(local_->sub_window());
  CursorTo(local_, 1);
  ASSERT_NE(RowText(local_, 1).find("+block"), std::string::npos) << RowText(local_, 1);
  QTest::keyClick(local_, Qt::Key_Return);
  CursorTo(local_, 3);
  // In the leaf the window shows its one local; back in big_frame its expansion and cursor.
  RunTo("11");
  EXPECT_EQ(local_->line_count(), 1u);
  EXPECT_EQ(local_->cursor_line(), 0u);
  RunTo("27");
  EXPECT_NE(RowText(local_, 1).find("-block"), std::string::npos) << RowText(local_, 1);
  EXPECT_EQ(local_->cursor_line(), 3u);
}

}  // namespace
}  // namespace zl::win::test
