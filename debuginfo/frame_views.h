// The view sources of the frame walker's windows: the Stack window (the words above the
// SP, one line each) and the Back-trace window (the walker's lines, innermost first),
// connected by kind in wiring/subsystems.cpp.
#pragma once

#include "engine/view_port.h"

namespace zl {

constexpr uint32_t kStackViewLines = 128;

// StackViewFlags (kStackView...; the walker reads them).
uint16_t StackViewFlags();
void SetStackViewFlags(uint16_t flags);
// BacktraceViewFlags (kBacktraceView...; the Back-trace view reads them).
uint16_t BacktraceViewFlags();
void SetBacktraceViewFlags(uint16_t flags);

class StackView : public ViewSource {
 public:
  uint32_t LineCount() override { return kStackViewLines; }
  bool Line(uint32_t index, ViewLine* line) override;
};

// The lines are built again at every refresh (after a stop, and when the window is
// activated) and shown as the display word says; a line's frame can be shown in the code
// pane: kViewShowFrame puts the whole line into the action text, which the list jump
// (pseudo-key 0x8400) reads. A walk that ended before main adds a last line saying why.
class BacktraceView : public ViewSource {
 public:
  uint32_t LineCount() override;
  bool Line(uint32_t index, ViewLine* line) override;
  uint32_t Actions(uint32_t index) override;
  int Act(uint32_t index, ViewAction action) override;
  void OnRefresh(ViewPosition& position) override;
};


}  // namespace zl
