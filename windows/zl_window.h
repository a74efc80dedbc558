// The common base of every child window: its kind and layout record, its font and character
// cell, the click-state machine and the mouse selection that is copied to the clipboard, the
// page copy, the search through a window's lines, the context menu, the window-choosing keys
// and the activation rules. Each window paints into a backing pixmap of its client area;
// Qt's paint events only show it.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/command_table.h"
#include "shell/keys.h"
#include "windows/cell_text.h"
#include "windows/window_side.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPainter;

namespace zl::shell {
class MdiChild;
}

namespace zl::win {

// Click states.
enum : uint16_t {
  kClickNone = 0,
  kClickPressed = 1,
  kClickDragging = 2,
  kClickBelow = 4,  // the pointer is below the text: the window scrolls down
  kClickAbove = 8,  // the pointer is above the text: the window scrolls up
  kClickFinish = 10,
  kClickPageCopy = 0x4002,
  kClickActivated = 0x8000,
};

// Size types of EvSize; kSizeRefit marks the window side's own refit.
enum SizeType : int { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2, kSizeRefit = 0x9876 };

constexpr int kEndSelection = 0x7FFF;  // the TrackSelection column that ends a selection
constexpr int kMaxColumns = 256;
constexpr int kLineBufferBytes = 1024;
constexpr int kSearchRow = 0xFFFF;  // GetLine's row while searching
constexpr int32_t kNoMoreLines = -1;
constexpr int kWheelLines = 3;  // lines one notch of the mouse wheel scrolls
constexpr uint64_t kDisplayFrameMs = 16;  // one frame of a 60 Hz display: windows paint at most this often

// The row a window's FormatLine prepared: characters and their attribute bytes.
struct PreparedLine {
  std::array<uint8_t, kLineBufferBytes + 1> text{};  // LineTextBuffer
  std::array<uint8_t, kLineBufferBytes + 1> attr{};  // LineAttrBuffer
};
extern PreparedLine g_line;
// Puts a row's text into g_line with one attribute across the whole width (blank past the
// text); the cursor attribute only while the window has the focus. Returns the text's length.
int PrepareUniformLine(const std::string& text, int attribute, bool focused, int columns);

// One selection at a time, in the window that is being dragged over.
struct SelectionState {
  class TZLWindow* SelectionWindow = nullptr;  // the window in a mouse selection (stepped by the timer)
  std::array<uint16_t, 3> SelectionColumns{};  // ends of: the unselected run, the selected run, the row
  int32_t anchor_row = 0;                      // window row of the press
  int32_t scroll_offset = 0;                   // lines scrolled since: + down, - up
  bool whole_rows = false;                     // the selection spans whole rows
  int32_t end_line = 0;                        // the moving end, in lines from the anchor
  std::deque<std::string> rows;                // text of the selected rows, top first (CP932)
  uint32_t LastPopupTicks = 0;                 // TimerTicks of the last context menu
};
extern SelectionState g_selection;
// No selection, no prepared line.
void ResetSelectionState();

class TZLWindow : public QWidget, public shell::CommandTarget {
 public:
  TZLWindow(QMdiArea* client, const QString& title, WindowKind kind);
  ~TZLWindow() override;

  WindowKind kind() const { return kind_; }
  shell::MdiChild* sub_window() const { return sub_window_; }
  WindowLayoutRecord& record() const { return *record_; }
  bool iconic() const { return iconic_; }
  const CellFont& cell() const { return cell_; }
  int char_width() const { return cell_.cell_width(); }
  int line_height() const { return cell_.line_height(); }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  uint16_t click_state() const { return click_state_; }
  void set_click_state(uint16_t state) { click_state_ = state; }
  uint32_t click_deadline() const { return click_deadline_; }
  int click_col() const { return click_col_; }
  int click_row() const { return click_row_; }
  void set_click_cell(int col, int row) {
    click_col_ = col;
    click_row_ = row;
  }
  uint8_t key_shift() const { return key_shift_; }
  // The view record's search words.
  uint16_t search_direction = 1;  // 1 forwards (bit 15 passed through)
  int32_t last_match_line = 0;    // counted from 1; 0 none
  int32_t found_line = 0;
  uint16_t found_column = 0;
  uint16_t match_length = 0;

  // The area characters are drawn in (the widget less its scroll bar).
  virtual QRect ClientRect() const { return rect(); }
  QPixmap& canvas() { return canvas_; }
  // Shows a rectangle of the canvas at the next paint.
  void ShowCanvas(const QRect& area) { update(area); }
  // Shows a rectangle of the canvas the engine drew into. While the engine runs on without
  // a turn for the desktop (a long output), at once, at most once per display frame; else
  // at the next paint, so that a burst of stops paints once.
  void ShowCanvasNow(const QRect& area);
  bool painted_once() const { return painted_once_; }
  // Counts the canvases FitCanvas made: what was drawn into an earlier one is gone.
  uint32_t canvas_generation() const { return canvas_generation_; }
  // The window is the active child (or holds the keyboard focus): its cursor row shows
  // inverted. Activation alone counts, as a window chosen by Ctrl+Alt or left by a closed
  // dialog may not hold the focus.
  bool Focused() const;

