/*
 * Prints the time of day and the time passed since a mark held in one global state. The lap is
 * measured on the monotonic clock, so setting the system's clock does not disturb it.
 */
#include "engine/time_command.h"

#include <ctime>

#include "engine/output.h"

namespace zl {

LapTimeState g_lap_time;

void ResetLapTimeState() { g_lap_time = LapTimeState{}; }

namespace {
int64_t Milliseconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

void TimeCommand(int clear) {
  int64_t now = Milliseconds(CLOCK_REALTIME);
  int64_t mono = Milliseconds(CLOCK_MONOTONIC);
  if (clear || !g_lap_time.marked) {
    g_lap_time.marked = true;
    g_lap_time.mark_ms = mono;
  }
  time_t seconds = static_cast<time_t>(now / 1000);
  tm local{};
  localtime_r(&seconds, &local);
  PrintMessage("\n%02d:%02d:%02d.%03d",
               {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int32_t>(now % 1000)});
  // Zero when this call set the mark; a lap of 61234 ms prints as 61.234.
  int64_t lap = mono - g_lap_time.mark_ms;
  PrintMessage("  (LapTime= %d.%03d sec)", {static_cast<int32_t>(lap / 1000), static_cast<int32_t>(lap % 1000)});
}

}  // namespace zl
