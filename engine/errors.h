// Error reports to the window side: the status-bar report word with its classes, the
// message text buffer, the guards that refuse commands while the target runs, and fatal
// messages with the question whether to end the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/messages.h"
#include "engine/window_port.h"

namespace zl {

constexpr int kFatalProbeText = 0xFFFF;  // n for "the last probe error text"
constexpr size_t kMessageTextBytes = 1024;
constexpr const char* kErrorCaption = "ZELMARO ERROR";

// PendingErrorWord encoding.
enum : uint16_t {
  kErrorWordString700 = 0x8000,    // string (word & 0x7FFF) + 700
  kErrorWordMessageText = 0x4000,  // the message text buffer
  kErrorWordSecondStyle = 0x2000,  // the status bar's second display style
  kErrorWordProbeText = 0x1000,    // exactly this word: the probe's last error text
};
// The word of status report n (class 1): string 720 + n.
constexpr uint16_t StatusReportWord(int n) {
  return static_cast<uint16_t>(kErrorWordString700 + (kStringStatusBase - kStringLegendBase) + n);
}

// Report classes of ReportError.
enum ReportClass : int {
  kReportMessage = 0,     // message n (string n + 1)
  kReportStatus = 1,      // string 720 + n
  kReportText = 2,        // the message text buffer; inside the engine it waits until taken
  kReportNotice = 3,      // message n in the second style, no beep
  kReportWord = 4,        // n is the word itself (0x1000: the probe's error text)
  kReportStatusText = 5,  // string 720 + n through the message text buffer
  kReportTextIdle = 6,    // as kReportText, the engine counting as idle while it waits
  kReportTextNotice = 7,  // the message text buffer as it stands, in the second style, no beep
};

struct ErrorReportState {
  uint16_t PendingErrorWord = 0;  // the last report for the status bar; read and cleared by the window side
  bool ProbeErrorFlag = false;    // set by the probe result routines: the next beeping report is silent
  char message_text[kMessageTextBytes] = {};  // LoadText; fatal messages and status texts (NUL-ended)
};
extern ErrorReportState g_errors;
void ResetErrorReportState();
// The engine's next beeping report is silent (on), or every report beeps again (off).
void QuietNextReport(bool on);

// Reports message n to the window side's status bar (the classes above). Classes 0, 1,
// 4 and 5, and 2 and 6 outside the engine, beep through the window port unless
// ProbeErrorFlag was set, and clear that flag.
void ReportError(int n, int report_class);
// The status bar's report word, taken: it is cleared (0 none).
uint16_t TakeErrorWord();
// Status report n (string 720 + n) of the window side's own (a search that found nothing, a
// refused command): on the status bar without the beep.
void ShowStatusReport(int n);
// Copies text into the message text buffer, cut to fit.
void SetMessageText(std::string_view text);
// SetMessageText, then reports the buffer (class 2).
void PostMessageText(int unused, std::string_view text);
// The message text buffer holding message n (string n + 1), cut to the buffer.
const char* LoadText(int n);
// Message 108 as a class-0 report.
void ReportBusError();

// 1 and string 725 in the status bar while the target runs, else 0.
int RefuseWhileRunning();
// 0 and string 727 in the status bar while the target runs, else 1.
int RequireTargetStopped();

// What the status bar shows for a PendingErrorWord (the window side's decoding): the CP932
// text, one leading line feed and the blanks after it skipped except for string-700 words.
struct StatusText {
  std::string text;
  int style = 1;  // 1 normal, 2 the second style
};
StatusText StatusTextOf(uint16_t word);

// Shows message n, or the probe's last error text for kFatalProbeText, or text when n is
// 0; the internal-error message when none gives a text. Inside the engine it posts the
// message-box request and returns the window side's answer. Outside it skips leading line
// feeds and blanks and has the window port show the box: while QuitFlag bit 1 is set it
// asks whether to end the program (OK sets QuitFlag to 1, anything else clears it).
uint32_t ShowFatalMessage(int n, const char* text);

// The window side's box for a fatal message (the message-box request and the box outside
// the engine): the text with the end-the-program question appended while QuitFlag bit 1
// is set, and the box kind that goes with it.
std::string FatalBoxText(std::string text, BoxKind* kind);
// Takes the answer (1 OK) of that box into QuitFlag and CoreStatus.
void TakeFatalBoxAnswer(BoxKind kind, uint32_t answer);

}  // namespace zl
