// The state registry: every state group of the program, listed once with its reset, and
// the one reset that every test harness and host start uses.
#pragma once

#include <span>

namespace zl {

class WindowPort;

struct StateGroup {
  const char* name;
  void (*reset)();  // back to the group's state at program start (files closed, the engine released)
};

// Resets every state group, then the host's own groups (the Qt window side lists its groups
// in windows/window_state.cpp), then connects the subsystems with `window` as the window side.
void ResetAllState(WindowPort* window = nullptr, std::span<const StateGroup> host_groups = {});

}  // namespace zl
