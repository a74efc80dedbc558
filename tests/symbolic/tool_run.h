// Helpers for tests that check against the cross tools: run a program with an argument
// list (no shell) and collect its output, and a scratch directory per test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zl::test {

struct ToolResult {
  int status = -1;     // exit status, -1 when the program could not be started
  std::string output;  // standard output and standard error together
};

ToolResult RunTool(const std::vector<std::string>& argv);

// True when `program` is found on PATH.
bool HaveTool(const std::string& program);

// A fresh directory under the build tree, removed when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name);
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Words as bytes in the given byte order.
std::string WordBytes(const std::vector<uint32_t>& words, bool big_endian);

}  // namespace zl::test
