// Source files and the source search path: what exists of them so far, the debug-file
// directory that relative file names are placed in. Reading source files along the
// search path comes with the code pane's source view.
#pragma once

#include <string>

namespace zl {

struct SourceFileState {
  std::string DebugFileDirectory;  // set by the project file's %DIR section and by PATH; "" none
};
extern SourceFileState g_source_files;

// Puts the debug-file directory in front of a name that has no drive and does not begin
// with "\" or "/"; true when it did so.
bool PrefixSourceDir(std::string* name);

// Closes the source file the code pane keeps open. No file is kept open until the code
// pane shows sources.
void CloseSourceFile();

void ResetSourceFileState();

}  // namespace zl
