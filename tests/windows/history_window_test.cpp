// The History window on the offscreen platform, over a real traced run of the loop fixture:
// its instruction lines against objdump and nm, the page, jump and cursor rules, and the
// display-mode command that makes the trace available.
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <regex>

#include "engine/codec.h"
#include "engine/errors.h"
#include "engine/ports.h"
#include "symbolic/history_view.h"
#include "windows/app.h"
#include "windows/find_dialog.h"
#include "windows/history_window.h"
#include "windows/window_harness.h"

namespace zl::win::test {
namespace {

// The loop of the trace tests, built with line information into the test's folder.
const std::string kLoop = "loop.elf";
void BuildLoop() {
  const std::string src = ZL_TEST_SOURCE_DIR "/tests/fixtures/sim/";
  ASSERT_EQ(std::system(("mipsel-linux-gnu-gcc -march=4kc -mno-abicalls -fno-pic -G0 -O0 -nostdlib -static "
                         "-gdwarf-2 -gstrict-dwarf -Wl,--build-id=none -T " +
                         src + "link.ld " + src + "loop.S -o " + kLoop)
                            .c_str()),
            0);
}

std::string Run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buf[512];
  while (p && fgets(buf, sizeof buf, p.get())) out += buf;
  return out;
}

// address -> (word, mnemonic) as objdump shows the fixture.
struct Insn {
  uint32_t word;
  std::string mnemonic;
};
std::map<uint32_t, Insn> Objdump() {
  std::map<uint32_t, Insn> out;
  const std::string text = Run("mipsel-linux-gnu-objdump -d -M no-aliases " + kLoop);
  const std::regex line(R"(^\s*([0-9a-f]{8}):\s+([0-9a-f]{8})\s+(\S+))");
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    std::smatch m;
    if (std::regex_search(l, m, line)) {
      std::string mnemonic = m[3];
      for (char& c : mnemonic) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out[static_cast<uint32_t>(std::stoul(m[1], nullptr, 16))] = {static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)),
                                                                  mnemonic};
    }
  }
  return out;
}

uint32_t Symbol(const std::string& name) {
  return static_cast<uint32_t>(
      std::stoul(Run("mipsel-linux-gnu-nm " + kLoop + " | awk '$3==\"" + name + "\"{print $1}'"), nullptr, 16));
}

// The loop's executed path: _start's instructions, four passes of the loop, then done.
std::vector<uint32_t> LoopPath() {
  std::vector<uint32_t> path;
  const uint32_t start = Symbol("_start"), loop = Symbol("loop"), done = Symbol("done");
  for (uint32_t a = start; a < loop; a += 4) path.push_back(a);
  for (int pass = 0; pass < 4; ++pass)
    for (uint32_t a = loop; a < done; a += 4) path.push_back(a);
  path.push_back(done);
  return path;
}

const std::regex kInsnLine(R"(^ {0,6}(\d+) ([0-9A-F]{8}) (NSEQ|LSEQ|EXP )  0000 ([0-9A-F]{8})  (\S+).*$)");

// The cycle of an instruction line, -1 for other lines.
int CycleOf(const std::string& line) {
  std::smatch m;
  return std::regex_match(line, m, kInsnLine) ? std::stoi(m[1]) : -1;
}

class HistoryWindowTest : public WindowTest {
 protected:
  // The frame with the History window in its layout.
  void OpenWithHistory() {
    Open("", QSize(760, 420),
         "History Window=[0,0,700,300],0,11,[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n");
  }
  THistoryWindow* History() const { return static_cast<THistoryWindow*>(WindowOf(kHistoryWindow)); }
  // The History view the window shows (its page).
  static PagedView& Page() { return *zl::View(kHistoryView).Paged(); }

  // The window with rows rows, chosen as Ctrl+Alt+H does.
  void ShowHistory(int rows) {
    ActivateChildWindow(kHistoryWindow);
    THistoryWindow* h = History();
    ASSERT_TRUE(h->isVisible());
    h->sub_window()->resize(h->sub_window()->size() - h->size() + QSize(80 * h->char_width(), rows * h->line_height()));
    QCoreApplication::processEvents();
    ASSERT_EQ(h->rows(), rows);
    h->setFocus();
  }

