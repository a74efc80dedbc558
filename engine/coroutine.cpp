#include "engine/coroutine.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/keyboard.h"
#include "engine/screen.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZL_ASAN_FIBERS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZL_ASAN_FIBERS 1
#endif
#if ZL_ASAN_FIBERS
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

// The switch: on x86-64 one of our own that saves the callee-saved registers and the
// floating-point control words on the stack it leaves (no signal mask, so no system
// call); elsewhere glibc's swapcontext.
#if defined(__x86_64__)
#define ZL_OWN_SWITCH 1
extern "C" void ZlSwitchStack(void** save_sp, void* load_sp);
asm(R"(
        .text
        .p2align 4
        .globl  ZlSwitchStack
        .hidden ZlSwitchStack
        .type   ZlSwitchStack, @function
ZlSwitchStack:
        pushq   %rbp
        pushq   %rbx
        pushq   %r12
        pushq   %r13
        pushq   %r14
        pushq   %r15
        subq    $8, %rsp
        stmxcsr (%rsp)
        fnstcw  4(%rsp)
        movq    %rsp, (%rdi)
        movq    %rsi, %rsp
        ldmxcsr (%rsp)
        fldcw   4(%rsp)
        addq    $8, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rbx
        popq    %rbp
        ret
        .size   ZlSwitchStack, .-ZlSwitchStack
)");
#else
#define ZL_OWN_SWITCH 0
#endif

