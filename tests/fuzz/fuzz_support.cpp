#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/command_file.h"
#include "engine/core_main.h"
#include "engine/keyboard.h"
#include "engine/line_editor.h"
#include "engine/line_exec.h"
#include "engine/output_log.h"
#include "engine/state_file.h"
#include "engine/ports.h"
#include "engine/window_port.h"
#include "tests/engine/engine_harness.h"
#include "wiring/subsystems.h"

namespace zl::fuzz {

namespace fs = std::filesystem;

namespace {

// Resumes, and bytes printed into the Command pane, before the host closes the program;
// then resumes before the run counts as a hang. A command file costs about two resumes
// per character; the fuzzers' inputs stay below the budgets unless they loop or wait.
constexpr int kResumeBudget = 20000;
constexpr size_t kPrintBudget = 64 * 1024;
constexpr int kExitBudget = 20000;
// How far the session clock advances at each reading.
constexpr uint64_t kClockStepMs = 100;
constexpr const char* kConfigFile = "ZLXQM32X.CFG";

// The fuzz session's window side: a clock that advances at each reading, so that the
// throttled polls of long commands yield at once and WAIT counts resumes, not seconds;
// boxes answered no; lists taken item by item; what the Command pane shows counted.
class SessionWindow : public WindowPort {
 public:
  void ServeRequest(GuiRequestBlock& r) override {
    if (r.CoreRequest != kReqHistoryList) return;  // boxes answer 0; refreshes need nothing
    // The engine hands one list item per resume; its last one is taken.
    for (uint32_t i = 0, n = r.p2; i < n && g_core.CoreStatus != kCoreParked; ++i) ResumeCore();
  }
  uint32_t ShowMessageBox(std::string_view, std::string_view, BoxKind) override { return 0; }
  void CommandPaneByte(uint8_t c) override {
    ++printed;
    static const bool echo = std::getenv("ZLFUZZ_ECHO") != nullptr;
    if (echo) std::fputc(c == '\r' ? '\n' : c, stderr);
  }
  uint64_t Milliseconds() override { return clock_ms += kClockStepMs; }

  uint64_t clock_ms = 0;
  size_t printed = 0;
};

// Nothing is left for the engine to read: no pending text, no "<" file, no key replay.
bool InputUsedUp() {
  return !PendingInputString.active() && !IsCommandFileOpen() && g_keyboard.replay == nullptr;
}

}  // namespace

const std::string& EnterCleanWorkDir() {
  // Kept for the whole process (never destroyed), so that the exit handler can remove it.
  static const std::string* dir = [] {
    std::string pattern = (fs::temp_directory_path() / "zlfuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      std::perror("zlfuzz: mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(*dir, ignored);
    });
    return new std::string(pattern);
  }();
  fs::current_path(*dir);
  for (const fs::directory_entry& e : fs::directory_iterator(*dir)) fs::remove_all(e.path());
  return *dir;
}

void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "zlfuzz: cannot write %s\n", name.c_str());
    std::abort();
  }
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<InputEvent> Typed(std::string_view text) {
  std::vector<InputEvent> keys;
  for (char c : text) keys.push_back(Key(static_cast<uint8_t>(c)));
  return keys;
}

void RunEngineSession(const EngineSession& session) {
  // Every run reads the configuration file of its folder: the sample set-up's, unless
  // the target wrote its own.
  if (!fs::exists(kConfigFile)) fs::copy_file(fs::path(ZL_RESOURCE_DIR) / "sample" / kConfigFile, kConfigFile);
  SessionWindow window;
  test::ResetEngineState();
  g_settings.StartupText = session.options;
  // Wired as zelmaro-cli wires it: the subsystems, then the probe opened before the engine.
  if (!OpenProgram(&window, session.options)) {
    ResetAllState();
    return;
  }
  SeedEngine(CoreMain);
  g_window_input.windows_exist = true;
  size_t next_key = 0;
  int closed_at = -1;  // the resume at which the host closed the program
  for (int resumes = 0; g_core.CoreStatus != kCoreParked; ++resumes) {
    if (closed_at < 0 && (resumes >= kResumeBudget || window.printed > kPrintBudget))
      closed_at = resumes;
    if (closed_at >= 0) {
      if (resumes - closed_at > kExitBudget) {
        std::fprintf(stderr, "zlfuzz: the engine did not end when the program was closed\n");
        std::abort();
      }
      // The window side closes the program; the replay's remaining waits are skipped.
      CoreInputEvent.special = kExitPseudoKey;
      g_keyboard.TM_MAX = 0;
      g_keyboard.TM_KEY = 0;
      g_keyboard.replay_ticks = 0;
    }
    ++g_window_input.tick;
    ResumeCore();
    if (ServeEngineRequest()) continue;
    if (g_core.CoreStatus != kCoreWaiting || closed_at >= 0 || !InputUsedUp()) continue;
    if (next_key < session.keys.size())
      CoreInputEvent = session.keys[next_key++];
    else
      closed_at = resumes;
  }
  ReleaseEngine();
  CloseProgram();
  ResetAllState();
}

}  // namespace zl::fuzz
