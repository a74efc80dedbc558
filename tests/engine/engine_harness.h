// Runs test code on the engine's own stack, as commands run, and records what it prints
// into the Command pane and which window requests it posts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/macro_store.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "wiring/state_registry.h"

namespace zl::test {

struct EngineRun {
  std::string printed;                 // bytes printed into the Command pane
  std::vector<uint16_t> requests;      // request codes posted, in order (console scrolls left out)
  std::vector<std::string> boxes;      // texts of message-box requests
  std::vector<uint16_t> status_words;  // status-bar reports (PendingErrorWord) taken after each resume
  bool aborted = false;                // the body ended by an abort
};

// Resets every state group, and sets up a macro store of the given unit with the console
// output on (the built-in feed is left to the test).
inline void ResetEngineState(uint32_t macro_unit = kDefaultMacroUnit) {
  ResetAllState();
  AllocMacroStore(macro_unit);
  g_output.ConsoleOutputOn = 1;
}

inline std::function<void()>& PendingBody() {
  static std::function<void()> body;
  return body;
}
inline EngineRun*& CurrentRun() {
  static EngineRun* run = nullptr;
  return run;
}

// The window side of a run: records what the engine prints and posts, answers boxes; the
// settings dialogs and the clock are the window side's connected before the run.
class HarnessWindow : public WindowPort {
 public:
  HarnessWindow(EngineRun* run, uint32_t answer, WindowPort* outer) : run_(run), answer_(answer), outer_(outer) {}
  void ServeRequest(GuiRequestBlock& r) override {
    // Scrolling the console is the screen's business; the tests look at the others.
    if (r.CoreRequest != kReqScrollConsole) run_->requests.push_back(r.CoreRequest);
    if (r.CoreRequest == kReqMessageBox) run_->boxes.push_back(r.text ? r.text : "");
    r.answer = answer_;
  }
  void CommandPaneByte(uint8_t c) override { run_->printed += static_cast<char>(c); }
  int ShowOptionDialog(OptionDialog& dialog) override { return outer_->ShowOptionDialog(dialog); }
  uint64_t Milliseconds() override { return outer_->Milliseconds(); }

 private:
  EngineRun* run_;
  uint32_t answer_;
  WindowPort* outer_;
};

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
  WindowPort& previous = Window();
  HarnessWindow window(&run, answer, &previous);
  ConnectWindow(&window);
  SeedEngine(HarnessMain);
  for (int i = 0; i < 1000 && g_core.CoreStatus != kCoreParked; ++i) {
    ResumeCore();
    // As the window side's timer does: the status bar takes the last error report.
    if (g_errors.PendingErrorWord) {
      run.status_words.push_back(g_errors.PendingErrorWord);
      g_errors.PendingErrorWord = 0;
    }
    ServeEngineRequest();
  }
  ReleaseEngine();
  ConnectWindow(&previous);
  CurrentRun() = nullptr;
  return run;
}

}  // namespace zl::test
