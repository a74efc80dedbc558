#include "engine/source_files.h"

#include <filesystem>
#include <system_error>

#include "engine/codec.h"

namespace zl {

SourceFileState g_source_files;

bool PrefixSourceDir(std::string* name) {
  const std::string& dir = g_source_files.DebugFileDirectory;
  if (dir.empty()) return false;
  const std::string& n = *name;
  if (!n.empty() && (n[0] == '/' || n[0] == '\\' || (n.size() > 1 && n[1] == ':'))) return false;
  *name = dir + (dir.back() == '/' || dir.back() == '\\' ? "" : "/") + n;
  return true;
}

bool SetSourceDir(std::string_view dir) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::canonical(HostFileName(dir), error);
  if (error || !std::filesystem::is_directory(full, error)) return false;
  g_source_files.DebugFileDirectory = Utf8ToCp932(full.string());
  return true;
}

void CloseSourceFile() {}

void ResetSourceFileState() { g_source_files = SourceFileState{}; }

}  // namespace zl
