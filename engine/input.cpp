/*
 * Holds the input state shared by the window side and the engine, with small functions to change
 * it. Each event setter writes one field, so an event is built by several calls, and a field not
 * set again keeps its earlier value.
 */
#include "engine/input.h"

namespace zl {

InputEvent CoreInputEvent;
WindowInputState g_window_input;
KeyRecord g_key_record;
PendingInput PendingInputString;

void ResetInputState() {
  CoreInputEvent = InputEvent{};
  g_window_input = WindowInputState{};
  g_key_record = KeyRecord{};
  PendingInputString.Drop();
}

// Bytes from 0x80 up are stored as negative numbers, 0x83 as -125, so a reader must cast back to
// uint8_t to get the byte.
void PostCharacter(uint8_t character) { CoreInputEvent.character = static_cast<int8_t>(character); }
void PostSpecialKey(uint16_t special) { CoreInputEvent.special = special; }
void SetKeyShift(int16_t shift) { CoreInputEvent.shift = shift; }
void SetInputValue(int16_t value) { CoreInputEvent.value = value; }
void SetInputSender(int kind) { CoreInputEvent.sender = static_cast<int16_t>(kind); }
// Asked: the engine sets bit 0 when the pane moved.
void AskScrollAnswer() { g_window_input.ScrollAnswer = kPseudoKeyBit; }
bool TakeScrollAnswer() {
  // Strips the asking bit: 0x8001 becomes 1 (moved), 0x8000 becomes 0.
  g_window_input.ScrollAnswer &= 1;
  return g_window_input.ScrollAnswer != 0;
}
void NoteWindowsCreated() { g_window_input.windows_exist = true; }
// Wraps from 255 to 0, so only a change in the value is meaningful.
void TickInput() { ++g_window_input.tick; }
void SetClickCell(int col, int row) {
  g_window_input.click_col = static_cast<int16_t>(col);
  g_window_input.click_row = static_cast<int16_t>(row);
}
bool PendingInputActive() { return PendingInputString.active(); }
void SetPendingInput(std::string_view cp932) { PendingInputString.Set(cp932); }
void AppendPendingInput(std::string_view cp932) { PendingInputString.Append(cp932); }
void DropPendingInput() { PendingInputString.Drop(); }

}  // namespace zl
