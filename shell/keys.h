// Keyboard events as the window Parts expect them: a key-down phase with the key and the
// shift state, followed by a character phase with the bytes the key types. Qt delivers one
// key press; it is split here. Control characters are computed from the key and the
// modifiers (platforms and test input disagree on the text of a Ctrl key).
#pragma once

#include <QKeyEvent>

#include <cstdint>
#include <string>

#include "engine/input.h"

namespace zl::shell {

// Keys the windows act on by name. Letters and digits are their upper-case ASCII codes.
enum Key : int {
  kKeyNone = 0,
  kKeyBack = 0x100,
  kKeyTab,
  kKeyReturn,
  kKeyEscape,
  kKeyPageUp,
  kKeyPageDown,
  kKeyEnd,
  kKeyHome,
  kKeyLeft,
  kKeyUp,
  kKeyRight,
  kKeyDown,
  kKeyInsert,
  kKeyDelete,
  kKeyClear,
  kKeyHelp,
  kKeyShift,
  kKeyControl,
  kKeyAlt,
  kKeyF1,  // F1 to F12 follow in order
  kKeyF12 = kKeyF1 + 11,
};

struct KeyStroke {
  int key = kKeyNone;  // the key-down phase (kKeyNone: a key no window acts on)
  uint8_t shift = 0;   // the shift state with the key down
  std::string chars;   // the character phase: CP932 bytes, one character message each
};

// Translates a key press. Escape types nothing (its key-down phase carries it); keys held
// with Alt type nothing (they belong to the menus); Ctrl with a letter types its control
// character.
KeyStroke TranslateKeyPress(const QKeyEvent& event);
// The shift state after a key press or release (a modifier key's own event counts).
uint8_t ShiftAfter(const QKeyEvent& event);

// The shift state of the last key event seen by any window (the desktop's own query misses
// synthesised input).
uint8_t TrackedShift();
void TrackShift(uint8_t shift);
void ResetKeyState();

}  // namespace zl::shell