  void Key(Qt::Key key) {
    QTest::keyClick(History(), key);
    QCoreApplication::processEvents();
  }

  // The loop loaded and run with G to its SDBBP, the trace recording.
  void TracedRun() {
    BuildLoop();
    frame_->app().LoadDebugFile(QDir::current().absoluteFilePath(QString::fromStdString(kLoop)).toStdString(), false);
    ASSERT_EQ(services_.boxes.size(), 0u) << BoxTexts();
    Command(QStringLiteral("G"));
    for (int i = 0; i < 200 && host::TargetRunning(); ++i) Tick();
    ASSERT_FALSE(host::TargetRunning());
    Tick(2);
    QCoreApplication::processEvents();
  }

  // The cycles of the instruction lines on the page, top first.
  std::vector<int> PageCycles() const {
    std::vector<int> cycles;
    for (int row = 1; row < History()->rows(); ++row)
      if (CycleOf(Row(row)) > 0) cycles.push_back(CycleOf(Row(row)));
    return cycles;
  }

  std::string Row(int row) const {
    int length = History()->FormatLine(row);
    std::string text(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // The lines the page shows: *lines counts them, each instruction line's cycle counts up
  // from 1 and its word is objdump's, its address goes to *executed; check sees every line
  // and, for an instruction line, its fields.
  void ShownFrames(const std::map<uint32_t, Insn>& objdump, std::vector<uint32_t>* executed, int* lines,
                   const std::function<void(const std::string& line, const std::smatch* insn)>& check) const {
    for (int row = 1; row < History()->rows(); ++row) {
      const std::string line = Row(row);
      if (line.empty()) continue;
      ++*lines;
      std::smatch m;
      if (!std::regex_match(line, m, kInsnLine)) {
        check(line, nullptr);
        continue;
      }
      const uint32_t address = static_cast<uint32_t>(std::stoul(m[2], nullptr, 16));
      executed->push_back(address);
      EXPECT_EQ(std::stoi(m[1]), static_cast<int>(executed->size())) << line;
      ASSERT_TRUE(objdump.count(address)) << line;
      EXPECT_EQ(static_cast<uint32_t>(std::stoul(m[4], nullptr, 16)), objdump.at(address).word) << line;
      check(line, &m);
    }
  }
};

TEST_F(HistoryWindowTest, HiddenAtStartAndTheTraceRefusedUntilTheDisplayModeCommand) {
  OpenWithHistory();
  ASSERT_NE(History(), nullptr);
  EXPECT_FALSE(History()->isVisible());
  EXPECT_FALSE(host::TraceAvailable());
  Command(QStringLiteral("TS"));
  const std::vector<std::string> rows = Rows();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                          [](const std::string& r) { return r.find(Utf8ToCp932("コマンド エラー")) != std::string::npos; }))
      << "TS is refused";

