// The download progress dialog: a modeless box over the frame with a bar (0 to 100) and a
// line of text, titled with the file being loaded; Esc on the bar cancels the transfer.
// The engine's transfer loops drive it and dispatch the window side's pending messages
// through it; meanwhile the engine is not resumed and the child windows drop their input.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace zl::win {

// Control ids of the dialog, found as "ctl<id>".
inline constexpr int kProgressBarId = 101;
inline constexpr int kProgressTextId = 102;

class ProgressDialog : public QDialog {
 public:
  ProgressDialog(QWidget* owner, const QString& title);
  void Show(int percentage, const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QProgressBar* bar_;
  QLabel* text_;
};

// The open progress dialog (none: nullptr).
ProgressDialog* OpenProgress();
// After a window-side load: closes a progress dialog that an abort left open, and lets the
// windows and the timer take their input again.
void CloseProgressLeftOpen();

}  // namespace zl::win
