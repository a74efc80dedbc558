#include "engine/state_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/line_editor.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/string_helpers.h"

namespace zl {

StateFileState g_state_file;

namespace {

constexpr size_t kHeaderBytes = 6;
constexpr size_t kFirstBlock = kHeaderBytes + kHistoryBytes / 2;  // 706
constexpr size_t kSecondBlock = kHistoryBytes / 2;                // 700
constexpr size_t kFixedBytes = kFirstBlock + kSecondBlock;        // 1,406
constexpr size_t kMaxStateFileBytes = 1 << 20;

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void ClearSavedStrings() {
  for (std::string& s : g_line_editor.saved) s.clear();
}

void CheckMemoFile() {
  std::FILE* memo = std::fopen(kMemoFileName, "rb");
  if (!memo) memo = std::fopen(kMemoFileName, "wb");
  g_state_file.memo_unavailable = memo == nullptr;
  if (memo) std::fclose(memo);
}

// Reads the NUL-ended texts of the tail; false when one runs past the end.
bool ReadTexts(const std::vector<uint8_t>& data, size_t* pos, size_t count,
               std::vector<std::string>* out) {
  for (size_t i = 0; i < count; ++i) {
    const void* nul = std::memchr(data.data() + *pos, 0, data.size() - *pos);
    if (!nul) return false;
    size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data.data());
    out->emplace_back(reinterpret_cast<const char*>(data.data() + *pos), end - *pos);
    *pos = end + 1;
  }
  return true;
}

bool WriteAll(std::FILE* f, const uint8_t* p, size_t n) {
  return std::fwrite(p, 1, n, f) == n;
}

}  // namespace

void LoadStateFile() {
  CheckMemoFile();
  std::FILE* f = std::fopen(kStateFileName, "rb");
  if (!f) return;
  std::vector<uint8_t> data(kMaxStateFileBytes);
  size_t n = std::fread(data.data(), 1, data.size(), f);
  std::fclose(f);
  data.resize(n);
  if (n < kHistoryBytes) {
    std::remove(kStateFileName);
    return;
  }
  HistoryRing& ring = g_line_editor.history;
  uint16_t write = n >= kHeaderBytes ? LoadLe16(&data[0]) : 0;
  uint16_t oldest = LoadLe16(&data[2]);
  uint16_t nonempty = LoadLe16(&data[4]);
  if (n < kFixedBytes || write >= kHistoryBytes || oldest >= kHistoryBytes || nonempty > 1) {
    ClearHistory();
    ClearSavedStrings();
    return;
  }
  std::memcpy(ring.bytes.data(), &data[kHeaderBytes], kHistoryBytes);
  ring.write = write;
  ring.oldest = oldest;
  ring.nonempty = nonempty;
  ring.recall = write;

  std::vector<std::string> saved, defines;
  size_t pos = kFixedBytes;
  if (!ReadTexts(data, &pos, kSavedStringCount, &saved) ||
      !ReadTexts(data, &pos, kDefineCount, &defines)) {
    ClearHistory();
    ClearSavedStrings();
    return;
  }
  for (int i = 0; i < kSavedStringCount; ++i) g_line_editor.saved[i] = saved[i];
  for (int i = 0; i < kDefineCount; ++i) g_state_file.define_texts[i] = defines[i];
}

bool SaveStateFile() {
  const HistoryRing& ring = g_line_editor.history;
  std::vector<uint8_t> head;
  PutU16(head, ring.write);
  PutU16(head, ring.oldest);
  PutU16(head, ring.nonempty);
  head.insert(head.end(), ring.bytes.begin(), ring.bytes.end());

  std::vector<uint8_t> tail;
  auto put_text = [&](const std::string& s) {
    size_t len = std::min(s.size(), s.find('\0'));  // a text ends at its first NUL
    tail.insert(tail.end(), s.begin(), s.begin() + static_cast<ptrdiff_t>(len));
    tail.push_back(0);
  };
  for (const std::string& s : g_line_editor.saved) put_text(s);
  int used = 0;
  while (used < kDefineCount && !g_state_file.define_texts[used].empty())
    put_text(g_state_file.define_texts[used++]);
  for (; used < kDefineCount; ++used) tail.push_back(0);

  // Written beside the old file and moved over it, so that a failed save keeps the old one.
  std::string temp = std::string(kStateFileName) + ".new";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  bool ok = f && WriteAll(f, head.data(), kFirstBlock) &&
            WriteAll(f, head.data() + kFirstBlock, kSecondBlock) &&
            WriteAll(f, tail.data(), tail.size());
  if (f && std::fclose(f) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), kStateFileName) != 0) ok = false;
  if (!ok) {
    if (f) std::remove(temp.c_str());
    ReportCommandError(kMsgDiskFull);
  }
  return ok;
}

void ResetStateFileState() {
  g_state_file = StateFileState{};
}

}  // namespace zl
