/*
 * Routes the engine's printed text to one sink at a time and reports errors through the same path.
 * OutChar picks the sink from the state in g_output and the current pane, and OutString adds a
 * fast path for plain console runs. Formatters, message printers and error reporters sit on top of
 * these two. A capture or line collection is armed on a caller's buffer, fills while other code
 * prints, and must be ended before that buffer goes away. AbortWithMessage first restores normal
 * console output, so that its report is not swallowed by an armed capture.
 */
#include "engine/output.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/cp932.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output_log.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/strings.h"

namespace zl {

OutputState g_output;

void ResetOutputState() { g_output = OutputState{}; }

namespace {
bool ReadTargetByteForFormat(uint32_t address, uint8_t* out) { return Target().ReadByte(address, out); }
}  // namespace

void PutConsoleChar(uint8_t c) {
  LineCollector& lc = g_output.collector;
  auto put = [&](char b) {
    // Bytes past the buffer's end are dropped while the counters go on.
    if (lc.write < lc.end) *lc.write++ = b;
  };
  if (c == '\t') {
    do {
      // At least one blank is put, up to the next multiple of 8: column 3 gets five, column 8 gets
      // eight.
      put(' ');
      ++lc.column;
    } while (lc.column % 8);
    return;
  }
  if (c == '\r' || c == '\n') {
    // An empty line leaves no entry, which also makes "\r\n" end a single line.
    if (lc.column == 0) return;
    put('\0');
    ++lc.lines;
    lc.column = 0;
    return;
  }
  put(static_cast<char>(c));
  ++lc.column;
}

void OutChar(uint8_t c) {
  OutputState& o = g_output;
  if (o.collector.on) {
    PutConsoleChar(c);
    return;
  }
  if (o.capture) {
    bool escape = (c == 0xFE || c == 0xFF) && !g_core.CoreActive;
    if (o.capture_count < o.capture_limit && !escape) {
      o.capture[o.capture_count++] = static_cast<char>(c);
      // capture_limit is at most the buffer size less one, so the NUL fits even after the last
      // character taken.
      o.capture[o.capture_count] = '\0';
    }
    // Characters over the limit end here too; they do not spill onto the console.
    return;
  }
  if (g_screen.CurrentPane != kCommandPane) {
    TerminalPutChar(c);
    return;
  }
  if (!o.ConsoleOutputOn) return;
  ConsoleOut(c);
  // A log whose write fails is closed by the writer; the command ends with the report.
  if (c >= 8 && c <= 0xFD && IsOutputLogOpen() && !LogChar(c)) AbortWithMessage(kMsgDiskFull);
  o.LastOutChar = c;
}

void OutString(std::string_view s) {
  OutputState& o = g_output;
  size_t i = 0;
  while (i < s.size()) {
    // Runs of plain characters for the Command pane go to the screen in one piece.
    if (!o.collector.on && !o.capture && o.ConsoleOutputOn && !IsOutputLogOpen()) {
      // A result of 0 means that the next character cannot go out as part of a run; OutChar then
      // handles it, so the loop still advances.
      if (const size_t n = ConsoleOutRun(s.substr(i))) {
        i += n;
        o.LastOutChar = static_cast<uint8_t>(s[i - 1]);
        continue;
      }
    }
    OutChar(static_cast<uint8_t>(s[i++]));
  }
}

void OutString(const char* s) {
  if (s) OutString(std::string_view(s));
}

void PrintFormatted(std::string_view format, std::span<const FormatValue> values) {
  FormatOptions options;
  if (g_output.FormatEscapeAmp) {
    // Target strings are read while the text is printed.
    options.conversion = '&';
    options.target_strings = true;
    options.read_target_byte = ReadTargetByteForFormat;
    FormatText(OutChar, format, values, options);
    return;
  }
  // Formatting into a string first lets OutString send whole runs instead of single characters.
  OutString(FormatToString(format, values, options));
}

void PrintFromColumn(const char* text, int n) {
  if (!text || n < 0) return;
  // The walk starts at the beginning because a byte's role as first or second half depends on
  // those before it. With n = 3 and a double-byte character at bytes 2 and 3, a blank is printed
  // and the text goes on from byte 4.
  int i = 0;
  while (i < n && text[i]) {
    if (IsLeadByte(static_cast<uint8_t>(text[i])) && text[i + 1]) {
      if (i + 1 == n) {  // the boundary splits this character: a blank for its second half
        OutChar(' ');
        OutString(text + i + 2);
        return;
      }
      i += 2;
    } else {
      ++i;
    }
  }
  if (i >= n) OutString(text + i);
}

void PrintAlignedNumber(const char* text) {
  OutString("    ");
  // The minus sign takes the place of the fifth blank, so the digits of 5 and -5 line up.
  if (!text || text[0] != '-') OutChar(' ');
  OutString(text);
}

void PrintAddress(uint32_t value) { PrintMessage("%08lx ", {value}); }

void PrintNewLineAddress(uint32_t value) {
  OutChar('\n');
  PrintAddress(value);
}

void ArmCapture(char* buf, size_t size, bool console_width) {
  OutputState& o = g_output;
  o.capture = buf;
  o.capture_count = 0;
  // With 80 console columns and a 256-byte buffer the limit is 79; without console_width it is
  // 255.
  size_t limit = console_width ? std::max<int>(g_screen.ConsoleColumns - 1, 0) : size;
  o.capture_limit = static_cast<uint16_t>(size ? std::min(limit, size - 1) : 0);
  if (buf && size) buf[0] = '\0';
  if (!buf || !size) o.capture = nullptr;
}

uint16_t EndCapture() {
  OutputState& o = g_output;
  uint16_t n = o.capture_count;
  if (o.capture) o.capture[n] = '\0';
  o.capture = nullptr;
  return n;
}

void StartLineCollector(char* buf, size_t size) {
  LineCollector& lc = g_output.collector;
  lc = LineCollector{};
  lc.on = buf && size;
  lc.write = buf;
  lc.end = buf + size;
}

uint16_t StopLineCollector() {
  LineCollector& lc = g_output.collector;
  // The closing newline has to be put before lines is read, so that the last line is counted.
  if (lc.column) PutConsoleChar('\n');  // ends an unfinished line
  uint16_t n = lc.lines;
  lc = LineCollector{};
  return n;
}

void ShowMessageId(int n) {
  if (g_core.CoreActive) OutString(MessageText(n));
}

void ReportCommandError(int n) {
  SetCommandError(1);
  if (!g_core.CoreActive) {
    // The detail text behind a message (no number of its own) keeps the message pending.
    if (n != kMsgDetailText || !g_output.pending_message) g_output.pending_message = static_cast<int16_t>(n + 1);
    return;
  }
  if (g_output.MessageBoxErrors) {
    ShowFatalMessage(n, nullptr);
    return;
  }
  if (n == kMsgDetailText) {
    OutChar('\n');
    OutString(g_output.detail_text);
    return;
  }
  OutString(MessageText(n));
}

void AbortWithMessage(int n) {
  PendingInputString.Drop();
  // Capture off and console on must both come before the report, or its text would land in the
  // buffer or be discarded.
  EndCapture();
  g_output.ConsoleOutputOn = 1;
  g_output.MacroEcho = 1;
  ReportCommandError(n);
  if (n == kMsgCommandError) ClearCommandError();
  // Closed after the report, so that its text can still reach an open log.
  CloseCommandFileAndLog();
  AbortCommand();
}

void RequestRefresh() {
  if (RequestsReachWindowSide()) PostGuiRequest(kReqRefreshData);
}

void SetDetailText(std::string_view text, bool arm) {
  size_t n = std::min(text.size(), kDetailTextBytes - 1);
  std::memcpy(g_output.detail_text, text.data(), n);
  g_output.detail_text[n] = '\0';
  // The key reader is given the stored text, already cut to 1023 characters, not the caller's.
  if (arm) PendingInputString.Set(std::string_view(g_output.detail_text, n));
}

void ClearPendingMessage() { g_output.pending_message = 0; }

}  // namespace zl
