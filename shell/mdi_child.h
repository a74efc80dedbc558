// The MDI client and the MDI child frame of every child window, without the window library's
// own keys: a window that is not closable is minimised by its close box instead, and the
// close shortcuts (Ctrl+F4, Ctrl+W) and Ctrl+Tab reach the window.
#pragma once

#include <QMdiArea>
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

namespace zl::shell {

// The MDI client: it leaves Ctrl+Tab and the Ctrl key to the child windows, which choose
// windows with their own keys.
class MdiClient : public QMdiArea {
 public:
  explicit MdiClient(QWidget* parent = nullptr) : QMdiArea(parent) {}

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
};

}  // namespace zl::shell
