// The call layer: one wrapper per probe-library function the program uses, named after
// it, returning the library's result unchanged. The engine's own stack is one the library
// can use, so each wrapper calls the library directly. PrbSetIFNo and PrbOpen are called
// directly by the window side, before the engine exists.
#pragma once

#include <utility>

#include "probe/prb_api.h"

namespace zl {

template <auto Function>
struct ProbeCall {
  template <class... Args>
  auto operator()(Args&&... args) const {
    return Function(std::forward<Args>(args)...);
  }
};

// The text wrapper returns nothing.
struct ProbeTextCall {
  void operator()(PrbHandle h, int32_t code, char* buffer, uint32_t size) const {
    PrbGetErrorString(h, code, buffer, size);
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
