// The window kinds, named once for the engine and the window side.
#pragma once

#include <cstdint>

namespace zl {

// The child windows. The same number indexes the window table, the layout records, the
// window titles (string 950 + kind), the child menus (menu 4096 + kind) and the view
// sources, and is the sender of the window side's input events.
enum WindowKind : uint16_t {
  kWatchWindow = 0,
  kMemoryWindow = 1,
  kRegisterWindow = 2,
  kStackWindow = 3,
  kLocalWindow = 4,
  kBacktraceWindow = 5,
  kBreakWindow = 6,
  kMemoWindow = 7,
  kHistoryWindow = 8,
  kInspectWindow = 9,
  kCommandWindow = 10,
  kCodeWindow = 11,
  kCode1Window = 12,
  kWindowKinds = 13,
};

}  // namespace zl
