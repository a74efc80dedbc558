// The variable views: the watch list (memory ranges and C expressions) with the W and Y
// commands, and two tree views of text lines for the Watch and Local windows. A line whose
// value is a pointer, structure or array can be expanded into element or member lines,
// recursively; each line keeps the expression text that gives its value, and the
// expansion survives refreshes (the local view also across the last five functions left).
// Also the name-pattern listing of ? and VAL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/view_port.h"
#include "target/memory_dump.h"

namespace zl {

constexpr size_t kMaxWatches = 16;
constexpr uint32_t kViewLineLimit = 159;   // lines a view holds
constexpr size_t kViewLineChars = 200;     // characters of a line
constexpr size_t kLineTextBytes = 256;     // a line's expression text, NUL included
constexpr size_t kLocalCacheEntries = 5;
constexpr size_t kCachedLines = 10;
constexpr int kMaxExpansionDepth = 15;
constexpr size_t kCollapsedTextChars = 64;  // a child whose text is this long stays collapsed

// TreeLineState flags.
enum : uint8_t {
  kLineExpandable = 0x80,  // the line can be expanded (its state is valid)
  kLineExpanded = 0x01,
  kLineToggle = 0x02,      // the window side asked for expansion or collapse
  kLineUnavailable = 0x04, // the value is not available at present
};

struct WatchEntry {
  bool expression = false;
  // A memory watch: one dump line from start.
  uint32_t start = 0;
  DumpLayout layout;
  // An expression watch: the code range its variables were found in, the type it had.
  uint32_t scope_low = 0;
  uint32_t scope_high = 0xFFFFFFFF;
  uint32_t type = 0;
  std::string text;
};

struct TreeLineState {
  uint8_t level = 0;  // 0 a local's line, 1 a watch's head line, children one more
  uint8_t flags = 0;
  std::string text;   // the expression that gives the line's value
};

struct ViewStore {
  std::vector<std::string> lines;
  std::vector<TreeLineState> states;  // one per line
};

struct LocalCacheEntry {
  uint32_t function = 0;  // block record number of the function
  uint16_t top_line = 0;
  uint16_t cursor_row = 0;
  std::vector<std::pair<uint8_t, TreeLineState>> lines;  // line number and state
};

struct VariableViewState {
  std::vector<WatchEntry> watches;  // at most 16
  ViewStore watch_view;
  ViewStore local_view;
  bool watch_refreshed = false;     // the first refresh clears every line's flags
  std::vector<LocalCacheEntry> cache;  // most recent first, at most 5
  uint32_t LocalViewFunction = 0xFFFFFFFF;  // the function the local view shows
  uint16_t remembered_cursor = 0;   // the cursor row of a function left without cache entry
  uint16_t LocalViewFlags = 0;      // bit 0: each local line starts with its location
};
extern VariableViewState g_views;
void ResetVariableViewState();

// Source 0: the W command (text at ParseCursor, messages printed); 2: a text from the
// window side (no message). 0 added, 1 not.
int AddWatch(int source, std::string_view text);
void WatchCommand();    // W
// The code pane's watch action: the expression under the code cursor becomes a watch; a
// failure is reported to the status bar. 1 added, 0 not.
int WatchAtCursor();
void DeleteWatches();   // Y
// Removes every watch (a program load).
void ClearWatches();

uint32_t RefreshWatchView();
uint32_t RefreshLocalView(uint16_t* top_line, uint16_t* cursor_row);
// Line n, or with bit 15 set its expression text; empty beyond the line count.
std::string FetchWatchViewLine(uint32_t n);
std::string FetchLocalViewLine(uint32_t n);
// Request 0: the line's flags; 1: marks it for expansion or collapse (1), or 0 when the
// line cannot be expanded now.
int ToggleWatchViewLine(int request, uint32_t n);
int ToggleLocalViewLine(int request, uint32_t n);

// 0 no match, 1 an exact match without wildcards, 2 a match through wildcards. '*' any run,
// '?' any one character (a double-byte pair counts as one); ASCII letters ignore case
// unless names are case-sensitive.
int MatchWildcard(std::string_view pattern, std::string_view name);

// Lists the variables visible at scope whose names match pattern on the Command pane (the
// frame's blocks innermost first; for a non-empty pattern at the PC also the unit's
// statics and the globals). Returns the number listed.
uint32_t ListFrameVariables(uint32_t scope, std::string_view pattern, bool scope_is_pc);

// The compact listing of a frame's arguments (a back-trace line): the first count variables
// from block (number + 1) as "name=value" separated by ','.
bool FrameArgumentsText(uint32_t block, uint32_t count, std::string* text);

// The child expression rules: element i of an array or pointer, member m of a structure.
std::string ElementExpression(std::string_view parent, bool pointer, int32_t index);
std::string MemberExpression(std::string_view parent, std::string_view member);

// The Watch and Local windows' view sources.
class WatchViewSource : public ViewSource {
 public:
  uint32_t LineCount() override;
  bool Line(uint32_t index, ViewLine* line) override;
  uint32_t Actions(uint32_t index) override;
  int Act(uint32_t index, ViewAction action) override;
  void OnRefresh(ViewPosition& position) override;
};

// The position of its window is kept for each function it showed (the last five): a refresh
// that finds another function gives back the one kept for it.
class LocalViewSource : public ViewSource {
 public:
  uint32_t LineCount() override;
  bool Line(uint32_t index, ViewLine* line) override;
  uint32_t Actions(uint32_t index) override;
  int Act(uint32_t index, ViewAction action) override;
  void OnRefresh(ViewPosition& position) override;
  uint16_t top_line = 0;    // the window's position at the last refresh
  uint16_t cursor_row = 0;
};

// The Local view's display word (LocalViewFlags, engine/view_port.h).
uint16_t LocalViewFlags();
void SetLocalViewFlags(uint16_t flags);
// The watches in the watch list.
size_t WatchCount();

}  // namespace zl
