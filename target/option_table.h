// Option tables: one array of OptionRecord rows describes a settings command once. The
// parser below reads a command line against it; the option dialog (option_dialog.h) fills
// its controls from the same rows and reads them back.
//
// A row: the keyword that selects it on a command line (nullptr or "" for a row that takes
// bare values), the dialog control (0 none; 10 the row whose callback carries out the
// command), a label (the prefix of the value in the dialog, and a combo box item's text),
// the kind word (kind in bits 0-6, OptionFlag bits above), the setting it changes (or the
// callback of a callback row), a constant, and a second word some kinds need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zl {

class OptionDialog;

// Kinds (bits 0-6 of the kind word). Widths: 8, 16, 32 bits, in that order within a group.
enum class OptionKind : uint8_t {
  kPlaceholder = 0,      // nothing (a keyword that selects it is refused)
  kMasked8 = 1,          // hex value with X digits, "@" binary, or "P:" expression; mask to `extra`
  kMasked16 = 2,
  kMasked32 = 3,
  kMasked64 = 4,         // up to 16 digits: target and extra are {low, high} word pairs of value and mask
  kHex8 = 5,             // a number in the input radix; the dialog shows and reads hex
  kHex16 = 6,
  kHex32 = 7,
  kHex64 = 8,            // up to 16 hex digits: the right-most 8 to target, the others to extra
  kDecimal8 = 9,
  kDecimal16 = 10,
  kDecimal32 = 11,
  kFloat = 12,           // a floating-point number: low word to target, high word to extra
  kBits8 = 13,           // keyword sets the constant's bits, "!keyword" clears them; check box
  kBits16 = 14,
  kBits32 = 15,
  kRadio8 = 16,          // keyword stores the constant; radio button
  kRadio16 = 17,
  kRadio32 = 18,
  kCombo8 = 19,          // keyword stores the constant; combo box item whose text is the label
  kCombo16 = 20,
  kCombo32 = 21,
  kUnchecked8 = 22,      // "!keyword" stores the constant; check box: unchecked stores it,
  kUnchecked16 = 23,     // checked keeps the value of the next row
  kUnchecked32 = 24,
  kPositional32 = 25,    // a 32-bit number that also moves the positional index on
  kButton = 101,         // the keyword calls the callback; button
  kCheckCallback = 102,  // check box whose state is read back before the callback
  kComboCallback = 103,  // combo box; the callback runs when the selection changed
  kGroupEnd = 127,       // end of a dependent group
};

// Flags of the kind word.
enum : uint16_t {
  kOptKindMask = 0x007F,
  kOptStopsChain = 0x0100,     // the chain of dependents stops here when this check box is unchecked
  kOptInverted = 0x0200,       // the check box enables its dependents when unchecked
  kOptDependent = 0x0400,      // enabled by the nearest check box above
  kOptPositional = 0x0800,     // a ',' on the command line moves to the next such row
  kOptContinue = 0x1000,       // after the keyword the next row is taken too; kinds 22-24 in the
                               // dialog: enabled only while the value equals the constant
  kOptAppliesAbove = 0x4000,   // a value for this row also applies the row above
  kOptAlwaysDisabled = 0x8000, // the control is always disabled (and the row takes no value)
};

// What a kind is and how wide its setting is.
enum class OptionClass : uint8_t {
  kNone, kMasked, kHex, kDecimal, kFloat, kBits, kRadio, kCombo, kUnchecked, kPositional,
  kButton, kCheckCallback, kComboCallback, kGroupEnd, kInvalid,
};
struct OptionKindInfo {
  OptionClass cls;
  uint8_t bytes;  // width of the setting: 1, 2, 4, or 8 for the word pairs; 0 for none
};
OptionKindInfo KindInfo(uint16_t kind_word);
// Rows of these classes take a value; rows of these have a callback.
inline bool IsValueClass(OptionClass c) {
  return c == OptionClass::kMasked || c == OptionClass::kHex || c == OptionClass::kDecimal ||
         c == OptionClass::kFloat || c == OptionClass::kPositional;
}
inline bool IsCallbackClass(OptionClass c) {
  return c == OptionClass::kButton || c == OptionClass::kCheckCallback || c == OptionClass::kComboCallback;
}

