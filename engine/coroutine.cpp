#include "engine/coroutine.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZL_ASAN_FIBERS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZL_ASAN_FIBERS 1
#endif
#if ZL_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

namespace zl {

CoroutineState g_core;
AbortHooks g_abort_hooks;

namespace {

struct Contexts {
  ucontext_t window{};            // where the window side continues
  ucontext_t engine{};            // where the engine continues
  void* stack_map = nullptr;      // mapping: guard page + stack
  size_t map_bytes = 0;
  void* stack_base = nullptr;     // lowest usable byte of the engine stack
  size_t stack_bytes = 0;
  EngineMainFn main = nullptr;
  bool seeded = false;
  bool entered = false;   // the engine's main function has begun
  bool unwound = false;   // its stack is unwound: it parks in its entry for good
  bool discarding = false;  // DiscardEngine: the engine's next return from a yield unwinds it
  // Bounds of the window side's stack, learnt at the first switch (sanitizer builds).
  const void* window_stack_bottom = nullptr;
  size_t window_stack_size = 0;
};
Contexts ctx;

void StartSwitch([[maybe_unused]] bool to_engine) {
#if ZL_ASAN_FIBERS
  if (to_engine) __sanitizer_start_switch_fiber(nullptr, ctx.stack_base, ctx.stack_bytes);
  else __sanitizer_start_switch_fiber(nullptr, ctx.window_stack_bottom, ctx.window_stack_size);
#endif
}

void FinishSwitch([[maybe_unused]] bool arrived_in_engine) {
#if ZL_ASAN_FIBERS
  const void* bottom = nullptr;
  size_t size = 0;
  __sanitizer_finish_switch_fiber(nullptr, &bottom, &size);
  if (arrived_in_engine) {
    ctx.window_stack_bottom = bottom;
    ctx.window_stack_size = size;
  }
#endif
}

void EngineEntry() {
  FinishSwitch(true);
  ctx.entered = true;
  // Nothing may unwind past the context entry: an abort that no abort point took, or a
  // return from the main function, parks the engine.
  try {
    ctx.main();
  } catch (const EngineAbort&) {
  } catch (const EngineFinish&) {
  } catch (...) {
    std::fputs("zelmaro: unexpected exception in the engine\n", stderr);
  }
  ctx.unwound = true;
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
  ctx.stack_map = map;
  ctx.map_bytes = map_bytes;
  ctx.stack_base = static_cast<char*>(map) + page;
  ctx.stack_bytes = bytes;
  ctx.main = main;
  getcontext(&ctx.engine);
  ctx.engine.uc_stack.ss_sp = ctx.stack_base;
  ctx.engine.uc_stack.ss_size = bytes;
  ctx.engine.uc_link = nullptr;
  makecontext(&ctx.engine, EngineEntry, 0);
  ctx.seeded = true;
  ctx.entered = ctx.unwound = ctx.discarding = false;
  g_core.CoreStatus = kCoreRunning;
}

void ReleaseEngine() {
  if (ctx.stack_map) munmap(ctx.stack_map, ctx.map_bytes);
  ctx.stack_map = nullptr;
  ctx.stack_base = nullptr;
  ctx.seeded = false;
}

bool EngineSeeded() { return ctx.seeded; }

void ResumeCore() {
  if (!ctx.seeded || g_core.CoreActive || g_core.resume_blocked) {
    std::fputs("zelmaro: engine resumed while it runs, while a request is served or before it was seeded\n", stderr);
    std::abort();
  }
  g_core.CoreActive = 1;
  ++g_core.switches;
  StartSwitch(true);
  swapcontext(&ctx.window, &ctx.engine);
  FinishSwitch(false);
}

void YieldToGui() {
  if (!g_core.CoreActive) return;
  g_core.CoreActive = 0;
  StartSwitch(false);
  swapcontext(&ctx.engine, &ctx.window);
  FinishSwitch(true);
  if (ctx.discarding && !ctx.unwound) {
    ctx.discarding = false;
    throw EngineFinish{};
  }
}

void DiscardEngine() {
  if (!ctx.seeded || !ctx.entered || ctx.unwound || g_core.CoreActive || g_core.resume_blocked) return;
  ctx.discarding = true;
  ResumeCore();
  ctx.discarding = false;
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
    if (g_core.gui_abort_depth == 0 && g_abort_hooks.fatal) g_abort_hooks.fatal("ABORT(RETMAIN1)");
    // Unwinds the window side's own stack; never the suspended engine's.
    throw EngineAbort{};
  }
  if (g_abort_hooks.before_abort) g_abort_hooks.before_abort();
  if (!g_core.AbortPointValid) {
    if (g_abort_hooks.fatal) g_abort_hooks.fatal("ABORT(RETMAIN0)");
    if (g_core.engine_abort_depth == 0) {
      if (g_abort_hooks.startup_abort) g_abort_hooks.startup_abort();
      ParkEngine();
    }
  }
  throw EngineAbort{};
}

void MarkAbortPointValid() { g_core.AbortPointValid = 1; }

bool IsAbortPointSaved() {
  return (g_core.CoreActive ? g_core.engine_abort_depth : g_core.gui_abort_depth) > 1;
}

void ResetCoroutineForTests() {
  ReleaseEngine();
  g_core = CoroutineState{};
  g_abort_hooks = AbortHooks{};
}

}  // namespace zl
