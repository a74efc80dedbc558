/*
 * Tracks one transfer from start to end in the shared g_progress, whose mode decides which calls
 * take effect. BeginProgress clears the counters and picks dialog or console, ShowProgressPercent
 * and ShowProgressText report and hand back the cancel flag, and EndProgress announces the outcome
 * and returns the state to idle. Cancelling only sets that flag, so the transfer's own loop has to
 * stop when it sees 1. The flash writer's display borrows the same state under a mode of its own.
 */
#include "debuginfo/load_progress.h"

#include <algorithm>
#include <cstdio>

#include "engine/coroutine.h"
#include "engine/cp932.h"
#include "engine/errors.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/output.h"
#include "engine/ports.h"

namespace zl {

ProgressState g_progress;

void ResetProgressState() { g_progress = ProgressState{}; }

namespace {


}  // namespace

std::string_view ProgressTitle(std::string_view path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(path[i]);
    if (IsLeadByte(c)) {
      ++i;  // a trail byte may be '\\'
    } else if (c == '\\' || c == '/') {
      start = i + 1;
    }
  }
  // For "C:\a\b.elf" the last separator is at index 4, so start is 5 and "b.elf" remains; a path
  // ending in a separator gives an empty title.
  return path.substr(std::min(start, path.size()));
}

int BeginProgress(std::string_view path) {
  g_progress.print_count = 0;
  g_progress.last_percentage = 0;
  g_progress.cancelled = false;
  g_progress.dialog = false;
  // Read before the mode is overwritten below, because the request for a dialog is held only
  // there.
  const bool wanted = g_progress.mode == kProgressDialogWanted;
  // Running before the dialog opens: an Esc typed as it shows cancels.
  g_progress.mode = kProgressRunning;
  if (wanted) g_progress.dialog = Window().OpenProgressDialog(ProgressTitle(path));
  return 1;
}

void CancelProgress() {
  if (g_progress.mode == kProgressRunning || g_progress.mode == kProgressFlashWriter) g_progress.cancelled = true;
}

int ShowProgressPercent(uint32_t percentage) {
  if (g_progress.mode != kProgressRunning && g_progress.mode != kProgressFlashWriter) return 0;
  if (g_progress.cancelled) return 1;
  // A print_count of 0 lets even 0 % through; after that 41, 41, 42 shows 41 and 42. On the
  // console a repeated value costs neither output nor a key poll.
  if (g_progress.print_count == 0 || percentage > g_progress.last_percentage) {
    if (g_progress.dialog) {
      char text[16];
      std::snprintf(text, sizeof text, "%u %%", percentage);
      Window().ShowProgressDialog(percentage, text);
    } else {
      PrintMessage("\r%3d %%", {percentage});
      YieldToGui();
      if (PollKey() == kEsc) g_progress.cancelled = true;
    }
    ++g_progress.print_count;
  }
  // Stored even when nothing was shown: after a fall from 50 to 10, 11 is shown again.
  g_progress.last_percentage = static_cast<uint16_t>(percentage);
  return g_progress.cancelled ? 1 : 0;
}

int ShowProgressText(std::string_view cp932_text) {
  if (g_progress.mode != kProgressRunning && g_progress.mode != kProgressFlashWriter) return -1;
  if (g_progress.dialog) {
    Window().ShowProgressDialog(g_progress.last_percentage, cp932_text);
  } else if (g_core.CoreActive) {
    SetMessageText(cp932_text);
    ReportError(0, kReportTextIdle);
  }
  return g_progress.cancelled ? 1 : 0;
}

int ShowFlashWriterProgress(std::string_view cp932_text, uint32_t percentage, FlashStep step) {
  // A running download owns the percentage, so only the text is passed on.
  if (g_progress.mode == kProgressRunning) {
    if (!cp932_text.empty()) ShowProgressText(cp932_text);
    return 1;
  }
  if (g_core.CoreActive) return 0;
  switch (g_progress.mode) {
    case kProgressIdle:
      if (step != FlashStep::kWorking) return 1;
      // This mode makes BeginProgress try the dialog. It leaves kProgressRunning behind, which
      // must be replaced, or the next call would be taken for a download's text above.
      g_progress.mode = kProgressDialogWanted;
      BeginProgress(kFlashReadTitle);
      g_progress.mode = kProgressFlashWriter;
      return 1;
    case kProgressFlashWriter: {
      if (step == FlashStep::kWorking || step == FlashStep::kDone)
        ShowProgressPercent(step == FlashStep::kDone ? 100 : std::min<uint32_t>(percentage, 100));
      if (!cp932_text.empty()) ShowProgressText(cp932_text);
      if (step == FlashStep::kWorking) return 1;
      // The display closes without a download's end steps (no flash programming, no
      // system-call entry), saying how the work ended; a failure or a cancel closes it too,
      // so that it never stays open (nor the windows without their input).
      const bool cancelled = g_progress.cancelled || step == FlashStep::kCancelled;
      if (g_progress.dialog) {
        Window().CloseFlashProgressDialog(cancelled ? "Cancel" : step == FlashStep::kFailed ? "Error" : "Complete");
      } else {
        OutString(cancelled ? "\rCancel  " : step == FlashStep::kFailed ? "\rError   " : "\rComplete");
        YieldToGui();
      }
      g_progress = ProgressState{};
      return 1;
    }
    // Reached while a load has asked for the dialog but not yet begun.
    default:
      return 1;
  }
}

void EndProgress(bool failed) {
  // Runs while the mode is still set, so flash writer texts sent meanwhile land in this display.
  if (!failed && !g_progress.cancelled) Target().DownloadDone();
  const char* end = g_progress.cancelled ? "\rCancel  " : failed ? "\rError   " : "\rComplete";
  if (g_progress.dialog) {
    // Skips the carriage return, which only the console needs to overwrite its percentage.
    Window().CloseProgressDialog(end + 1);
  } else {
    OutString(end);
    YieldToGui();
  }
  g_progress = ProgressState{};
}

}  // namespace zl
