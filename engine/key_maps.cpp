// Key maps as data. Each row of a function-key map is one key number; the value is
// the index into the key handler table.
#include "engine/key_maps.h"

#include "engine/input.h"

namespace zl {

// clang-format off
//                                    key: 0  PgDn PgUp Ins Del Up Left Right Down Home End F1  F2  F3  F4  F5  F6  F7  F8  F9  F10
const FunctionKeyMap kPlainKeyMap = {{      0, 17,  16,  1,  2,  18, 23,  24,   25,  29,  34, 38, 13, 40, 41, 42, 11, 43, 44, 45, 46}};
const FunctionKeyMap kShiftKeyMap = {{      0, 68,  69,  70, 2,  3,  7,   6,    4,   30,  34, 63, 64, 9,  8,  5,  67, 65, 66, 48, 47}};
const FunctionKeyMap kCtrlKeyMap = {{       0, 0,   0,   71, 2,  35, 36,  37,   58,  30,  34, 59, 21, 31, 32, 60, 11, 27, 26, 22, 33}};
const FunctionKeyMap kMode2KeyMap = {{      0, 3,   4,   1,  2,  3,  7,   6,    4,   0,   0,  63, 64, 9,  8,  5,  65, 66, 0,  0,  0}};

//                                   ctrl: @  A   B   C   D   E   F   G   H  I   J   K  L   M  N  O   P   Q   R   S   T  U   V   W   X   Y  Z
const ControlKeyMap kControlKeyMap1 = {{    0, 10, 21, 17, 24, 18, 19, 22, 0, 11, 12, 0, 20, 0, 0, 13, 14, 15, 16, 23, 0, 65, 26, 27, 25, 0, 28}};
const ControlKeyMap kControlKeyMap2 = {{    0, 8,  0,  0,  6,  3,  5,  2,  0, 0,  0,  0, 0,  0, 0, 0,  0,  0,  0,  7,  0, 65, 1,  0,  4,  0, 0}};

//                                             Ctrl-0  1   2   3   4   5   6   7   8   9
const std::array<uint8_t, kCtrlDigitCount> kCtrlDigitKeyMap = {{50, 51, 52, 53, 39, 54, 55, 56, 57, 0}};

// clang-format on

int FKeyNumber(uint16_t special) {
  constexpr int kFirstFunctionKeyNumber = 11;
  if (special >= kKeyPgDn && special <= kKeyEnd) return special - kKeyPgDn + 1;
  for (uint16_t first : {kKeyF1, kKeyF1Variant, kKeyF1Variant2})
    if (special >= first && special < first + 10) return special - first + kFirstFunctionKeyNumber;
  if (special == kKeyHomeVariant) return kKeyHome - kKeyPgDn + 1;
  return 0;
}

}  // namespace zl
