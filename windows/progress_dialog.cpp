/*
 * Shows a transfer's progress in a modeless box and keeps the windows alive while the transfer
 * holds the stack. The adapter opens the box, moves its bar and writes the last text before
 * closing it; after these changes DispatchPending gives the event loop a turn. g_open is the
 * shared handle and empties itself when Qt deletes the box. DownloadRunning outlives a plain
 * CloseProgressDialog and is cleared by CloseFlashProgressDialog or CloseProgressLeftOpen.
 */
#include "windows/progress_dialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include "windows/command_dialogs.h"
#include "windows/pump.h"
#include "windows/window_side.h"

namespace zl::win {

namespace {

QPointer<ProgressDialog> g_open;

// One turn of the window side's messages. The engine is not resumed meanwhile: the
// transfer runs on the window side's own stack.
void DispatchPending() {
  // Held across processEvents, so that a timer tick delivered here cannot resume the engine while
  // the transfer is still on the stack.
  host::ResumeBlock block;
  QCoreApplication::processEvents();
}

}  // namespace

ProgressDialog::ProgressDialog(QWidget* owner, const QString& title) : QDialog(owner, Qt::Tool) {
  setWindowTitle(title);
  setModal(false);
  setObjectName(QStringLiteral("ProgressDialog"));
  auto* layout = new QVBoxLayout(this);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("ctl%1").arg(kProgressBarId));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setMinimumWidth(240);
  text_ = new QLabel(QStringLiteral("0 %"), this);
  text_->setObjectName(QStringLiteral("ctl%1").arg(kProgressTextId));
  text_->setAlignment(Qt::AlignCenter);
  layout->addWidget(bar_);
  layout->addWidget(text_);
  bar_->installEventFilter(this);
  adjustSize();
  CentreWhenShown(this);
}

void ProgressDialog::Show(int percentage, const QString& text) {
  bar_->setValue(percentage);
  text_->setText(text);
}

bool ProgressDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == bar_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    host::CancelProgress();
    // The key is used up here; passed on, it would reach QDialog, whose own Escape handling closes
    // the box.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

ProgressDialog* OpenProgress() { return g_open.data(); }

void CloseProgressLeftOpen() {
  // Cleared ahead of the test, so the windows are released even when no box is open.
  g_windows.DownloadRunning = false;
  if (!g_open) return;
  g_open->close();
  g_open = nullptr;
}

bool WindowSideAdapter::OpenProgressDialog(std::string_view cp932_title) {
  delete g_open.data();
  g_open = new ProgressDialog(g_windows.MainFrame, shell::ToQString(cp932_title));
  g_open->setAttribute(Qt::WA_DeleteOnClose);
  g_windows.DownloadRunning = true;
  g_open->show();
  // The Esc filter watches the bar alone, so the bar must have the focus for the key to arrive.
  g_open->findChild<QProgressBar*>(QStringLiteral("ctl%1").arg(kProgressBarId))->setFocus();
  DispatchPending();
  return true;
}

void WindowSideAdapter::ShowProgressDialog(uint32_t percentage, std::string_view cp932_text) {
  if (!g_open) return;
  g_open->Show(static_cast<int>(percentage), shell::ToQString(cp932_text));
  DispatchPending();
}

// The windows take their input again once the load has reported (CloseProgressLeftOpen).
void WindowSideAdapter::CloseProgressDialog(std::string_view cp932_text) {
  if (!g_open) return;
  ProgressDialog* dialog = g_open.data();
  dialog->Show(dialog->findChild<QProgressBar*>(QStringLiteral("ctl%1").arg(kProgressBarId))->value(),
               shell::ToQString(cp932_text).trimmed());
  DispatchPending();
  dialog->close();
  // WA_DeleteOnClose defers the deletion, so the handle is emptied by hand and OpenProgress
  // reports nullptr at once.
  g_open = nullptr;
  DispatchPending();
}

void WindowSideAdapter::CloseFlashProgressDialog(std::string_view cp932_text) {
  CloseProgressDialog(cp932_text);
  g_windows.DownloadRunning = false;
}

}  // namespace zl::win
