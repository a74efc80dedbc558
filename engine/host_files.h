// Host services of the engine: files by handle, the current directory, the environment,
// sleeping, and memory blocks. File names come from the engine as CP932 and are
// converted once, here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zl {

using HostFile = int;  // a file handle; -1 none
constexpr HostFile kNoHostFile = -1;

enum HostFileMode : int { kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2 };
enum SeekMethod : int { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// The file must exist; random access.
HostFile OpenFile(std::string_view cp932_name, int mode);
// Creates or truncates the file for reading and writing.
HostFile CreateFileAlways(std::string_view cp932_name);
int CloseFileHandle(HostFile file);                 // 0 or -1
int DeleteFileByName(std::string_view cp932_name);  // 0 or -1
// Bytes read (0 at the end) or -1.
int64_t ReadFileBytes(HostFile file, void* buffer, size_t count);
// Writes all count bytes: count or -1.
int64_t WriteFileBytes(HostFile file, const void* buffer, size_t count);
// The new position, or -1.
int64_t SeekFile(HostFile file, int64_t distance, int method);

void SleepMilliseconds(uint32_t ms);
int SetCurrentDir(std::string_view cp932_name);  // 0 or -1
std::string GetCurrentDir();                     // CP932; "" when it cannot be had
// The process environment as "NAME=value" entries, each NUL-ended, with an empty entry
// at the end.
std::string GetEnvironmentBlock();

// A zero-filled memory block. When none can be had, "WINDOWS ERROR Memory full" is shown
// and the command ends (AbortCommand): callers never see a missing block.
using GlobalBlock = std::unique_ptr<uint8_t[]>;
GlobalBlock AllocGlobal(size_t bytes);
inline void FreeGlobal(GlobalBlock& block) { block.reset(); }

}  // namespace zl
