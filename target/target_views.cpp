/*
 * Feeds the Register and Break windows line by line and carries out the Register window's actions.
 * Both views turn a line index into text through the register and breakpoint modules and keep no
 * data of their own. An index past the end gives false and an emptied line.
 */
#include "target/target_views.h"

#include <array>

#include "engine/args.h"
#include "engine/coroutine.h"
#include "target/breakpoints.h"
#include "target/probe_settings.h"
#include "target/run_control.h"
#include "target/registers.h"

namespace zl {

namespace {
constexpr size_t kLineBytes = 256;  // a window line of at most 200 cells and its NUL
}  // namespace

uint32_t RegisterView::LineCount() { return static_cast<uint32_t>(CountRegisterLines()); }

bool RegisterView::Line(uint32_t index, ViewLine* line) {
  *line = ViewLine{};
  if (index >= static_cast<uint32_t>(g_registers.line_count)) return false;
  std::array<char, kLineBytes> text{};
  int length = FormatRegisterLine(text.data(), text.size(), static_cast<int>(index));
  line->text.assign(text.data(), static_cast<size_t>(length));
  return true;
}

uint32_t RegisterView::Actions(uint32_t index) { return RegisterLineActions(static_cast<int>(index)); }

// Gives 0 when the action was carried out and 1 when it was refused. An action is also a bit of
// the mask Actions() returns: kViewIncrement becomes code 4, but it is passed on only if the line
// offers that bit.
int RegisterView::Act(uint32_t index, ViewAction action) {
  int code;
  switch (action) {
    case kViewChange: code = 0; break;
    case kViewZero: code = 3; break;
    case kViewIncrement: code = 4; break;
    case kViewDecrement: code = 5; break;
    default: return 1;
  }
  if (!(Actions(index) & action)) return 1;
  return RegisterLineAction(0, code, static_cast<int>(index)) ? 0 : 1;
}

uint32_t BreakpointView::LineCount() { return static_cast<uint32_t>(CountBreakpointRows()); }

bool BreakpointView::Line(uint32_t index, ViewLine* line) {
  *line = ViewLine{};
  if (index >= LineCount()) return false;
  line->text = FormatBreakpointRow(static_cast<int>(index));
  return true;
}

// The hardware channels are read again at each refresh (not while the target runs).
void BreakpointView::OnRefresh(ViewPosition&) {
  if (TargetRunning()) return;
  // A refresh is not a command of the user: an error standing before it is kept, and an abort
  // inside it ends at RunAbortable.
  SavedCommandError keep;
  RunAbortable([] { RefreshHardwareBreakRows(); });
}

}  // namespace zl
