// The twin Code windows with a loaded program: the current one shows the code pane (source
// and the PC row), clicks reach the engine's code cursor and breakpoints, a file lock keeps
// one window on its file while the other takes the rest; and the request-9 rule as a table.
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>
#include <QMouseEvent>

#include <QComboBox>

#include <cstdio>
#include <map>
#include <memory>
#include <regex>

#include "engine/ports.h"
#include "shell/command_table.h"
#include "tests/symbolic/tool_run.h"
#include "tests/windows/window_harness.h"
#include "windows/code_window.h"
#include "windows/inspect_window.h"
#include "windows/variable_windows.h"
#include "windows/find_dialog.h"

namespace zl::win::test {
namespace {

TEST(CodeWindowChoiceTest, TheRequestNineRule) {
  struct Case {
    const char* what;
    CodeWindowChoice choice;
    bool other;
  } cases[] = {
      {"no lock keeps", {kLockNone}, false},
      {"an iconic twin keeps, even with the current one iconic", {kLockFile, true, true, false, 0, 0x50, 0x40, 0x20}, false},
      {"an iconic current window uses the other", {kLockNone, true}, true},
      {"file lock, PC inside keeps", {kLockFile, false, false, true, 0, 0x50, 0x40, 0x20}, false},
      {"file lock, PC outside uses the other", {kLockFile, false, false, true, 0, 0x60, 0x40, 0x20}, true},
      {"file lock, PC below the range uses the other", {kLockFile, false, false, false, 0, 0x3C, 0x40, 0x20}, true},
      {"function lock, PC inside keeps", {kLockFunction, false, false, false, 0, 0x40, 0x40, 0x20}, false},
      {"the twin of a lock, PC inside: the other", {kLockOtherSide | kLockFile, false, false, false, 0, 0x44, 0x40, 0x20}, true},
      {"the twin of a lock, PC outside keeps", {kLockOtherSide | kLockFunction, false, false, false, 0, 0x80, 0x40, 0x20}, false},
      {"a range at the top of memory", {kLockFile, false, false, false, 0, 0xFFFFFFFC, 0xFFFFFF00, 0x100}, false},
      {"flip: the stop of a run keeps", {kLockFlip, false, false, true, 0x1000}, false},
      {"flip: another file uses the other", {kLockFlip, false, false, true, 0}, true},
      {"flip: a step hint uses the other", {kLockFlip, false, false, false, 1}, true},
      {"flip: the same file after a step keeps", {kLockFlip, false, false, false, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(UseOtherCodeWindow(c.choice), c.other) << c.what;
}

// The kind follows the title; "Code" also switches the user interface to English.
TEST(CodeWindowTitle, TheTitleGivesTheKindAndCodeMeansEnglish) {
  struct Case {
    const char* title;
    WindowKind kind;
    bool english;
  } cases[] = {
      {"Code", kCodeWindow, true},
      {"コード", kCodeWindow, false},
      {"コード-1", kCode1Window, false},
  };
  for (const Case& c : cases) {
    ResetEverything();
    QMdiArea client;
    auto* window = new TCODEWindow(&client, QString::fromUtf8(c.title));
    EXPECT_EQ(window->kind(), c.kind) << c.title;
    EXPECT_EQ(host::EnglishTexts(), c.english) << c.title;
  }
  ResetEverything();
}

const std::string kProgram = ZL_TEST_BINARY_DIR "/tests/fixtures/elf/programs/gcc-el.elf";

class CodeWindowTest : public WindowTest {
 protected:
  // The frame with both Code windows side by side above the Command window, the fixture's
  // sources in the working folder and the program loaded and stopped at main.c:42; more
  // window lines for the project file.
  void OpenStopped(const std::string& more = "", const std::string& program = kProgram) {
    OpenCodeWindows(more);
    Command(QString::fromStdString("L " + program));
    Command(QStringLiteral("BP .main.c:42"));
    Command(QStringLiteral("G"));
    WaitForStop();
    ASSERT_FALSE(host::TargetRunning());
    QCoreApplication::processEvents();
  }
  void OpenCodeWindows(const std::string& more = "") {
    for (const char* name : {"main.c", "shapes.c", "text.c", "program.h"})
      ASSERT_TRUE(QFile::copy(QStringLiteral(ZL_TEST_SOURCE_DIR "/tests/fixtures/elf/") + QLatin1String(name),
                              QDir::currentPath() + QLatin1Char('/') + QLatin1String(name)));
    const std::string look = ",[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n";
    Open("", QSize(760, 200),
         "Code Window=[0,0,500,330],0,10" + look + "Code1 Window=[500,0,1000,330],0,11" + look + more);
    code_ = dynamic_cast<TCODEWindow*>(WindowOf(kCodeWindow));
    code1_ = dynamic_cast<TCODEWindow*>(WindowOf(kCode1Window));
    ASSERT_NE(code_, nullptr);
    ASSERT_NE(code1_, nullptr);
    ASSERT_EQ(code_->twin(), code1_);
    ASSERT_EQ(code1_->twin(), code_);
  }

  // The engine sees the stop at its next polls and ends the command.
  void WaitForStop() {
    for (int i = 0; i < 100000 && (host::TargetRunning() || host::Busy()); ++i) Tick();
    Tick();
    QCoreApplication::processEvents();
  }

  // A Code window's row: its text and the attribute of its first text cell.
  struct Row {
    std::string text;
    uint8_t attribute;
  };
  static Row CodeRow(TCODEWindow* window, int row) {
    int length = window->FormatLine(row);
    return {std::string(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length)),
            length > 5 ? g_line.attr[5] : uint8_t{0}};
  }
  // The row that shows source line n (-1 none).
  static int RowOfLine(TCODEWindow* window, int n) {
    char head[8];
    std::snprintf(head, sizeof head, "%04d|", n);
    for (int r = 0; r < window->rows(); ++r)
      if (CodeRow(window, r).text.rfind(head, 0) == 0) return r;
    return -1;
  }
  static QString Title(TCODEWindow* window) { return window->sub_window()->windowTitle(); }
  // The colour the widget shows near the right end of a row (past any text).
  static QColor RowColour(TCODEWindow* window, int row) {
    QImage image = window->grab(window->ClientRect()).toImage();
    return image.pixelColor((window->columns() - 2) * window->char_width(), row * window->line_height() + 1);
  }
  QPoint CellCentre(TCODEWindow* window, int col, int row) const {
    return QPoint(col * window->char_width() + window->char_width() / 2, row * window->line_height() + 2);
  }
  // Activates a window; the press that activates a window is not a click, so the ticks
  // pass that end its activation.
  void Activate(TCODEWindow* window) {
    frame_->client()->setActiveSubWindow(window->sub_window());
    window->setFocus();
    QCoreApplication::processEvents();
    Tick(12);
  }
  void RunCommand(TCODEWindow* window, int id) {
    shell::CommandEnabler state;
    ASSERT_TRUE(window->EnableCommand(id, state));
    ASSERT_TRUE(state.enabled) << id;
    window->ExecuteCommand(id);
  }

  // The code cursor to a cell of a shown source line (its text column: the cell after the
  // line's "0042|").
  void CursorTo(int line, int text_column) {
    const int row = RowOfLine(code_, line);
    ASSERT_GE(row, 0) << line;
    Activate(code_);
    QTest::mouseClick(code_, Qt::LeftButton, Qt::NoModifier, CellCentre(code_, 5 + text_column, row));
    ASSERT_TRUE(host::CodeCursorActive());
  }
  // Answers the expression dialogs that open with the texts in turn (an empty text, or no
  // text left, cancels: a dialog never waits); dialogs_ counts them. A new call ends the
  // answers of the one before.
  void AnswerDialogs(std::vector<QString> texts) {
    texts_ = std::move(texts);
    dialogs_ = 0;
    const int generation = ++generation_;
    answer_ = [this, generation] {
      if (generation != generation_) return;
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) {
        QTimer::singleShot(0, &answers_, answer_);
        return;
      }
      const auto n = static_cast<size_t>(dialogs_++);
      dialog->findChild<QComboBox*>(QStringLiteral("ctl101"))->setCurrentText(n < texts_.size() ? texts_[n] : QString());
      QTimer::singleShot(0, &answers_, answer_);
      dialog->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
    };
    QTimer::singleShot(0, &answers_, answer_);
  }
  static std::string ListRow(TListWindow* window, int row) {
    const int length = window->FormatLine(row);
    std::string text(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // Whether a list window's row shows ink on the widget.
  static bool RowDrawn(TListWindow* window, int row) {
    QImage image = window->grab(window->ClientRect()).toImage();
    const QColor background = ColourOf(window->record().colour[0]);
    for (int y = row * window->line_height(); y < (row + 1) * window->line_height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) != background) return true;
    return false;
  }

  TCODEWindow* code_ = nullptr;
  TCODEWindow* code1_ = nullptr;
  std::vector<QString> texts_;
  int dialogs_ = 0;
  int generation_ = 0;
  std::function<void()> answer_;
  QObject answers_;  // the answers' timers end with the test
};

// gdb's print of an expression in the fixture's file (initialised data only), "$1 = " cut.
std::string GdbPrint(const std::string& expression) {
  zl::test::ToolResult r = zl::test::RunTool({"gdb-multiarch", "-nx", "-batch", "-ex", "print " + expression, kProgram});
  std::smatch m;
  return std::regex_search(r.output, m, std::regex(R"(\$1 = (.*))")) ? m[1].str() : r.output;
}

// A disassembly find for a text that is not there runs on towards the top of memory; Esc,
// queued before the search starts or pressed while it runs, ends it as not found, with the
// pane as it was.
TEST_F(CodeWindowTest, EscEndsADisassemblyFindThatFindsNothing) {
  // Every address is valid: the search starts 1 MB below the top of memory, so that even
  // uncancelled it ends (at the top, 262,144 rows on).
  WriteFile(QStringLiteral("ZLXQM32X.CFG"), "; every address is valid\n");
  OpenCodeWindows();
  Command(QStringLiteral("U FFF00000"));
  Activate(code_);
  QTest::mouseClick(code_, Qt::LeftButton, Qt::NoModifier, CellCentre(code_, 12, 2));  // the code cursor
  ASSERT_EQ(CodeRow(code_, 0).text.substr(0, 8), "FFF00000");
  UpdateSearchStrings(QStringLiteral("no such text"));
  const struct {
    const char* what;
    bool queued;
  } cases[] = {{"queued before", true}, {"pressed while it runs", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // While it runs: on the desktop's fifth turn.
    QTimer turns;
    int turn = 0;
    QObject::connect(&turns, &QTimer::timeout, [&] {
      if (++turn < 5) return;
      turns.stop();
      QTest::keyClick(code_, Qt::Key_Escape);
    });
    if (c.queued)
      QCoreApplication::postEvent(code_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    else
      turns.start(0);
    g_gui_request.find = FindRequest{};
    QTest::keyClick(code_, Qt::Key_L, Qt::ControlModifier);  // find next
    Tick(2);
    EXPECT_EQ(g_gui_request.find.mode & kFindDisassembly, uint32_t{kFindDisassembly});
    EXPECT_EQ(g_gui_request.find.found, 0u);
    EXPECT_LT(g_gui_request.find.slides, 1000u) << "the search ran on";
    if (!c.queued) {
      EXPECT_GT(g_gui_request.find.slides, 0u) << "it had run past the pane";
    }
    EXPECT_EQ(services_.status.back().first, shell::String(721));
    EXPECT_EQ(CodeRow(code_, 0).text.substr(0, 8), "FFF00000");
  }
}

// The caret stands on the code cursor's cell after a click and after each cursor key.
TEST_F(CodeWindowTest, TheCaretFollowsTheCodeCursor) {
  OpenStopped();
  Activate(code_);
  const int row = RowOfLine(code_, 43);
  ASSERT_GE(row, 0);
  auto caret = [&] { return static_cast<QWidget*>(code_)->inputMethodQuery(Qt::ImCursorRectangle).toRect().topLeft(); };
  auto cell = [&](int col, int r) { return QPoint(col * code_->char_width(), r * code_->line_height()); };
  QTest::mouseClick(code_, Qt::LeftButton, Qt::NoModifier, CellCentre(code_, 12, row));
  EXPECT_EQ(caret(), cell(12, row));
  QTest::keyClick(code_, Qt::Key_Right);
  EXPECT_EQ(caret(), cell(13, row));
  QTest::keyClick(code_, Qt::Key_Down);
  EXPECT_EQ(caret(), cell(13, row + 1));
}

// The keys the Code window's menu promises and its scroll bar: Ctrl+Q with a plain letter
// acts as with Ctrl held (L: the line dialog); Ctrl+Q Ctrl+R and Ctrl+Q Ctrl+C show the
// file's first and last page; the thumb let go at the top or the bottom does the same; a
// mouse selection takes the code cursor's row mark away and gives it back.
TEST_F(CodeWindowTest, PrefixKeysTheThumbAndTheCursorMarkDuringASelection) {
  OpenStopped();
  const int row = RowOfLine(code_, 43);
  ASSERT_GE(row, 0);
  Activate(code_);
  QTest::mouseClick(code_, Qt::LeftButton, Qt::NoModifier, CellCentre(code_, 12, row));
  ASSERT_TRUE(host::CodeCursorActive());
  auto mark = [&](int r) {
    code_->FormatLine(r);
    return g_line.attr[0];
  };
  EXPECT_EQ(mark(row), 0x30);
  code_->BeginSelection();
  EXPECT_NE(mark(row), 0x30);
  code_->EndSelection();
  EXPECT_EQ(mark(row), 0x30);

  QString dialog_title;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog_title = dialog->windowTitle();
    dialog->reject();
  });
  QTest::keyClick(code_, Qt::Key_Q, Qt::ControlModifier);
  QTest::keyClick(code_, Qt::Key_L);
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog_title, shell::String(kStringLineTitle));
  for (const std::string& typed : Rows()) EXPECT_NE(typed, ">l");  // nothing typed on the command line

  const int last_row = code_->rows() - 1;
  QTest::keyClick(code_, Qt::Key_Q, Qt::ControlModifier);
  QTest::keyClick(code_, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(RowOfLine(code_, 1), 0);
  QTest::keyClick(code_, Qt::Key_Q, Qt::ControlModifier);
  QTest::keyClick(code_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(RowOfLine(code_, 47), last_row);
  code_->EvVScroll(kScrollThumbPosition, 0);
  EXPECT_EQ(RowOfLine(code_, 1), 0);
  code_->EvVScroll(kScrollThumbPosition, 1000);
  EXPECT_EQ(RowOfLine(code_, 47), last_row);
}

TEST_F(CodeWindowTest, ShowsTheStopClicksSetBreakpointsAndAFileLockKeepsItsFile) {
  OpenStopped();
  ASSERT_EQ(CurrentCodeWindow(), code_);
  // The source with the PC row, as the widget shows it.
  int pc_row = RowOfLine(code_, 42);
  ASSERT_GE(pc_row, 0);
  EXPECT_EQ(CodeRow(code_, pc_row).text, "0042|  fill_grid(grid, 4);");
  EXPECT_EQ(CodeRow(code_, pc_row).attribute, 96);
  const auto& colour = code_->record().colour;
  EXPECT_EQ(RowColour(code_, pc_row), ColourOf(Complement(colour[0])));
  EXPECT_EQ(RowColour(code_, pc_row + 1), ColourOf(colour[0]));
  EXPECT_EQ(Title(code_), QStringLiteral("MAIN.C"));

  // A click on line 43's text moves the code cursor there; F9 sets its breakpoint.
  Activate(code_);
  QTest::mouseClick(code_, Qt::LeftButton, Qt::NoModifier, CellCentre(code_, 12, pc_row + 1));
  QTest::keyClick(code_, Qt::Key_F9);
  EXPECT_EQ(CodeRow(code_, pc_row + 1).attribute, 15);
  // A click in the mark cells of line 44 toggles its breakpoint; the cursor stays on 43.
  QTest::mouseClick(code_, Qt::LeftButton, Qt::NoModifier, CellCentre(code_, 2, pc_row + 2));
  EXPECT_EQ(CodeRow(code_, pc_row + 2).attribute, 15);
  QTest::mouseClick(code_, Qt::LeftButton, Qt::NoModifier, CellCentre(code_, 2, pc_row + 2));
  EXPECT_EQ(CodeRow(code_, pc_row + 2).attribute, 7);
  // A double click alone on another row than the last click clicks there first: the code
  // cursor's mark cells move to that row.
  QPoint far = CellCentre(code_, 12, pc_row + 4);
  QMouseEvent double_click(QEvent::MouseButtonDblClick, far, code_->mapToGlobal(far), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(code_, &double_click);
  code_->FormatLine(pc_row + 4);
  EXPECT_EQ(g_line.attr[0], 0x30);
  code_->FormatLine(pc_row + 1);
  EXPECT_NE(g_line.attr[0], 0x30);
  Cmd()->setFocus();
  QCoreApplication::processEvents();
  Command(QStringLiteral("BP"));
  // objdump -dl: main.c:43 starts at 8002019C.
  EXPECT_GE(RowOf(" 2  E  8002019C          1 MAIN.C:43       :"), 0);
  for (const std::string& row : Rows()) EXPECT_NE(row.rfind(" 3  E  800201B4", 0), 0u) << row;

  // The file lock on the current window: a trace into shapes.c shows in its twin.
  RunCommand(code_, kCmdLockFile);
  EXPECT_EQ(code_->lock_mode(), kLockFile);
  EXPECT_EQ(code1_->lock_mode(), kLockOtherSide | kLockFile);
  EXPECT_EQ(Title(code_), QStringLiteral("MAIN.C[MAIN.C]"));
  Command(QStringLiteral("T"));
  QCoreApplication::processEvents();
  EXPECT_EQ(CurrentCodeWindow(), code1_);
  int shapes_row = RowOfLine(code1_, 26);
  ASSERT_GE(shapes_row, 0);
  EXPECT_EQ(CodeRow(code1_, shapes_row).attribute, 96);
  EXPECT_EQ(Title(code1_), QStringLiteral("SHAPES.C-1"));
  // The locking window keeps main.c as it was, on the screen too.
  EXPECT_EQ(RowOfLine(code_, 42), pc_row);
  EXPECT_EQ(CodeRow(code_, pc_row).text, "0042|  fill_grid(grid, 4);");
  EXPECT_EQ(RowColour(code_, pc_row + 1), ColourOf(colour[0]));
  EXPECT_EQ(Title(code_), QStringLiteral("MAIN.C[MAIN.C]"));
  EXPECT_EQ(Shown(code_).size(), code_->ClientRect().size());

  // Back in main.c the locking window takes the code again.
  Command(QStringLiteral("G .main.c:43"));
  WaitForStop();
  QCoreApplication::processEvents();
  EXPECT_EQ(CurrentCodeWindow(), code_);
  EXPECT_EQ(CodeRow(code_, RowOfLine(code_, 43)).attribute, 96);
  // The twin keeps shapes.c.
  EXPECT_GE(RowOfLine(code1_, 26), 0);

  // The lock goes off again; a load forgets every lock.
  RunCommand(code_, kCmdLockFile);
  EXPECT_EQ(code_->lock_mode(), kLockNone);
  EXPECT_EQ(code1_->lock_mode(), kLockNone);
  EXPECT_EQ(Title(code_), QStringLiteral("MAIN.C"));
  RunCommand(code_, kCmdFlipMode);
  EXPECT_EQ(Title(code1_), QStringLiteral("SHAPES.C[Flip Mode]-1"));
  Command(QString::fromStdString("L " + kProgram));
  EXPECT_EQ(code_->lock_mode(), kLockNone);
  EXPECT_EQ(code1_->lock_mode(), kLockNone);
  EXPECT_FALSE(code1_->saved_settings().valid);
}

TEST_F(CodeWindowTest, TheFunctionLockNamesTheFunctionAndShiftClickTraces) {
  OpenStopped();
  // The top of the file, then back to the PC.
  RunCommand(code_, kCmdCodeTop);
  EXPECT_EQ(RowOfLine(code_, 1), 0);
  EXPECT_EQ(RowOfLine(code_, 42), -1);
  RunCommand(code_, kCmdCodePc);
  ASSERT_GE(RowOfLine(code_, 42), 0);
  EXPECT_EQ(CodeRow(code_, RowOfLine(code_, 42)).attribute, 96);
  // The line dialog (the engine's request 23 opens it too) shows the line typed.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>(QStringLiteral("ctl101"))->setText(QStringLiteral("12"));
    dialog->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
  });
  RunCommand(code_, kCmdCodeLine);
  EXPECT_GE(RowOfLine(code_, 12), 0);
  EXPECT_EQ(RowOfLine(code_, 42), -1);

  RunCommand(code_, kCmdLockFunction);
  EXPECT_EQ(Title(code_), QStringLiteral("MAIN.C[main()]"));
  shell::CommandEnabler state;
  code1_->EnableCommand(kCmdLockFunction, state);
  EXPECT_FALSE(state.enabled);  // the twin of a locking window
  // Shift+left in the active Code window traces one step: into fill_grid, in the twin.
  Activate(code_);
  QTest::mouseClick(code_, Qt::LeftButton, Qt::ShiftModifier, CellCentre(code_, 12, 1));
  QCoreApplication::processEvents();
  EXPECT_EQ(CurrentCodeWindow(), code1_);
  EXPECT_GE(RowOfLine(code1_, 26), 0);
  EXPECT_EQ(CodeRow(code1_, RowOfLine(code1_, 26)).attribute, 96);
}

// In flip mode code of another file goes to the other window, a step in the same file stays.
TEST_F(CodeWindowTest, FlipModeMovesAnotherFileToTheOtherWindow) {
  OpenStopped();
  RunCommand(code_, kCmdFlipMode);
  EXPECT_EQ(Title(code_), QStringLiteral("MAIN.C[Flip Mode]"));
  EXPECT_EQ(code1_->lock_mode(), kLockFlip);
  Command(QStringLiteral("T"));
  EXPECT_EQ(CurrentCodeWindow(), code1_);
  EXPECT_EQ(Title(code1_), QStringLiteral("SHAPES.C[Flip Mode]-1"));
  Command(QStringLiteral("T"));
  EXPECT_EQ(CurrentCodeWindow(), code1_);
  EXPECT_EQ(CodeRow(code1_, RowOfLine(code1_, 27)).attribute, 96);
  EXPECT_EQ(CodeRow(code_, RowOfLine(code_, 42)).text, "0042|  fill_grid(grid, 4);");
}

// The code of a step moves to the twin, which last showed another file: the PC's row is
// inverted there at once.
TEST_F(CodeWindowTest, CodeMovedToATwinOfAnotherFileMarksThePcRow) {
  OpenStopped();
  Activate(code1_);  // the twin takes the code (main.c); the first window keeps main.c too
  ASSERT_EQ(CurrentCodeWindow(), code1_);
  RunCommand(code1_, kCmdFlipMode);
  Cmd()->setFocus();
  QCoreApplication::processEvents();
  Command(QStringLiteral("T"));  // into fill_grid: shapes.c, the other window
  QCoreApplication::processEvents();
  ASSERT_EQ(CurrentCodeWindow(), code_);
  EXPECT_EQ(Title(code_), QStringLiteral("SHAPES.C[Flip Mode]"));
  const int row = RowOfLine(code_, 26);
  ASSERT_GE(row, 0);
  EXPECT_EQ(CodeRow(code_, row).attribute, 96);
  EXPECT_EQ(RowColour(code_, row), ColourOf(Complement(code_->record().colour[0])));
}

// Without its source file a Code window shows numbered empty rows: the Command window says
// once which file was not found and how to give the source search path, the status bar says
// it at each stop in the file.
TEST_F(CodeWindowTest, AMissingSourceFileIsNamedWithTheSearchPath) {
  // The program names a compile folder that does not exist (the sources' own would hold it).
  OpenStopped("", ZL_TEST_BINARY_DIR "/tests/fixtures/elf/programs/gcc-moved-el.elf");
  ASSERT_TRUE(QFile::remove(QStringLiteral("shapes.c")));
  const QString notice =
      QStringLiteral("ソースファイル SHAPES.C が見つかりません：ソースの場所は環境変数 ZLSRC か起動オプション -SD で指定します");
  auto said = [&] {
    int n = 0;
    for (const std::string& row : Rows()) n += row == shell::ToCp932(QStringLiteral(" ") + notice);
    return n;
  };
  auto shown_in_status = [&] {
    Tick(2);
    const bool shown = !services_.status.empty() && services_.status.back().first == notice &&
                       services_.status.back().second == shell::kStatusDetail;
    services_.status.clear();
    return shown;
  };
  Command(QStringLiteral("T"));
  ASSERT_GE(RowOfLine(code_, 26), 0);
  std::string pc_row = CodeRow(code_, RowOfLine(code_, 26)).text;
  while (!pc_row.empty() && pc_row.back() == ' ') pc_row.pop_back();
  EXPECT_EQ(pc_row, "0026|");
  EXPECT_EQ(said(), 1);
  EXPECT_TRUE(shown_in_status());
  Command(QStringLiteral("T"));
  EXPECT_EQ(said(), 1);
  EXPECT_TRUE(shown_in_status());
  // Back in a file that is there: no word.
  Command(QStringLiteral("G .main.c:43"));
  WaitForStop();
  EXPECT_FALSE(shown_in_status());
}

// With the source file missing, each line of the file that holds code still has its row and
// number (empty of text), the PC row too, up to the file's last line with code: the board
// example's main, at its end (lines 30 to 35), built here and its source removed.
TEST_F(CodeWindowTest, WithTheSourceMissingThePcRowAndTheRowsBelowKeepTheirNumbers) {
  OpenCodeWindows();
  const std::string board = ZL_TEST_SOURCE_DIR "/examples/board/";
  ASSERT_EQ(std::system(("cp '" + board + "'hello.c '" + board + "'board.h '" + board + "'board.ld '" + board +
                         "'start.S '" + board + "'syscall.S . && make -s -f '" + board + "Makefile' OUT=. > make.log 2>&1")
                            .c_str()),
            0)
      << ReadFile(QStringLiteral("make.log"));
  ASSERT_TRUE(QFile::remove(QStringLiteral("hello.c")));
  Command(QStringLiteral("L hello.elf"));
  Command(QStringLiteral("G main"));
  WaitForStop();
  for (int line = 31; line <= 34; ++line) {
    SCOPED_TRACE(line);
    Command(QStringLiteral("P"));
    WaitForStop();
    const QImage shown = code_->grab(code_->ClientRect()).toImage();
    const int pc_row = PictureRowColoured(code_, shown, ColourOf(Complement(code_->record().colour[0])));
    ASSERT_GE(pc_row, 0) << "no PC row";
    char number[8];
    std::snprintf(number, sizeof number, "%04d|", line);
    EXPECT_TRUE(PictureRowShows(code_, shown, pc_row, number, 0x60)) << "the PC row is not " << number;
    for (int below = line + 1; below <= 35 && pc_row + below - line < code_->rows(); ++below) {
      std::snprintf(number, sizeof number, "%04d|", below);
      EXPECT_TRUE(PictureRowShows(code_, shown, pc_row + below - line, number, 3)) << "no row " << number;
    }
  }
}

// A minimised current window hands the next code to its twin.
TEST_F(CodeWindowTest, AMinimisedCurrentWindowLeavesTheCodeToItsTwin) {
  OpenStopped();
  code_->sub_window()->showMinimized();
  QCoreApplication::processEvents();
  ASSERT_TRUE(code_->iconic());
  Command(QStringLiteral("T"));
  EXPECT_EQ(CurrentCodeWindow(), code1_);
  ASSERT_GE(RowOfLine(code1_, 26), 0);
  EXPECT_EQ(CodeRow(code1_, RowOfLine(code1_, 26)).attribute, 96);
  EXPECT_EQ(host::Screen().SplitRow, code1_->rows() + 2);
}

// Shift with the right button steps over a call; resizing the window that is not current
// leaves the engine's geometry with the current one.
TEST_F(CodeWindowTest, ShiftRightStepsAndTheOtherWindowsResizeKeepsTheGeometry) {
  OpenStopped();
  Activate(code_);
  QTest::mouseClick(code_, Qt::RightButton, Qt::ShiftModifier, CellCentre(code_, 12, 1));
  QCoreApplication::processEvents();
  WaitForStop();
  EXPECT_EQ(CurrentCodeWindow(), code_);
  int row = RowOfLine(code_, 43);
  ASSERT_GE(row, 0);
  EXPECT_EQ(CodeRow(code_, row).attribute, 96);
  std::string shown = CodeRow(code_, row).text;

  code1_->sub_window()->resize(code1_->sub_window()->size() - QSize(0, 3 * code1_->line_height()));
  QCoreApplication::processEvents();
  EXPECT_EQ(CurrentCodeWindow(), code_);
  EXPECT_EQ(host::Screen().SplitRow, code_->rows() + 2);
  EXPECT_EQ(CodeRow(code_, RowOfLine(code_, 43)).text, shown);
  EXPECT_EQ(CodeRow(code_, RowOfLine(code_, 43)).attribute, 96);

  // The window that is not current, made wider, shows its rows on the background across
  // its new width.
  QSize before = code1_->size();
  code1_->sub_window()->resize(code1_->sub_window()->size() + QSize(160, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(CurrentCodeWindow(), code_);
  EXPECT_EQ(code1_->width(), before.width() + 160);
  QImage wide = code1_->grab(code1_->ClientRect()).toImage();
  EXPECT_EQ(wide.pixelColor(wide.width() - 4, code1_->line_height() * 3 + 1), ColourOf(code1_->record().colour[0]));
  EXPECT_EQ(wide.pixelColor(wide.width() - 4, 1), ColourOf(code1_->record().colour[0]));

  // The project file keeps both windows' places, the second one's new height with it.
  QRect place = code1_->sub_window()->geometry();
  services_.answers = {shell::BoxAnswer::kOk};  // the exit question
  EXPECT_TRUE(frame_->close());
  std::string file = ReadFile(QString::fromLatin1(kProjectFileName));
  EXPECT_NE(file.find("\r\nCode Window=[0,0,500,330],"), std::string::npos) << file;
  std::string second = "\r\nCode1 Window=[" + std::to_string(place.left()) + "," + std::to_string(place.top()) + "," +
                       std::to_string(place.right() + 1) + "," + std::to_string(place.bottom() + 1) + "],";
  EXPECT_NE(file.find(second), std::string::npos) << second << "\n" << file;
}

// Watch (422) at the code cursor: the name under it becomes a watch that the Watch window
// shows with gdb's value; on a blank the engine refuses and the watch dialog asks, again
// while the engine refuses, and the text typed arrives whole (blanks and all), never through
// the command line.
TEST_F(CodeWindowTest, WatchAtTheCodeCursorAndFromTheDialog) {
  if (!zl::test::HaveTool("gdb-multiarch")) GTEST_SKIP() << "gdb-multiarch missing";
  const std::string look = ",[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n";
  OpenStopped("Watch Window=[0,330,1000,500],0,1" + look);
  auto* watch = dynamic_cast<TWatchWindow*>(WindowOf(kWatchWindow));
  ASSERT_NE(watch, nullptr);
  shell::CommandEnabler state;
  code_->EnableCommand(kCmdWatchFromCode, state);
  EXPECT_FALSE(state.enabled);  // the keyboard is in the Command window

  // "  big_total += ..." on line 44: the cursor on its 'b'.
  CursorTo(44, 2);
  int beeps = services_.beeps;
  AnswerDialogs({});
  RunCommand(code_, kCmdWatchFromCode);
  Tick(2);
  EXPECT_EQ(dialogs_, 0);
  ASSERT_EQ(watch->line_count(), 1u);
  const std::string gdb = GdbPrint("big_total");
  EXPECT_NE(ListRow(watch, 0).find("big_total = " + gdb + " "), std::string::npos) << ListRow(watch, 0) << " / " << gdb;
  EXPECT_TRUE(RowDrawn(watch, 0));
  EXPECT_EQ(services_.beeps, beeps);

  // On the blank after "big_total" nothing is picked: the dialog, twice.
  CursorTo(44, 11);
  AnswerDialogs({QStringLiteral("no_such_name"), QStringLiteral("table[2] + table[5]")});
  RunCommand(code_, kCmdWatchFromCode);
  Tick(2);
  EXPECT_EQ(dialogs_, 2);
  ASSERT_EQ(watch->line_count(), 2u);
  EXPECT_NE(ListRow(watch, 1).find("table[2] + table[5] = 16 "), std::string::npos) << ListRow(watch, 1);
  EXPECT_TRUE(RowDrawn(watch, 1));
  for (const std::string& row : WindowTest::Rows()) EXPECT_EQ(row.find("table["), std::string::npos) << row;
  // Cancel ends the command with nothing added.
  AnswerDialogs({QString()});
  RunCommand(code_, kCmdWatchFromCode);
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(watch->line_count(), 2u);
}

// Inspect (423) at the code cursor: an array under it opens an Inspect window with a line
// per element, at gdb's addresses and with gdb's values; on a blank the inspect dialog asks (again while the
// engine refuses) and what is typed is inspected: gdb's print of it.
TEST_F(CodeWindowTest, InspectAtTheCodeCursorAndFromTheDialog) {
  if (!zl::test::HaveTool("gdb-multiarch")) GTEST_SKIP() << "gdb-multiarch missing";
  OpenStopped();
  Command(QStringLiteral("G .main.c:43"));  // fill_grid has filled grid
  WaitForStop();
  // "  fill_grid(grid, 4);" on line 42: the cursor on "grid".
  CursorTo(42, 13);
  AnswerDialogs({});
  RunCommand(code_, kCmdInspectFromCode);
  Tick(2);
  EXPECT_EQ(dialogs_, 0);
  ASSERT_EQ(InspectWindowCount(), 1);
  TInsWindow* window = InspectWindowAt(0);
  ASSERT_EQ(window->lines(), 5u);
  EXPECT_TRUE(ListRow(window, 0).starts_with(" (int [4][5])grid = @")) << ListRow(window, 0);
  const uint32_t base = static_cast<uint32_t>(std::stoul(GdbPrint("/x &grid").substr(2), nullptr, 16));
  for (uint32_t r = 0; r < 4; ++r) {
    char expected[80];
    std::snprintf(expected, sizeof expected, "  [%u] = @%08X {%x,%x,%x,%x,%x}", r, base + r * 20, r * 10, r * 10 + 1,
                  r * 10 + 2, r * 10 + 3, r * 10 + 4);
    EXPECT_EQ(ListRow(window, static_cast<int>(r) + 1), expected);
    EXPECT_TRUE(RowDrawn(window, static_cast<int>(r) + 1)) << r;
  }
  CloseInspectWindows();
  QCoreApplication::processEvents();  // the closed windows' activation ends

  // An array declared without its size in a header: its definition's type gives 14 elements,
  // gdb's bytes.
  // "  copy_text(buffer, greeting, sizeof buffer);" on line 43: the cursor inside "greeting".
  CursorTo(43, 23);
  AnswerDialogs({});
  RunCommand(code_, kCmdInspectFromCode);
  Tick(2);
  EXPECT_EQ(dialogs_, 0);
  ASSERT_EQ(InspectWindowCount(), 1);
  window = InspectWindowAt(0);
  ASSERT_EQ(window->lines(), 15u);
  EXPECT_TRUE(ListRow(window, 0).starts_with(" (char [14])greeting = @")) << ListRow(window, 0);
  const std::string bytes = GdbPrint("/d greeting");
  const std::regex number(R"(-?\d+)");
  std::vector<std::string> items;
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), number), end; it != end; ++it) items.push_back(it->str());
  ASSERT_EQ(items.size(), 14u) << bytes;
  for (int i = 0; i < 14 && i + 1 < window->rows(); ++i)
    EXPECT_NE(ListRow(window, i + 1).find(" " + items[static_cast<size_t>(i)] + " (0x"), std::string::npos)
        << ListRow(window, i + 1) << " / " << items[static_cast<size_t>(i)];
  CloseInspectWindows();
  QCoreApplication::processEvents();

  CursorTo(44, 11);
  AnswerDialogs({QStringLiteral("no_such_name"), QStringLiteral("table")});
  RunCommand(code_, kCmdInspectFromCode);
  Tick(2);
  EXPECT_EQ(dialogs_, 2);
  ASSERT_EQ(InspectWindowCount(), 1);
  window = InspectWindowAt(0);
  ASSERT_EQ(window->lines(), 7u);
  // gdb: {1, 2, 3, 5, 8, 13}.
  const std::string table = GdbPrint("table");
  int i = 0;
  for (std::sregex_iterator it(table.begin(), table.end(), number), end; it != end; ++it, ++i)
    EXPECT_TRUE(ListRow(window, i + 1).starts_with("  [" + std::to_string(i) + "] = " + it->str() + " (0x"))
        << ListRow(window, i + 1);
  EXPECT_EQ(i, 6) << table;
}

// A view that counts the refreshes of its window and otherwise is the real one.
class CountedView : public ViewSource {
 public:
  explicit CountedView(int id) : id_(id), real_(View(id)) { ConnectView(id, this); }
  ~CountedView() override { ConnectView(id_, &real_); }
  uint32_t LineCount() override { return real_.LineCount(); }
  bool Line(uint32_t index, ViewLine* line) override { return real_.Line(index, line); }
  uint32_t Actions(uint32_t index) override { return real_.Actions(index); }
  int Act(uint32_t index, ViewAction action) override { return real_.Act(index, action); }
  void OnStop() override { real_.OnStop(); }
  void OnRefresh(ViewPosition& position) override {
    ++refreshes;
    real_.OnRefresh(position);
  }
  int refreshes = 0;

 private:
  int id_;
  ViewSource& real_;
};

// Paint events of the widgets it watches.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(std::vector<QWidget*> widgets) {
    for (QWidget* w : widgets) {
      counts[w] = 0;
      w->installEventFilter(this);
    }
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++counts[static_cast<QWidget*>(watched)];
    return false;
  }
  std::map<QWidget*, int> counts;
};

class SteppingWindowsTest : public CodeWindowTest {
 protected:
  void OpenWithDataWindows() {
    const std::string look = ",[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n";
    OpenStopped("Register Window=[0,330,330,560],0,1" + look + "Watch Window=[330,330,660,560],0,2" + look +
                "Local Window=[660,330,1000,560],0,3" + look);
    for (int kind : {kRegisterWindow, kWatchWindow, kLocalWindow}) {
      data_.push_back(dynamic_cast<TListWindow*>(WindowOf(kind)));
      ASSERT_NE(data_.back(), nullptr) << kind;
    }
    Command(QStringLiteral("W grid[0][1]"));
    Command(QStringLiteral("W tick_count"));
    Tick(12);
    QCoreApplication::processEvents();
  }
  // What reached the screen of a window against the same window painted afresh from its view.
  ::testing::AssertionResult ShowsItsLines(TListWindow* window) {
    const QImage shown = Shown(window);
    window->Refresh(true);
    const QImage fresh = Shown(window);
    if (shown == fresh) return ::testing::AssertionSuccess();
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (shown.pixel(x, y) != fresh.pixel(x, y))
          return ::testing::AssertionFailure() << "row " << y / window->line_height() << " differs: now \""
                                               << ListRow(window, y / window->line_height()) << "\"";
    return ::testing::AssertionFailure() << "the sizes differ";
  }
  std::vector<TListWindow*> data_;
};

// Keys typed faster than the windows paint: every F8 is one step (the PC is the one as many
// T commands reach), each window paints at most once for the burst, and each shows the
// last stop.
TEST_F(SteppingWindowsTest, ABurstOfStepsPaintsEachWindowOnceWithTheLastStop) {
  OpenWithDataWindows();
  constexpr int kSteps = 12;
  const uint32_t start = host::TargetPc();
  Activate(code_);
  std::vector<std::unique_ptr<CountedView>> views;
  for (int id : {kRegisterView, kWatchView, kLocalView}) views.push_back(std::make_unique<CountedView>(id));
  PaintCounter paints({code_, code1_, Cmd(), data_[0], data_[1], data_[2]});
  // The keys wait in the queue as a held key's repeats do, and reach the windows in one go.
  for (int i = 0; i < kSteps; ++i) {
    QCoreApplication::postEvent(code_, new QKeyEvent(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier));
    QCoreApplication::postEvent(code_, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F8, Qt::NoModifier));
  }
  QCoreApplication::processEvents();
  Tick();
  QCoreApplication::processEvents();
  const uint32_t pc = host::TargetPc();
  for (const auto& [widget, count] : paints.counts) EXPECT_LE(count, 2) << widget->windowTitle().toStdString();
  for (size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i]->refreshes, 1) << i;
  views.clear();

  // What each window shows is what it paints afresh: the last stop's lines.
  for (TListWindow* window : data_) EXPECT_TRUE(ShowsItsLines(window)) << window->windowTitle().toStdString();
  const QImage code_shown = Shown(CurrentCodeWindow());
  CurrentCodeWindow()->Paint(CurrentCodeWindow()->ClientRect());
  EXPECT_EQ(code_shown, Shown(CurrentCodeWindow()));

  // As many T commands from the same stop end at the same PC.
  Cmd()->setFocus();
  QCoreApplication::processEvents();
  Command(QString::fromStdString("L " + kProgram));
  Command(QStringLiteral("G .main.c:42"));
  WaitForStop();
  ASSERT_EQ(host::TargetPc(), start);
  for (int i = 0; i < kSteps; ++i) Command(QStringLiteral("T"));
  EXPECT_EQ(host::TargetPc(), pc);
}

}  // namespace
}  // namespace zl::win::test
