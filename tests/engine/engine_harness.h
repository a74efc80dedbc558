// Runs test code on the engine's own stack, as commands run, and records what it prints
// into the Command pane and which window requests it posts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/macro_store.h"
#include "engine/output.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "symbolic/evaluator.h"
#include "target/error_report.h"
#include "target/errors.h"

namespace zl::test {

struct EngineRun {
  std::string printed;                 // bytes printed into the Command pane
  std::vector<uint16_t> requests;      // request codes posted, in order (console scrolls left out)
  std::vector<std::string> boxes;      // texts of message-box requests
  std::vector<uint16_t> status_words;  // error reports the window side took, in order
  bool aborted = false;                // the body ended by an abort
};

// Resets every engine state group the engine core uses.
inline void ResetEngineState(uint32_t macro_unit = kDefaultMacroUnit) {
  ResetCoroutineForTests();
  ResetScreenForTests();
  ResetOutputForTests();
  ResetParseStateForTests();
  ResetEvaluatorForTests();
  g_settings = EngineSettings{};
  g_gui_request = GuiRequestBlock{};
  ResetMacroStoreForTests(macro_unit);
  ResetErrorReportForTests();
  g_output.ConsoleOutputOn = 1;
  InstallFatalMessageHook();
}

inline std::function<void()>& PendingBody() {
  static std::function<void()> body;
  return body;
}
inline EngineRun*& CurrentRun() {
  static EngineRun* run = nullptr;
  return run;
}

inline void HarnessMain() {
  SelectCommandPane();
  LocateCursor(0, static_cast<int16_t>(g_screen.ConsoleLastRow - 1));
  MarkAbortPointValid();
  bool done = RunAbortable([] { PendingBody()(); });
  CurrentRun()->aborted = !done;
}

// Runs body inside the engine until it returns or aborts; serves its requests with answer.
inline EngineRun RunInEngine(std::function<void()> body, uint32_t answer = 0) {
  EngineRun run;
  PendingBody() = std::move(body);
  CurrentRun() = &run;
  g_screen_hooks.command_tap = [](uint8_t c) { CurrentRun()->printed += static_cast<char>(c); };
  SeedEngine(HarnessMain);
  for (int i = 0; i < 1000 && g_core.CoreStatus != kCoreParked; ++i) {
    ResumeCore();
    // As the window side's timer does: the status bar takes the last error report.
    if (g_errors.PendingErrorWord) {
      run.status_words.push_back(g_errors.PendingErrorWord);
      g_errors.PendingErrorWord = 0;
    }
    if (g_gui_request.CoreRequest) {
      // Scrolling the console is the screen's business; the tests look at the others.
      if (g_gui_request.CoreRequest != kReqScrollConsole) run.requests.push_back(g_gui_request.CoreRequest);
      if (g_gui_request.CoreRequest == kReqMessageBox) run.boxes.push_back(g_gui_request.text ? g_gui_request.text : "");
      g_gui_request.CoreRequest = 0;
      g_gui_request.answer = answer;
    }
  }
  ReleaseEngine();
  g_screen_hooks.command_tap = nullptr;
  CurrentRun() = nullptr;
  return run;
}

}  // namespace zl::test
