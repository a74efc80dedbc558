// The window side's state groups, each listed once with its reset (windows/window_state.cpp),
// and the one reset of the whole program with the Qt window side.
#pragma once

namespace zl::shell {
class EngineAdapter;
}

namespace zl::win {

// Resets every state group of the engine and of the window side and connects the subsystems
// with window (the program's adapter when none is given) as the window side.
void ResetWindowSideState(shell::EngineAdapter* window = nullptr);

}  // namespace zl::win
