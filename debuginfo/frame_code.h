// Where a function's caller is at a code address: from the program's call frame
// information when it covers the function, else from the function's code along the paths
// that reach the address (the frame allocation, the saves and an epilogue wherever they
// sit: optimised code may branch out before it makes its frame, or restore it early).
#pragma once

#include <array>
#include <cstdint>

#include "debuginfo/call_frames.h"

namespace zl {

// The caller's side of a frame: its SP (the CFA) relative to the frame's SP, and where the
// return address and the saved registers are (kAt: CFA + offset).
struct CallerFrame {
  bool known = false;        // false: neither source says where the caller is
  bool from_rules = false;   // the call frame information said it
  bool frame_made = false;   // the function has moved the SP (a frame of its own)
  bool stack_set = false;    // the function loads the SP itself (start-up code): its caller
                             // is not on this stack
  uint32_t cfa_register = 29;
  int32_t cfa_offset = 0;    // CFA = that register + offset
  RegisterRule return_address;
  std::array<RegisterRule, kFrameRegisters> registers{};
};

// The caller of the function starting at `start` whose frame runs `pc`; `caller` when the
// frame is a caller's (pc is the return address behind its call). `end` is the end of the
// function's code (0 not known). False when the target's memory cannot be read.
bool FindCallerFrameAt(uint32_t start, uint32_t end, uint32_t pc, bool caller, CallerFrame* out);

}  // namespace zl
