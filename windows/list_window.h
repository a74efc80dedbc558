// The list window: one window that shows any view source (engine/view_port.h): the view
// of its kind, or one of the window's own. It keeps only the line count, the top line and
// the cursor row and asks the view for each row it paints; lines are never stored. The
// cursor row is drawn inverted while the window has the focus; a pending engine message
// shows on every row; rows past the line count stay empty. A view of the paged form keeps
// the page itself: the window asks it for the rows of the page and moves the page through
// it (every move repaints the page).
//
// The base of every list window: the line model and its drawn state (what was last painted,
// which a refresh returns to first), cursor, page and column movement that repaints only
// the rows that changed, the 0..1000 scroll bar, the WordStar control keys and the common
// function keys, a click that moves the cursor, the search with its marked hit (or ">>>"
// when the hit lies beyond the right edge); Enter and a double click reach the window's
// SelectLine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "windows/zl_window.h"

class QScrollBar;

namespace zl::win {

class TListWindow : public TZLWindow {
 public:
  // header_rows: fixed rows at the top (the Break window's heading) that the cursor never
  // enters by keys.
  TListWindow(QMdiArea* client, const QString& title, WindowKind kind, int header_rows = 0);
  ~TListWindow() override;

  // The view it shows.
  ViewSource& view() const;
  uint32_t line_count() const { return line_count_; }
  uint32_t top_line() const { return top_line_; }
  int cursor_row() const { return cursor_row_; }
  // The cursor's line (top line + cursor row).
  uint32_t cursor_line() const { return top_line_ + static_cast<uint32_t>(cursor_row_); }
  int header_rows() const { return header_rows_; }
  QScrollBar* scroll_bar() const { return scroll_bar_; }
  // Line index + 1 of the search hit to go to (0 none), and the last line gone to.
  uint32_t marked_line() const { return marked_line_; }
  uint32_t last_hit_line() const { return last_hit_line_; }

  // The scroll bar's thumb (0..1000) for a top line, and the top line of a thumb position;
  // 64-bit arithmetic, so that lists of any length keep their proportions.
  static int ScrollPositionOf(uint32_t top_line, int rows, uint32_t line_count);
  static uint32_t TopLineOfThumb(int position, int rows, uint32_t line_count);

  // Tells the view of the refresh, asks it for its line count, keeps the cursor on a line
  // and repaints. The cursor and top line go back to the drawn ones first.
  virtual void Refresh(bool force);
  // The data-window refresh (after a stop or a command that changed the data): only the
  // rows whose cells changed are drawn and shown again.
  void Repaint() override;
  // One line down or up; false when nothing moved. Up reports true when the top line
  // became 0 by it.
  virtual bool CursorDown();
  virtual bool CursorUp();
  // A page down or up (the rows below the header); the result tells a refresh to force.
  virtual bool PageDown();
  virtual bool PageUp();
  // The cursor keys: the move, then the partial repaint.
  virtual void DownKey();
  virtual void UpKey();
  // The column cursor of windows with fields (none without columns per line).
  virtual void ColumnLeft();
  virtual void ColumnRight();
  // Fits the fields to the width (mode 1 after a size change); true when it repainted (the
  // base has no fields).
  virtual bool FitColumns(int) { return false; }
  // The pixels moved one row (direction: true back).
  virtual void Scrolled(bool) {}
  // Goes to the marked line: the cursor onto it, a third of the way down when the list moves.
  virtual void GotoLine();
  // Where a column of a searched line stands in the row as shown (a window that scrolls
  // its lines sideways searches them whole); -1 when it is out of sight.
  virtual int ShownColumn(int column) const { return column; }
  // Enter and a double click on a row (the cursor already on it): the window's own action.
  virtual void SelectLine() {}
  // Enter (flags 0xFFFF) and the double click at a point: a click on the row first when the
  // cursor is elsewhere, then SelectLine.
  void SelectLineAt(int flags, QPoint at);
  // The insert and delete keys of a window's own.
  virtual void InsKey() {}
  virtual void DelKey() {}
  // F1 to F10 (n 1..10).
  virtual void FKey(int n);
  // A character: the control-key table, the quick prefix, the search keys; true when it
  // acted.
  virtual bool EvChar(uint8_t character);
  // The scroll bar's codes (those of TMainWindow: kScrollLineUp ... kScrollBottom).
  void EvVScroll(int code, int position);
  // Repaints the rows that changed since the drawn state and records the new one.
  void ScrollAndRepaint(int drawn_cursor_row, uint32_t drawn_top_line);
  // Searches from the cursor's line (again: find next) and goes to the hit; false when the
  // search found nothing or was refused. A paged view is searched through its own walk, to
  // either end of its lines, and refuses while its lines cannot be searched.
  bool FindString(bool again);

