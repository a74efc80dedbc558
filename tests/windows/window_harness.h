// The window side in-process on the offscreen platform: the real engine behind a frame with
// the Command window, in a fresh working directory, with scripted desktop services and the
// engine's clock frozen, so that every run is the same.
#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_harness.h"
#include "engine/command_file.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/line_editor.h"
#include "engine/line_exec.h"
#include "engine/output_log.h"
#include "engine/state_file.h"
#include "shell/engine_port.h"
#include "shell/mdi_child.h"
#include "shell/services.h"
#include "target/wait.h"
#include "windows/command_window.h"
#include "windows/console_paint.h"
#include "windows/find_dialog.h"
#include "windows/frame.h"
#include "windows/pump.h"
#include "windows/window_side.h"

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
  bool ClipboardHasText() override { return has_clipboard; }
  QString ClipboardText() override { return clipboard; }
  void SetClipboardText(const QString& text) override {
    clipboard = text;
    has_clipboard = true;
  }
  bool StartProcess(const QString&, const QStringList&, const QString&) override { return false; }
  bool TakeInstanceLock(const QString&) override { return true; }
};

inline uint64_t g_fake_ms = 0;

// Every state group of the engine and of the window side back to its start.
inline void ResetEverything() {
  zl::test::ResetEngineState();
  ResetInputForTests();
  ResetKeyboardForTests();
  ResetLineEditorForTests();
  ResetWaitForTests();
  ResetStateFileForTests();
  ResetLineExecForTests();
  ResetCommandFileForTests();
  ResetOutputLogForTests();
  QuitFlag = 0;
  g_timer = TimerState{};
  g_selection = SelectionState{};
  g_windows = WindowSide{};
  SetDefaultLayoutRecords();
  SearchStrings().clear();
  g_fake_ms = 0;
  g_wait_hooks.clock_ms = [] { return g_fake_ms; };
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    saved_dir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    ResetEverything();
    shell::SetServices(&services_);
  }

  void TearDown() override {
    frame_.reset();
    shell::SetServices(nullptr);
    port::ReleaseEngine();
    QDir::setCurrent(saved_dir_);
  }

  // Opens the frame with the Command window, the engine waiting at its first prompt.
  void Open(const std::string& options = "", QSize command_size = QSize(760, 420)) {
    WindowLayoutRecord& r = g_windows.LayoutRecords[kCommandWindow];
    r.right = r.left + command_size.width();
    r.bottom = r.top + command_size.height();
    frame_ = std::make_unique<ZLFrame>();
    frame_->resize(command_size + QSize(60, 120));
    frame_->show();
    ASSERT_TRUE(frame_->Start(options));
    Settle();
    Tick();
  }

  TCMDWindow* Cmd() const { return frame_->command_window(); }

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
