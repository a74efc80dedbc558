#include "engine/output_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>

#include "engine/codec.h"
#include "engine/cp932.h"

namespace zl {

namespace {

struct WrittenChar {
  uint8_t cp932_bytes;  // bytes the character took in the engine's text (1 or 2)
  uint8_t file_bytes;   // bytes written for it
};

struct OutputLogState {
  FILE* file = nullptr;
  bool lead_pending = false;       // a lead byte waits for its second byte
  uint8_t lead = 0;
  bool half_erased = false;        // a BS took back a double-byte character; the next BS is its second half
  std::deque<WrittenChar> written; // characters that BS can take back, newest last
};
OutputLogState g_log;

constexpr size_t kUndoDepth = 4096;

bool Write(const std::string& bytes, uint8_t cp932_bytes) {
  if (bytes.empty()) return true;
  if (std::fwrite(bytes.data(), 1, bytes.size(), g_log.file) != bytes.size() || std::fflush(g_log.file) != 0) {
    CloseOutputLog(false);
    return false;
  }
  g_log.written.push_back({cp932_bytes, static_cast<uint8_t>(bytes.size())});
  if (g_log.written.size() > kUndoDepth) g_log.written.pop_front();
  g_log.half_erased = false;
  return true;
}

bool TakeBack() {
  if (g_log.half_erased) {
    g_log.half_erased = false;
    return true;
  }
  if (g_log.written.empty()) return true;  // the log's start
  WrittenChar last = g_log.written.back();
  g_log.written.pop_back();
  if (std::fseek(g_log.file, -static_cast<long>(last.file_bytes), SEEK_CUR) != 0) return false;
  long pos = std::ftell(g_log.file);
  if (pos < 0 || ftruncate(fileno(g_log.file), pos) != 0) return false;
  g_log.half_erased = last.cp932_bytes == 2;
  return true;
}

}  // namespace

bool OpenOutputLog(const std::string& host_path, LogOpenMode mode) {
  CloseOutputLog(true);
  FILE* f = nullptr;
  if (mode == LogOpenMode::kAppend) {
    f = std::fopen(host_path.c_str(), "r+b");
    if (f) {
      // A log closed with its end mark is continued over that mark; no other byte is lost.
      if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size > 0 && std::fseek(f, size - 1, SEEK_SET) == 0 && std::fgetc(f) == 0x1A) {
          if (ftruncate(fileno(f), size - 1) != 0) {
            std::fclose(f);
            return false;
          }
        }
        std::fseek(f, 0, SEEK_END);
      }
    }
  }
  if (!f) f = std::fopen(host_path.c_str(), "w+b");
  if (!f) return false;
  g_log = OutputLogState{};
  g_log.file = f;
  return true;
}

void CloseOutputLog(bool end_mark) {
  if (!g_log.file) return;
  if (end_mark) std::fputc(0x1A, g_log.file);
  std::fclose(g_log.file);
  g_log = OutputLogState{};
}

bool IsOutputLogOpen() { return g_log.file != nullptr; }

bool LogChar(uint8_t c) {
  if (!g_log.file) return true;
  if (g_log.lead_pending) {
    g_log.lead_pending = false;
    char pair[2] = {static_cast<char>(g_log.lead), static_cast<char>(c)};
    return Write(Cp932ToUtf8(std::string_view(pair, 2)), 2);
  }
  if (IsLeadByte(c)) {
    g_log.lead_pending = true;
    g_log.lead = c;
    return true;
  }
  switch (c) {
    case '\n': return Write("\r\n", 1);
    case '\b': {
      if (TakeBack()) return true;
      CloseOutputLog(false);
      return false;
    }
    case '\t': return Write("\t", 1);
    default:
      if (c < 32) return true;
      return Write(Cp932ToUtf8(std::string_view(reinterpret_cast<const char*>(&c), 1)), 1);
  }
}

void ResetOutputLogState() { CloseOutputLog(false); }

}  // namespace zl
