#include "debuginfo/frame_views.h"

#include "debuginfo/frames.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"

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

uint32_t BacktraceView::LineCount() { return static_cast<uint32_t>(g_walk.back_trace.size()); }

bool BacktraceView::Line(uint32_t index, ViewLine* line) {
  *line = ViewLine{};
  if (index >= LineCount()) return false;
  // Without the console's name markup (a back-trace built inside a command carries it).
  for (char c : GetBackTraceLine(index))
    if (static_cast<uint8_t>(c) != kMarkOn && static_cast<uint8_t>(c) != kMarkOff) line->text += c;
  return true;
}

uint32_t BacktraceView::Actions(uint32_t index) { return index < LineCount() ? uint32_t{kViewShowFrame} : 0u; }

void BacktraceView::OnRefresh() {
  StoreCurrentGuard keep;
  BuildBackTrace();
}

}  // namespace zl
