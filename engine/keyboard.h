// The engine's keyboard: reads key records from the window side's key event, from the
// pending input text or from a key replay file, logs live keys to a key log, and maps
// special and control keys through the key maps to key handlers (editing codes for the
// line editor, console scrolling, code-pane and run-control actions, window requests).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/key_maps.h"

namespace zl {

// Key modes.
enum : int16_t { kKeysUnmapped = 0, kKeysCommandLine = 1, kKeysSecondMap = 2 };

// Status-bar legend rows.
enum : int16_t {
  kLegendPlain = 0,
  kLegendCtrl = 10,
  kLegendShift = 20,
  kLegendNone = int16_t(0x8000)
};

struct KeyboardState {
  uint8_t EditCode = 0;  // edit letter a handler left with character 27; cleared at each key
  int16_t KeyMode = kKeysCommandLine;
  int16_t nesting = 0;  // GetKey levels; the maps apply only at level 1
  int16_t prefix = 0;   // 0 none; 2 after the prefix key (Ctrl-Q), 3 for the key right after it
  bool init_checked =
      false;  // init.mcr was looked for (once, at the first read after the windows exist)
  bool last_pending_cr = false;     // the previous pending-text character was CR
  bool code_cursor = false;         // code-cursor mode: keys act on the code pane
  bool line_editor_active = false;  // the line editor is reading a line
  int16_t legend = -1;              // the legend row last posted (-1 none yet)
  int16_t KeyboardStopRequest = 0;  // set by the stop key (Ctrl-0); stepping reads and clears it
  ControlKeyMap control_map1 = kControlKeyMap1;  // the command-line control map (-TWEXO changes it)

  // Key replay.
  std::FILE* replay = nullptr;  // nullptr = off
  std::string replay_line;      // the line being typed
  size_t replay_pos = 0;
  bool replay_typing = false;
  int replay_ticks = 0;        // ticks counted towards the next character
  int TM_MAX = 2;              // ticks before a line starts
  int TM_KEY = 0;              // ticks between the characters of a line
  uint8_t last_tick = 0;       // the window side's tick byte last seen
  int replay_ticks_total = 0;  // tick changes seen (the waits close source files every 50)

  // Key log.
  int log_fd = -1;  // -1 = off
  std::string log_name;
  bool log_failed = false;  // a write failed (reported once; the log is off since)
};
extern KeyboardState g_keyboard;

// Code-pane actions the key handlers ask for; the code pane answers through a hook.
enum class CodeKey {
  kPageUp,
  kPageDown,
  kTop,
  kEnd,
  kLineUp,
  kLineDown,
  kKeepColumnVisible,
  kWordLeft,
  kWordRight,
  kCursorLeft,
  kCursorRight,
  kShowCursor,
  kHideCursor,
  kInspectAtCursor,
  kAddWatchAtCursor,
  kTakeCursorText,
  kCycleDisassemblyDisplay,
  kFind,
  kShowNextSourceFile,
  kSwitchView,
  kChooseSourceFile,
  kToggleBreakpoint,
  kHistoryBack,
  kHistoryForward,
  kCursorLineDown,
  kCursorLineUp,
  kCopyCursorText,
};

// Hooks into subsystems built elsewhere; unset hooks do nothing (or answer 0).
struct KeyboardHooks {
  int (*code_view_mode)() = nullptr;  // 0 none, 1 disassembly, 2 source
  int (*code_action)(CodeKey key,
                     int arg) = nullptr;  // returns 0 when the action had nothing to do
  bool (*target_running)() = nullptr;
  void (*set_escape_watch)(int) = nullptr;  // ESC while the target runs
  void (*run_control)(int kind) = nullptr;  // go (0, 1), to cursor (2), step (3), next mode (4)
  void (*report_status)(int n, int cls) = nullptr;  // status-bar report (ReportError)
  void (*beep)() = nullptr;
  void (*post_legend)(int16_t legend) = nullptr;                     // function-key legend row
  bool (*parse_value)(const char* text, uint32_t* value) = nullptr;  // a value in the input radix
  int16_t (*help_code)() = nullptr;  // the current command's help context
  bool (*cursor_text)(std::string* out) =
      nullptr;                           // expression or disassembly text at the code cursor
  void (*report_bus_error)() = nullptr;  // a bus-error report a command left pending
  bool (*take_stop_request)() =
      nullptr;  // the command parser's stop request: true once, then cleared
  // Line down at the end of the scroll-back: prints the next line of a listing that
  // continues (the dump); false when none does.
  bool (*continue_listing)() = nullptr;
};
extern KeyboardHooks g_keyboard_hooks;

// Key reading.
int GetRawKey();
uint8_t PollKey();
int CheckBreakKey();
uint8_t GetKey();
uint8_t ReadKeyboard();
// Waits for a key: a special key returns its key number; Ctrl-C 1, Ctrl-R 2, Ctrl-E 5,
// Ctrl-S 6, Ctrl-D 7, Ctrl-X 8; any other character goes to *out and 0 is returned.
int GetMenuKey(uint8_t* out);

void RefreshConsoleLayout();
void ToggleCodeCursor();
// Leaves code-cursor mode (the clean-up of an abort); the caret is placed again.
void LeaveCodeCursorMode();
void RunControlRequest(int kind);
// Rebinds Ctrl-X and Ctrl-E of the command-line map (the -TWEXO start-up option).
void ApplyTwexoKeys();

// Key files. Opening replaces a file already open; a file that cannot be opened leaves
// the function off and returns false.
bool OpenKeyReplay(const std::string& name);
bool OpenKeyLog(const std::string& name);
void CloseKeyReplay();
void CloseKeyLog();

// Calls one key handler (for tests and the pseudo-key actions); returns its character.
uint8_t CallKeyHandler(int index);

void ResetKeyboardForTests();

}  // namespace zl
