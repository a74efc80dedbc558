// The "<" command files: their text is read by the line editor in place of typed keys. A
// command file may run another: the inner file is read to its end, then the outer one goes
// on behind its "<" line.
#pragma once

#include <cstddef>
#include <string>

namespace zl {

// Command files open at once at most (the same bound as nested macro bodies).
constexpr size_t kMaxCommandFiles = 15;

// Opens a command file, read before the ones already open. The file's text is UTF-8 when
// valid, otherwise CP932; it ends at its first Ctrl-Z (0x1A). False when it cannot be read.
bool OpenCommandFile(const std::string& host_path);
// Closes every open command file (ESC, an abort).
void CloseCommandFiles();
bool IsCommandFileOpen();
size_t CommandFileDepth();

// The next character for the line editor: CR, LF and CR LF each end a line as one CR, and
// the end of a file ends its last line; a file that ends is closed and reading goes on in
// the one that ran it. None (-1) once the last file is closed. The window side's turns
// between characters are the reader's (WaitForInput).
int ReadCommandFileChar();

void ResetCommandFileState();

}  // namespace zl
