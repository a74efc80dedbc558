/*
 * Changes how MDI windows react to closing and to a few keys. MdiChild strips the shortcuts from
 * its system menu and minimises when it may not close; MdiClient lets some key events past the
 * filter of QMdiArea.
 */
#include "shell/mdi_child.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>

namespace zl::shell {

MdiChild::MdiChild(bool closable, QWidget* parent) : QMdiSubWindow(parent), closable_(closable) {
  // A closed window is hidden but not destroyed, so pointers to it stay valid and it can be shown
  // again.
  setAttribute(Qt::WA_DeleteOnClose, false);
  if (QMenu* menu = systemMenu())
    for (QAction* action : menu->actions()) action->setShortcuts({});
}

void MdiChild::closeEvent(QCloseEvent* event) {
  if (closable_) {
    QMdiSubWindow::closeEvent(event);
    return;
  }
  event->ignore();
  showMinimized();
}

bool MdiChild::event(QEvent* event) {
  // The system menu is made again when the window changes state; its shortcuts stay off.
  if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show)
    if (QMenu* menu = systemMenu())
      for (QAction* action : menu->actions()) action->setShortcuts({});
  return QMdiSubWindow::event(event);
}

bool MdiClient::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Returning false without calling the base filter lets the key go on to its receiver. Qt
    // reports Shift+Tab as Key_Backtab, so both keys are tested.
    if (key->key() == Qt::Key_Control ||
        ((key->modifiers() & Qt::ControlModifier) && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)))
      return false;
  }
  return QMdiArea::eventFilter(object, event);
}

}  // namespace zl::shell
