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

}  // namespace zl
