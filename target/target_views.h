// The view sources of the target's data: the Register window's lines (registers.*) and
// the Break window's (breakpoints.*), connected by kind in wiring/subsystems.cpp.
#pragma once

#include "engine/view_port.h"

namespace zl {

class RegisterView : public ViewSource {
 public:
  uint32_t LineCount() override;
  bool Line(uint32_t index, ViewLine* line) override;
  uint32_t Actions(uint32_t index) override;
  int Act(uint32_t index, ViewAction action) override;
};

// The first line is the heading; the entries follow, then the hardware channels' heading
// and a line per channel.
class BreakpointView : public ViewSource {
 public:
  uint32_t LineCount() override;
  bool Line(uint32_t index, ViewLine* line) override;
  void OnRefresh(ViewPosition& position) override;
};

}  // namespace zl
