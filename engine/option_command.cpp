/*
 * Parses the OPTION command and maps the engine's mode word, case flag and model words to and from
 * one record of small row values. OptionCommand builds the record from the current state, lets the
 * two offered rows take their keywords in order, and writes it back after the whole text has
 * parsed, so a rejected command changes no setting. The parsing helpers share g_parse.ParseCursor,
 * which points into a local copy of the text meanwhile. Apart from that, PostDisplaySetting
 * forwards the status legend row to the window side.
 */
#include "engine/option_command.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "engine/args.h"
#include "engine/gui_request.h"
#include "engine/keyboard.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/settings.h"

namespace zl {

OptionState g_option;

void ResetOptionState() { g_option = OptionState{}; }

namespace {

constexpr uint16_t kModeBits = 0x000F;
constexpr uint16_t kForcedBreakOff = 0x0080;
constexpr uint16_t kDisplaySwapOn = 0x0040;
constexpr uint16_t kLegendLastRow = 20;

// The keywords of each row, in value order.
constexpr const char* kRowKeywords[kOptionRows][3] = {
    {}, {"0", "1", "2"}, {"ON", "OFF"}, {"ON", "OFF"}, {"ON", "OFF"}, {"SMALL", "LARGE"}, {"SMALL", "LARGE"},
};
// The rows the command offers, in order.
constexpr int kOfferedRows[] = {kOptionMode, kOptionCase};

// The keyword at the cursor (any case, ended by a blank, "," or the end): its value, or -1.
int KeywordAt(int row, bool consume) {
  char* p = g_parse.ParseCursor;
  int value = 0;
  for (const char* word : kRowKeywords[row]) {
    if (!word) break;
    const size_t n = std::strlen(word);
    bool same = true;
    // The text's NUL matches no keyword letter, so the scan stops there and p[n] is read just when
    // n characters matched.
    for (size_t i = 0; i < n && same; ++i) same = std::toupper(static_cast<unsigned char>(p[i])) == word[i];
    const char end = same ? p[n] : 'x';
    // The end test keeps "ONE" from passing as "ON"; the unsigned cast keeps bytes from 0x80 up
    // from counting as blanks.
    if (same && (static_cast<uint8_t>(end) <= ' ' || end == ',')) {
      if (consume) g_parse.ParseCursor = p + n;
      return value;
    }
    ++value;
  }
  return -1;
}

// "," is an empty value (-1); otherwise the row's keyword gives its value; anything else
// sets the error flag and gives -1.
int ParseOptionValue(int row) {
  char* p = SkipBlanks();
  if (*p == ',') {
    g_parse.ParseCursor = p + 1;
    return -1;
  }
  const int value = KeywordAt(row, true);
  if (value < 0) SetCommandError(1);
  return value;
}

}  // namespace

void GetOptionSettings(OptionSettings& record) {
  const OptionState& o = g_option;
  record[kOptionTitle] = 0;
  record[kOptionMode] = static_cast<int16_t>(o.ExecutionModeWord & kModeBits);
  record[kOptionForcedBreak] = (o.ExecutionModeWord & kForcedBreakOff) ? 1 : 0;
  record[kOptionDisplaySwap] = (o.ExecutionModeWord & kDisplaySwapOn) ? 0 : 1;
  record[kOptionCase] = g_settings.CaseSensitiveNames ? 0 : 1;
  record[kOptionCodeModel] = o.CodeModelWord == 2 ? 1 : 0;
  record[kOptionDataModel] = o.DataModelWord == 4 ? 1 : 0;
}

bool SetOptionValue(OptionSettings& record, int row, int16_t value) {
  const OptionState& o = g_option;
  if (row == kOptionMode && value != 0) {
    const bool free = (!o.TraceHardwareFlag && !o.ForcedStartMode) || o.ProbeModeWord == 3;
    if (!free) return false;
  }
  if (row == kOptionDisplaySwap && !o.DisplaySwapCapable) return false;
  record[static_cast<size_t>(row)] = value;
  return true;
}

void ApplyOptionSettings(const OptionSettings& record) {
  OptionState& o = g_option;
  // Bits outside the three masks survive; the rows' own bits are cleared first so that a smaller
  // mode can replace a larger one.
  uint16_t mode = static_cast<uint16_t>(o.ExecutionModeWord & ~(kModeBits | kForcedBreakOff | kDisplaySwapOn));
  mode |= static_cast<uint16_t>(record[kOptionMode] & kModeBits);
  if (record[kOptionForcedBreak] == 1) mode |= kForcedBreakOff;
  if (record[kOptionDisplaySwap] == 0) mode |= kDisplaySwapOn;
  o.ExecutionModeWord = mode;
  g_settings.CaseSensitiveNames = record[kOptionCase] == 0 ? 1 : 0;
  o.CodeModelWord = record[kOptionCodeModel] == 1 ? 2 : 1;
  o.DataModelWord = record[kOptionDataModel] == 1 ? 4 : 2;
}

void OptionCommand() {
  std::string_view text(SkipBlanks());
  while (!text.empty() && static_cast<uint8_t>(text.back()) <= ' ') text.remove_suffix(1);
  if (text.size() > static_cast<size_t>(kOptionTextChars)) {
    ReportCommandError(kMsgBadData);
    return;
  }
  char work[kOptionTextChars + 1] = {};
  std::memcpy(work, text.data(), text.size());
  // The cursor must be restored before any return below, because work dies with this call.
  char* const saved = g_parse.ParseCursor;
  g_parse.ParseCursor = work;

  OptionSettings record{};
  GetOptionSettings(record);
  ClearCommandError();
  bool reached = false;
  for (size_t k = 0; k < std::size(kOfferedRows) && !g_parse.CommandErrorFlag; ++k) {
    const int row = kOfferedRows[k];
    char* p = SkipBlanks();
    if (*p == '\0') break;
    // A keyword of a later row leaves this one without a value.
    bool later = false;
    // Looks ahead without consuming: for "OFF" the mode row finds no keyword of its own but the
    // case row does, so the mode is left alone and OFF becomes case value 1.
    for (size_t j = k + 1; j < std::size(kOfferedRows); ++j) later = later || KeywordAt(kOfferedRows[j], false) >= 0;
    if (*p != ',' && KeywordAt(row, false) < 0 && later) continue;
    reached = true;
    const int value = ParseOptionValue(row);
    if (value >= 0 && value != record[static_cast<size_t>(row)])
      SetOptionValue(record, row, static_cast<int16_t>(value));
    // Takes the separator after a value. In "1,OFF" the case row would otherwise read the "," as
    // its own empty value, and OFF would be left over as an error.
    if (value >= 0 && *SkipBlanks() == ',') ++g_parse.ParseCursor;
  }
  if (*SkipBlanks() != '\0') SetCommandError(1);  // a value no row takes
  g_parse.ParseCursor = saved;
  if (g_parse.CommandErrorFlag || !reached) {
    // The flag raised while parsing is dropped first; ReportCommandError sets it again together
    // with the message.
    ClearCommandError();
    ReportCommandError(kMsgBadData);
    return;
  }
  ApplyOptionSettings(record);
}

void PostDisplaySetting() {
  const auto legend = static_cast<uint16_t>(g_keyboard.legend);
  // Words 0 to 20 give rows 0 to 2; the unsigned comparison also rejects words with the top bit
  // set.
  if (legend <= kLegendLastRow) LeaveGuiRequest(kReqStatusLegend, legend / 10u);
}

}  // namespace zl
