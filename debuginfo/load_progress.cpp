#include "debuginfo/load_progress.h"

#include "engine/coroutine.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/output.h"
#include "engine/ports.h"

namespace zl {

ProgressState g_progress;

void ResetProgressState() { g_progress = ProgressState{}; }

namespace {


}  // namespace

int BeginProgress(std::string_view) {
  g_progress.print_count = 0;
  g_progress.last_percentage = 0;
  g_progress.cancelled = false;
  g_progress.mode = kProgressRunning;
  return 1;
}

int ShowProgressPercent(uint32_t percentage) {
  if (g_progress.mode != kProgressRunning && g_progress.mode != kProgressFlashWriter) return 0;
  if (g_progress.cancelled) return 1;
  if (g_progress.print_count == 0 || percentage > g_progress.last_percentage) {
    PrintMessage("\r%3d %%", {percentage});
    YieldToGui();
    if (PollKey() == kEsc) g_progress.cancelled = true;
    ++g_progress.print_count;
  }
  g_progress.last_percentage = static_cast<uint16_t>(percentage);
  return g_progress.cancelled ? 1 : 0;
}

void EndProgress(bool failed) {
  if (!failed && !g_progress.cancelled) Target().DownloadDone();
  OutString(g_progress.cancelled ? "\rCancel  " : failed ? "\rError   " : "\rComplete");
  YieldToGui();
  g_progress = ProgressState{};
}

}  // namespace zl
