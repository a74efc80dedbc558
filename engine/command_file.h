// The "<" command file: its text is read by the line editor in place of typed keys.
#pragma once

#include <string>

namespace zl {

// Opens a command file (a previous one is closed). The file's text is UTF-8 when valid,
// otherwise CP932; it ends at its first Ctrl-Z (0x1A). False when it cannot be read.
bool OpenCommandFile(const std::string& host_path);
void CloseCommandFile();
bool IsCommandFileOpen();

// The next character for the line editor: CR, LF and CR LF each end a line as one CR;
// the end of the text closes the file and answers none (-1). The window side's turns
// between characters are the reader's (WaitForInput).
int ReadCommandFileChar();

void ResetCommandFileState();

}  // namespace zl