  ShowHistory(12);
  EXPECT_EQ(History()->DisplayModeText(), QString::fromUtf8("ﾀﾞﾝﾌﾟ表示(&D)\tF3"));
  Key(Qt::Key_F3);  // the dump form, and the trace becomes available
  EXPECT_TRUE(host::TraceAvailable());
  EXPECT_EQ(host::HistoryDisplayMode(), 1);
  EXPECT_EQ(History()->DisplayModeText(), QString::fromUtf8("逆ｱｾﾝﾌﾞﾙ表示(&A)\tF3"));
  EXPECT_EQ(Row(0), "  Cycle Cnt 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
  Key(Qt::Key_F3);
  EXPECT_EQ(host::HistoryDisplayMode(), 2);
  EXPECT_EQ(Row(0), "  Cycle Address  Stat  EXT  Data/Code Instruction");
  // Nothing traced yet: the heading alone, and no jump.
  EXPECT_EQ(Page().LineCount(), 1u);
  EXPECT_FALSE(frame_->router().Query(kCmdHistoryJump).enabled);
}

// The History button of the window bar is grey while the trace is unavailable, and its tip
// (on rest and on press alike) says how to make it usable; with the trace on, its own hint.
TEST_F(HistoryWindowTest, TheGreyHistoryButtonsTipSaysHowToMakeTheTraceUsable) {
  OpenWithHistory();
  QToolBar* bar = frame_->app().window_bar();
  QWidget* button = bar->widgetForAction(frame_->router().Action(kCmdShowHistory));
  ASSERT_NE(button, nullptr);
  auto tip = [&] {
    frame_->router().RunEnablers();
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(button, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  const QString why = QString::fromUtf8("ﾄﾚｰｽは使用できません。Ctrl+Alt+Hでﾋｽﾄﾘｳｲﾝﾄﾞｳを選び、F3で表示を切り替えると使用できます");
  for (bool on_rest : {false, true}) {
    if (on_rest != frame_->router().Query(kCmdHintMode).checked) frame_->router().Execute(kCmdHintMode);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(tip(), why) << on_rest;
  }
  EXPECT_EQ(frame_->router().Action(kCmdShowHistory)->statusTip(), why);
  ShowHistory(12);
  Key(Qt::Key_F3);
  EXPECT_EQ(tip(), QString::fromUtf8("ﾋｽﾄﾘ"));
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(frame_->router().Action(kCmdShowHistory)->statusTip(), QString::fromUtf8("ﾋｽﾄﾘｳｲﾝﾄﾞｳを表示します"));
}

TEST_F(HistoryWindowTest, AfterATracedRunTheInstructionLinesAreTheExecutedPathAsObjdumpShowsIt) {
  OpenWithHistory();
  ShowHistory(kHistoryMaxRows);
  Key(Qt::Key_F3);
  Key(Qt::Key_F3);
  TracedRun();
  const std::map<uint32_t, Insn> objdump = Objdump();
  ASSERT_FALSE(objdump.empty());

  // All of it fits on one page: the exact count, no scroll bar, the rows as the widget paints them.
  const uint32_t line_count = Page().LineCount();
  EXPECT_FALSE(Page().ScrollBarShown());
  EXPECT_FALSE(History()->scroll_bar()->isVisibleTo(History()));
  std::vector<uint32_t> executed;
  int lines = 0;
  ASSERT_NO_FATAL_FAILURE(ShownFrames(objdump, &executed, &lines, [&](const std::string& line, const std::smatch* m) {
    if (!m) return;
    const Insn& insn = objdump.at(static_cast<uint32_t>(std::stoul((*m)[2], nullptr, 16)));
    EXPECT_EQ((*m)[5].str(), insn.word == 0 ? "NOP" : insn.mnemonic) << line;
  }));
  EXPECT_EQ(executed, LoopPath());
  EXPECT_EQ(line_count, static_cast<uint32_t>(1 + lines));
  // Labels are frame headers in the line-number colour; instruction lines in the text colour.
  const QImage shown = History()->grab(History()->ClientRect()).toImage();
  const QColor background = ColourOf(History()->record().colour[0]);
  int painted_rows = 0;
  for (int row = 0; row <= lines; ++row) {
    const QRect cells(0, row * History()->line_height(), 20 * History()->char_width(), History()->line_height());
    if (PixelsOtherThan(shown, cells, background) > 0) ++painted_rows;
  }
  EXPECT_EQ(painted_rows, lines + 1);
  const QRect below(0, (lines + 1) * History()->line_height(), History()->width(), History()->line_height());
  EXPECT_EQ(PixelsOtherThan(shown, below, background), 0);
}

// A run stopped by a breakpoint after the trace memory filled: the frames are the newest
// records of what ran, the breakpoint's instruction (which did not run) none of them, and
// each time stamp is the step from the instruction before.
TEST_F(HistoryWindowTest, AfterTheTraceMemoryFilledTheFramesEndBeforeTheBreakpoint) {
  WriteFile(QStringLiteral("small.board"), "trace_size 16\n");
  ::setenv("ZLPROBE_BOARD", "small.board", 1);
  OpenWithHistory();
  ::unsetenv("ZLPROBE_BOARD");
  ShowHistory(kHistoryMaxRows);
  Key(Qt::Key_F3);
  Key(Qt::Key_F3);
  BuildLoop();
  frame_->app().LoadDebugFile(QDir::current().absoluteFilePath(QString::fromStdString(kLoop)).toStdString(), false);
  Command(QStringLiteral("BP done"));
  Command(QStringLiteral("G"));
  for (int i = 0; i < 200 && host::TargetRunning(); ++i) Tick();
  ASSERT_FALSE(host::TargetRunning());
  Tick(2);
  QCoreApplication::processEvents();

  // Sixteen records: the last two passes of the loop, a store and a load in each.
  std::vector<uint32_t> path = LoopPath();
  path.pop_back();  // done: the breakpoint stopped before it
  const std::vector<uint32_t> expected(path.end() - 12, path.end());
  const std::map<uint32_t, Insn> objdump = Objdump();
  const std::regex time(R"(^ {17}time= 000,000,000,000\.\dus$)");
  std::vector<uint32_t> executed;
  int lines = 0;
  ASSERT_NO_FATAL_FAILURE(ShownFrames(objdump, &executed, &lines, [&](const std::string& line, const std::smatch*) {
    EXPECT_EQ(line.find("????"), std::string::npos) << line;
    if (line.find("time=") != std::string::npos) {
      EXPECT_TRUE(std::regex_match(line, time)) << line;
    }
  }));
  EXPECT_EQ(executed, expected);
  // The widget paints those lines and nothing below them.
  const QImage shown = History()->grab(History()->ClientRect()).toImage();
  const QColor background = ColourOf(History()->record().colour[0]);
  for (int row = 0; row <= lines + 1; ++row) {
    const QRect cells(0, row * History()->line_height(), History()->ClientRect().width(), History()->line_height());
    EXPECT_EQ(PixelsOtherThan(shown, cells, background) > 0, row <= lines) << row;
  }
}

TEST_F(HistoryWindowTest, PagesJumpsAndTheCursorStayWithinTheFrames) {
  OpenWithHistory();
  ShowHistory(8);
  Key(Qt::Key_F3);
  Key(Qt::Key_F3);
  TracedRun();
  const int page = History()->rows() - 1;
  const std::vector<uint32_t> path = LoopPath();
  const int last_cycle = static_cast<int>(path.size());
  EXPECT_TRUE(Page().ScrollBarShown());
  EXPECT_EQ(Row(1), "_start:");
  ASSERT_FALSE(PageCycles().empty());
  EXPECT_EQ(PageCycles().front(), 1);

  // Pages down, collected: every line once, in order, ending on the last page with the
  // cursor on the last row.
  std::vector<std::string> seen;
  for (int row = 1; row <= page; ++row) seen.push_back(Row(row));
  for (int i = 0; i < 20 && Page().CursorRow() != History()->rows() - 1; ++i) {
    Key(Qt::Key_PageDown);
    for (int row = 1; row <= page; ++row) seen.push_back(Row(row));
  }
  EXPECT_EQ(Page().CursorRow(), History()->rows() - 1);
  EXPECT_EQ(PageCycles().back(), last_cycle);
  const std::string last_row = Row(page);
  EXPECT_NE(last_row, "");
  Key(Qt::Key_PageDown);  // at the end: the same last page
  EXPECT_EQ(Row(page), last_row);
  std::vector<int> cycles;
  for (const std::string& line : seen)
    if (CycleOf(line) > 0 && (cycles.empty() || CycleOf(line) > cycles.back())) cycles.push_back(CycleOf(line));
  EXPECT_EQ(cycles.size(), path.size());

  // Ctrl+Q Ctrl+R goes to the first frame, Ctrl+Q Ctrl+C to the last.
  auto quick = [&](Qt::Key key) {
    QTest::keyClick(History(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(History(), key, Qt::ControlModifier);
    QCoreApplication::processEvents();
  };
  quick(Qt::Key_R);
  EXPECT_EQ(Row(1), "_start:");
  ASSERT_FALSE(PageCycles().empty());
  EXPECT_EQ(PageCycles().front(), 1);
  quick(Qt::Key_C);
  ASSERT_FALSE(PageCycles().empty());
  EXPECT_EQ(PageCycles().back(), last_cycle);
  EXPECT_EQ(Row(page), last_row);

  auto jump = [&](const QString& text) {
    QTimer::singleShot(0, [text] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->windowTitle(), QString::fromUtf8("ﾌﾚｰﾑ番号へｼﾞｬﾝﾌﾟ"));
      d->findChild<QLineEdit*>(QStringLiteral("ctl100"))->setText(text);
      d->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
    });
    Key(Qt::Key_F6);
  };
  struct Case {
    const char* text;
    int top_cycle;     // the cycle of the first instruction line at the top (0: the last page)
  } cases[] = {
      {"10", 10},
      {"0", 1},          // below the first frame: the first
      {"-5", 1},
      {"99999", 0},      // past the end: the end
      {"2147483647", 0},
      {"4", 4},
  };
  for (const Case& c : cases) {
    jump(QString::fromUtf8(c.text));
    const std::vector<int> cycles = PageCycles();
    ASSERT_FALSE(cycles.empty()) << c.text;
    if (c.top_cycle == 0) {
      EXPECT_EQ(cycles.back(), last_cycle) << c.text;
      EXPECT_EQ(Row(page), last_row) << c.text;
    } else {
      EXPECT_EQ(cycles.front(), c.top_cycle) << c.text << ": " << Row(1);
    }
  }

  // From the top: up does nothing; the cursor walks down, then the lines scroll by one.
  jump(QStringLiteral("1"));
  const std::string top = Row(1);
  for (int i = 0; i < page + 1; ++i) Key(Qt::Key_Up);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(Row(1), top);
  EXPECT_EQ(Page().CursorRow(), 1);
  for (int i = 0; i < page - 1; ++i) Key(Qt::Key_Down);
  EXPECT_EQ(Page().CursorRow(), page);
  const std::string second = Row(2);
  Key(Qt::Key_Down);
  EXPECT_EQ(Row(1), second);
  Key(Qt::Key_Up);
  Key(Qt::Key_Up);
  EXPECT_EQ(Page().CursorRow(), page - 2);

  // Another form resets the position: the dump form from the first cycle, then back.
  jump(QStringLiteral("20"));
  Key(Qt::Key_F3);
  EXPECT_EQ(host::HistoryDisplayMode(), 1);
  EXPECT_EQ(Row(0), "  Cycle Cnt 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
  EXPECT_EQ(Page().CursorRow(), 1);
  Key(Qt::Key_F3);
  EXPECT_EQ(Row(1), "_start:");
}

// A trace longer than the window: the bar shows beside the rows, and its thumb, its page
// steps and its ends move the lines.
TEST_F(HistoryWindowTest, TheScrollBarShowsForALongTraceAndMovesTheLines) {
  OpenWithHistory();
  ShowHistory(8);
  Key(Qt::Key_F3);
  Key(Qt::Key_F3);
  EXPECT_FALSE(History()->scroll_bar()->isVisibleTo(History()));
  TracedRun();
  const int last_cycle = static_cast<int>(LoopPath().size());
  QScrollBar* bar = History()->scroll_bar();
  ASSERT_TRUE(bar->isVisibleTo(History()));
  EXPECT_EQ(bar->value(), 0);
  EXPECT_LT(History()->ClientRect().width(), History()->width());
  // The bar is drawn right of the rows: the grab shows more than the background there.
  const QImage shown = History()->grab().toImage();
  const QRect strip(History()->ClientRect().width(), 0, bar->width(), History()->height());
  EXPECT_GT(PixelsOtherThan(shown, strip, ColourOf(History()->record().colour[0])), 0);

  // The thumb dragged a quarter of the way: lines from within the trace.
  bar->setSliderDown(true);
  bar->setSliderPosition(250);
  bar->setSliderDown(false);
  QCoreApplication::processEvents();
  std::vector<int> cycles = PageCycles();
  ASSERT_FALSE(cycles.empty());
  EXPECT_GT(cycles.front(), 1);
  EXPECT_LT(cycles.back(), last_cycle);
  EXPECT_GT(bar->value(), 0);
  EXPECT_LT(bar->value(), 1000);
  // A page step down moves the lines on.
  const int before = cycles.front();
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  QCoreApplication::processEvents();
  ASSERT_FALSE(PageCycles().empty());
  EXPECT_GT(PageCycles().front(), before);
  // The ends: the last cycle with the thumb at the end, then the first line again.
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  QCoreApplication::processEvents();
  ASSERT_FALSE(PageCycles().empty());
  EXPECT_EQ(PageCycles().back(), last_cycle);
  EXPECT_EQ(bar->value(), 1000);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  QCoreApplication::processEvents();
  EXPECT_EQ(Row(1), "_start:");
  EXPECT_EQ(bar->value(), 0);
  // A line step down from the top moves by one line.
  const std::string second = Row(2);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCoreApplication::processEvents();
  EXPECT_EQ(Row(1), second);
}

// The find walks the trace from the cursor's line: the loop's first instruction is found in
// each pass in turn (down, then up again), the hit becomes the cursor's line and is drawn
// inverted; a text found nowhere leaves the window where it was.
TEST_F(HistoryWindowTest, TheFindGoesToEachExecutionOfAnInstructionInTurn) {
  OpenWithHistory();
  ShowHistory(8);
  Key(Qt::Key_F3);
  Key(Qt::Key_F3);
  TracedRun();
  const std::vector<uint32_t> path = LoopPath();
  const uint32_t loop = Symbol("loop"), done = Symbol("done");
  // The address between blanks: the instruction's own lines, not the branch back to it.
  char text[11];
  std::snprintf(text, sizeof text, " %08X ", loop);
  const QString address = QString::fromLatin1(text);
  std::vector<int> passes;  // the cycles (counted from 1) that ran the loop's first instruction
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i] == loop) passes.push_back(static_cast<int>(i + 1));
  ASSERT_EQ(passes.size(), 4u);

  // Ctrl+F opens the find dialog; its text is searched downwards.
  QTimer::singleShot(0, [address] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->findChild<QComboBox*>(QStringLiteral("ctl100"))->setCurrentText(address);
    d->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
  });
  QTest::keyClick(History(), Qt::Key_F, Qt::ControlModifier);
  QCoreApplication::processEvents();
  const auto cursor_cycle = [&] { return CycleOf(Row(Page().CursorRow())); };
  EXPECT_EQ(cursor_cycle(), passes[0]);
  // The cursor row is inverted (the window has the focus), the hit on it inverted again.
  const int row = Page().CursorRow();
  const int column = static_cast<int>(Row(row).find(text));
  ASSERT_GE(column, 1);
  const QImage shown = History()->grab(History()->ClientRect()).toImage();
  const auto cell = [&](int col) {
    return shown.pixelColor(col * History()->char_width() + 1, row * History()->line_height() + 1);
  };
  EXPECT_EQ(cell(column), ColourOf(Complement(History()->record().colour[1])));
  EXPECT_EQ(cell(column - 1), ColourOf(Complement(History()->record().colour[0])));

  for (size_t pass = 1; pass < passes.size(); ++pass) {
    ASSERT_TRUE(History()->FindString(true)) << pass;
    EXPECT_EQ(cursor_cycle(), passes[pass]) << pass;
  }
  // Past the last pass: nothing, and the cursor stays.
  EXPECT_FALSE(History()->FindString(true));
  EXPECT_EQ(cursor_cycle(), passes.back());
  // Upwards: the pass before.
  History()->search_direction = 0;
  ASSERT_TRUE(History()->FindString(true));
  EXPECT_EQ(cursor_cycle(), passes[2]);
  History()->search_direction = 1;

  // The last instruction lies on the last page: the cursor goes onto it there.
  std::snprintf(text, sizeof text, " %08X ", done);
  SearchStrings().prepend(QString::fromLatin1(text));
  ASSERT_TRUE(History()->FindString(true));
  EXPECT_EQ(cursor_cycle(), static_cast<int>(path.size()));
  EXPECT_EQ(PageCycles().back(), static_cast<int>(path.size()));

  SearchStrings().prepend(QStringLiteral("NOWHERE"));
  EXPECT_FALSE(History()->FindString(true));
  EXPECT_EQ(cursor_cycle(), static_cast<int>(path.size()));
}

TEST_F(HistoryWindowTest, WhileTheTraceSamplesTheWindowSaysSoAndF7StopsTheSampling) {
  OpenWithHistory();
  ShowHistory(12);
  Key(Qt::Key_F3);
  Key(Qt::Key_F3);
  ASSERT_EQ(std::system("printf '.set noreorder\\n.globl _start\\n_start: b _start\\n nop\\n' | "
                        "mipsel-linux-gnu-as -march=4kc -gdwarf-2 -o spin.o - && "
                        "mipsel-linux-gnu-ld -Ttext=0x80100000 -e _start -o spin.elf spin.o"),
            0);
  frame_->app().LoadDebugFile(QDir::current().absoluteFilePath(QStringLiteral("spin.elf")).toStdString(), false);
  g_fake_ms_step = 10;  // the run is watched for a while before the prompt comes back
  Command(QStringLiteral("G"));
  Tick(3);
  ASSERT_TRUE(host::TargetRunning());
  History()->Repaint();
  EXPECT_EQ(Row(0), Utf8ToCp932("ヒストリトレースサンプル中です"));
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(History()->SamplingText(), QString::fromUtf8("ﾋｽﾄﾘｽﾄｯﾌﾟ(&S)\tF7"));
  EXPECT_TRUE(frame_->router().Query(kCmdHistorySampling).enabled);
  EXPECT_FALSE(frame_->router().Query(kCmdTraceModeSettings).enabled);
  // No find while the trace samples.
  EXPECT_FALSE(frame_->router().Query(kCmdFind).enabled);
  SearchStrings().prepend(QStringLiteral("NOP"));
  EXPECT_FALSE(History()->FindString(true));

  Key(Qt::Key_F7);  // sampling stops: the trace can be shown, the target runs on
  Tick(2);
  EXPECT_TRUE(host::TargetRunning());
  EXPECT_TRUE(host::TraceShown());
  EXPECT_EQ(History()->SamplingText(), QString::fromUtf8("ﾋｽﾄﾘ実行(&G)\tF7"));
  EXPECT_EQ(Row(0), "  Cycle Address  Stat  EXT  Data/Code Instruction");

  frame_->router().Execute(kCmdForceBreak);
  for (int i = 0; i < 50 && host::TargetRunning(); ++i) Tick();
  ASSERT_FALSE(host::TargetRunning());
  EXPECT_FALSE(frame_->router().Query(kCmdHistorySampling).enabled);
  EXPECT_TRUE(frame_->router().Query(kCmdTraceModeSettings).enabled);
}

// The dump form shows the sampling as the disassembly form does, also once the trace memory
// has filled: the form chosen to show the trace does not change how it is recorded.
TEST_F(HistoryWindowTest, WhileTheTraceSamplesTheDumpFormSaysSoToo) {
  WriteFile(QStringLiteral("small.board"), "trace_size 16\n");
  ::setenv("ZLPROBE_BOARD", "small.board", 1);
  OpenWithHistory();
  ::unsetenv("ZLPROBE_BOARD");
  ShowHistory(12);
  Key(Qt::Key_F3);
  ASSERT_EQ(host::HistoryDisplayMode(), 1);
  ASSERT_EQ(std::system("printf '.set noreorder\\n.globl _start\\n_start: b _start\\n nop\\n' | "
                        "mipsel-linux-gnu-as -march=4kc -gdwarf-2 -o spin.o - && "
                        "mipsel-linux-gnu-ld -Ttext=0x80100000 -e _start -o spin.elf spin.o"),
            0);
  frame_->app().LoadDebugFile(QDir::current().absoluteFilePath(QStringLiteral("spin.elf")).toStdString(), false);
  g_fake_ms_step = 10;
  Command(QStringLiteral("G"));
  Tick(20);  // more than the sixteen records the trace memory holds have run
  ASSERT_TRUE(host::TargetRunning());
  History()->Repaint();
  EXPECT_EQ(Row(0), Utf8ToCp932("ヒストリトレースサンプル中です"));
  EXPECT_EQ(Row(1), "");
  const QImage shown = History()->grab(History()->ClientRect()).toImage();
  EXPECT_TRUE(PictureRowShows(History(), shown, 0, Utf8ToCp932("ヒストリトレースサンプル中です")));
  EXPECT_EQ(History()->SamplingText(), QString::fromUtf8("ﾋｽﾄﾘｽﾄｯﾌﾟ(&S)\tF7"));
  frame_->router().Execute(kCmdForceBreak);
  for (int i = 0; i < 50 && host::TargetRunning(); ++i) Tick();
  ASSERT_FALSE(host::TargetRunning());
  History()->Repaint();
  EXPECT_EQ(Row(0), "  Cycle Cnt 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
}

}  // namespace
}  // namespace zl::win::test
