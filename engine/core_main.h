// The engine's entry: start-up from the options, then the command loop, for ever.
#pragma once

namespace zl {

// Seams into subsystems built elsewhere; unset hooks do nothing.
struct CoreMainHooks {
  void (*initialize_target)(int reinit) = nullptr;  // configuration file and target
  void (*alloc_debug_store)(int blocks) = nullptr;
  void (*show_code_at_pc)() = nullptr;              // the code pane shows disassembly at the PC
  void (*post_display_setting)() = nullptr;
  void (*print_probe_version)() = nullptr;          // the probe's version line of the banner
  void (*command_loop_hook)() = nullptr;
  void (*exit_hook)() = nullptr;                    // CoreExitHook: drops the flash copies
};
extern CoreMainHooks g_core_main_hooks;

// The engine coroutine's entry; never returns.
void CoreMain();
void CoreExitHook();
void PrintBanner();

// True while the command loop waits at its prompt for a line.
bool AtPrompt();

}  // namespace zl
