// The engine's entry: start-up from the options, then the command loop, for ever.
#pragma once

namespace zl {

// The engine coroutine's entry; never returns.
void CoreMain();
// Drops the flash areas' host copies (the window side's exit confirmation calls it).
void CoreExitHook();
void PrintBanner();
// A new line (when the last character printed was none) and the prompt at the Command pane's
// input row.
void NewPrompt();

}  // namespace zl
