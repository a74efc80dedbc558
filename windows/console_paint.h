// Painting the engine's ScreenBuffer into the console windows: the dirty rectangles drawn at
// each request service, a cell attribute's colours, the one-row pixel scroll of request 5,
// and the copy of window rows out of the buffer.
#pragma once

#include <QColor>
#include <QRect>

#include <cstdint>
#include <vector>

class QPainter;

namespace zl {
struct ConsoleScroll;
}

namespace zl::win {

class TMainWindow;

constexpr int kDirtyCommandIndex = 0;
constexpr int kDirtyCodeIndex = 1;

// Text and background colour of a cell attribute, and whether blanks at a run's ends are
// filled instead of drawn.
struct AttributeColours {
  QColor text, background;
  bool fill_blanks = false;
};
AttributeColours ColoursOfAttribute(const TMainWindow* window, uint8_t attribute);

// Paints the dirty rectangles of both console windows (and a scroll request's pixels).
void RepaintConsoleWindows();
void RepaintConsoleWindow(TMainWindow* window, int index);
// Draws a rectangle of ScreenBuffer cells (right and bottom exclusive) limited to the rows
// this window shows; returns the pixels of the rows drawn (empty: nothing drawn).
QRect DrawConsoleRows(TMainWindow* window, QPainter& painter, int left, int top, int right, int bottom);
void DrawAttributeRun(TMainWindow* window, QPainter& painter, int start, int end, int row, uint8_t attribute,
                      const uint8_t* text);
// Draws a rectangle of window cells; clears the window's dirty rectangle.
void PaintConsoleCells(TMainWindow* window, QPainter& painter, int left, int top, int right, int bottom);
void ScrollConsoleArea(TMainWindow* window, const ConsoleScroll& scroll);

// Copies window rows first to end - 1 out of the ScreenBuffer. Width 0 asks for text: rows
// of ConsoleColumns cut after their text (a NUL behind it). The arrays get one byte more than
// the rows take, for the NUL behind the last one.
struct SavedRows {
  std::vector<uint8_t> text, attr;
};
SavedRows SaveConsoleRows(const TMainWindow* window, int first_row, int end_row, int width);

}  // namespace zl::win
