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

class StackView : public ViewSource {
 public:
  uint32_t LineCount() override { return kStackViewLines; }
  bool Line(uint32_t index, ViewLine* line) override;
};

// The lines are built again at every refresh (after a stop, and when the window is
// activated); the line's frame can be shown in the code pane.
class BacktraceView : public ViewSource {
 public:
  uint32_t LineCount() override;
  bool Line(uint32_t index, ViewLine* line) override;
  uint32_t Actions(uint32_t index) override;
  void OnRefresh() override;
};

}  // namespace zl
