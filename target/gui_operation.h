// The operation runner through which windows and dialogs run engine operations on a text
// (on the window side's stack), and the re-initialisation the window side runs after the
// user agreed to it in the "System Error" box.
#pragma once

#include <cstdint>
#include <string_view>

namespace zl {

// Window operations (the operation numbers the window side passes).
enum GuiOperation : int {
  kOpBreakpoint = 0,      // BP with the text
  kOpLoad = 2,            // "L name" or "LP name"
  kOpDeleteWatch = 3,     // Y with the text
  kOpEvalAddress = 4,     // address (hex) [, value (decimal)] into request parameters 1 and 2
  kOpWriteValues = 5,     // a value list at parameter 1
  kOpShowPc = 7,          // the code at the PC
  kOpCodeLine = 8,        // the code pane's line or address
  kOpRestoreBreaks = 9,   // BL
  kOpSaveBreaks = 10,     // the breakpoints as settings text
  kOpRedrawCode = 11,     // the code pane with its breakpoint marks, and the caret
  kOpTraceSampling = 13,  // real-time trace on or off
  kOpEvalExpression = 15, // an expression; a bad one fails
  kOpRtm = 16,            // RTM: the command error
};

// 0 done, 1 failed (the error is reported to the status bar).
int RunGuiOperation(std::string_view text, int operation);

// After "Yes" in the "System Error" box: the target is re-initialised under a window-side
// abort point, unless a message is still pending; then the console is redrawn.
void ArmWindowErrorTrap();

}  // namespace zl