// Settings functions and row callbacks share one signature: (dialog or nullptr on the
// command line, row x 65536 + control id, action, argument).
enum SettingsAction : int {
  kActionFill = 0,     // a control of the dialog being opened
  kActionClick = 1,    // a control was clicked
  kActionApply = 2,    // a row's callback (the OK row: control 10)
  kActionCommand = 3,  // the command line
  kActionDialog = 4,   // open the dialog
  kActionList = 5,
  kActionDisable = 6,
  kActionQuery = 7,
};
// Callback results: 0 refuses (the command or the dialog's read-back fails), kOptionGoOn
// lets the scan go on with the next row, anything else accepts.
constexpr uint32_t kOptionGoOn = 4096;
using SettingsFunction = uint32_t (*)(OptionDialog* dialog, uint32_t id, int action, uint32_t argument);

struct OptionRecord {
  const char* keyword = nullptr;
  uint16_t control = 0;
  const char* label = nullptr;
  uint16_t kind = 0;                  // OptionKind | flags
  void* target = nullptr;             // the setting (by the kind's width)
  SettingsFunction callback = nullptr;  // callback rows
  uint32_t constant = 0;              // value stored, bits set, digit count or callback argument
  void* extra = nullptr;              // masked kinds: the mask word(s); kinds 8, 12: the high word

  OptionKind Kind() const { return static_cast<OptionKind>(kind & kOptKindMask); }
  bool HasKeyword() const { return keyword && *keyword; }
};

constexpr uint16_t kOkControl = 10;
constexpr uint16_t kHelpControl = 9;
constexpr uint16_t kCancelControl = 11;
constexpr int kOptionDataError = 1;  // message 1: bad data
constexpr size_t kOptionTextLimit = 31;  // characters of a control's text that are read back

// The parser's state, read by callbacks while they run.
struct OptionParseState {
  bool negated = false;  // the keyword being applied had a leading '!'
};
extern OptionParseState g_option_parse;

// 0 and the cursor behind the keyword when the text at ParseCursor (after one optional ',')
// begins with it in any case and the keyword is followed by the end, a blank or control
// character, ',' or '='; a keyword ending in 'P' may also be followed by ':'. 1 otherwise.
int MatchOptionKeyword(const char* keyword);

// Values with don't-care digits. Hex digits with X nibbles, "@" and binary digits with X
// bits, or "P:" and an expression (symbols allowed). With an X written, every bit not
// written as 0 or 1 is don't-care; without one the mask is all ones. False on a bad value.
struct MaskedValue {
  uint64_t value = 0;
  uint64_t mask = 0;
};
bool ReadMaskedValue(std::string_view text, int bits, MaskedValue* out);
bool ReadMaskedValue16(std::string_view text, uint16_t* value, uint16_t* mask);
bool ReadMaskedValue32(std::string_view text, uint32_t* value, uint32_t* mask);
// Hex with X for each nibble whose mask is 0 when every nibble of the mask is 0 or F;
// otherwise "@" and one character per bit (1, 0 or X).
std::string FormatMaskedValue(uint64_t value, uint64_t mask, int digits);

// Up to 16 hex digits (no X): the right-most 8 are the low word. False on anything else.
bool ReadHexPair(std::string_view text, uint32_t* low, uint32_t* high);

// Reads the rest of the command line at ParseCursor against the rows: 1 accepted, 0
// refused (message 1 printed, CommandErrorFlag set, unless the OK row's callback refused).
int ParseOptionTable(std::span<OptionRecord> rows);

// Shared with the dialog: reads one value for row r at ParseCursor (dialog: the hex kinds
// read hex whatever InputRadix is); false on a bad value, with CommandErrorFlag set.
bool ReadOptionRowValue(std::span<OptionRecord> rows, size_t r, bool dialog);
// Sets a row's setting from an integer (by its width) / reads it back.
void StoreOptionSetting(const OptionRecord& row, uint64_t value);
uint64_t LoadOptionSetting(const OptionRecord& row);
// The hex digits a value of kinds 5-7 shows: 2 for kind 5; for kinds 6 and 7 the constant
// when it is 2 (or 4 for kind 7), else the width's digits.
int OptionHexDigits(const OptionRecord& row);
// Calls a row's callback with the row and control in the id.
uint32_t CallOptionRow(std::span<OptionRecord> rows, size_t r, OptionDialog* dialog, int action);

void ResetOptionParseState();

}  // namespace zl
