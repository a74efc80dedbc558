// Source files and the source search path: what exists of them so far, the debug-file
// directory that relative file names are placed in. Reading source files along the
// search path comes with the code pane's source view.
#pragma once

#include <string>
#include <string_view>

namespace zl {

struct SourceFileState {
  std::string DebugFileDirectory;  // set by the project file's %DIR section and by PATH; "" none
};
extern SourceFileState g_source_files;

constexpr size_t kDebugFileDirectoryChars = 255;

// Puts the debug-file directory (and a "/" when needed) in front of a name that has no
// drive and does not begin with "\" or "/"; true when it did so. An empty name gives the
// directory itself with its "/".
bool PrefixSourceDir(std::string* name);
// PATH: the debug-file directory becomes the full path of dir (CP932), which must be a
// directory; false, and nothing changed, when it is not.
bool SetSourceDir(std::string_view dir);

// Closes the source file the code pane keeps open. No file is kept open until the code
// pane shows sources.
void CloseSourceFile();

void ResetSourceFileState();

}  // namespace zl
