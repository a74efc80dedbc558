// Test control of the probe library: call log, fault injection, power loss,
// a target that ignores breaks, deterministic running and instruction counts.
// Only tests use this header; the engine never does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zl::probetest {

// One entry per library function, in the order of prb_api.h.
enum class Fn : uint8_t {
  SetIFNo, Open, GetErrorString, Command, Init, Reset, Close,
  ReadMemory, WriteMemory, FillMemory,
  Run, Step, Break, Info, GetBreakStatus,
  SetBreakpoint, RemoveBreakPoint,
  ReadAllReg64, GetReg64, SetReg64,
  GetData, SetData, GetDataEx, SetDataEx, SetData2, GetEnv, SetEnv, MapList,
  Trace, OpenTraceEx2, ReadTraceEx2,
  Count_
};
const char* FnName(Fn f);

// A logged call: the function, up to five u32 arguments (the address and
// size for spec arguments, numbers and codes as passed; PrbSetData2 adds the
// record's start and length words that its length covers) and the result.
struct Call {
  Fn fn;
  std::vector<uint32_t> args;
  int32_t result;
};
// "PrbSetReg64(0A,80000000,FFFFFFFF)=0": arguments and result in hex.
std::string FormatCall(const Call& c);

// The log records calls only while switched on (off by default and after
// ResetAll); it keeps the newest 65536.
void RecordCalls(bool on);
std::vector<Call> CallLog();
// The log as text, one call per line, leaving out the functions in `skip`.
std::string CallLogText(const std::vector<Fn>& skip = {});
void ClearCallLog();

// The next `times` calls of fn (-1: every call) answer `code` without doing
// anything. PrbOpen answers handle 0 with the code at byte 10. These act on
// the rules ZLPROBE_FAULTS gives (README.md): InjectFault replaces the rules
// for fn, ClearFaults removes them all; PrbClose clears them too.
void InjectFault(Fn fn, int32_t code, int32_t times = 1);
void ClearFaults();

// Power loss: the target stops and PrbInfo reports bit 0x20 until cleared
// here or by PrbInit / PrbReset.
void SetPowerLost(bool lost);
// The target ignores PrbBreak (PrbReset still halts it).
void SetIgnoreBreak(bool ignore);

// Deterministic mode for the next PrbOpen: no worker thread; every PrbInfo
// call while running first executes `budget` instructions.
void SetDeterministic(bool on, uint64_t budget = 100000);
// Board text used by the next PrbOpen in place of ZLPROBE_BOARD ("" = none).
void SetBoardText(const std::string& text);
// Clock for time stamps (microseconds); nullptr restores the steady clock.
void SetClock(std::function<uint64_t()> clock);
uint64_t Now();

// The next flash erase of the open connection ends with status 2 (failed).
void FailNextFlashErase();

// Instructions executed since PrbOpen.
uint64_t InstructionCount();
// Slots of the CPU's trace ring the current recording has written.
uint64_t TraceSlotsWritten();
// Deterministic mode: run a running target for n more instructions now.
void Advance(uint64_t n);
// Waits while the target runs and has executed fewer than max_instructions
// instructions since PrbOpen; answers whether it stopped. On the worker
// thread the wait ends on the worker's progress; failure_timeout only bounds
// a target that makes none. In deterministic mode the instructions run here.
bool WaitWhileRunning(uint64_t max_instructions,
                      std::chrono::milliseconds failure_timeout = std::chrono::minutes(2));

// Back to the defaults: no faults, log off and cleared, power on, breaks
// obeyed, threaded mode, no board text, steady clock.
void ResetAll();

}  // namespace zl::probetest
