// A new state group of the window side is one row here, with its reset beside its struct.
#include "windows/window_state.h"

#include "shell/engine_port.h"
#include "shell/keys.h"
#include "windows/command_dialogs.h"
#include "windows/find_dialog.h"
#include "windows/inspect_window.h"
#include "windows/project_file.h"
#include "windows/pump.h"
#include "windows/window_side.h"
#include "windows/zl_window.h"

namespace zl::win {

namespace {

constexpr StateGroup kWindowStateGroups[] = {
    {"tracked keys", shell::ResetKeyState},
    {"windows", ResetWindowTableState},
    {"timer", ResetTimerState},
    {"selection", ResetSelectionState},
    {"search strings", ResetSearchState},
    {"combo histories", ResetComboHistoryState},
    {"inspect windows", ResetInspectWindowState},
    {"project file", ResetProjectState},
};

}  // namespace

void ResetWindowSideState(shell::EngineAdapter* window) {
  host::ResetAllStates(window ? *window : ProgramAdapter(), kWindowStateGroups);
}

}  // namespace zl::win
