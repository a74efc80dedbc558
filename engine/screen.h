// The engine's character-cell console: the ScreenBuffer with its panes, the terminal
// rules for writing characters, the scroll-back ring behind the Command pane and the
// dirty rectangles that tell the window side what to repaint.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zl {

constexpr int kScreenRows = 160;
constexpr int kScreenCols = 200;
constexpr int kRowBytes = kScreenCols * 2;
constexpr int kScreenBytes = kScreenRows * kRowBytes;
constexpr uint32_t kScrollbackBytes = 16384;
constexpr uint32_t kScrollsPostedEachWait = 40;  // scroll requests posted between two key waits
constexpr uint64_t kScrollRequestMs = 10;        // then at most one per this many milliseconds
constexpr int kPaneStackLevels = 3;

enum PaneIndex : int16_t { kCommandPane = 0, kCodePane = 1, kOneLinePane = 2, kTempPane = 3 };
enum DirtyIndex : int { kDirtyCommand = 0, kDirtyCode = 1 };

struct Viewport {
  int16_t col = 0;    // cursor column
  int16_t row = 0;    // cursor row
  int16_t first = 0;  // first row of the pane
  int16_t end = 0;    // one past the pane's last row
};

struct DirtyRectangle {
  int16_t left = 0, right = 0, top = 0, bottom = 0;  // cells; right and bottom exclusive; bottom 0 = clean
  bool clean() const { return bottom == 0; }
};

struct ScrollbackRing {
  std::vector<uint8_t> buf;   // kScrollbackBytes of text, LF separates lines
  uint32_t oldest = 0;        // start of the oldest line
  uint32_t write = 0;         // next byte to write
  uint32_t view = 0;          // line shown at the top of the Command pane while scrolled back
  bool follow_end = true;     // the view follows the end (not scrolled back)
  uint32_t last_line = 0;     // start of the last (unfinished) line
  uint32_t lines = 0;         // complete lines held
  int16_t thumb = -1;         // scroll-bar position last handed to the window side (-1 none)
};

// Where the window side shows the caret.
struct CaretState {
  int16_t col = -1, row = -1;    // -1: hidden
  bool selection_start = false;  // Shift held: the caret marks a selection start
};

struct PaneLevel {
  int16_t pane = 0, right_limit = 0, attribute = 7;
};

struct ScreenState {
  std::vector<uint8_t> cells;            // ScreenBuffer: character, attribute per cell
  int16_t ConsoleLastRow = 40;           // last row in use (at most 159)
  int16_t ConsoleColumns = kScreenCols;  // always 200
  int16_t SplitRow = 31;                 // first row of the Command pane
  int16_t CommandRows = 9;
  int16_t CodeWindowColumns = 80, CommandWindowColumns = 80;
  int16_t title_column = kScreenCols - 20;  // first column of the right-hand panel

  Viewport cur;                 // the current pane's cursor and rows
  int16_t right_limit = kScreenCols;
  bool dbcs_pending = false;    // a lead byte waits for its second byte
  uint8_t lead_byte = 0;
  bool dbcs_output = true;      // lead bytes pair with the next byte
  int16_t CurrentPane = kCommandPane;
  std::array<Viewport, 4> ViewportTable{};

  int16_t TextAttribute = 7;    // attribute of new cells; -1 while a colour escape waits
  int16_t saved_attribute = 7;  // attribute before the last 0xFF
  bool colour_override = false; // escapes keep the attribute

  std::array<PaneLevel, kPaneStackLevels> pane_stack{};
  int pane_depth = 0;           // pushes not yet popped (deeper than the stack: ignored levels)

  std::array<DirtyRectangle, 2> DirtyRect{};
  bool code_pane_disassembly = false;  // the code pane shows disassembly (tab stops at 5 + 8n)

  // A long output between two key waits (a counted T, a long listing) posts the scroll
  // request for its first kScrollsPostedEachWait scrolls, then one every kScrollRequestMs
  // and in between marks the scrolled pane dirty: the window side repaints it whole at its
  // next turn. Reset by each wait for input.
  uint32_t scrolls_since_wait = 0;
  uint64_t scroll_request_ms = 0;       // when the last scroll request was posted

  ScrollbackRing ring;
  std::string* page_copy = nullptr;    // while set, DrawScrollbackLine appends here instead
  int16_t panel_view = 0;              // view word of the right-hand panel
  bool second_panel = false;           // the second panel (header at row 13) is shown
  CaretState CaretCell;                // placed by the line editor and the key waits
};
extern ScreenState g_screen;

