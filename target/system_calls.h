// The target's system calls: the program reaches the host's console and files through a
// code address on which a probe breakpoint is kept (the system-call entry). At a stop
// there with 0xFE00 + f in register 1 the call f is served, its result put into register
// 2, and the target runs on.
//
//   f  call    register 2 (or the argument block it points at)     result in register 2
//   0  putc    the character                                        unchanged
//   1  getc    -                                                    the pending key, 0 none
//   2  puts    address of a NUL-ended text (at most 4096 bytes;     unchanged
//              each CR is followed by an LF)
//   3  create  {name address, permission}                           handle or -1
//   4  open    {name address, flags, permission}                    handle or -1
//   5  close   {handle; -1 all}                                     nonzero done; 0
//   6  read    {handle, buffer address, count}                      bytes read or -1
//   7  write   {handle, buffer address, count}                      bytes written or -1
//   8  seek    {handle, distance, origin 0 start 1 current 2 end}   position or -1
//
// Handles are the slot numbers of TargetFileTable (0-15); the host's descriptors never
// reach the target. Open flags are the C run-time's: access in bits 0-1 (0 read, 1 write,
// 2 both), 0x8 append, 0x100 create, 0x200 truncate, 0x400 exclusive. Names are read up
// to their NUL within the 4096-byte buffer; a longer name fails with -1. A read or write
// whose target buffer cannot be reached ends there: it gives the bytes moved before, or -1
// when there were none (a read leaves the file where the target's memory stopped taking).
#pragma once

#include <array>
#include <cstdint>

namespace zl {

constexpr int kTargetFiles = 16;
constexpr uint32_t kSystemCallBufferBytes = 4096;

// ServeSystemCall's answers.
enum : int {
  kSyscallOrdinaryStop = 0,  // not a system call: the stop stands
  kSyscallResume = 1,        // served: the target runs on
  kSyscallStayStopped = 2,   // served, and the target stays stopped (a step, a user breakpoint)
};

struct SystemCallState {
  uint32_t SyscallEntry = 0;                         // 0: the service is off
  std::array<int, kTargetFiles> TargetFileTable{-1, -1, -1, -1, -1, -1, -1, -1,
                                                -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t TargetFileCount = 0;
  // Where the target's last console character left the Command pane's cursor (row -1:
  // none yet); output of its own starts on a line of its own.
  int16_t console_row = -1;
  int16_t console_col = 0;
};
extern SystemCallState g_syscall;
// Closes the target's files and switches the service off.
void ResetSystemCallState();

// At a stop of a running target: serves the call at the entry. stepping: the stop ended a
// single step.
int ServeSystemCall(bool stepping);
int CloseTargetFiles();  // 0
void SyscallCommand();   // SYSC [OFF | address]
// Moves the entry (and its probe breakpoint) to address; nothing when it is there already.
void MoveSyscallEntry(uint32_t address);

}  // namespace zl