namespace zl {

CoroutineState g_core;

namespace {

struct Contexts {
#if ZL_OWN_SWITCH
  void* window = nullptr;         // the window side's saved stack pointer
  void* engine = nullptr;         // the engine's saved stack pointer
#else
  ucontext_t window{};            // where the window side continues
  ucontext_t engine{};            // where the engine continues
#endif
  void* stack_map = nullptr;      // mapping: guard page + stack
  size_t map_bytes = 0;
  void* stack_base = nullptr;     // lowest usable byte of the engine stack
  size_t stack_bytes = 0;
  EngineMainFn main = nullptr;
  bool seeded = false;
  bool entered = false;     // the engine's main function has begun
  bool unwound = false;     // its stack is unwound: it parks in its entry for good
  bool discarding = false;  // DiscardEngine: the engine's next return from a yield unwinds it
  const std::function<void()>* window_call = nullptr;  // RunOnWindowSide: run at the engine's yield
  // Bounds of the window side's stack, learnt at the first switch (sanitizer builds).
  const void* window_stack_bottom = nullptr;
  size_t window_stack_size = 0;
};
Contexts g_contexts;

void StartSwitch([[maybe_unused]] bool to_engine) {
#if ZL_ASAN_FIBERS
  if (to_engine) __sanitizer_start_switch_fiber(nullptr, g_contexts.stack_base, g_contexts.stack_bytes);
  else __sanitizer_start_switch_fiber(nullptr, g_contexts.window_stack_bottom, g_contexts.window_stack_size);
#endif
}

void FinishSwitch([[maybe_unused]] bool arrived_in_engine) {
#if ZL_ASAN_FIBERS
  const void* bottom = nullptr;
  size_t size = 0;
  __sanitizer_finish_switch_fiber(nullptr, &bottom, &size);
  if (arrived_in_engine) {
    g_contexts.window_stack_bottom = bottom;
    g_contexts.window_stack_size = size;
  }
#endif
}

// Saves the running side's registers and continues the other side.
void SwitchToEngine() {
#if ZL_OWN_SWITCH
  ZlSwitchStack(&g_contexts.window, g_contexts.engine);
#else
  swapcontext(&g_contexts.window, &g_contexts.engine);
#endif
}
void SwitchToWindow() {
#if ZL_OWN_SWITCH
  ZlSwitchStack(&g_contexts.engine, g_contexts.window);
#else
  swapcontext(&g_contexts.engine, &g_contexts.window);
#endif
}

[[noreturn]] void EngineEntry() {
  FinishSwitch(true);
  g_contexts.entered = true;
  // Nothing may unwind past the context entry: an abort that no abort point took, or a
  // return from the main function, parks the engine.
  try {
    g_contexts.main();
  } catch (const EngineAbort&) {
  } catch (const EngineFinish&) {
  } catch (...) {
    std::fputs("zelmaro: unexpected exception in the engine\n", stderr);
  }
  g_contexts.unwound = true;
  ParkEngine();
}

}  // namespace

void SeedEngine(EngineMainFn main, size_t stack_bytes) {
  ReleaseEngine();
  long page = sysconf(_SC_PAGESIZE);
  size_t bytes = (stack_bytes + page - 1) / page * page;
  size_t map_bytes = bytes + page;
  void* map = mmap(nullptr, map_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) {
    std::fputs("zelmaro: cannot allocate the engine stack\n", stderr);
    std::abort();
  }
  mprotect(map, page, PROT_NONE);  // guard page below the stack
  g_contexts.stack_map = map;
  g_contexts.map_bytes = map_bytes;
  g_contexts.stack_base = static_cast<char*>(map) + page;
  g_contexts.stack_bytes = bytes;
  g_contexts.main = main;
#if ZL_ASAN_FIBERS
  // The mapping may reuse the addresses of a released engine stack whose frames were
  // never unwound.
  __asan_unpoison_memory_region(g_contexts.stack_base, bytes);
#endif
#if ZL_OWN_SWITCH
  // The first switch pops the frame ZlSwitchStack leaves and returns into EngineEntry,
  // as if called: its return address (never used) sits at a 16-byte boundary less 8.
  auto* top = reinterpret_cast<uint64_t*>(static_cast<char*>(g_contexts.stack_base) + bytes);
  uint32_t mxcsr = 0;
  uint16_t fpu_cw = 0;
  asm volatile("stmxcsr %0\n\tfnstcw %1" : "=m"(mxcsr), "=m"(fpu_cw));
  top[-1] = 0;                                                     // EngineEntry's return address
  top[-2] = reinterpret_cast<uint64_t>(&EngineEntry);              // ZlSwitchStack's return
  for (int i = 3; i <= 8; ++i) top[-i] = 0;                        // rbp rbx r12 r13 r14 r15
  top[-9] = uint64_t{mxcsr} | (uint64_t{fpu_cw} << 32);
  g_contexts.engine = &top[-9];
#else
  getcontext(&g_contexts.engine);
  g_contexts.engine.uc_stack.ss_sp = g_contexts.stack_base;
  g_contexts.engine.uc_stack.ss_size = bytes;
  g_contexts.engine.uc_link = nullptr;
  makecontext(&g_contexts.engine, EngineEntry, 0);
#endif
  g_contexts.seeded = true;
  g_contexts.entered = g_contexts.unwound = g_contexts.discarding = false;
  g_core.CoreStatus = kCoreRunning;
}

void ReleaseEngine() {
#if ZL_ASAN_FIBERS
  if (g_contexts.stack_base) __asan_unpoison_memory_region(g_contexts.stack_base, g_contexts.stack_bytes);
#endif
  if (g_contexts.stack_map) munmap(g_contexts.stack_map, g_contexts.map_bytes);
  g_contexts.stack_map = nullptr;
  g_contexts.stack_base = nullptr;
  g_contexts.seeded = false;
}

bool EngineSeeded() { return g_contexts.seeded; }

void ResumeCore() {
  if (!g_contexts.seeded || g_core.CoreActive || g_core.resume_blocked) {
    std::fputs("zelmaro: engine resumed while it runs, while a request is served or before it was seeded\n", stderr);
    std::abort();
  }
  for (;;) {
    g_core.CoreActive = 1;
    ++g_core.switches;
    StartSwitch(true);
    SwitchToEngine();
    FinishSwitch(false);
    // The engine yielded for a call on this stack: made, then the engine goes on.
    const std::function<void()>* call = std::exchange(g_contexts.window_call, nullptr);
    if (!call) return;
    (*call)();
  }
}

void RunOnWindowSide(const std::function<void()>& call) {
  if (!g_core.CoreActive) {
    call();
    return;
  }
  g_contexts.window_call = &call;
  YieldToGui();
}

void YieldToGui() {
  if (!g_core.CoreActive) return;
  g_core.CoreActive = 0;
  StartSwitch(false);
  SwitchToWindow();
  FinishSwitch(true);
  if (g_contexts.discarding && !g_contexts.unwound) {
    g_contexts.discarding = false;
    throw EngineFinish{};
  }
}

void DiscardEngine() {
  if (!g_contexts.seeded || !g_contexts.entered || g_contexts.unwound || g_core.CoreActive || g_core.resume_blocked)
    return;
  g_contexts.discarding = true;
  ResumeCore();
  g_contexts.discarding = false;
}

void ParkEngine() {
  for (;;) {
    g_core.CoreStatus = kCoreParked;
    if (!g_core.CoreActive) {
      // Called from the window side: there is no engine to park.
      throw EngineAbort{};
    }
    YieldToGui();
  }
}

void FinishEngine() {
  if (!g_core.CoreActive) throw EngineAbort{};
  throw EngineFinish{};
}

void AbortCommand() {
  if (!g_core.CoreActive) {
    if (g_core.gui_abort_depth == 0) ShowFatalMessage(0, "ABORT(RETMAIN1)");
    // Unwinds the window side's own stack; never the suspended engine's.
    throw EngineAbort{};
  }
  LeaveCodeCursorMode();
  SelectCommandPane();
  if (!g_core.AbortPointValid) {
    ShowFatalMessage(0, "ABORT(RETMAIN0)");
    if (g_core.engine_abort_depth == 0) {
      g_core.QuitFlag |= 1;  // start-up cannot go on: the program is to end
      ParkEngine();
    }
  }
  throw EngineAbort{};
}

void MarkAbortPointValid() { g_core.AbortPointValid = 1; }

void ResetCoroutineState() {
  ReleaseEngine();
  g_core = CoroutineState{};
}

void EndProgram() { g_core.QuitFlag |= 1; }
void CancelProgramEnd() { g_core.QuitFlag = 0; }

}  // namespace zl
