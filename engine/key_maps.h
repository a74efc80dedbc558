// The keyboard's maps: which key handler a function key or a control key calls.
// Key numbers: 1 to 10 are PgDn, PgUp, Insert, Delete, Up, Left, Right, Down, Home,
// End; 11 to 20 are F1 to F10; 0 is no key. Handler index 0 does nothing.
#pragma once

#include <array>
#include <cstdint>

namespace zl {

constexpr int kKeyHandlerCount = 72;
constexpr int kFunctionKeyCount = 21;  // key numbers 0 to 20
constexpr int kControlKeyCount = 27;   // control characters 0 to 26
constexpr int kCtrlDigitCount = 10;    // Ctrl with "0" to "9"

using FunctionKeyMap = std::array<uint8_t, kFunctionKeyCount>;
using ControlKeyMap = std::array<uint8_t, kControlKeyCount>;

// Command-line mode (KeyMode 1): plain, with Shift, with Ctrl; the second map set (KeyMode 2).
extern const FunctionKeyMap kPlainKeyMap;
extern const FunctionKeyMap kShiftKeyMap;
extern const FunctionKeyMap kCtrlKeyMap;
extern const FunctionKeyMap kMode2KeyMap;
// Control characters in KeyMode 1 and 2.
extern const ControlKeyMap kControlKeyMap1;
extern const ControlKeyMap kControlKeyMap2;
// Ctrl with a digit in KeyMode 1.
extern const std::array<uint8_t, kCtrlDigitCount> kCtrlDigitKeyMap;

// The -TWEXO rebinding of the command-line control map: Ctrl-X and Ctrl-E.
constexpr uint8_t kTwexoCtrlX = 61;
constexpr uint8_t kTwexoCtrlE = 62;

// The key number of a special key (engine/input.h): PgDn to End → 1-10, the three ranges
// of F1 to F10 → 11-20, the Home variant → 9 (as Home), anything else 0.
int FKeyNumber(uint16_t special);

}  // namespace zl
