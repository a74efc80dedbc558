// The window side in-process on the offscreen platform: the real engine behind a frame with
// the Command window, in a fresh working directory, with scripted desktop services and the
// engine's clock frozen, so that every run is the same.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/coroutine.h"
#include "engine/keyboard.h"
#include "engine/output.h"
#include "engine/screen.h"
#include "probe/prb_test.h"
#include "shell/engine_port.h"
#include "shell/mdi_child.h"
#include "shell/services.h"
#include "windows/app_entry.h"
#include "windows/command_window.h"
#include "windows/console_paint.h"
#include "windows/find_dialog.h"
#include "windows/frame.h"
#include "windows/project_file.h"
#include "windows/pump.h"
#include "windows/window_side.h"
#include "windows/window_state.h"

namespace zl::win::test {

// The desktop as a script: boxes answer from a queue, the clipboard is a string, and every
// status text and help context is recorded.
struct ScriptedServices : shell::Services {
  struct Box {
    QString caption, text;
    shell::BoxButtons buttons;
  };
  std::vector<std::pair<QString, int>> status;  // texts and modes, in order
  QString value;
  std::vector<Box> boxes;
  std::deque<shell::BoxAnswer> answers;  // then kCancel / kNo
  QString clipboard;
  bool has_clipboard = false;
  std::vector<int> help;
  int beeps = 0;
  bool hint = false;

  void Beep() override { ++beeps; }
  void SetStatusText(const QString& text, int mode) override { status.emplace_back(text, mode); }
  void SetStatusValue(const QString& text) override { value = text; }
  bool StatusHintShown() override { return hint; }
  void ClearStatusHint() override { hint = false; }
  shell::BoxAnswer MessageBox(QWidget*, const QString& text, const QString& caption, shell::BoxStyle style) override {
    boxes.push_back({caption, text, style.buttons});
    if (!answers.empty()) {
      shell::BoxAnswer a = answers.front();
      answers.pop_front();
      return a;
    }
    return style.buttons == shell::BoxButtons::kYesNo ? shell::BoxAnswer::kNo : shell::BoxAnswer::kCancel;
  }
  void ShowHelp(int context) override { help.push_back(context); }
  bool help_pages = false;  // the help folder is there
  std::vector<std::pair<QString, QString>> help_texts;  // titles and texts shown in a window
  bool HelpPagesExist() override { return help_pages; }
  void ShowHelpText(QWidget*, const QString& title, const QString& text) override { help_texts.emplace_back(title, text); }
  bool ClipboardHasText() override { return has_clipboard; }
  QString ClipboardText() override { return clipboard; }
  void SetClipboardText(const QString& text) override {
    clipboard = text;
    has_clipboard = true;
  }
  struct Process {
    QString program;
    QStringList arguments;
    QString directory;
  };
  std::vector<Process> processes;
  bool process_starts = true;
  bool StartProcess(const QString& program, const QStringList& arguments, const QString& directory) override {
    processes.push_back({program, arguments, directory});
    return process_starts;
  }
  bool real_lock = false;  // the desktop's lock file, not the script's
  bool TakeInstanceLock(const QString& name) override { return real_lock ? Services::TakeInstanceLock(name) : true; }
  // The file dialog gives this name (empty: Cancel); the font dialog this font.
  QString file_name;
  QStringList file_filters;
  QString file_directory;
  QString OpenFileName(QWidget*, const QString&, const QString& directory, const QStringList& filters,
                       int) override {
    file_directory = directory;
    file_filters = filters;
    return file_name;
  }
  std::optional<QFont> font;  // none: Cancel
  bool ChooseFont(QWidget*, const QString&, QFont* chosen, int) override {
    if (font) *chosen = *font;
    return font.has_value();
  }
};

inline uint64_t g_fake_ms = 0;
// Milliseconds added at each reading of the clock (0: the clock stands still).
inline uint64_t g_fake_ms_step = 0;

// The program's window port with the engine's clock under the test's control.
class TestAdapter : public WindowSideAdapter {
 public:
  uint64_t Milliseconds() override { return g_fake_ms += g_fake_ms_step; }
};
inline TestAdapter g_test_adapter;

// Every state group of the engine and of the window side back to its start, the test's
// adapter as the window side.
inline void ResetEverything() {
  ResetWindowSideState(&g_test_adapter);
  probetest::ResetAll();
  probetest::SetDeterministic(true);
  g_fake_ms = 0;
  g_fake_ms_step = 0;
}

// A project file with the frame, the client and the Command window at the given places
// (the Command window created last, so active), the bars and status bar shown, and any
// further key lines.
inline std::string TestProjectFile(QSize command, QSize frame, const std::string& more_lines = "",
                                   const std::string& breakpoints = "") {
  const std::string look = "[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n";
  auto line = [&](const char* key, int w, int h, int order) {
    return std::string(key) + "=[0,0," + std::to_string(w) + "," + std::to_string(h) + "],0," + std::to_string(order) +
           "," + look;
  };
  return "%SYS\r\n" + line("Command Window", command.width(), command.height(), 12) +
         line("Frame Window", frame.width(), frame.height(), 0) + more_lines +
         "Tool Bar=5,406,407,-1,411,413,414,415,416,-1,422,423,-1,419,-1,420\r\nStatus Bar=1\r\n"
         "ReSize Status=[0,0]\r\nOptWin Status=[0,0,0,0,0]\r\n%BRK\r\n" + breakpoints +
         "%OPT\r\n%DIR\r\n@Current\r\n%PRJ\r\n%END\r\n\x1a";
}

inline void WriteFile(const QString& name, const std::string& bytes) {
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The sample configuration file of the simulated board, which the target reads at start-up,
// into the folder.
inline void CopySampleConfig(const QString& folder) {
  QString name = QStringLiteral("ZLXQM32X.CFG");
  QFile::remove(folder + QLatin1Char('/') + name);
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZL_TEST_SOURCE_DIR "/resources/sample/") + name,
                          folder + QLatin1Char('/') + name));
}