  // ---- the operations every child window has ----
  // The text of line index for painting row, or for searching (row kSearchRow); returns its
  // attribute, or kNoMoreLines past the last line.
  virtual int GetLine(int row, int32_t index, std::string* text);
  virtual void Repaint();
  virtual bool LineUp();
  virtual bool LineDown();
  virtual void BeginSelection() {}
  virtual void EndSelection() {}
  // Prepares row into g_line; returns its length.
  virtual int FormatLine(int row);
  virtual void PaintLine(int row);
  virtual void TrackSelection(int column, int row);
  // 1 letter, digit or underscore; 2 blank; 3 other.
  virtual int CharClass(uint8_t c) const;
  virtual int GetMinHeight() const { return 0; }
  virtual void EvSize(int size_type, QSize size);
  // The key-down phase; true when the key was used up here.
  virtual bool EvKeyDown(const shell::KeyStroke& key);
  // Draws the cells of a client rectangle (pixels) into the canvas.
  virtual void Paint(const QRect& area);
  // The first column a selection may start in, and that a copied whole row keeps.
  virtual int FirstCopiedColumn() const { return 0; }
  // The rows that LineUp and LineDown scroll (from row 0).
  virtual int ScrollingRows() const { return rows_; }

  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;
  void CopyPageCommand();

  // ---- the window's own handlers ----
  void EvMDIActivate();
  void EvLButtonDown(QPoint at);
  void EvLButtonUp();
  void EvMouseMove(QPoint at, bool button_held);
  void ShowContextMenu(QPoint at, bool from_keyboard);
  // Makes the background and the font from the layout record (the font part of the layout).
  virtual void ApplyLayoutFont();
  void set_iconic(bool iconic) { iconic_ = iconic; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }
  // Drawn over the canvas at each paint (the caret of the console windows).
  virtual void PaintOverlay(QPainter&) {}
  // Fits the canvas to the client area; a new canvas shows the background until drawn.
  void FitCanvas();
  void FillBackground(QPainter& painter, const QRect& area) const;

  void set_header_rows(int rows) { header_rows_ = rows; }
  void set_grid(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
  }
  void set_key_shift(uint8_t shift) { key_shift_ = shift; }

 private:
  void StepSingleRow(int column);
  void StepWholeRows(int row);
  void AddRow(int window_row, bool at_end);
  void FinishSelection();
  QMenu* OwnMenu();

  WindowKind kind_;
  shell::MdiChild* sub_window_ = nullptr;
  WindowLayoutRecord* record_;
  bool iconic_ = false;
  CellFont cell_;
  uint32_t click_deadline_ = 0;
  uint16_t click_state_ = kClickNone;
  int click_col_ = 0, click_row_ = 0;
  int columns_ = 1, rows_ = 1, header_rows_ = 0;
  uint8_t key_shift_ = 0;
  QPixmap canvas_;
  bool painted_once_ = false;
  uint32_t canvas_generation_ = 0;
  std::optional<uint64_t> shown_now_ms_;  // engine clock of the last ShowCanvasNow that painted at once
};

// ---- operations by WindowKind ----
TZLWindow* WindowOf(int kind);
TZLWindow* ActiveWindow();
void ActivateChildWindow(int kind);
void CycleChildWindow(int direction);
void ToggleZoom();
void RefreshWindow(TZLWindow* window);
void RefreshWindowList(std::span<const uint8_t> kinds);
void CloseInspectWindows();
uint8_t GetShiftState();
// While a download runs the child windows take no input: whether event is input then.
bool InputDropped(const QEvent& event);

// Searches the window's lines for the search text; 1 found, 0 not found or cancelled.
int FindInWindow(TZLWindow* window, bool find_again, int32_t first_line, int32_t line_limit);
void CopyPage(TZLWindow* window);
void StepMouseSelection(TZLWindow* window);
// Draws a search hit over the row prepared in g_line at row: its cells (shown: the hit's
// text, or ">>>") at column with the colours of the row there swapped, so that the hit
// stands out on the inverted cursor row as on any other.
void DrawSearchHit(TZLWindow* window, QPainter& painter, int row, int column, std::string_view shown);
// Draws rows of cells with the window's colours. Without text the row prepared in g_line is
// drawn (one row: first_row).
void DrawTextLine(TZLWindow* window, QPainter& painter, const uint8_t* text, const uint8_t* attrs, int first_row,
                  int end_row, int first_col, int end_col, int stride, bool highlighted);

}  // namespace zl::win
