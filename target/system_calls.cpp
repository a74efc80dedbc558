#include "target/system_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "engine/args.h"
#include "engine/codec.h"
#include "engine/input.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "target/breakpoints.h"
#include "target/memory_layer.h"
#include "target/memory_router.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"
#include "target/registers.h"
#include "target/run_control.h"

namespace zl {

SystemCallState g_syscall;

namespace {

constexpr uint32_t kSyscallMark = 0xFE00;
constexpr uint32_t kFailed = 0xFFFFFFFF;

// C run-time open flags.
constexpr uint32_t kAccessMask = 0x0003, kAppend = 0x0008, kCreate = 0x0100, kTruncate = 0x0200,
                   kExclusive = 0x0400;

enum : uint32_t { kPutc = 0, kGetc, kPuts, kCreateFile, kOpenFile, kCloseFile, kReadFile, kWriteFile, kSeekFile };

SystemCallState& S() { return g_syscall; }

// One buffer for names and data, as the target sees it.
std::array<uint8_t, kSystemCallBufferBytes>& Buffer() {
  static std::array<uint8_t, kSystemCallBufferBytes> buffer;
  return buffer;
}

uint32_t ReadBlockWord(uint32_t address) { return MemoryRouterRead(address, 4); }

// The NUL-ended text at address, at most the buffer's size with its NUL, read a byte at a
// time; each byte goes to take. False when no NUL came within the buffer or a byte could
// not be read (the access error word the stop had is kept).
template <typename Take>
bool ReadTargetText(uint32_t address, Take take) {
  const int16_t kept = g_memory.AccessErrorWord;
  g_memory.AccessErrorWord = 0;
  bool ended = false;
  for (uint32_t i = 0; i < kSystemCallBufferBytes && !ended; ++i) {
    const uint8_t c = static_cast<uint8_t>(MemoryRouterRead(address + i, 1));
    if (g_memory.AccessErrorWord) break;
    if (c == 0) ended = true;
    else take(c);
  }
  g_memory.AccessErrorWord = kept;
  return ended;
}

bool ReadName(uint32_t address, std::string* name) {
  name->clear();
  return ReadTargetText(address, [name](uint8_t c) { name->push_back(static_cast<char>(c)); }) && !name->empty();
}

int* SlotOf(uint32_t handle) {
  if (handle >= static_cast<uint32_t>(kTargetFiles)) return nullptr;
  int& fd = S().TargetFileTable[handle];
  return fd >= 0 ? &fd : nullptr;
}

uint32_t Register(int fd) {
  for (int i = 0; i < kTargetFiles; ++i) {
    if (S().TargetFileTable[static_cast<size_t>(i)] < 0) {
      S().TargetFileTable[static_cast<size_t>(i)] = fd;
      ++S().TargetFileCount;
      return static_cast<uint32_t>(i);
    }
  }
  ::close(fd);
  return kFailed;
}

uint32_t OpenTargetFile(uint32_t name_address, uint32_t flags, bool create_call) {
  if (S().TargetFileCount >= kTargetFiles) return kFailed;
  std::string name;
  if (!ReadName(name_address, &name)) return kFailed;
  int host_flags = O_CLOEXEC;
  if (create_call) {
    host_flags |= O_WRONLY | O_CREAT | O_TRUNC;
  } else {
    const bool write = (flags & kAccessMask) != 0;
    host_flags |= write ? O_RDWR : O_RDONLY;
    if (flags & kCreate) host_flags |= (flags & kExclusive) ? O_CREAT | O_EXCL : O_CREAT;
    if ((flags & kTruncate) && write) host_flags |= O_TRUNC;
  }
  const int fd = ::open(HostFileName(name).c_str(), host_flags, 0666);
  if (fd < 0) return kFailed;
  if (!create_call && (flags & kAppend) && (flags & kAccessMask) != 0) ::lseek(fd, 0, SEEK_END);
  return Register(fd);
}

uint32_t CloseTargetFile(uint32_t handle) {
  if (handle == kFailed) return static_cast<uint32_t>(CloseTargetFiles());
  int* fd = SlotOf(handle);
  if (!fd) return 0;
  const int result = ::close(*fd);
  *fd = -1;
  --S().TargetFileCount;
  return result == 0 ? 1 : 0;
}

uint32_t ReadTargetFile(uint32_t handle, uint32_t address, uint32_t count) {
  int* fd = SlotOf(handle);
  if (!fd) return kFailed;
  uint32_t total = 0;
  while (total < count) {
    const uint32_t piece = std::min(count - total, kSystemCallBufferBytes);
    const ssize_t got = ::read(*fd, Buffer().data(), piece);
    if (got < 0) return kFailed;
    if (got == 0) break;
    if (MemoryRouterWriteBlock(Buffer().data(), address + total, static_cast<uint16_t>(got)) != 0) {
      // The target's buffer did not take the piece: the file keeps it for the next read.
      ::lseek(*fd, -got, SEEK_CUR);
      return total ? total : kFailed;
    }
    total += static_cast<uint32_t>(got);
  }
  return total;
}

uint32_t WriteTargetFile(uint32_t handle, uint32_t address, uint32_t count) {
  int* fd = SlotOf(handle);
  if (!fd) return kFailed;
  uint32_t total = 0;
  while (total < count) {
    const uint32_t piece = std::min(count - total, kSystemCallBufferBytes);
    if (MemoryRouterReadBlock(Buffer().data(), address + total, static_cast<uint16_t>(piece)) != 0)
      return total ? total : kFailed;  // the target's buffer could not be read
    const ssize_t put = ::write(*fd, Buffer().data(), piece);
    if (put < 0) return kFailed;
    if (put == 0) break;  // the file takes nothing more
    total += static_cast<uint32_t>(put);
  }
  return total;
}

uint32_t SeekTargetFile(uint32_t handle, uint32_t distance, uint32_t origin) {
  int* fd = SlotOf(handle);
  if (!fd || origin > 2) return kFailed;
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const off_t at = ::lseek(*fd, static_cast<int32_t>(distance), kWhence[origin]);
  return at < 0 || at > 0x7FFFFFFF ? kFailed : static_cast<uint32_t>(at);
}

uint32_t ServeFileCall(uint32_t f, uint32_t block) {
  const uint32_t w0 = ReadBlockWord(block);
  switch (f) {
    case kCreateFile:
      return OpenTargetFile(w0, 0, true);
    case kOpenFile:
      return OpenTargetFile(w0, ReadBlockWord(block + 4), false);
    case kCloseFile:
      return CloseTargetFile(w0);
    case kReadFile:
      return ReadTargetFile(w0, ReadBlockWord(block + 4), ReadBlockWord(block + 8));
    case kWriteFile:
      return WriteTargetFile(w0, ReadBlockWord(block + 4), ReadBlockWord(block + 8));
    default:
      return SeekTargetFile(w0, ReadBlockWord(block + 4), ReadBlockWord(block + 8));
  }
}

// A character of the target's console output. Output that does not go on from the target's
// own last character (the line holds a command's echo or the prompt) starts a new line.
void ConsoleChar(uint8_t c) {
  SystemCallState& s = S();
  const Viewport& at = g_screen.cur;
  const bool continues = g_screen.CurrentPane == kCommandPane && at.row == s.console_row && at.col == s.console_col;
  if (!continues && at.col != 0) OutChar('\n');
  OutChar(c);
  s.console_row = at.row;
  s.console_col = at.col;
}

// The text's CR is followed by an LF; a single character (putc) goes out as it is.
void PutString(uint32_t address) {
  ReadTargetText(address, [](uint8_t c) {
    ConsoleChar(c);
    if (c == '\r') ConsoleChar('\n');
  });
}

// The key typed meanwhile, without waiting: one posted to the engine that no key wait read
// yet, else the oldest of those the window side keeps while the target runs. ESC (posted,
// or seen and not yet acted on by the run loop) is returned and stays pending.
uint32_t TakePendingKey() {
  const uint8_t posted = static_cast<uint8_t>(CoreInputEvent.character);
  if (posted == kEsc || g_run.EscPending) return kEsc;
  if (posted) {
    CoreInputEvent.character = 0;
    return posted;
  }
  return Window().TakeTypedKey();
}

// Puts the user's enabled breakpoints at the address back (removing the entry's probe
// breakpoint removed theirs).
void ReplantUserBreaks(uint32_t address) {
  if (EnabledBreakpointAt(address)) InsertTargetBreak(address);
}

}  // namespace

void ResetSystemCallState() {
  CloseTargetFiles();
  g_syscall = SystemCallState{};
}

int CloseTargetFiles() {
  for (int& fd : S().TargetFileTable) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  S().TargetFileCount = 0;
  return 0;
}

int ServeSystemCall(bool stepping) {
  const uint32_t entry = S().SyscallEntry;
  const uint32_t r1 = RegisterWord(1);
  if (entry == 0 || GetTargetPc() != entry || (r1 & 0xFF00) != kSyscallMark) return kSyscallOrdinaryStop;
  uint32_t& r2 = RegisterWord(2);
  const uint32_t f = r1 & 0xFF;
  switch (f) {
    case kPutc:
      ConsoleChar(static_cast<uint8_t>(r2));
      break;
    case kGetc:
      r2 = TakePendingKey();
      break;
    case kPuts:
      PutString(r2);
      break;
    case kCreateFile:
    case kOpenFile:
    case kCloseFile:
    case kReadFile:
    case kWriteFile:
    case kSeekFile:
      r2 = ServeFileCall(f, r2);
      break;
    default:
      break;
  }
  if (EnabledBreakpointAt(entry)) {
    ProbeBreakAlways();
    return kSyscallStayStopped;
  }
  return stepping ? kSyscallStayStopped : kSyscallResume;
}

void SyscallCommand() {
  if (RefusedWhileRunning()) return;
  SystemCallState& s = S();
  char* p = SkipBlanks();
  if (*p == '\0') {
    PrintMessage("\nSYSTEM CALL = %s", {FormatValue(s.SyscallEntry ? "ON" : "OFF")});
    if (s.SyscallEntry) PrintMessage(" Entry Point=%08lx", {s.SyscallEntry});
    return;
  }
  if (MatchKeyword("OFF") == 0) {
    if (s.SyscallEntry) {
      RemoveEntryBreakpoint(s.SyscallEntry);
      ReplantUserBreaks(s.SyscallEntry);
    }
    g_run.StopMode = kStopNone;
    s.SyscallEntry = 0;
    return;
  }
  const uint32_t address = ArgAddress();
  if (g_parse.CommandErrorFlag || !CheckMemoryRange(address) || ReadTargetWord(address) != 0) {
    ClearCommandError();
    g_memory.AccessErrorWord = 0;
    ReportCommandError(kMsgBadAddress);
    return;
  }
  MoveSyscallEntry(address);
}

void MoveSyscallEntry(uint32_t address) {
  SystemCallState& s = S();
  if (address == s.SyscallEntry) return;
  if (s.SyscallEntry) {
    RemoveEntryBreakpoint(s.SyscallEntry);
    ReplantUserBreaks(s.SyscallEntry);
  }
  s.SyscallEntry = address;
  SetEntryBreakpoint(address);
}

}  // namespace zl