inline std::string ReadFile(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    saved_dir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    CopySampleConfig(dir_.path());
    ResetEverything();
    shell::SetServices(&services_);
  }

  void TearDown() override {
    frame_.reset();
    shell::SetServices(nullptr);
    host::ReleaseEngine();
    QDir::setCurrent(saved_dir_);
  }

  // Opens the frame with the Command window, the engine waiting at its first prompt: the
  // program's own start on a project file that places the Command window.
  void Open(const std::string& options = "", QSize command_size = QSize(760, 420), const std::string& more_lines = "",
            const std::string& breakpoints = "") {
    WriteFile(QString::fromLatin1(kProjectFileName),
              TestProjectFile(command_size, command_size + QSize(100, 260), more_lines, breakpoints));
    g_windows.StartupText = " " + options + " ";
    frame_ = OpenMainWindow();
    ASSERT_NE(frame_, nullptr) << BoxTexts();
    Settle();
    Tick();
  }

  TCMDWindow* Cmd() const { return frame_->command_window(); }

  // The boxes shown so far, one "caption: text" line each.
  std::string BoxTexts() const {
    std::string texts;
    for (const ScriptedServices::Box& box : services_.boxes)
      texts += (box.caption + QStringLiteral(": ") + box.text).toStdString() + "\n";
    return texts;
  }

  // Lets Qt deliver what is pending and paints the Command window once.
  void Settle() {
    QCoreApplication::processEvents();
    Cmd()->repaint();
  }

  // One timer tick, as the 55 ms timer gives it.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) frame_->timer().Tick();
  }

  void Type(const QString& text) { QTest::keyClicks(Cmd(), text); }
  void Enter() { QTest::keyClick(Cmd(), Qt::Key_Return); }
  void Command(const QString& text) {
    Type(text);
    Enter();
  }

  // Runs PF commands printing "L<first>" to "L<first + count - 1>", pasted at once.
  void PrintLines(int first, int count) {
    QString text;
    for (int i = first; i < first + count; ++i) text += QStringLiteral("PF 'L%1'\n").arg(i);
    services_.SetClipboardText(text);
    Cmd()->PasteClipboardAsInput();
    Cmd()->Run();
  }

  // The text of a Command-window row, read through the window's line provider.
  std::string Row(int row) const {
    int length = Cmd()->FormatLine(row);
    return std::string(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length));
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int r = 0; r < Cmd()->rows(); ++r) rows.push_back(Row(r));
    return rows;
  }
  // The last row whose text is text (-1 none).
  int RowOf(const std::string& text) const {
    for (int r = Cmd()->rows() - 1; r >= 0; --r)
      if (Row(r) == text) return r;
    return -1;
  }

  QImage Grab() const { return Cmd()->grab(Cmd()->ClientRect()).toImage(); }
  // What reached the screen of a window's client area: the frame's picture as the platform
  // holds it, after the pending paints (not a fresh paint of the widget). The caret's cell is
  // left out (it blinks).
  QImage Shown(TZLWindow* window = nullptr) const {
    if (!window) window = Cmd();
    QCoreApplication::processEvents();
    QWidget* top = window->window();
    QImage screen = top->screen()->grabWindow(top->winId()).toImage();
    QRect area(window->mapTo(top, QPoint(0, 0)), window->ClientRect().size());
    return WithoutCaret(screen.copy(area));
  }
  // A fresh paint of the Command window, the caret's cell left out as in Shown().
  QImage Painted() const { return WithoutCaret(Grab()); }
  QImage WithoutCaret(QImage image) const {
    const CaretState& caret = host::Caret();
    int row = caret.row - g_screen.SplitRow;
    QPainter painter(&image);
    painter.fillRect(CellRect(caret.col, row).adjusted(-1, 0, 1, 0), Qt::magenta);
    return image;
  }
  QRect CellRect(int col, int row) const {
    return QRect(col * Cmd()->char_width(), row * Cmd()->line_height(), Cmd()->char_width(), Cmd()->line_height());
  }
  // Pixels of a cell that differ from the colour.
  static int PixelsOtherThan(const QImage& image, const QRect& cell, QColor colour) {
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x)
        if (image.pixelColor(x, y) != colour) ++n;
    return n;
  }
  QColor Background() const { return ColourOf(Cmd()->record().colour[0]); }

  // The keyboard's widget in a modal dialog once the dialog is the active window (what keys
  // typed into it reach); none when it never became active.
  static QWidget* DialogFocus(QDialog* dialog) {
    if (!dialog) return nullptr;
    dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog)) return nullptr;
    return QApplication::focusWidget();
  }

  // Whether a window's picture shows text (CP932) at the start of a row, drawn as the window
  // draws its rows in the attribute (7 ordinary, 0x60 the PC row, 0x70 the cursor row):
  // the cells of the text compared pixel by pixel with the window's own drawing of them.
  static bool PictureRowShows(TZLWindow* window, const QImage& picture, int row, const std::string& text,
                              uint8_t attribute = 7) {
    const int count = static_cast<int>(text.size());
    if (count <= 0 || count > window->columns()) return false;  // not all of it in sight
    const QRect cells(0, row * window->line_height(), count * window->char_width(), window->line_height());
    if (!picture.rect().contains(cells)) return false;
    QImage drawn(picture.size(), QImage::Format_RGB32);
    drawn.fill(Qt::magenta);
    {
      QPainter painter(&drawn);
      const std::vector<uint8_t> attrs(static_cast<size_t>(count), attribute);
      DrawTextLine(window, painter, reinterpret_cast<const uint8_t*>(text.data()), attrs.data(), row, row + 1, 0, count,
                   count, false);
    }
    const QImage shown = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = cells.top(); y <= cells.bottom(); ++y)
      for (int x = cells.left(); x <= cells.right(); ++x)
        if (shown.pixel(x, y) != drawn.pixel(x, y)) return false;
    return true;
  }
  // The first row of a window's picture whose right end has the colour (-1 none): the
  // row a highlight runs across.
  static int PictureRowColoured(TZLWindow* window, const QImage& picture, QColor colour) {
    for (int row = 0; row < window->rows(); ++row)
      if (picture.pixelColor((window->columns() - 1) * window->char_width() - 2,
                             row * window->line_height() + window->line_height() / 2) == colour)
        return row;
    return -1;
  }

  // The canvas as the service left it against a fresh full paint of the ScreenBuffer.
  ::testing::AssertionResult CanvasMatchesFreshPaint() {
    QImage shown = Cmd()->canvas().toImage();
    Cmd()->Paint(Cmd()->ClientRect());
    QImage fresh = Cmd()->canvas().toImage();
    if (shown == fresh) return ::testing::AssertionSuccess();
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (shown.pixel(x, y) != fresh.pixel(x, y))
          return ::testing::AssertionFailure()
                 << "first difference at pixel (" << x << ", " << y << "), cell (" << x / Cmd()->char_width()
                 << ", " << y / Cmd()->line_height() << ")";
    return ::testing::AssertionFailure() << "the images differ in size";
  }

  ScriptedServices services_;
  std::unique_ptr<ZLFrame> frame_;

 private:
  QTemporaryDir dir_;
  QString saved_dir_;
};

}  // namespace zl::win::test
