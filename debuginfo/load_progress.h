// Download progress of a program load: in the window side's progress dialog when the load
// was started from the window side (the dialog's Esc cancels), otherwise on the console (the
// percentage in the Command pane, ESC cancels).
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/symbol_port.h"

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
  bool dialog = false;           // the window side's progress dialog is open
};
extern ProgressState g_progress;

void ResetProgressState();

// Starts a transfer: 1. When the dialog is wanted it is opened, titled with the file name;
// a dialog that cannot be opened leaves the console form.
int BeginProgress(std::string_view path);
// The file name of a CP932 path: the part after the last '\\' or '/'.
std::string_view ProgressTitle(std::string_view path);
// Shows a percentage when it is the first or exceeds the last one shown, then polls for
// ESC; 1 once the transfer was cancelled, else 0. Nothing unless a transfer runs.
int ShowProgressPercent(uint32_t percentage);
// A text line for the running transfer (the flash writer's): in the dialog beside the last
// percentage, or inside the engine as a notice. -1 when no transfer runs, else 1 once it
// was cancelled, else 0.
int ShowProgressText(std::string_view cp932_text);
// Cancels the running transfer (the dialog's Esc).
void CancelProgress();
// Ends the transfer: "Complete", "Error" or "Cancel" on the console or in the dialog,
// which closes.
void EndProgress(bool failed);

// The title of the flash writer's own progress display.
constexpr const char* kFlashReadTitle = "Flash ROM Read";
// A text of the flash writer (CP932, without its leading line end) and where its work
// stands: shown as the running download's text line; else, outside the engine, in the
// flash writer's own progress display, which the first text opens titled "Flash ROM Read",
// and which work done (at 100 %) or failed closes; when no display is open, work done or
// failed shows nothing. 0 when nothing took the text (inside the engine with no download:
// a notice is the caller's), else 1.
int ShowFlashWriterProgress(std::string_view cp932_text, uint32_t percentage, FlashStep step);

}  // namespace zl