void AllocScreenBuffers();
// A fresh screen, allocated, with the start-up layout of 40 rows (every engine run needs one).
void ResetScreenState();
// Sets up the console rows: the last row, the split row (first Command pane row) and panes.
void SetConsoleLayout(int16_t last_row, int16_t split_row);

void SwitchViewport(int16_t from, int16_t to);
void SelectCommandPane();
void PushViewport(int16_t attribute, int pop);
void LocateCursor(int16_t col, int16_t row);

void TerminalPutChar(uint8_t c);
// Console output: inside the engine into the current pane (the Command pane's bytes also
// go to the scroll-back and the window port's screen tap); Command-pane output made
// outside the engine is dropped.
void ConsoleOut(uint8_t c);
// ConsoleOut for the leading run of plain characters (0x20-0x7E) of text, while the engine
// prints into the Command pane with no colour escape or double-byte character pending:
// the run's cells first, then its scroll-back bytes and screen tap. Returns the run's
// length (0: the first byte needs ConsoleOut).
size_t ConsoleOutRun(std::string_view text);

void AddDirtyCell(int16_t col, int16_t row);
void ScrollCodeView(int direction);
void ClearScreenRows(int n);

uint8_t GetCellChar(int16_t col, int16_t row);
uint8_t GetCellAttribute(int16_t col, int16_t row);
void SetCellAttribute(int16_t col, int16_t row, uint8_t attribute);
// The characters of a row as text (for hosts and tests), trailing blanks and NULs dropped.
std::string RowText(int16_t row);

void AppendScrollback(uint8_t c);
// AppendScrollback of each byte of a run of plain characters (no line end, no backspace),
// whatever the column.
void AppendScrollbackRun(std::string_view run);
uint32_t ScrollbackSeekLines(int n, uint32_t position);
uint32_t DrawScrollbackLine(int16_t row, uint32_t position);
std::string ScrollbackLineText(uint32_t position);
// Line index of the scroll-back (0 the oldest) as text; false past the last line.
bool ScrollbackLineAt(int32_t index, std::string* text);
void ScrollbackPageUp();
void ScrollbackPageDown();
void ScrollbackLineUp();
void ScrollbackLineDown();
void ScrollbackToTop();
void ScrollbackToEnd();
// Shows the scroll-back from its n-th line (counted from the oldest); at the last page the
// view follows the end again.
void ScrollbackToLine(uint32_t n);
// Puts a line into the scroll-back in front of its unfinished last line (the prompt) and
// redraws the rows above the input row: the line appears above the prompt, which stays.
void InsertLineAboveInput(std::string_view text);
uint32_t ScrollbackLinesAboveView();
// The Command window's scroll-bar position runs from 0 to kScrollThumbEnd.
constexpr uint32_t kScrollThumbEnd = 1000;
// Hands the position of the scroll-back's view to the window side (request 22) when it moved.
void UpdateConsoleScrollThumb();
// Rows of the Command pane above its input row (the pane's height minus one).
int16_t CommandRowsAboveInput();
// Takes the current, unfinished line out of the ring (its text stays on the screen).
void ScrollbackCutCurrentLine();
// SetConsoleLayout for a console window that changed its size: the Command pane's input row
// moves to the pane's new last row and the rows above it are drawn again from the ring.
void RefitConsoleLayout(int16_t last_row, int16_t split_row);
// A console window changed its size (the Command window's, command true, or a Code
// window's): its columns and rows go into the geometry words, the other window's share is
// cut where both no longer fit, the Command pane is refitted (a shown caret moves with its
// input row) and the layout is marked changed. The code pane is then redrawn by the caller.
void SetConsoleWindowSize(bool command, int rows, int columns);
// The window side painted a dirty rectangle (index kDirtyCodeIndex or kDirtyCommandIndex).
void ClearDirty(int index);
// After a pixel scroll the caret is placed again from column 0.
void ResetCaretColumn();
// Rebuilds the Command pane from the scroll-back (only while output goes to it): the input
// row on the pane's last row, the rows above it from the kept view, or from the oldest line.
void RedrawCommandPane(bool keep_position);

void DrawPaneTitle(bool layout_changed);

// Layout hooks called when the console layout changes; empty.
inline void ConsoleLayoutHook() {}

}  // namespace zl
