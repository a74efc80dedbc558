// Error reports to the window side: the status-bar report word and fatal messages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zl {

constexpr int kFatalProbeText = 0xFFFF;  // n for "the last probe error text"
constexpr size_t kMessageTextBytes = 1024;

struct ErrorReportState {
  uint16_t PendingErrorWord = 0;  // the last report for the status bar; read and cleared by the window side
  bool ProbeErrorFlag = false;    // set by the probe result routines: the next report does not beep
  char message_text[kMessageTextBytes] = {};  // report class 2's text; LoadText fills it
};
extern ErrorReportState g_errors;

// Reports message n to the window side's status bar. Classes: 0 string n + 1; 1 string
// 720 + n; 2 and 6 the message text buffer (inside the engine the engine waits, with
// CoreStatus 9 or 1, until the window side has taken it); 3 string n + 1 in the second
// style, without the beep; 4 the code n itself (0x1000: the probe's error text); 5 string
// 720 + n loaded into the message text buffer.
void ReportError(int n, int cls);

// Copies message n into the message text buffer and returns it.
const char* LoadText(int n);

// Shows message n, or text when n is 0, or the internal-error message when neither
// gives a text. Inside the engine it posts the message-box request and returns the
// window side's answer; outside it hands the text (leading line feeds and blanks
// skipped) to the window port's box and returns its answer.
uint32_t ShowFatalMessage(int n, const char* text);

void ResetErrorReportState();

}  // namespace zl
