// Download progress of a program load, on the console: the percentage in the Command
// pane, ESC cancels. (The progress dialog of a load started from the window side, and the
// flash writer's use of the same calls, belong to the window side and the flash layer.)
#pragma once

#include <cstdint>
#include <string_view>

namespace zl {

enum ProgressMode : uint16_t {
  kProgressIdle = 0,
  kProgressDialogWanted = 1,  // a window-side load asked for the dialog
  kProgressRunning = 2,
  kProgressFlashWriter = 3,
};

struct ProgressState {
  uint16_t mode = kProgressIdle;
  uint16_t last_percentage = 0;  // the value the next one must exceed to be shown
  bool cancelled = false;        // ESC seen since BeginProgress
  uint32_t print_count = 0;      // percentages shown since BeginProgress
};
extern ProgressState g_progress;

void ResetProgressState();

// Starts a transfer: 1.
int BeginProgress(std::string_view path);
// Shows a percentage when it is the first or exceeds the last one shown, then polls for
// ESC; 1 once the transfer was cancelled, else 0. Nothing unless a transfer runs.
int ShowProgressPercent(uint32_t percentage);
// Ends the transfer: "Complete", "Error" or "Cancel" on the console.
void EndProgress(bool failed);

}  // namespace zl
