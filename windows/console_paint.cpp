#include "windows/console_paint.h"

#include <QPainter>

#include <algorithm>
#include <array>

#include "shell/engine_port.h"
#include "windows/main_window.h"

namespace zl::win {

namespace {

constexpr uint8_t kRuleAttribute = 15;
constexpr int kRuleColumn = 5;

bool IsCodeKind(int kind) { return kind == kCodeWindow || kind == kCode1Window; }

// The first ScreenBuffer row shown by a window (its row 0).
int RowBase(const TMainWindow* window) { return IsCodeKind(window->kind()) ? 1 : host::Screen().SplitRow; }

}  // namespace

AttributeColours ColoursOfAttribute(const TMainWindow* window, uint8_t attribute) {
  const auto& c = window->record().colour;
  uint32_t background = c[0], text = c[1], line_number = c[2];
  switch (attribute) {
    case 3: return {ColourOf(line_number), ColourOf(background), false};
    case 32:
    case 48: return {ColourOf(background), ColourOf(line_number), false};
    case 96: return {ColourOf(Complement(text)), ColourOf(Complement(background)), false};
    case 112: return {ColourOf(background), ColourOf(text), false};
    default: return {ColourOf(text), ColourOf(background), true};
  }
}

void RepaintConsoleWindows() {
  TMainWindow* windows[2] = {g_windows.CommandWindow, g_windows.CurrentCodeWindow};
  bool scrolling = host::Request().CoreRequest == kReqScrollConsole;
  for (int index = kDirtyCommandIndex; index <= kDirtyCodeIndex; ++index) {
    TMainWindow* window = windows[index];
    // An iconic window keeps its mark until it is shown again.
    if (!window || window->iconic()) continue;
    if (!host::Dirty(index).clean() || scrolling) RepaintConsoleWindow(window, index);
  }
}

void RepaintConsoleWindow(TMainWindow* window, int index) {
  const DirtyRectangle& dirty = host::Dirty(index);
  if (!dirty.clean() && !window->canvas().isNull()) {
    QRect drawn;
    {
      QPainter painter(&window->canvas());
      drawn = DrawConsoleRows(window, painter, dirty.left, dirty.top, dirty.right, dirty.bottom);
    }
    // What was drawn into the canvas reaches the screen now.
    if (!drawn.isEmpty()) window->ShowCanvasNow(drawn);
  }
  const GuiRequestBlock& request = host::Request();
  // The dirty cells are drawn before the pixels move: the engine posts the scroll before it
  // moves the rows of its buffer.
  if (request.CoreRequest == kReqScrollConsole && request.scroll.code_window == (index == kDirtyCodeIndex))
    ScrollConsoleArea(window, request.scroll);
  host::ClearDirty(index);
}

QRect DrawConsoleRows(TMainWindow* window, QPainter& painter, int left, int top, int right, int bottom) {
  const ScreenState& s = host::Screen();
  if (!window->painted_once() || top > s.ConsoleLastRow || left >= s.ConsoleColumns || left >= window->columns())
    return {};
  bottom = std::min<int>(bottom, s.ConsoleLastRow);
  right = std::min({right, static_cast<int>(s.ConsoleColumns), window->columns()});
  int base = RowBase(window);
  if (IsCodeKind(window->kind())) {
    top = std::max(top, 1);
    bottom = std::min<int>(bottom, s.SplitRow - 1);
  } else {
    top = std::max<int>(top, s.SplitRow);
  }
  std::array<uint8_t, kScreenCols + 1> text{};
  for (int r = top; r < bottom; ++r) {
    // A double-byte character is never drawn in halves: a left edge on a trail byte starts the
    // pass at column 0 from this row on.
    if (left > 0 && host::IsLeadByte(host::CellChar(left - 1, r))) left = 0;
    int run_start = left;
    uint8_t run_attribute = host::CellAttribute(left, r);
    int c = left;
    while (c < right) {
      uint8_t ch = host::CellChar(c, r);
      uint8_t attribute = host::CellAttribute(c, r);
      if (attribute != run_attribute) {
        DrawAttributeRun(window, painter, run_start, c, r - base, run_attribute, text.data() + run_start);
        run_start = c;
        run_attribute = attribute;
      }
      text[static_cast<size_t>(c)] = ch;
      ++c;
      // A lead byte takes its trail byte with it, into the same run; never past the row.
      if (host::IsLeadByte(ch) && c < kScreenCols) {
        text[static_cast<size_t>(c)] = host::CellChar(c, r);
        ++c;
      }
    }
    DrawAttributeRun(window, painter, run_start, c, r - base, run_attribute, text.data() + run_start);
    // The rule of a row spans the row, however little of it was drawn.
    if (host::CellAttribute(kRuleColumn, r) == kRuleAttribute) {
      int cw = window->char_width(), lh = window->line_height();
      int y = (r - base + 1) * lh - 1;
      painter.setPen(ColourOf(window->record().colour[1]));
      painter.drawLine(0, y, std::min<int>(s.ConsoleColumns, window->columns()) * cw - 1, y);
    }
  }
  if (bottom <= top) return {};
  // The rows drawn, whole: a run may end one cell behind right, a rule spans the row.
  return QRect(0, (top - base) * window->line_height(), window->columns() * window->char_width(),
               (bottom - top) * window->line_height());
}

void DrawAttributeRun(TMainWindow* window, QPainter& painter, int start, int end, int row, uint8_t attribute,
                      const uint8_t* text) {
  AttributeColours colours = ColoursOfAttribute(window, attribute);
  int shown_end = std::min(end, window->columns());
  if (shown_end <= start) return;
  int cw = window->char_width(), lh = window->line_height();
  int y = row * lh;
  painter.fillRect(start * cw, y, (shown_end - start) * cw, lh, colours.background);
  // Blanks are the background: only the characters up to the last non-blank are drawn. A
  // double-byte character cut by the window's edge is still drawn whole.
  int count = shown_end - start;
  if (count < end - start && host::IsLeadByte(text[count - 1])) ++count;
  while (count > 0 && text[count - 1] == ' ') --count;
  painter.setPen(colours.text);
  window->cell().Draw(painter, start * cw, y, text, count);
}

void PaintConsoleCells(TMainWindow* window, QPainter& painter, int left, int top, int right, int bottom) {
  const ScreenState& s = host::Screen();
  int base = RowBase(window);
  right = std::min<int>(right, s.ConsoleColumns);
  bottom = std::min<int>(bottom + base, s.ConsoleLastRow + 1);
  DrawConsoleRows(window, painter, left, top + base, right, bottom);
  host::ClearDirty(IsCodeKind(window->kind()) ? kDirtyCodeIndex : kDirtyCommandIndex);
}

void ScrollConsoleArea(TMainWindow* window, const ConsoleScroll& scroll) {
  QPixmap& canvas = window->canvas();
  if (canvas.isNull()) return;
  int lh = window->line_height();
  QRect area(0, 0, window->ClientRect().width(), (scroll.last_row + 1) * lh);
  area &= canvas.rect();
  int dy = (scroll.to_row - scroll.from_row) * lh;
  canvas.scroll(0, dy, area);
  // The row the move uncovers shows the background until the engine writes it.
  QRect band = scroll.to_row > scroll.from_row ? QRect(0, 0, area.width(), lh)
                                               : QRect(0, scroll.last_row * lh, area.width(), lh);
  {
    QPainter painter(&canvas);
    painter.fillRect(band & area, ColourOf(window->record().colour[0]));
  }
  window->ShowCanvasNow(area);
  host::ResetCaretColumn();
  window->UpdateCaret();
}

SavedRows SaveConsoleRows(const TMainWindow* window, int first_row, int end_row, int width) {
  const ScreenState& s = host::Screen();
  bool as_text = width == 0;
  if (as_text) width = s.ConsoleColumns;
  int rows = std::max(0, end_row - first_row);
  SavedRows out;
  out.text.assign(static_cast<size_t>(rows * width) + 1, 0);
  out.attr.assign(static_cast<size_t>(rows * width) + 1, 0);
  int base = RowBase(window);
  for (int i = 0; i < rows; ++i) {
    int r = first_row + i + base;
    size_t at = static_cast<size_t>(i * width);
    for (int c = 0; c < width; ++c) {
      out.text[at + static_cast<size_t>(c)] = host::CellChar(c, r);
      out.attr[at + static_cast<size_t>(c)] = host::CellAttribute(c, r);
    }
    if (!as_text) continue;
    // The text ends at the row's final run of blanks and control characters.
    int end = width;
    while (end > 0 && out.text[at + static_cast<size_t>(end - 1)] <= 0x20) --end;
    out.text[at + static_cast<size_t>(end)] = 0;
  }
  return out;
}

}  // namespace zl::win
