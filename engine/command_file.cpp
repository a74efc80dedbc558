#include "engine/command_file.h"

#include <fstream>
#include <iterator>

#include "engine/codec.h"

namespace zl {

namespace {

struct CommandFileState {
  bool open = false;
  std::string text;     // CP932, cut at the first Ctrl-Z
  size_t pos = 0;
  bool after_cr = false;  // the last byte taken was a CR
};
CommandFileState g_cmdfile;

constexpr size_t kMaxCommandFileBytes = 64u << 20;

}  // namespace

bool OpenCommandFile(const std::string& host_path) {
  CloseCommandFile();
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
  g_cmdfile = CommandFileState{};
  g_cmdfile.text = DecodeTextFile(bytes);
  g_cmdfile.open = true;
  return true;
}

void CloseCommandFile() { g_cmdfile = CommandFileState{}; }

bool IsCommandFileOpen() { return g_cmdfile.open; }

int ReadCommandFileChar() {
  CommandFileState& f = g_cmdfile;
  if (!f.open) return -1;
  for (;;) {
    if (f.pos >= f.text.size()) {
      CloseCommandFile();
      return -1;
    }
    unsigned char c = static_cast<unsigned char>(f.text[f.pos++]);
    bool after_cr = f.after_cr;
    f.after_cr = c == '\r';
    if (c == '\n') {
      if (after_cr) continue;  // the LF of a CR LF
      return '\r';
    }
    return c;
  }
}

void ResetCommandFileState() { CloseCommandFile(); }

}  // namespace zl
