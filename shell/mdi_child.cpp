#include "shell/mdi_child.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>

namespace zl::shell {

MdiChild::MdiChild(bool closable, QWidget* parent) : QMdiSubWindow(parent), closable_(closable) {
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

}  // namespace zl::shell
