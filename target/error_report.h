// Error reports for the window side's status bar: ReportError with its classes sets
// the PendingErrorWord, which the window side's timer decodes (StatusTextOf), shows and
// clears. Also the message text buffer with LoadText, and the guards that refuse
// window commands while the target runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zl {

constexpr size_t kMessageTextBytes = 1024;

// PendingErrorWord encoding.
enum : uint16_t {
  kErrorWordString700 = 0x8000,   // string (word & 0x7FFF) + 700
  kErrorWordMessageText = 0x4000, // the message text buffer
  kErrorWordSecondStyle = 0x2000, // the status bar's second display style
  kErrorWordProbeText = 0x1000,   // exactly this word: the probe's last error text
};

// Report classes of ReportError.
enum ReportClass : int {
  kReportMessage = 0,      // message n (string n + 1)
  kReportStatus = 1,       // string 720 + n
  kReportText = 2,         // the message text buffer; inside the engine it waits until taken
  kReportNotice = 3,       // message n in the second style, no beep
  kReportWord = 4,         // n is the word itself (0x1000: the probe's error text)
  kReportStatusText = 5,   // string 720 + n through the message text buffer
  kReportTextIdle = 6,     // as kReportText, the engine counting as idle while it waits
};

struct ErrorReportState {
  uint16_t PendingErrorWord = 0;  // the last report; read and cleared by the window side's timer
  int16_t ProbeErrorFlag = 0;     // the next beeping report stays silent; set by the probe's result
                                  // routines and the window side, cleared by that report
  char MessageText[kMessageTextBytes] = {};  // LoadText; fatal messages and status texts (NUL-ended)
};
extern ErrorReportState g_errors;

void ResetErrorReportForTests();

void ReportError(int n, int report_class);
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

}  // namespace zl
