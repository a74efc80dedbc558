/*
 * Keeps one global directory as CP932 text and puts it in front of relative names. A directory
 * that cannot be resolved leaves the earlier one in place.
 */
#include "engine/source_dir.h"

#include <filesystem>
#include <system_error>

#include "engine/codec.h"

namespace zl {

SourceDirState g_source_dir;

bool SetSourceDir(std::string_view dir) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::canonical(HostFileName(dir), error);
  if (error || !std::filesystem::is_directory(full, error)) return false;
  g_source_dir.DebugFileDirectory = Utf8ToCp932(full.string());
  return true;
}

std::string PrefixSourceDir(std::string_view path) {
  const std::string& dir = g_source_dir.DebugFileDirectory;
  // An empty path counts as relative: with /src set it gives "/src/".
  const bool relative = path.empty() || (path[0] != '/' && path[0] != '\\');
  if (dir.empty() || !relative) return std::string(path);
  return dir + (dir.back() == '/' ? "" : "/") + std::string(path);
}

}  // namespace zl