  int GetLine(int row, int32_t index, std::string* text) override;
  int FormatLine(int row) override;
  void PaintLine(int row) override;
  void Paint(const QRect& area) override;
  bool EvKeyDown(const shell::KeyStroke& key) override;
  int GetMinHeight() const override;
  void EvSize(int size_type, QSize size) override;
  bool LineUp() override;
  bool LineDown() override;
  void EndSelection() override;
  QRect ClientRect() const override;
  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;
  void FindStringCommand();
  void FindNextCommand();
  void FindEnabler(shell::CommandEnabler& state);
  void FindNextEnabler(shell::CommandEnabler& state);

 protected:
  void set_line_count(uint32_t count) { line_count_ = count; }
  // The line count at a refresh: the view's (after telling it of the refresh); a window
  // with lines of its own counts them itself.
  virtual uint32_t RefreshLineCount();
  // Places the cursor: top line and cursor row. It is also the drawn state, so the next
  // refresh keeps it (on a line).
  void SetPosition(uint32_t top_line, int cursor_row) {
    top_line_ = top_line;
    cursor_row_ = cursor_row;
    RecordDrawn();
  }
  // The present cursor and top line become the drawn state (after a move of the window's
  // own that a refresh is to keep).
  void RecordDrawn();
  void set_columns_per_line(int n) { columns_per_line_ = n; }
  int column_cursor() const { return column_cursor_; }
  uint16_t marked_column() const { return marked_column_; }
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The wheel scrolls the lines as the scroll bar's arrows do, three a notch.
  void wheelEvent(QWheelEvent* event) override;
  // Shown again (brought back from an icon): the data-window refreshes passed it by.
  void showEvent(QShowEvent* event) override;
  // The window shows a view of its own (an Inspect window's), not its kind's.
  void set_own_view(std::unique_ptr<ViewSource> view) { own_view_ = std::move(view); }
  // Every row again (a paged view: the bar following).
  void RepaintAll();

 private:
  PagedView* paged() const { return view().Paged(); }
  void RepaintRow(int row);
  // Shows or hides the bar as the lines need it (force: the indexed form looks again) and
  // puts its thumb; true when the bar came or went.
  bool UpdateScrollBar(bool force);
  void MoveCursorToRow(int row);
  // The paged form: its rows within the view's limit; the page again (the bar following);
  // a move, then the whole page; the search.
  void FitPageRows();
  void RefreshPage();
  bool MovePage(PageMove move);
  bool FindInPage(bool again);

  int header_rows_;
  uint32_t line_count_ = 0;
  uint32_t top_line_ = 0;
  int cursor_row_ = 0;
  int drawn_cursor_row_ = 0;
  uint32_t drawn_top_line_ = 0;
  int painted_cursor_row_ = 0;  // row + 1 where the cursor highlight was last painted
  int column_cursor_ = 0;
  int columns_per_line_ = 0;
  uint32_t marked_line_ = 0;     // line + 1 of the hit to go to
  uint16_t marked_column_ = 0, marked_length_ = 0;
  uint32_t last_hit_line_ = 0;   // line + 1 of the hit gone to (drawn marked)
  uint64_t hit_page_ = 0;        // a paged view's page when its hit was found
  bool quick_prefix_ = false;    // Ctrl+Q was typed
  bool scroll_range_set_ = false;
  bool repaint_queued_ = false;  // a paged view asked for the page again
  std::unique_ptr<ViewSource> own_view_;
  QScrollBar* scroll_bar_;
  // What each row of the canvas shows (its cells, attributes and search hit; "" blank;
  // none: not known), drawn into the canvas of shown_generation_; a data refresh draws only
  // the rows whose text differs.
  std::vector<std::optional<std::string>> shown_rows_;
  uint32_t shown_generation_ = 0;
  bool keep_unchanged_rows_ = false;  // a data refresh is painting
  void ForgetShownRows();
  void NoteShownRow(int row, std::optional<std::string> text);
  // Whether the row shows text already (noted otherwise).
  bool RowShows(int row, const std::string& text);
};

}  // namespace zl::win
