#include "engine/source_files.h"

namespace zl {

SourceFileState g_source_files;

bool PrefixSourceDir(std::string* name) {
  const std::string& dir = g_source_files.DebugFileDirectory;
  if (dir.empty() || name->empty()) return false;
  const std::string& n = *name;
  if (n[0] == '/' || n[0] == '\\' || (n.size() > 1 && n[1] == ':')) return false;
  *name = dir + (dir.back() == '/' || dir.back() == '\\' ? "" : "/") + n;
  return true;
}

void CloseSourceFile() {}

void ResetSourceFileState() { g_source_files = SourceFileState{}; }

}  // namespace zl
