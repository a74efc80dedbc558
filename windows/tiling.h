// The MDI client's own arrangements: tiling in a fixed order of window kinds (the Code,
// Command, Watch and Memory windows in a wide first column), cascading, and the icons of the
// minimised windows in a row.
#pragma once

#include <QRect>

#include <array>
#include <span>
#include <vector>

namespace zl::win {

// The window kinds in tiling order (their rows' tiling places); the main group's rows say so.
std::vector<int> TileOrder();

struct TilePlacement {
  int kind;
  QRect rect;
};
// The places of windows of the given kinds (in tiling order) in a client area of
// width × height. The Register window's column is at least register_width wide (what its
// names and values take), the width taken from the widest other column; the Register window
// stands beside the window after it, in half of its column, only when that half is as wide,
// else it takes its row like any other window.
std::vector<TilePlacement> TileLayout(std::span<const int> kinds, int width, int height, int register_width = 0);

// The places of count cascaded windows in a client area of width × height, each step
// pixels (a title bar) below and right of the one before.
std::vector<QRect> CascadeLayout(int count, int width, int height, int step);

void TileChildWindows();
void CascadeChildWindows();
void ArrangeIcons();

}  // namespace zl::win
