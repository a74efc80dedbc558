// Input handed to the engine by the window side (or a host): the key event of the
// last key, the line of text consumed before real keys, and the key record the
// engine's key wait fills from the event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zl {

// Shift-state bits of a key.
enum : uint8_t { kShiftShift = 0x01, kShiftAlt = 0x08, kShiftCtrl = 0x10 };

// Characters with a meaning of their own to the engine.
constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kCtrlS = 0x13;
constexpr uint8_t kCtrlG = 7;     // the interactive pick: take the selection
constexpr uint8_t kCtrlV = 0x16;  // the interactive pick: view the selection
constexpr uint8_t kCtrlW = 0x17;  // the interactive pick: watch the selection
constexpr uint8_t kCtrlU = 0x15;  // empties the line being edited
constexpr uint8_t kCtrlZ = 0x1A;  // ends a text file (command, source and response files)
constexpr uint8_t kEsc = 27;
// The list windows' control keys (WordStar keys, find and the quick prefix).
constexpr uint8_t kCtrlB = 2;
constexpr uint8_t kCtrlD = 4;
constexpr uint8_t kCtrlE = 5;
constexpr uint8_t kCtrlF = 6;
constexpr uint8_t kCtrlL = 0x0C;
constexpr uint8_t kCtrlM = 0x0D;
constexpr uint8_t kCtrlO = 0x0F;
constexpr uint8_t kCtrlQ = 0x11;
constexpr uint8_t kCtrlR = 0x12;
constexpr uint8_t kCtrlX = 0x18;
constexpr uint8_t kCtrlI = 9;  // the code pane: inspect at the code cursor

// The special keys the window side sends (CoreInputEvent.special).
enum SpecialKey : uint16_t {
  kKeyPgDn = 54,
  kKeyPgUp = 55,
  kKeyInsert = 56,
  kKeyDelete = 57,
  kKeyUp = 58,
  kKeyLeft = 59,
  kKeyRight = 60,
  kKeyDown = 61,
  kKeyHome = 62,
  kKeyEnd = 63,
  kKeyF1 = 98,          // F1 to F10: 98 to 107
  kKeyF1Variant = 130,  // two further ranges of F1 to F10: 130 to 139 and 146 to 155
  kKeyF1Variant2 = 146,
  kKeyHomeVariant = 174,  // read as Home
};
constexpr uint16_t FunctionKey(int n) { return static_cast<uint16_t>(kKeyF1 + n - 1); }  // F1..F10

// Pseudo-keys (window actions) have bit 15 set; 0xFFFF asks the engine to end.
constexpr uint16_t kPseudoKeyBit = 0x8000;
constexpr uint16_t kExitPseudoKey = 0xFFFF;
// The code pane's scrolling (the scroll-bar codes' keys) and clicks.
constexpr uint16_t kPageDownKey = 0x8001;
constexpr uint16_t kLineDownKey = 0x8002;
constexpr uint16_t kPageUpKey = 0x8003;
constexpr uint16_t kLineUpKey = 0x8004;
constexpr uint16_t kTopKey = 0x8005;
constexpr uint16_t kEndKey = 0x8006;
constexpr uint16_t kThumbMovedKey = 0x8007;
constexpr uint16_t kThumbTrackKey = 0x8008;
constexpr uint16_t kRecomputeThumbsKey = 0x8009;
constexpr uint16_t kClickKey = 0x8010;
constexpr uint16_t kDoubleClickKey = 0x8011;
// The Code windows' view switches, the Break window's action word, a list line's jump.
constexpr uint16_t kToSourceKey = 0x8200;
constexpr uint16_t kToDisassemblyKey = 0x8201;
constexpr uint16_t kChooseModuleKey = 0x8202;
// A Code window's mouse selection: the code cursor's row mark back on at its end, off at its start.
constexpr uint16_t kCursorMarkOnKey = 0x8203;
constexpr uint16_t kCursorMarkOffKey = 0x8204;
constexpr uint16_t kBreakActionKey = 0x8300;
constexpr uint16_t kJumpFromListKey = 0x8400;
// The window actions on the action buffer's text (g_settings.StartupText).
constexpr uint16_t kInspectTextKey = 0x8100;   // inspect it
constexpr uint16_t kAddWatchTextKey = 0x8101;  // add it as a watch
constexpr uint16_t kViewTextKey = 0x8102;      // print it in the Command window
constexpr bool IsPseudoKey(uint16_t special) {
  return (special & 0xFF00) != 0;
}

