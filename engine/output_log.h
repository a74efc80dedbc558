// The output log of ">" and ">>": every character printed to the console is also
// written to the log file, as UTF-8 text with CR LF line ends.
#pragma once

#include <cstdint>
#include <string>

namespace zl {

enum class LogOpenMode { kCreate, kAppend };

// Opens the log (an open log is first closed with its end mark). `host_path` is the
// file's path on the host. Returns false when the file cannot be opened or created.
bool OpenOutputLog(const std::string& host_path, LogOpenMode mode);
// Closes the log; with end_mark a Ctrl-Z (0x1A) is written first.
void CloseOutputLog(bool end_mark);
bool IsOutputLogOpen();

// Writes one console character (CP932): a newline as CR LF, a double-byte character
// whole, TAB kept, other bytes below 32 dropped. BS takes the last character back (a
// double-byte character takes two, as on the screen) and never reaches before the
// log's start. Returns false when the write failed; the log is then closed.
bool LogChar(uint8_t c);

void ResetOutputLogState();

}  // namespace zl
