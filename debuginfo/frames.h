// The MIPS frame walker: MIPS code keeps no frame-pointer chain, so the call stack is
// recovered by reading each function's prologue in target memory. Behind K, the stack
// text, the locals of outer frames and the return address of G @.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "debuginfo/call_frames.h"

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

// Why a walk ended before main (or its last function): the text K and the Back-trace
// window show on their last line.
enum class WalkEnd : uint8_t {
  kNone,      // the walk reached main, or stopped at a read the target refused
  kRepeats,   // the caller found is the frame itself (same PC and SP)
  kNoCaller,  // the frame's caller cannot be found
};

struct FrameWalkState {
  uint32_t pc = 0;            // walk PC
  uint32_t sp = 0;            // walk SP
  uint32_t start_sp = 0;      // the SP at the start of the walk
  uint32_t frame_base = 0;    // frame base of the frame just stepped over
  bool outermost = false;     // the walk cannot or must not go further
  bool read_failed = false;   // the target refused a read of this walk
  bool caller = false;        // the walk PC is a return address (a step was made)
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
  uint32_t frame_places = 0;  // where the selected frame's variables have their places
                              // (FramePlaceAddress; set with the frame base), 0 none
  // The frame the last step left: where its caller's frame is (the CFA) and where it saved
  // the caller's registers (kAt: CFA + offset); ReadSavedRegisters takes them.
  bool left_known = false;
  uint32_t left_pc = 0;        // that frame's walk PC
  uint32_t left_cfa = 0;
  std::array<RegisterRule, kFrameRegisters> left_saves{};
  WalkEnd end = WalkEnd::kNone;  // set by the step that makes the frame the last
  std::vector<std::string> back_trace;  // BackTraceLines, innermost first
  WalkEnd back_trace_end = WalkEnd::kNone;  // why the back-trace ended
  uint32_t stack_options = 0;   // StackViewFlags (kStackView..., engine/view_port.h)
  uint16_t backtrace_options = 0;  // BacktraceViewFlags (kBacktraceView..., engine/view_port.h)
};
extern FrameWalkState g_walk;
void ResetFrameWalkState();

void StartFrameWalk();
// The code address a frame runs: its PC, or in a caller the call behind which its return
// address lies (the jump and its delay slot).
inline uint32_t FrameCodeAddress(uint32_t pc, bool caller) { return caller ? pc - 8 : pc; }
// The code address where a frame's variables have the places they have while it runs: in a
// caller, inside the call's delay slot (the compiler starts a place that the call's delay
// slot sets up one byte before the return address).
inline uint32_t FramePlaceAddress(uint32_t pc, bool caller) { return caller ? pc - 1 : pc; }
// The NameId of the function holding the address (NameForAddress, debuginfo/labels.h; 0
// none); sets the current function.
uint32_t FindEnclosingFunction(uint32_t address);
// The start of the function holding the address (0 none); the walk's state stays.
uint32_t FunctionStartAt(uint32_t address);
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
// The place address of the selected frame (the PC when no frame was selected).
uint32_t SelectedFramePlaceAddress();
// Where an inner frame saved general register `reg` of the selected caller's frame; 0 when
// the register itself holds the frame's value.
uint32_t SelectedFrameSaveSlot(unsigned reg);
// Records the registers the prologue of the current function saved before `pc`.
void ReadSavedRegisters(uint32_t pc);
uint32_t BuildBackTrace();
std::string GetBackTraceLine(uint32_t n);
// The text that says why the last back-trace ended before main ("" when it did not).
std::string BackTraceEndText();
void BackTraceCommand();
// The Stack window's line for the word n places above the SP.
std::string FormatStackLine(uint32_t n);
// The return address of the current function in FramePc(); 0 when none is found, else
// the argument count + 1.
uint32_t FindReturnAddress();
void ShowCurrentFunction();
uint32_t ReadFrameWord(uint32_t n);
inline uint32_t FramePc() { return g_walk.pc; }
// A word of target memory, read quietly for the walk: false when it is not aligned or the
// target refuses it (the first refusal ends the walk).
bool ReadWalkWord(uint32_t address, uint32_t* word);

}  // namespace zl
