// The engine's waits for the window side: the key wait that yields with a reason in
// CoreStatus and takes the window side's key event, and the throttled poll that long
// operations call to notice keys.
#pragma once

#include <cstdint>

namespace zl {

struct WaitState {
  uint64_t last_poll_ms = 0;        // time of the last throttled poll (or of the throttle's start)
  uint32_t poll_interval_ms = 300;  // 300 ms after StartEventThrottle, then 100 ms
  int last_poll_result = 0;         // result of the last throttled poll
  bool status13_noted = false;      // a wait with status 13 was seen while the plug-in runs
  uint64_t status13_ms = 0;         // when it was seen
  bool time_wait = false;           // the engine yields only to let time pass (WaitForTime)
  bool report_wait = false;         // the engine yields only until a report text is taken
};
extern WaitState g_wait;

// Monotonic milliseconds, from the window side's clock (tests drive it).
uint64_t GetTickCountMs();

// Sets CoreStatus to status, yields, then takes the CoreInputEvent into the key record.
// Returns 1 when a character, a special key or a pseudo-key arrived.
int WaitForWindowSide(uint16_t status);

// A wait with status 9 that only lets time pass (WAIT): a window side without a timer of
// its own may sleep a little before it resumes the engine. Polls between pieces of work
// (PollGuiEventsThrottled) are resumed at once.
int WaitForTime();

void StartEventThrottle();
// Waits (status 9) when the poll interval has passed; returns the last wait's result.
int PollGuiEventsThrottled();

// Places the caret and reads characters (the "<" file, else the keyboard) until one
// arrives; Ctrl-C is skipped. While the file is read the window side gets its turns as a
// long operation's polls: ESC typed then closes the file and ends the line, Ctrl-S pauses
// until a key.
uint8_t WaitForInput();

void ResetWaitState();

}  // namespace zl
