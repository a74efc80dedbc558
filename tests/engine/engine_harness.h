// Runs a test body on the engine's own stack, as engine code runs, serving the
// window requests it posts (all of them are simply acknowledged).
#pragma once

#include <functional>
#include <utility>

#include "engine/coroutine.h"
#include "engine/gui_request.h"

namespace zl::testing_support {

inline std::function<void()>& EngineBody() {
  static std::function<void()> body;
  return body;
}

inline void RunInEngine(std::function<void()> body) {
  EngineBody() = std::move(body);
  SeedEngine([] {
    EngineBody()();
    EngineBody() = nullptr;
    FinishEngine();
  });
  do {
    ResumeCore();
    g_gui_request.CoreRequest = kReqNone;
  } while (g_core.CoreStatus != kCoreParked);
  ReleaseEngine();
}

}  // namespace zl::testing_support
