#include "windows/tiling.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>

#include "shell/engine_port.h"
#include "shell/mdi_child.h"
#include "windows/layout.h"
#include "windows/window_rows.h"
#include "windows/zl_window.h"

namespace zl::win {

std::vector<int> TileOrder() {
  std::vector<const WindowRow*> rows;
  for (const WindowRow& row : WindowRows())
    if (row.tile_rank >= 0) rows.push_back(&row);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const WindowRow* a, const WindowRow* b) { return a->tile_rank < b->tile_rank; });
  std::vector<int> kinds;
  for (const WindowRow* row : rows) kinds.push_back(row->kind);
  return kinds;
}

namespace {

// A register line's cells up to the end of its value: a blank, the name column of 16, the
// value of 8 hexadecimal digits (16 in the 64-bit view), a blank.
constexpr int kRegisterValueCells = 1 + 16 + 8 + 1;
constexpr int kRegisterValueCells64 = 1 + 16 + 16 + 1;

bool IsMainKind(int kind) {
  const WindowRow* row = FindWindowRow(kind);
  return row && (row->traits & kMainTile);
}

QRect Span(int left, int top, int right, int bottom) {
  return QRect(left, top, right - left, bottom - top);
}

// The client's area for the arrangements, and its record.
QSize ArrangedClientSize() {
  QSize area = g_windows.Client->viewport()->size() - QSize(2, 2);
  WindowLayoutRecord& c = g_windows.LayoutRecords[kClientRecord];
  c.left = c.top = 0;
  c.right = area.width();
  c.bottom = area.height();
  return area;
}

void RestoreMaximisedActive() {
  if (QMdiSubWindow* active = g_windows.Client->activeSubWindow(); active && active->isMaximized())
    active->showNormal();
}

}  // namespace

std::vector<TilePlacement> TileLayout(std::span<const int> kinds, int width, int height, int register_width) {
  std::vector<TilePlacement> placed;
  const int n = static_cast<int>(kinds.size());
  if (n == 0) return placed;
  const int m = static_cast<int>(std::count_if(kinds.begin(), kinds.end(), IsMainKind));
  int columns = 1;
  if (n != m) {
    columns = 2;
    while (columns * columns <= n - m) ++columns;
    if (m == 0) --columns;
  }
  // The columns: their first window, window count and width.
  struct Column {
    int first, count, width;
  };
  std::vector<Column> column(static_cast<size_t>(columns));
  int x = 0, first = 0, first_width = 0, main_height = 0;
  for (int k = 0; k < columns; ++k) {
    int count, column_width;
    if (m > 0 && k == 0) {
      count = m;
      column_width = columns == 1 ? width : columns == 2 ? width * 2 / 3 : width / 2;
      if (columns == 2 && column_width > 100) column_width -= 15;
      first_width = column_width;
      main_height = height * 2 / (m + 1);
    } else if (m > 0) {
      column_width = (width - first_width) / (columns - 1);
      count = (n - m) / (columns - 1);
    } else {
      column_width = width / columns;
      count = n / columns;
    }
    if (k == columns - 1) {
      count = n - first;
      column_width = width - x;
    }
    column[static_cast<size_t>(k)] = {first, count, column_width};
    first += count;
    x += column_width;
  }
  // The Register window's column is at least as wide as its names and values: the width it
  // lacks comes from the widest other column, as far as that one keeps as much.
  for (Column& c : column) {
    if (c.width >= register_width ||
        std::find(kinds.begin() + c.first, kinds.begin() + c.first + c.count, kRegisterWindow) ==
            kinds.begin() + c.first + c.count)
      continue;
    Column* widest = nullptr;
    for (Column& other : column)
      if (&other != &c && (!widest || other.width > widest->width)) widest = &other;
    const int moved = widest ? std::min(register_width - c.width, widest->width - register_width) : 0;
    if (moved > 0) {
      c.width += moved;
      widest->width -= moved;
    }
  }
  x = 0;
  for (const Column& c : column) {
    const int count = c.count, column_width = c.width;
    first = c.first;
    // The Code window heading a column is taller than the windows below it; a Code window
    // alone in its column takes all of it.
    bool code_heads = kinds[static_cast<size_t>(first)] == kCodeWindow && m > 0;
    auto row_height = [&](int i) {
      if (!code_heads) return height / count;
      return i == 0 ? main_height : (height - main_height) / (count - 1);
    };
    int top = 0;
    for (int i = 0; i < count; ++i) {
      int kind = kinds[static_cast<size_t>(first + i)];
      int h = row_height(i);
      if (kind == kRegisterWindow && count > 1 && i + 1 < count && column_width / 2 >= register_width) {
        // The Register window and the next one share a band of two rows, side by side.
        int bottom = count == 2 || i + 2 == count ? height : top + 2 * h;
        int middle = x + column_width / 2;
        placed.push_back({kind, Span(x, top, middle, bottom)});
        placed.push_back({kinds[static_cast<size_t>(first + i + 1)], Span(middle, top, x + column_width, bottom)});
        ++i;
        top = bottom;
        continue;
      }
      int bottom = i == count - 1 ? height : top + h;
      placed.push_back({kind, Span(x, top, x + column_width, bottom)});
      top = bottom;
    }
    x += column_width;
  }
  return placed;
}

