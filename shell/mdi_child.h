// The MDI child frame of every child window: a window that is not closable is minimised by
// its close box instead, and the frame's own close shortcuts (Ctrl+F4, Ctrl+W) are off so
// that the keys reach the window.
#pragma once

#include <QMdiSubWindow>

namespace zl::shell {

class MdiChild : public QMdiSubWindow {
 public:
  explicit MdiChild(bool closable, QWidget* parent = nullptr);
  bool closable() const { return closable_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool closable_;
};

}  // namespace zl::shell
