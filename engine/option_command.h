// OPTION: shows or changes a small set of engine settings by keyword, through a settings
// record of seven rows built from the state words each time. Also the posting of the
// status-bar legend word to the window side.
#pragma once

#include <array>
#include <cstdint>

namespace zl {

// Rows of the settings record (row 0 is the title).
enum OptionRow : int {
  kOptionTitle = 0,
  kOptionMode = 1,         // "0", "1", "2": ExecutionModeWord bits 0-3
  kOptionForcedBreak = 2,  // "ON", "OFF": ExecutionModeWord bit 7 set for OFF
  kOptionDisplaySwap = 3,  // "ON", "OFF": ExecutionModeWord bit 6 set for ON
  kOptionCase = 4,         // "ON", "OFF": g_settings.CaseSensitiveNames 1 for ON
  kOptionCodeModel = 5,    // "SMALL", "LARGE": code model word 1, 2
  kOptionDataModel = 6,    // "SMALL", "LARGE": data model word 2, 4
  kOptionRows = 7,
};
using OptionSettings = std::array<int16_t, kOptionRows>;

constexpr int kOptionTextChars = 30;  // the longest text the command takes

struct OptionState {
  uint16_t ExecutionModeWord = 0x40;  // mode, forced break and display swap (rows 1-3)
  int16_t CodeModelWord = 1;          // 1 Small, 2 Large
  int16_t DataModelWord = 2;          // 2 Small, 4 Large
  // What the execution mode may be: modes 1 and 2 only without trace hardware and
  // without the forced start mode, or with the probe's mode word 3. No probe reports
  // these yet, so they stay 0.
  int16_t TraceHardwareFlag = 0;
  int16_t ForcedStartMode = 0;
  int16_t ProbeModeWord = 0;
  int16_t DisplaySwapCapable = 0;     // row 3 can be set only while this is set
};
extern OptionState g_option;

void ResetOptionState();

void GetOptionSettings(OptionSettings& record);
// Stores value in the row when it is allowed; false when it is not.
bool SetOptionValue(OptionSettings& record, int row, int16_t value);
void ApplyOptionSettings(const OptionSettings& record);

// OPTION [mode] [,] [ON|OFF]: 0/1/2 set the execution mode, ON/OFF the name case; a
// leading "," leaves the mode. No value, an unknown keyword or a text longer than 30
// characters: message 1, nothing changed.
void OptionCommand();

// Leaves request 13 with the legend row (the keyboard's legend word / 10) when the word is
// 0 to 20 (none for 0x8000, 40 while a search runs, or before a first legend).
void PostDisplaySetting();

}  // namespace zl