void TileChildWindows() {
  if (!g_windows.Client) return;
  CloseInspectWindows();
  RestoreMaximisedActive();
  std::vector<int> kinds;
  for (int kind : TileOrder())
    if (TZLWindow* window = WindowOf(kind); window && !window->sub_window()->isMinimized()) kinds.push_back(kind);
  if (kinds.empty()) return;
  QSize area = ArrangedClientSize();
  // The Register window's names and values: the register line up to its value, in the
  // window's cells, with its frame and scroll bar.
  int register_width = 0;
  if (TZLWindow* regs = WindowOf(kRegisterWindow)) {
    const int cells = (host::RegisterViewFlags() & kView64Bit) ? kRegisterValueCells64 : kRegisterValueCells;
    register_width = cells * regs->char_width() + (regs->sub_window()->width() - regs->ClientRect().width());
  }
  for (const TilePlacement& p : TileLayout(kinds, area.width(), area.height(), register_width)) {
    TZLWindow* window = WindowOf(p.kind);
    WindowLayoutRecord& r = window->record();
    r.left = p.rect.left();
    r.top = p.rect.top();
    r.right = p.rect.left() + p.rect.width();
    r.bottom = p.rect.top() + p.rect.height();
    r.show_state = kShowPlaced;
    StoreWindowGeometry(window);
  }
}

std::vector<QRect> CascadeLayout(int count, int width, int height, int step) {
  std::vector<QRect> placed;
  if (count <= 0) return placed;
  step = std::max(step, 1);
  // Every window takes three quarters of the client; the offsets start again at the top left
  // where the next window would reach beyond the client.
  int w = std::max(width * 3 / 4, 1), h = std::max(height * 3 / 4, 1);
  int steps = std::max(1, std::min((width - w) / step, (height - h) / step) + 1);
  for (int i = 0; i < count; ++i) {
    int at = (i % steps) * step;
    placed.emplace_back(at, at, w, h);
  }
  return placed;
}

void CascadeChildWindows() {
  if (!g_windows.Client) return;
  CloseInspectWindows();
  RestoreMaximisedActive();
  QSize area = ArrangedClientSize();
  // The windows keep their stacking: the top one ends in front, lowest right.
  std::vector<TZLWindow*> windows;
  for (QMdiSubWindow* sub : g_windows.Client->subWindowList(QMdiArea::StackingOrder)) {
    auto* window = dynamic_cast<TZLWindow*>(sub->widget());
    if (!window || sub->isMinimized() || window->kind() == kInspectWindow) continue;
    window->record().kept_size = 0;
    windows.push_back(window);
  }
  int step = g_windows.Client->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, g_windows.Client);
  std::vector<QRect> places = CascadeLayout(static_cast<int>(windows.size()), area.width(), area.height(), step);
  for (size_t i = 0; i < windows.size(); ++i) {
    WindowLayoutRecord& r = windows[i]->record();
    r.left = places[i].left();
    r.top = places[i].top();
    r.right = places[i].left() + places[i].width();
    r.bottom = places[i].top() + places[i].height();
    r.show_state = kShowPlaced;
    StoreWindowGeometry(windows[i]);
    windows[i]->sub_window()->raise();
  }
}

void ArrangeIcons() {
  if (!g_windows.Client) return;
  int x = 0, bottom = g_windows.Client->viewport()->height();
  for (QMdiSubWindow* sub : g_windows.Client->subWindowList())
    if (sub->isMinimized()) {
      sub->move(x, bottom - sub->height());
      x += sub->width();
    }
}

}  // namespace zl::win
