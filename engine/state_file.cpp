/*
 * Carries session state between g_line_editor, g_state_file and a file in the current directory.
 * LoadStateFile reads the file whole, checks it and copies its parts out; SaveStateFile builds the
 * same layout in memory and replaces the old file by a rename. Flags in g_state_file link the two:
 * after an unreadable file, or while another session holds the lock, a save returns without
 * writing. The lock and the load therefore have to come before the first save.
 */
#include "engine/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/line_editor.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/string_helpers.h"

namespace zl {

StateFileState g_state_file;

namespace {

constexpr size_t kHeaderBytes = 6;
// The ring is halved for writing only: 706 and 700 bytes lie back to back, so the loader takes
// header and ring as 1,406 consecutive bytes.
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

// Tries reading first, because opening with "wb" would empty an existing memo file; the write
// attempt only creates a missing one.
void CheckMemoFile() {
  std::FILE* memo = std::fopen(kMemoFileName, "rb");
  if (!memo) memo = std::fopen(kMemoFileName, "wb");
  g_state_file.memo_unavailable = memo == nullptr;
  if (memo) std::fclose(memo);
}

// Reads the NUL-ended texts of the tail; false when one runs past the end.
bool ReadTexts(const std::vector<uint8_t>& data, size_t* pos, size_t count,
               std::vector<std::string>* out) {
  // *pos must not exceed data.size() on entry, or the length given to memchr wraps. At exactly the
  // end the search covers zero bytes and fails. Texts found before a failure stay in *out, so
  // callers pass scratch vectors.
  for (size_t i = 0; i < count; ++i) {
    const void* nul = std::memchr(data.data() + *pos, 0, data.size() - *pos);
    if (!nul) return false;
    size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data.data());
    out->emplace_back(reinterpret_cast<const char*>(data.data() + *pos), end - *pos);
    *pos = end + 1;
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  // A write may take fewer bytes than asked, so the loop goes on from where it stopped; an
  // interrupted call is repeated.
  while (n > 0) {
    ssize_t done = ::write(fd, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

enum class ReadResult { kMissing, kUnreadable, kRead };

// Reads the state file whole (at most kMaxStateFileBytes). Only a plain file is read;
// opening does not wait (a pipe of that name would).
ReadResult ReadStateFile(std::vector<uint8_t>* data) {
  int fd = ::open(kStateFileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // Only ENOENT counts as missing. Any other failure means a file may be there, and the caller
  // must then keep later saves from replacing it.
  if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kUnreadable;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  data->resize(kMaxStateFileBytes);
  size_t n = 0;
  // Stops at the end of the file or when the 1 MB buffer is full; bytes beyond that are ignored.
  while (ok && n < data->size()) {
    ssize_t got = ::read(fd, data->data() + n, data->size() - n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    n += static_cast<size_t>(got);
  }
  ::close(fd);
  data->resize(n);
  return ok ? ReadResult::kRead : ReadResult::kUnreadable;
}

// Creates a new file beside the state file, named after it and the process, so that no
// other writer shares it; returns its descriptor (-1 when none can be created).
int CreateTemporary(std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = std::string(kStateFileName) + "." + std::to_string(::getpid()) + "-" +
            std::to_string(attempt);
    int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // A name already taken leads to the next suffix; any other error would recur for each name, so
    // it ends the search at once.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool StateFileLoaded() { return g_state_file.loaded; }

bool LoadStateFile() {
  g_state_file.loaded = true;
  CheckMemoFile();
  std::vector<uint8_t> data;
  switch (ReadStateFile(&data)) {
    case ReadResult::kMissing:
      return true;
    case ReadResult::kUnreadable:
      g_state_file.left_alone = true;
      return false;
    case ReadResult::kRead:
      break;
  }
  size_t n = data.size();
  if (n < kHistoryBytes) {
    std::remove(kStateFileName);
    return true;
  }
  HistoryRing& ring = g_line_editor.history;
  uint16_t write = n >= kHeaderBytes ? LoadLe16(&data[0]) : 0;
  // These fixed offsets are in range because files shorter than the ring have already been turned
  // away.
  uint16_t oldest = LoadLe16(&data[2]);
  uint16_t nonempty = LoadLe16(&data[4]);
  // Both positions index the ring, so 1,399 is the largest accepted. A damaged file still returns
  // true, which leaves a later save free to overwrite it.
  if (n < kFixedBytes || write >= kHistoryBytes || oldest >= kHistoryBytes || nonempty > 1) {
    ClearHistory();
    ClearSavedStrings();
    return true;
  }
  std::memcpy(ring.bytes.data(), &data[kHeaderBytes], kHistoryBytes);
  ring.write = write;
  ring.oldest = oldest;
  ring.nonempty = nonempty;
  ring.recall = write;

  // The tail is parsed into local vectors first, so a text without its NUL cannot leave saved
  // strings or #define texts half replaced. The ring is already copied by then, hence the
  // ClearHistory on failure.
  std::vector<std::string> saved, defines;
  size_t pos = kFixedBytes;
  if (!ReadTexts(data, &pos, kSavedStringCount, &saved) ||
      !ReadTexts(data, &pos, kDefineCount, &defines)) {
    ClearHistory();
    ClearSavedStrings();
    return true;
  }
  for (int i = 0; i < kSavedStringCount; ++i) g_line_editor.saved[i] = saved[i];
  for (int i = 0; i < kDefineCount; ++i) g_state_file.define_texts[i] = defines[i];
  return true;
}

bool SaveStateFile(bool report) {
  if (g_state_file.left_alone || g_state_file.held_elsewhere) return false;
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
  // Writing stops at the first empty entry, so a text behind a gap is not saved. The padding loop
  // keeps the count at 32 NULs, which ReadTexts requires.
  while (used < kDefineCount && !g_state_file.define_texts[used].empty())
    put_text(g_state_file.define_texts[used++]);
  for (; used < kDefineCount; ++used) tail.push_back(0);

  // Written beside the old file and moved over it, so that a failed save keeps the old one.
  std::string temp;
  int fd = CreateTemporary(&temp);
  if (fd < 0) {
    if (report) ReportCommandError(kMsgCannotCreateFile);
    g_state_file.save_failed = true;
    return false;
  }
  bool written = WriteAll(fd, head.data(), kFirstBlock) &&
                 WriteAll(fd, head.data() + kFirstBlock, kSecondBlock) &&
                 WriteAll(fd, tail.data(), tail.size());
  // Some file systems report a failed write only at close, so its result counts before the old
  // file is replaced.
  if (::close(fd) != 0) written = false;
  if (written && std::rename(temp.c_str(), kStateFileName) == 0) {
    g_state_file.save_failed = false;
    return true;
  }
  std::remove(temp.c_str());
  // If everything was written, it was the rename that failed, which is reported as a file that
  // cannot be created.
  if (report) ReportCommandError(written ? kMsgCannotCreateFile : kMsgDiskFull);
  g_state_file.save_failed = true;
  return false;
}

bool StateFileHeldElsewhere() { return g_state_file.held_elsewhere; }

StateFileLock::StateFileLock() {
  fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  // The descriptor stays open on success, since the lock lasts only as long as it does. flock ties
  // the lock to this open, so a second StateFileLock on the same folder conflicts even within one
  // process.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
  // errno is tested before close, which may change it.
  if (errno == EWOULDBLOCK) g_state_file.held_elsewhere = true;
  ::close(fd_);
  fd_ = -1;
}

StateFileLock::~StateFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

// Also clears left_alone and held_elsewhere, so a reset after a StateFileLock was refused would
// let SaveStateFile write again.
void ResetStateFileState() {
  g_state_file = StateFileState{};
}

}  // namespace zl
