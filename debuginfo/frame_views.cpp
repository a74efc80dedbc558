#include "debuginfo/frame_views.h"

#include "debuginfo/frames.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "engine/settings.h"

namespace zl {

constexpr uint16_t kStackViewBits = kStackViewSymbol | kStackViewAddress;
uint16_t StackViewFlags() { return static_cast<uint16_t>(g_walk.stack_options & kStackViewBits); }
void SetStackViewFlags(uint16_t flags) { g_walk.stack_options = flags & kStackViewBits; }

bool StackView::Line(uint32_t index, ViewLine* line) {
  *line = ViewLine{};
  if (index >= kStackViewLines) return false;
  StoreCurrentGuard keep;  // the symbol look-up of a word leaves the running command's search alone
  line->text = FormatStackLine(index);
  return true;
}

uint16_t BacktraceViewFlags() { return g_walk.backtrace_options; }
void SetBacktraceViewFlags(uint16_t flags) { g_walk.backtrace_options = flags; }

namespace {

// What a back-trace line shows under the display word: the source column (its first 20
// characters) and the frame's address word only when their bits are set.
std::string ShownText(const std::string& line, uint16_t flags) {
  constexpr size_t kSourceColumn = 20;
  if (line.size() <= kSourceColumn) return (flags & kBacktraceViewSource) ? line : std::string();
  std::string out = (flags & kBacktraceViewSource) ? line.substr(0, kSourceColumn) : std::string();
  out += line[kSourceColumn];
  size_t rest = kSourceColumn + 1;
  if (!(flags & kBacktraceViewAddress)) {
    // The address word and the blank after it.
    while (rest < line.size() && static_cast<uint8_t>(line[rest]) > ' ') ++rest;
    if (rest < line.size()) ++rest;
  }
  return out + line.substr(rest);
}

// Line index whole, without the console's name markup (a back-trace built inside a command
// carries it).
std::string WholeLine(uint32_t index) {
  std::string text;
  for (char c : GetBackTraceLine(index))
    if (static_cast<uint8_t>(c) != kMarkOn && static_cast<uint8_t>(c) != kMarkOff) text += c;
  return text;
}

}  // namespace

namespace {
uint32_t FrameLines() { return static_cast<uint32_t>(g_walk.back_trace.size()); }
}  // namespace

// The frames, innermost first, then (when the walk ended before main) why it ended.
uint32_t BacktraceView::LineCount() { return FrameLines() + (BackTraceEndText().empty() ? 0u : 1u); }

bool BacktraceView::Line(uint32_t index, ViewLine* line) {
  *line = ViewLine{};
  if (index >= LineCount()) return false;
  line->text = index < FrameLines() ? ShownText(WholeLine(index), g_walk.backtrace_options) : BackTraceEndText();
  return true;
}

uint32_t BacktraceView::Actions(uint32_t index) { return index < FrameLines() ? uint32_t{kViewShowFrame} : 0u; }

int BacktraceView::Act(uint32_t index, ViewAction action) {
  if (action != kViewShowFrame || index >= FrameLines()) return 1;
  g_settings.StartupText = WholeLine(index);
  return 0;
}

void BacktraceView::OnRefresh(ViewPosition&) {
  StoreCurrentGuard keep;
  BuildBackTrace();
}

}  // namespace zl
