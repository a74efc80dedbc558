// The call layer: one wrapper per probe-library function the program uses, named after
// it. Each runs the call on the window side's stack while the engine runs and returns the
// library's result unchanged. PrbSetIFNo and PrbOpen are called directly by the window
// side, before the engine exists.
#pragma once

#include <utility>

#include "engine/coroutine.h"
#include "probe/prb_api.h"

namespace zl {

template <auto Function>
struct ProbeCall {
  template <class... Args>
  auto operator()(Args&&... args) const {
    EnterGuiStack();
    auto result = Function(std::forward<Args>(args)...);
    LeaveGuiStack();
    return result;
  }
};

// The text wrapper returns nothing.
struct ProbeTextCall {
  void operator()(PrbHandle h, int32_t code, char* buffer, uint32_t size) const {
    EnterGuiStack();
    PrbGetErrorString(h, code, buffer, size);
    LeaveGuiStack();
  }
};

inline constexpr ProbeTextCall CallPrbGetErrorString{};
inline constexpr ProbeCall<PrbCommand> CallPrbCommand{};
inline constexpr ProbeCall<PrbInit> CallPrbInit{};
inline constexpr ProbeCall<PrbReset> CallPrbReset{};
inline constexpr ProbeCall<PrbClose> CallPrbClose{};
inline constexpr ProbeCall<PrbReadMemory> CallPrbReadMemory{};
inline constexpr ProbeCall<PrbWriteMemory> CallPrbWriteMemory{};
inline constexpr ProbeCall<PrbFillMemory> CallPrbFillMemory{};
inline constexpr ProbeCall<PrbRun> CallPrbRun{};
inline constexpr ProbeCall<PrbStep> CallPrbStep{};
inline constexpr ProbeCall<PrbBreak> CallPrbBreak{};
inline constexpr ProbeCall<PrbInfo> CallPrbInfo{};
inline constexpr ProbeCall<PrbGetBreakStatus> CallPrbGetBreakStatus{};
inline constexpr ProbeCall<PrbSetBreakpoint> CallPrbSetBreakpoint{};
inline constexpr ProbeCall<PrbRemoveBreakPoint> CallPrbRemoveBreakPoint{};
inline constexpr ProbeCall<PrbReadAllReg64> CallPrbReadAllReg64{};
inline constexpr ProbeCall<PrbGetReg64> CallPrbGetReg64{};
inline constexpr ProbeCall<PrbSetReg64> CallPrbSetReg64{};
inline constexpr ProbeCall<PrbGetData> CallPrbGetData{};
inline constexpr ProbeCall<PrbSetData> CallPrbSetData{};
inline constexpr ProbeCall<PrbGetDataEx> CallPrbGetDataEx{};
inline constexpr ProbeCall<PrbSetDataEx> CallPrbSetDataEx{};
inline constexpr ProbeCall<PrbSetData2> CallPrbSetData2{};
inline constexpr ProbeCall<PrbGetEnv> CallPrbGetEnv{};
inline constexpr ProbeCall<PrbSetEnv> CallPrbSetEnv{};
inline constexpr ProbeCall<PrbMapList> CallPrbMapList{};
inline constexpr ProbeCall<PrbTrace> CallPrbTrace{};
inline constexpr ProbeCall<PrbOpenTraceEx2> CallPrbOpenTraceEx2{};
inline constexpr ProbeCall<PrbReadTraceEx2> CallPrbReadTraceEx2{};

}  // namespace zl
