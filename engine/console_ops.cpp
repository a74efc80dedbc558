/*
 * Groups small operations on the console's output, cells and layout. The highlight is a single
 * remembered cell: marking swaps its attribute halves, and unmarking repeats the swap, so the two
 * must stay paired through the remembered state. The geometry update fits the pane split and the
 * Command pane's rows into the screen before it applies the layout.
 */
#include "engine/console_ops.h"

#include <algorithm>

#include "engine/codec.h"
#include "engine/cp932.h"
#include "engine/gui_request.h"
#include "engine/line_editor.h"
#include "engine/output.h"
#include "engine/screen.h"
#include "engine/view_port.h"

namespace zl {

namespace {

constexpr uint32_t kCodeBar = 0, kConsoleBar = 1;

struct HighlightedCell {
  int16_t column = -1, row = -1;  // -1: none
  int cells = 0;
};
HighlightedCell g_highlight;

void SwapAttributeHalves(int16_t column, int16_t row, int cells) {
  for (int i = 0; i < cells; ++i) {
    const auto col = static_cast<int16_t>(column + i);
    const uint8_t a = GetCellAttribute(col, row);
    // The swap is its own inverse: 0x17 becomes 0x71, and a second pass restores it.
    SetCellAttribute(col, row, static_cast<uint8_t>((a << 4) | (a >> 4)));
    AddDirtyCell(col, row);
  }
}

}  // namespace

void EraseChars(int n) {
  for (int i = 0; i < n; ++i) OutString("\b \b");
}

void NewLineIndent() { OutString("\n  "); }

void HighlightCursorCell(int16_t column, int16_t row) {
  // Restores the old mark even when the new position is off the screen, so a call with -1 just
  // removes it.
  UnhighlightCursorCell();
  if (column < 0 || row < 0 || column >= kScreenCols || row >= kScreenRows) return;
  // A lead byte in the last column has no second cell to mark.
  const int cells = column + 1 < kScreenCols && IsLeadByte(GetCellChar(column, row)) ? 2 : 1;
  SwapAttributeHalves(column, row, cells);
  g_highlight = {column, row, cells};
}

void ResetHighlightState() { g_highlight = HighlightedCell{}; }

void UnhighlightCursorCell() {
  if (g_highlight.cells) SwapAttributeHalves(g_highlight.column, g_highlight.row, g_highlight.cells);
  // Forgetting the cell keeps a second call from swapping it back into a highlight.
  g_highlight = HighlightedCell{};
}

void PostCodeScrollPosition(uint32_t position) { PostGuiRequest(kReqScrollBar, kCodeBar, position); }
void PostConsoleScrollPosition(uint32_t position) { PostGuiRequest(kReqScrollBar, kConsoleBar, position); }

void UpdateConsoleGeometry(int window_kind) {
  ScreenState& s = g_screen;
  constexpr int16_t kLast = kScreenRows - 1;
  s.ConsoleColumns = kScreenCols;
  int16_t last = static_cast<int16_t>(s.SplitRow + s.CommandRows);
  if (last > kLast) {
    // With a last row of 49, a split at 30 and 25 command rows, the Command window moves the split
    // to 24; a Code window cuts the command rows to 19.
    if (window_kind == kCommandWindow) s.SplitRow = static_cast<int16_t>(kLast - s.CommandRows);
    else s.CommandRows = static_cast<int16_t>(kLast - s.SplitRow);
    last = kLast;
  }
  // While the Code windows are being switched the Command pane's cursor keeps its
  // distance from the pane's last row.
  const bool switching = g_gui_request.CoreRequest == kReqSwitchCodeWindow;
  // The current pane's viewport is the live one in cur; the table serves the other panes.
  Viewport& command = s.CurrentPane == kCommandPane ? s.cur : s.ViewportTable[kCommandPane];
  // Measured before the layout call, against the old last row.
  const int16_t from_end = static_cast<int16_t>(s.ConsoleLastRow - command.row);
  SetConsoleLayout(last, s.SplitRow);
  if (switching) {
    Viewport& moved = s.CurrentPane == kCommandPane ? s.cur : s.ViewportTable[kCommandPane];
    // The clamp keeps the cursor inside the pane when the new layout has fewer rows; end is
    // exclusive.
    moved.row = std::clamp<int16_t>(static_cast<int16_t>(last - from_end), moved.first,
                                    static_cast<int16_t>(moved.end - 1));
  }
}

void ClearCaretPosition() {
  g_screen.CaretCell.col = -1;
  g_screen.CaretCell.row = -1;
}

}  // namespace zl
