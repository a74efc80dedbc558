// The TIME command: the time of day and the lap time since the mark.
#pragma once

#include <cstdint>

namespace zl {

struct LapTimeState {
  bool marked = false;
  int64_t mark_ms = 0;  // monotonic milliseconds at the mark
};
extern LapTimeState g_lap_time;
void ResetLapTimeState();

// Prints "\n%02d:%02d:%02d.%03d" and "  (LapTime= %d.%03d sec)"; the mark is set on the
// first use and when clear is 1 (the lap time then shows 0.000).
void TimeCommand(int clear);

}  // namespace zl
