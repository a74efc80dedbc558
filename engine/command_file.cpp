#include "engine/command_file.h"

#include <fstream>
#include <vector>

#include "engine/codec.h"

namespace zl {

namespace {

struct CommandFile {
  std::string text;       // CP932, cut at the first Ctrl-Z
  size_t pos = 0;
  bool after_cr = false;  // the last byte taken was a CR
  bool in_line = false;   // bytes of a line were taken since the last CR
};

struct CommandFileState {
  std::vector<CommandFile> files;  // the innermost last
};
CommandFileState g_cmdfile;

constexpr size_t kMaxCommandFileBytes = 64u << 20;

}  // namespace

bool OpenCommandFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return false;
  std::string bytes;
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.append(buf, static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxCommandFileBytes) return false;
  }
  if (in.bad()) return false;
  size_t eof = bytes.find('\x1A');
  if (eof != std::string::npos) bytes.resize(eof);
  CommandFile file;
  file.text = DecodeTextFile(bytes);
  g_cmdfile.files.push_back(std::move(file));
  return true;
}

void CloseCommandFiles() { g_cmdfile = CommandFileState{}; }

bool IsCommandFileOpen() { return !g_cmdfile.files.empty(); }

size_t CommandFileDepth() { return g_cmdfile.files.size(); }

int ReadCommandFileChar() {
  while (!g_cmdfile.files.empty()) {
    CommandFile& f = g_cmdfile.files.back();
    if (f.pos >= f.text.size()) {
      // A last line without its line end ends here, not in the text read next.
      if (f.in_line) {
        f.in_line = false;
        return '\r';
      }
      g_cmdfile.files.pop_back();
      continue;
    }
    unsigned char c = static_cast<unsigned char>(f.text[f.pos++]);
    bool after_cr = f.after_cr;
    f.after_cr = c == '\r';
    if (c == '\n') {
      if (after_cr) continue;  // the LF of a CR LF
      c = '\r';
    }
    f.in_line = c != '\r';
    return c;
  }
  return -1;
}

void ResetCommandFileState() { CloseCommandFiles(); }

}  // namespace zl
