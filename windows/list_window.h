// The list window: one window that shows any view source (engine/view_port.h, reached
// through port::View...). It keeps only the line count, the top line and the cursor row and
// asks the view for each row it paints; lines are never stored. The cursor row is drawn
// inverted while the window has the focus; a pending engine message shows on every row;
// rows past the line count stay empty.
//
// This is the core of the list-window base: the line model, its cursor and page movement
// with their keys, the painting of rows and the refresh; Enter and a double click reach the
// window's SelectLine. The scroll bar, the search, the rest of the mouse and the F-key
// actions of the full base come with the list windows themselves.
#pragma once

#include <cstdint>
#include <string>

#include "windows/zl_window.h"

namespace zl::win {

class TListWindow : public TZLWindow {
 public:
  // header_rows: fixed rows at the top (the Break window's heading) that the cursor never
  // enters by keys.
  TListWindow(QMdiArea* client, const QString& title, WindowKind kind, int header_rows = 0);

  uint32_t line_count() const { return line_count_; }
  uint32_t top_line() const { return top_line_; }
  int cursor_row() const { return cursor_row_; }
  // The cursor's line (top line + cursor row).
  uint32_t cursor_line() const { return top_line_ + static_cast<uint32_t>(cursor_row_); }

  // Tells the view of the refresh, asks it for its line count, keeps the cursor on a line
  // and repaints.
  void Refresh(bool force);
  // The data-window refresh (after a stop or a command that changed the data).
  void Repaint() override { Refresh(false); }
  // One line down or up; false when nothing moved. Up reports true when the top line
  // became 0 by it.
  bool CursorDown();
  bool CursorUp();
  // A page down or up (the rows below the header); the result tells a refresh to force.
  bool PageDown();
  bool PageUp();

  int GetLine(int row, int32_t index, std::string* text) override;
  int FormatLine(int row) override;
  void PaintLine(int row) override;
  void Paint(const QRect& area) override;
  bool EvKeyDown(const shell::KeyStroke& key) override;
  int GetMinHeight() const override;
  void EvSize(int size_type, QSize size) override;

  // Enter and a double click on a row: the cursor goes to the clicked row (a double click);
  // the window's own action follows in a derived class.
  virtual void SelectLine() {}

 protected:
  // The line count at a refresh: the view's (after telling it of the refresh); a window
  // with lines of its own counts them itself.
  virtual uint32_t RefreshLineCount();
  // Places the cursor: top line and cursor row, kept on a line at the next refresh.
  void SetPosition(uint32_t top_line, int cursor_row) {
    top_line_ = top_line;
    cursor_row_ = cursor_row;
  }
  int header_rows() const { return header_rows_; }
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int header_rows_;
  uint32_t line_count_ = 0;
  uint32_t top_line_ = 0;
  int cursor_row_ = 0;
};

}  // namespace zl::win
