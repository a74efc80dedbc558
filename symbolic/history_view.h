// The History window's line model: the real-time trace as text, frame by frame through the
// trace formatter (symbolic/trace_display.h). A frame is one trace cycle; it decodes into
// zero or more lines (the instruction and its data cycles, labels and source lines, or the
// dump form). The model learns each frame's line count lazily, when a walk or a painted
// row reaches it, and keeps it in a cache of one entry per frame; its position is a frame
// and a line within that frame, and its line count is an estimate that grows as the user
// nears the end and is exact once the end was reached.
//
// Row 0 of the window is the formatter's column heading; rows below it are lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/view_port.h"
#include "symbolic/trace_display.h"

namespace zl {

constexpr int kHistoryHeaderRows = 1;
constexpr int kHistoryMaxRows = 128;            // the window keeps at most this many rows
constexpr int kHistoryEstimateSlack = 16;       // the line count before the end is reached: last + 16
constexpr uint16_t kHistoryNothingPainted = 0xFFFF;  // a row that gets no text (the window repaints)
constexpr uint8_t kHistoryEmptyLine = 0;        // the attribute of a row with nothing to show

// Refresh modes.
enum HistoryRefreshMode : int {
  kHistoryRefreshPlain = 1,  // 0 and 1: the lines again
  kHistoryRefreshReset = 2,  // the cache and the position from the start
  kHistoryRefreshEnd = 3,    // the last page
};

struct HistoryViewState {
  std::vector<uint16_t> cache;  // kHistoryFrames line counts (kHistoryNotDecoded: not yet);
                                // empty until the window opens, freed when it closes
  HistoryDecodeRecord record;   // the formatter's record; its text is the frame last decoded
  int32_t decoded = -1;         // the frame index whose lines are in the record's text (-1 none)
  int32_t top_frame = 0;        // the frame of the top line below the heading
  int16_t top_line = 0;         // the line within it
  int32_t current_frame = -1;   // -1 none
  int32_t line_count = 1;       // 1: nothing to show; else heading + the (estimated) lines
  int rows = 2;                 // the window's rows (heading included), at most kHistoryMaxRows
  int cursor_row = kHistoryHeaderRows;
  bool highlighted = false;     // a row was highlighted since the last reset
  bool scroll_bar = false;      // the lines do not fit on one page
  bool repaint_wanted = false;  // a painted row found the end: the whole window again, later
  bool ending = false;          // a failed decode is taking the window to the end
  bool refresh_on_request = false;  // the refresh serves the engine's request 27 (set around it)
  // The search: the line it reached, as a frame and a line within it, and that line's
  // distance from the cursor's line (where the search began).
  int32_t search_frame = -1;    // -1: no search began
  int16_t search_line = 0;
  int64_t search_delta = 0;
};
extern HistoryViewState g_history;

void ResetHistoryViewState();

// The window opens (the cache is allocated and marked undecoded) or closes (it is freed).
void OpenHistoryView();
void CloseHistoryView();
bool HistoryViewOpen();
// The window's row count (heading included); kept within 2..kHistoryMaxRows.
void SetHistoryRows(int rows);

// A walk of delta lines from a frame (-1: from the top frame and its line within it; a
// negative delta from a given frame starts behind that frame's last line). Returns the
// frame reached and its line in *line, or -1 past the last frame; with to_last_page a walk
// past the end gives the last page and puts the cursor on the last row.
int32_t WalkHistoryLines(int32_t delta, bool to_last_page, int32_t start_frame, int16_t* line);
// The text of a window row and its attribute (kHistoryNothingPainted: the end was found
// and the window is to be painted again).
int HistoryRowText(int row, std::string* text);
void RefreshHistory(int mode);
// A movement: true when the window is to be painted again.
bool MoveHistory(PageMove how);
// The frame-number dialog's answer: a frame number as the trace counts them.
void JumpToHistoryFrame(int32_t frame_number);
// F3: the dump or the disassembly form; the whole trace settings word is written, which
// also makes the trace available to TD, TG, TS and EV.
void ToggleHistoryDisplayMode();
// The time-tag flag (absolute or relative times), offered by probes with time stamps.
void ToggleHistoryTimeTag();
bool HistoryTimeTagsOffered();
// 1 dump form, 2 disassembly form.
uint16_t HistoryDisplayMode();
// Trace data can be shown (the program is stopped or tracing has stopped).
bool HistoryTraceShown();
// The search walks line by line from the cursor's line: it begins there, then asks for the
// line delta lines away (one step from the last one asked, either way). False past the
// trace's first or last line (the text of the line otherwise).
void BeginHistorySearch();
bool HistorySearchLine(int64_t delta, std::string* text);
// The line the search reached becomes the cursor's: only the cursor moves when it is on
// the page, else the page moves so that it shows a third of the way down (the last page
// at the end). False when no search reached a line.
bool GoToHistorySearchHit();
// The thumb of the 0..1000 scroll bar: the top frame within the estimated line count.
int HistoryScrollPosition();
// A thumb moved to position: the top frame proportionally (the last page when less than
// a page follows).
void ScrollHistoryTo(int position);

// The view source of the History window, of the paged form: the rows of its page, the
// page's moves, the frame jump and the search over the model above; its actions switch
// the display form and the time tags (offered by probes with time stamps).
class HistoryView : public PagedView {
 public:
  uint32_t LineCount() override;
  bool Line(uint32_t row, ViewLine* line) override;
  uint32_t Actions(uint32_t index) override;
  int Act(uint32_t index, ViewAction action) override;
  // A plain refresh; request 27 may reset a window that showed nothing.
  void OnRefresh(ViewPosition& position) override;
  void OpenPage(bool open) override;
  int HeadingRows() override { return kHistoryHeaderRows; }
  void SetPageRows(int rows) override;
  int MaxPageRows() override { return kHistoryMaxRows; }
  int CursorRow() override;
  uint64_t PageTop() override;
  bool Move(PageMove move) override;
  bool TakeRepaint() override;
  bool ScrollBarShown() override;
  int ScrollPosition() override;
  void ScrollTo(int position) override;
  void JumpTo(int32_t frame_number) override;
  // Refused while the trace cannot be shown (it is being sampled).
  bool BeginSearch() override;
  bool SearchLine(int64_t delta, std::string* text) override;
  bool GoToSearchHit() override;
};

}  // namespace zl
