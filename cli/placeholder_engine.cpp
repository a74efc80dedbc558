#include "cli/placeholder_engine.h"

#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/screen.h"
#include "target/errors.h"

namespace zl {

namespace {
std::string g_startup_text;

void Print(const std::string& s) {
  for (unsigned char c : s) ConsoleOut(c);
}

// Waits for a line of pending input; false when the window side is closing.
bool ReadLine(std::string* line) {
  for (;;) {
    std::string& pending = g_host_input.PendingInputString;
    size_t cr = pending.find('\r');
    if (cr != std::string::npos) {
      *line = pending.substr(0, cr);
      pending.erase(0, cr + 1);
      return true;
    }
    if (g_host_input.exit_requested) return false;
    g_core.CoreStatus = kCoreWaiting;
    YieldToGui();
    g_core.CoreStatus = kCoreRunning;
  }
}
}  // namespace

void SetPlaceholderStartupText(const std::string& text) { g_startup_text = text; }

void PlaceholderEngineMain() {
  InstallFatalMessageHook();
  AllocScreenBuffers();
  SetConsoleLayout(40, 40 * 10 / 13);
  SelectCommandPane();
  LocateCursor(0, static_cast<int16_t>(g_screen.ConsoleLastRow - 1));
  Print("ZELMARO\n");
  std::string line;
  while (true) {
    Print(">");
    if (!ReadLine(&line)) break;
    Print(line + "\n");
  }
  g_gui_request.CoreRequest = kReqClose;
  FinishEngine();
}

}  // namespace zl
