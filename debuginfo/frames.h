// The MIPS frame walker: MIPS code keeps no frame-pointer chain, so the call stack is
// recovered by reading each function's prologue in target memory. Behind K, the stack
// text, the locals of outer frames and the return address of G @.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zl {

constexpr unsigned kWalkRegisters = 40;
constexpr unsigned kBackTraceLimit = 159;
constexpr unsigned kBackTraceLineBytes = 200;

// UnwindOneFrame's modes (bits 0 to 3) and the file-and-line bit.
enum : int {
  kUnwindTrace = 1,      // the function-trace line
  kUnwindReturn = 2,     // silent, the argument count + 1
  kUnwindStopLine = 3,   // the function line after a stop
  kUnwindBackTrace = 4,  // a back-trace line
  kUnwindSilent = 5,     // FindCallerFrame's steps
  kUnwindWithLine = 0x1000,
};

struct FrameWalkState {
  uint32_t pc = 0;            // walk PC
  uint32_t sp = 0;            // walk SP
  uint32_t start_sp = 0;      // the SP at the start of the walk
  uint32_t frame_base = 0;    // frame base of the frame just stepped over
  bool outermost = false;     // the walk cannot or must not go further
  bool read_failed = false;   // the target refused a read of this walk
  uint32_t function_start = 0;  // the current function (set by every step)
  uint32_t function_type = 0;   //   its type number (512 or more, else 0)
  uint32_t argument_count = 0;
  bool argument_mode = false;   // the walk PC is the function's first instruction
  std::string frame_text;       // the step's line (modes 1, 3 and 4)
  // Register view: values copied at the walk's start and, beside each, the address where
  // an inner frame's prologue saved it (0 while the register still holds its value).
  std::array<uint32_t, kWalkRegisters> registers{};
  std::array<uint32_t, kWalkRegisters> saved_at{};
  bool outer_frame_selected = false;  // the last FindCallerFrame found a frame above the innermost
  std::vector<std::string> back_trace;  // BackTraceLines, innermost first
  uint32_t stack_options = 0;   // StackViewFlags (kStackView..., engine/view_port.h)
};
extern FrameWalkState g_walk;
void ResetFrameWalkState();

void StartFrameWalk();
// The NameId of the function holding the address (NameForAddress, debuginfo/labels.h; 0
// none); sets the current function.
uint32_t FindEnclosingFunction(uint32_t address);
// The argument count of a function descriptor (0 when it is none); the return type too.
uint32_t ReadFunctionArgCount(uint32_t type, uint32_t* return_type);
// One step up the stack; 0 when no function holds the walk PC (modes 1 and 3: also when
// the walk PC is past its function's entry), else 1, in mode 2 the argument count + 1.
uint32_t UnwindOneFrame(int mode);
// The innermost block (number + 1) of the function that holds `address` when that
// function is on the stack, with g_store.current.frame_base set to its frame; 0 otherwise.
uint32_t FindCallerFrame(uint32_t address);
// The selected frame's copy of general register `reg` (0 to 31).
uint32_t SelectedFrameRegister(unsigned reg);
// Records the registers the prologue of the current function saved before `pc`.
void ReadSavedRegisters(uint32_t pc);
uint32_t BuildBackTrace();
std::string GetBackTraceLine(uint32_t n);
void BackTraceCommand();
// The Stack window's line for the word n places above the SP.
std::string FormatStackLine(uint32_t n);
// The return address of the current function in FramePc(); 0 when none is found, else
// the argument count + 1.
uint32_t FindReturnAddress();
void ShowCurrentFunction();
uint32_t ReadFrameWord(uint32_t n);
inline uint32_t FramePc() { return g_walk.pc; }

}  // namespace zl
