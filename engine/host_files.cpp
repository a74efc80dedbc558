/*
 * Wraps the POSIX file calls, the working directory, the environment and memory allocation for the
 * engine. File and directory failures come back as -1 or an empty string, without the cause.
 * Transfers loop because a single read or write may move fewer bytes than asked. Allocation
 * differs: its failure shows a message and ends the command.
 */
#include "engine/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

#include "engine/codec.h"
#include "engine/coroutine.h"
#include "engine/errors.h"

extern char** environ;

namespace zl {

namespace {
// No block the program needs comes near this; a larger request is refused without trying.
constexpr size_t kMaxGlobalBlock = size_t{1} << 30;
constexpr const char* kMemoryFull = "WINDOWS ERROR Memory full";

HostFile Open(std::string_view cp932_name, int flags) {
  const std::string name = HostFileName(cp932_name);
  int fd;
  // A signal can interrupt open before it finishes, so EINTR tries again. O_CLOEXEC keeps the
  // descriptor from being inherited across exec, and 0666 matters only when the file is created,
  // reduced by the umask.
  do fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? kNoHostFile : fd;
}
}  // namespace

HostFile OpenFile(std::string_view cp932_name, int mode) {
  // Any mode other than the two writing ones opens the file for reading only.
  const int flags = mode == kOpenWrite ? O_WRONLY : mode == kOpenReadWrite ? O_RDWR : O_RDONLY;
  return Open(cp932_name, flags);
}

HostFile CreateFileAlways(std::string_view cp932_name) { return Open(cp932_name, O_RDWR | O_CREAT | O_TRUNC); }

int CloseFileHandle(HostFile file) { return file >= 0 && ::close(file) == 0 ? 0 : -1; }

int DeleteFileByName(std::string_view cp932_name) {
  return ::unlink(HostFileName(cp932_name).c_str()) == 0 ? 0 : -1;
}

int64_t ReadFileBytes(HostFile file, void* buffer, size_t count) {
  size_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t n = ::read(file, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // An error after some bytes were read also gives -1: the partial count is lost although the
    // file position has moved.
    if (n < 0) return -1;
    // End of file: asking for 100 bytes with 30 left returns 30, and the next call returns 0.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t WriteFileBytes(HostFile file, const void* buffer, size_t count) {
  size_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t n = ::write(file, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written counts as failure too, since retrying without progress could loop
    // forever.
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(count);
}

int64_t SeekFile(HostFile file, int64_t distance, int method) {
  const int whence = method == kSeekCurrent ? SEEK_CUR : method == kSeekEnd ? SEEK_END : SEEK_SET;
  const off_t at = ::lseek(file, static_cast<off_t>(distance), whence);
  return at < 0 ? -1 : static_cast<int64_t>(at);
}

void SleepMilliseconds(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int SetCurrentDir(std::string_view cp932_name) {
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::path(HostFileName(cp932_name)), ec);
  return ec ? -1 : 0;
}

std::string GetCurrentDir() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::current_path(ec);
  return ec ? std::string() : Utf8ToCp932(dir.string());
}

std::string GetEnvironmentBlock() {
  std::string block;
  // Entries "A=1" and "B=2" give A=1, NUL, B=2, NUL, NUL. The string holds embedded NULs, so its
  // length must come from size().
  for (char** e = environ; e && *e; ++e) {
    block += *e;
    block += '\0';
  }
  block += '\0';
  return block;
}

GlobalBlock AllocGlobal(size_t bytes) {
  // Zero bytes still allocates one, so null can only mean failure. The nothrow form makes an
  // exhausted heap take the same path as an oversized request, and the trailing () zero-fills the
  // block.
  GlobalBlock block(bytes <= kMaxGlobalBlock ? new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]() : nullptr);
  if (!block) {
    ShowFatalMessage(0, kMemoryFull);
    AbortCommand();
  }
  return block;
}

}  // namespace zl