// Written by the window side before it resumes the engine. (The pending message an
// engine error leaves for the window side is kept with the output state.)
struct InputEvent {
  int16_t character = 0;  // typed character (a CP932 byte), 0 none; cleared when taken
  uint16_t special = 0;   // special key number, or a pseudo-key; cleared when taken
  int16_t shift = 0;      // kShift... bits
  int16_t value = 0;      // scroll position, Break-window action word
  int16_t sender = 0;     // WindowKind of the window that sent the event
};
extern InputEvent CoreInputEvent;

// Further words the window side keeps for the engine's keyboard.
struct WindowInputState {
  uint8_t tick = 0;             // changes every timer tick (key replay timing)
  bool windows_exist = false;   // the child windows exist (the first key read may run init.mcr)
  bool layout_changed = false;  // the console's size or layout changed; cleared by the engine
  int16_t forced_legend = -1;   // a function-key legend row the window side wants (-1 none)
  int16_t click_col = 0, click_row = 0;  // console cell of the last click
  // The line-scroll handshake: the window side sets 0x8000 before a line up or down; the
  // engine sets bit 0 when the pane moved.
  uint16_t ScrollAnswer = 0;
};
extern WindowInputState g_window_input;

// The three-byte key record the key wait fills (the special word is kept whole, so that
// pseudo-keys survive inside the engine). A key is present when character or special is set.
struct KeyRecord {
  uint8_t shift = 0;
  uint16_t special = 0;
  uint8_t character = 0;
  bool present() const { return character != 0 || special != 0; }
};
extern KeyRecord g_key_record;

// Text the key reader takes before real keys (pasted text, a dialog's command text,
// the host's lines). Inactive when everything has been taken.
class PendingInput {
 public:
  bool active() const { return pos_ < text_.size(); }
  void Set(std::string_view text) {
    text_.assign(text);
    pos_ = 0;
  }
  // Adds text behind what is still to be read.
  void Append(std::string_view text) {
    if (!active()) Drop();
    text_.append(text);
  }
  void Drop() {
    text_.clear();
    pos_ = 0;
  }
  // The next byte, or -1 (and the text dropped) at the end.
  int Take() {
    if (!active()) {
      Drop();
      return -1;
    }
    return static_cast<uint8_t>(text_[pos_++]);
  }
  std::string_view rest() const { return std::string_view(text_).substr(pos_); }

 private:
  std::string text_;
  size_t pos_ = 0;
};
extern PendingInput PendingInputString;

// Clears the event, the window words, the key record and the pending text.
void ResetInputState();

// The window side's operations on the event the engine reads at its next key wait, field by
// field, and on the words it keeps for the engine's keyboard.
void PostCharacter(uint8_t character);
void PostSpecialKey(uint16_t special);  // a special key or a pseudo-key
void SetKeyShift(int16_t shift);        // kShift... bits
void SetInputValue(int16_t value);      // scroll position, Break-window action word
void SetInputSender(int kind);          // the window kind the event comes from
// The scroll answer: asked before a scroll key, taken (true: the pane moved) after it.
void AskScrollAnswer();
bool TakeScrollAnswer();
// The child windows exist (the engine's window requests may be served).
void NoteWindowsCreated();
// A timer tick (the key replay's timing).
void TickInput();
// The console cell of a click (the pseudo-keys of clicks read it).
void SetClickCell(int col, int row);
// The pending input text: set (pasted text, typed before real keys), added to (the headless
// host's lines), dropped.
bool PendingInputActive();
void SetPendingInput(std::string_view cp932);
void AppendPendingInput(std::string_view cp932);
void DropPendingInput();

}  // namespace zl
