// The engine coroutine: the command engine runs on a stack of its own beside the
// window side, on the process's one thread. Aborts are exceptions caught at the
// nearest abort point of the side that raised them; they never cross a switch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace zl {

// CoreStatus values and bits read by the window side.
enum : uint16_t {
  kCoreRunning = 0,  // the engine runs
  kCoreWaiting = 1,  // waiting for input
  kCoreParked = 5,   // parked after the exit request
  kCorePolling = 9,  // a long operation polls for keys
  kCoreStatusWaitBit = 1,
  kCoreStatusParkedBit = 4,
  kCoreStatusBusyBit = 8,
};

#if defined(ZL_SANITIZE)
constexpr size_t kEngineStackBytes = 0x100000;  // the sanitizers need room for their redzones
#else
constexpr size_t kEngineStackBytes = 0x20000;
#endif

using EngineMainFn = void (*)();

struct CoroutineState {
  uint32_t CoreActive = 0;        // 1 while the engine runs; set by ResumeCore, cleared by YieldToGui
  uint16_t CoreStatus = 0;        // the engine's wait state (kCore...), written each time it hands back control
  uint32_t AbortPointValid = 0;   // set before each command the command loop runs; never cleared
  uint32_t GuiStackOverride = 0;  // engine code run as if from the window side (pseudo-key actions)
  int engine_abort_depth = 0;     // abort points live on the engine stack
  int gui_abort_depth = 0;        // abort points live on the window side's stack
  uint32_t switches = 0;          // resumes so far (diagnostics and tests)
  // Set by the window side while it serves a request: the engine waits for the request's
  // end and must not be resumed meanwhile (a dialog's own message loop, say).
  uint32_t resume_blocked = 0;
  uint16_t QuitFlag = 0;          // bit 0: the program is to end (the window side no longer
                                  // resumes the engine); bit 1: the pending error message
                                  // offers to end it. Set by a start-up abort and the window side.
  int QuitExitCode = 1;           // the process's exit status once QuitFlag bit 0 ends the
                                  // program: 1, or -1 after a fatal start-up error
};
extern CoroutineState g_core;

// Thrown by AbortCommand; caught only by an abort point (AbortPoint / RunAbortable).
struct EngineAbort {};
// Thrown to end the engine: unwinds its whole stack, then the engine parks.
struct EngineFinish {};

// Allocates the engine stack (with a guard page) and seeds the engine context so that
// the next ResumeCore starts `main` on it. Any previous engine is released first.
void SeedEngine(EngineMainFn main, size_t stack_bytes = kEngineStackBytes);
// Frees the engine stack; the engine must be suspended (or never started).
void ReleaseEngine();
// Unwinds a suspended engine's stack (its objects are destroyed, nothing else of it runs) and
// parks it: for an engine that is left for good where it waited, not at its exit.
void DiscardEngine();
bool EngineSeeded();

// Window side: continues the engine until it next yields.
void ResumeCore();
// Engine side: hands control back to the window side; does nothing outside the engine.
void YieldToGui();
// Engine side: runs call on the window side's stack while the engine waits for it, then
// goes on (a modal dialog's message loop never runs on the engine's stack, and the engine
// code it calls does not yield); outside the engine call runs at once. The call must not
// throw.
void RunOnWindowSide(const std::function<void()>& call);
// Yields for ever with CoreStatus 5 (the engine has asked the window side to close).
[[noreturn]] void ParkEngine();
// Unwinds the engine's stack and parks it; a request already in the GuiRequestBlock is
// seen by the window side at the park.
[[noreturn]] void FinishEngine();

// Abandons the current command: continues at the innermost abort point of the side that runs.
[[noreturn]] void AbortCommand();
void MarkAbortPointValid();

// An abort point: RAII scope counting the live abort points of the running side.
class AbortPoint {
 public:
  AbortPoint() : engine_(g_core.CoreActive != 0) { ++depth(); }
  ~AbortPoint() { --depth(); }
  AbortPoint(const AbortPoint&) = delete;
  AbortPoint& operator=(const AbortPoint&) = delete;

 private:
  int& depth() { return engine_ ? g_core.engine_abort_depth : g_core.gui_abort_depth; }
  bool engine_;
};

// A try-block: runs body; returns true when it completed, false when it was aborted.
// Try-blocks nest; each one recovers the aborts raised inside it.
template <class F>
bool RunAbortable(F&& body) {
  AbortPoint point;
  try {
    std::forward<F>(body)();
    return true;
  } catch (const EngineAbort&) {
    return false;
  }
}

// Releases the engine and forgets every counter (the engine must not be suspended inside
// a frame that matters).
void ResetCoroutineState();

// While one lives the engine must not be resumed (ResumeCore refuses): the window side
// serves a request the engine waits on. ResumeUnblock lifts it for a served request that
// itself resumes the engine (the list of request 12 takes one item per resume).
class ResumeBlock {
 public:
  ResumeBlock() : saved_(g_core.resume_blocked) { g_core.resume_blocked = 1; }
  ~ResumeBlock() { g_core.resume_blocked = saved_; }
  ResumeBlock(const ResumeBlock&) = delete;
  ResumeBlock& operator=(const ResumeBlock&) = delete;

 private:
  uint32_t saved_;
};
class ResumeUnblock {
 public:
  ResumeUnblock() : saved_(g_core.resume_blocked) { g_core.resume_blocked = 0; }
  ~ResumeUnblock() { g_core.resume_blocked = saved_; }
  ResumeUnblock(const ResumeUnblock&) = delete;
  ResumeUnblock& operator=(const ResumeUnblock&) = delete;

 private:
  uint32_t saved_;
};

// QuitFlag: the program is to end (bit 0; the window side resumes the engine no more), or
// nothing is (the whole word cleared).
void EndProgram();
void CancelProgramEnd();

}  // namespace zl
