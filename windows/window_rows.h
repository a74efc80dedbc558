// The child windows as rows: each kind's title, its own menu, the window-bar command that
// activates it and how it is made. The frame creates the windows of a layout through
// these rows; a new window is a row here and a view source connected by its kind
// (wiring/subsystems.cpp).
#pragma once

#include <QString>

#include <span>

#include "windows/zl_window.h"

class QMdiArea;

namespace zl::win {

struct WindowRow {
  WindowKind kind;
  int title;         // string id of the title (the Memo window's is its file's name when it has one)
  int menu;          // menu resource id of its own menu (kChildMenuBase + kind)
  int show_command;  // the window-bar command that activates it (0: none)
  // Makes the window in the MDI client with its title; nullptr while the kind's window is
  // not built (a layout that names it creates nothing).
  TZLWindow* (*create)(QMdiArea* client, const QString& title);
};

// Every kind's row, in kind order.
std::span<const WindowRow> WindowRows();
const WindowRow& WindowRowOf(int kind);
// The window of a row: created, not yet shown; nullptr when the row makes none.
TZLWindow* CreateWindowOfKind(QMdiArea* client, int kind);

}  // namespace zl::win
