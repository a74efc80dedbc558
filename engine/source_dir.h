// The debug-file directory: where relative file names of the log, memory image, load and
// PATH commands are placed. Only this much of the source files and search path is here;
// the rest (source lookup along the search path, the line index and cache) comes with the
// source files, which take these over.
#pragma once

#include <string>
#include <string_view>

namespace zl {

constexpr size_t kDebugFileDirectoryChars = 255;

struct SourceDirState {
  std::string DebugFileDirectory;  // a full path (CP932), or empty; set by PATH and the project file
};
extern SourceDirState g_source_dir;

// DebugFileDirectory := the full path of dir (which must exist); false when it does not.
bool SetSourceDir(std::string_view dir);
// The path with DebugFileDirectory and a "/" in front when the directory is set and the
// path is relative.
std::string PrefixSourceDir(std::string_view path);

}  // namespace zl
