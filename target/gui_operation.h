// The operation runner through which windows and dialogs run engine operations on a text
// (on the window side's stack), and the re-initialisation the window side runs after the
// user agreed to it in the "System Error" box.
//
// An operation runs on the window side's stack with g_gui_request.operation_running set: a
// request it posts (PostGuiRequest, LeaveGuiRequest) is served by the window port at once, or
// refused with a status message (the list of request 12, which needs the engine resumed),
// never dropped while the operation reports success (RequestsReachWindowSide). The settings
// dialogs run the same way: RunOptionDialog (target/option_dialog.h) shows its dialog through
// WindowPort::ShowOptionDialog on the window side's stack (RunOnWindowSide, engine/coroutine.h:
// called inside the engine, as by TLB n =, the engine yields, the window side runs the call
// and resumes it at once).
#pragma once

#include <cstdint>
#include <functional>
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
  kOpRedrawCode = 11,     // the new console geometry: the code pane, when due the Command pane, the caret
  kOpTraceSampling = 13,  // real-time trace on or off
  kOpEvalExpression = 15, // an expression; a bad one fails
  kOpRtm = 16,            // RTM: the command error
};

// 0 done, 1 failed (the error is reported to the status bar).
int RunGuiOperation(std::string_view text, int operation);

// The settings dialogs the window side opens from its menus and the Break window.
enum class SettingsDialog { kHardwareBreak, kCpuEnvironment, kEmulationRom, kCache };
// Opens one through its settings function's dialog action, as an operation runs (its
// requests are served at once); channel_row: the Break window's hardware row whose channel
// the hardware-break dialog shows (a row without a channel: the first channel). 0 after OK,
// 1 after Cancel or a refusal (a probe's refusal is on the status bar).
int RunSettingsDialog(SettingsDialog which, uint32_t channel_row = 0);

// After "Yes" in the "System Error" box: the target is re-initialised under a window-side
// abort point, unless a message is still pending; then the console is redrawn.
void ArmWindowErrorTrap();

// What the "System Error" box of the engine's pending message led to.
enum class SystemErrorResult {
  kNone,           // no message was pending
  kShownAlone,     // a message shown with OK alone
  kDeclined,       // No: the target is left as it is
  kQuit,           // the re-initialisation ended the program
  kHangNoticed,    // re-initialised after a hang notice: the watchdog's notice stands
  kReinitialised,  // re-initialised: the windows take their sizes again and refresh
};
// The "System Error" box of the pending message word, as every host shows it: 808 and 809
// alone, any other (bit 15: a hang notice) with the question whether to re-initialise the
// target; Yes re-initialises, and a message the re-initialisation leaves is asked again.
// show(cp932 text, question) shows one box and returns true for Yes.
SystemErrorResult ServeSystemError(const std::function<bool(std::string_view text, bool question)>& show);

}  // namespace zl
