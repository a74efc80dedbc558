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
  uint8_t edit_code = 0;  // edit letter a handler left with character 27; cleared at each key
  int16_t KeyMode = kKeysCommandLine;
  int16_t nesting = 0;  // GetKey levels; the maps apply only at level 1
  int16_t prefix = 0;   // 0 none; 2 after the prefix key (Ctrl-Q), 3 for the key right after it
  bool init_checked =
      false;  // init.mcr was looked for (once, at the first read after the windows exist)
  bool last_pending_cr = false;     // the previous pending-text character was CR
  bool code_cursor = false;         // code-cursor mode: keys act on the code pane
  bool line_editor_active = false;  // the line editor is reading a line
  int16_t legend = -1;              // the legend row last posted (-1 none yet)
  int16_t last_command_width = -1;  // the Command pane's width when its title was last drawn
  std::string copy_text;            // request 19: the text handed to the clipboard
  int16_t keyboard_stop_request = 0;  // set by the stop key (Ctrl-0); stepping reads and clears it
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
// The run keys: go (0, 1), run to the cursor line (kRunToCursor), step (3), step with the
// next step mode (4); refused while the target runs.
constexpr int kRunToCursor = 2;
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

void ResetKeyboardState();

}  // namespace zl
