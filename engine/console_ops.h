// Small console operations shared by the subsystems: erasing typed characters, indented
// lines, the highlighted cursor cell, the scroll-bar positions the engine posts, the
// console geometry after a console window changed size, and the hidden caret.
#pragma once

#include <cstdint>

namespace zl {

// n times backspace, blank, backspace.
void EraseChars(int n);
// A new output line followed by two blanks.
void NewLineIndent();

// Marks the cell (both cells of a double-byte character) by swapping the halves of its
// attribute byte; the mark moves from the cell marked before.
void HighlightCursorCell(int16_t column, int16_t row);
void UnhighlightCursorCell();
void ResetHighlightState();  // forgets the marked cell (the screen is reset with it)

// Scroll-bar positions in thousandths (request 22): the code pane's and the console's.
void PostCodeScrollPosition(uint32_t position);
void PostConsoleScrollPosition(uint32_t position);

// The console geometry after the console window of kind window_kind (10 the Command
// window, else a Code window) changed its rows: the window that changed keeps its rows
// when the console would pass its last row.
void UpdateConsoleGeometry(int window_kind);

// The caret is hidden (cell -1, -1).
void ClearCaretPosition();

}  // namespace zl
