// All text the engine prints goes through OutChar, which hands each character to the
// first sink that applies: the line collector, the output capture, a secondary pane,
// or the Command pane's console (with the output log beside it). On top of it: the
// formatted printer, the numbered messages and the two error reporters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "engine/format_text.h"

namespace zl {

constexpr size_t kDetailTextBytes = 1024;

struct LineCollector {
  bool on = false;            // while set, output is collected as NUL-separated lines
  char* write = nullptr;      // next byte of the caller's buffer
  char* end = nullptr;        // one past the buffer's last byte (output past it is dropped)
  uint16_t lines = 0;         // finished lines
  uint16_t column = 0;        // characters in the current line
};

struct OutputState {
  LineCollector collector;
  char* capture = nullptr;        // OutputCapture buffer (nullptr = off); armed by the line formatters
  uint16_t capture_count = 0;     // characters captured
  uint16_t capture_limit = 0;     // at most ConsoleColumns - 1, and what the buffer holds
  uint8_t ConsoleOutputOn = 1;    // LIST / NLIST; 0 while the built-in definitions are fed
  uint8_t MacroEcho = 1;          // 1 echo macro lines (LALL), 0 not (SALL); 1 again on every abort
  uint8_t LastOutChar = 0;        // the last character that reached the console
  int16_t MessageBoxErrors = 0;   // set while a run action from the window side runs: errors become boxes
  int16_t FormatEscapeAmp = 0;    // set while PRINTF prints: "&" converts, "&s" reads the target
  int16_t pending_message = 0;     // message n + 1 left by an error outside the engine, for the window side
  char detail_text[kDetailTextBytes] = {};  // printed for message -1 (SetDetailText)
};
extern OutputState g_output;

void ResetOutputState();
// The window side has taken the pending message (its System Error question is asked).
void ClearPendingMessage();

void OutChar(uint8_t c);
void OutString(std::string_view s);
void OutString(const char* s);

// FormatText into OutChar; with FormatEscapeAmp set "&" converts and "&s" reads the target.
void PrintFormatted(std::string_view format, std::span<const FormatValue> values);
inline void PrintMessage(std::string_view format, std::initializer_list<FormatValue> values = {}) {
  PrintFormatted(format, std::span<const FormatValue>(values.begin(), values.size()));
}

// Prints text from its n-th character on; a double-byte character split at n prints a blank.
void PrintFromColumn(const char* text, int n);
// Four blanks, one more unless text begins with "-", then text.
void PrintAlignedNumber(const char* text);
void PrintAddress(uint32_t value);          // "%08lx "
void PrintNewLineAddress(uint32_t value);   // newline, then PrintAddress

// The output capture: printed characters go into buf (which holds size bytes) instead of
// the console, at most ConsoleColumns - 1 of them (any number the buffer holds when
// console_width is false: the view lines); the text stays NUL-terminated.
void ArmCapture(char* buf, size_t size, bool console_width = true);
// Ends the capture (the NUL is in place); returns the characters captured.
uint16_t EndCapture();
// Switches the capture off without touching its buffer (which may be gone after an abort).
inline void DropCapture() { g_output.capture = nullptr; }

// The line collector: output becomes NUL-separated lines in buf.
void StartLineCollector(char* buf, size_t size);
uint16_t StopLineCollector();  // returns the number of lines
void PutConsoleChar(uint8_t c);

// Numbered messages: message n is string n + 1 of the string table.
void ShowMessageId(int n);            // printed inside the engine; nothing outside
void ReportCommandError(int n);       // reports n and sets CommandErrorFlag; never stops the command
[[noreturn]] void AbortWithMessage(int n);  // ends the command after the report
void RequestRefresh();                // asks the window side to refresh its data windows
// Keeps up to 1023 characters; with arm set the key reader then types them before real keys.
void SetDetailText(std::string_view text, bool arm = false);

}  // namespace zl
