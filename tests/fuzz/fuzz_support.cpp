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
#include "target/wait.h"
#include "tests/engine/engine_harness.h"

namespace zl::fuzz {

namespace fs = std::filesystem;

namespace {

// Resumes, and bytes printed into the Command pane, before the host closes the program;
// then resumes before the run counts as a hang. A command file costs about two resumes
// per character; the fuzzers' inputs stay below the budgets unless they loop or wait.
constexpr int kResumeBudget = 20000;
constexpr size_t kPrintBudget = 64 * 1024;
constexpr int kExitBudget = 20000;
// The session's clock advances this much at each reading, so that the throttled polls
// of long commands yield at once and WAIT counts resumes, not seconds.
constexpr uint64_t kClockStepMs = 100;

uint64_t g_clock_ms = 0;
uint64_t SessionClock() {
  return g_clock_ms += kClockStepMs;
}

size_t g_printed = 0;
void CountPrinted(uint8_t c) {
  ++g_printed;
  static const bool echo = std::getenv("ZLFUZZ_ECHO") != nullptr;
  if (echo) std::fputc(c == '\r' ? '\n' : c, stderr);
}

// Every engine state group a session uses, back to its start: the engine tests' reset and
// the groups of input, files and waits.
void ResetEngine() {
  test::ResetEngineState();
  ResetOutputLogForTests();
  ResetLineExecForTests();
  ResetCommandFileForTests();
  ResetInputForTests();
  ResetKeyboardForTests();
  ResetLineEditorForTests();
  ResetStateFileForTests();
  ResetWaitForTests();
  QuitFlag = 0;
}

// The list of request 12: the engine hands one item per resume; its last one is taken.
void ServeList() {
  for (uint32_t i = 0, n = g_gui_request.p2; i < n && g_core.CoreStatus != kCoreParked; ++i)
    ResumeCore();
}

void ServeRequest() {
  switch (g_gui_request.CoreRequest) {
    case kReqMessageBox:
      g_gui_request.answer = 0;
      break;
    case kReqHistoryList:
      ServeList();
      break;
    default:
      break;  // window refreshes and dialogs have nothing to do here
  }
  g_gui_request.CoreRequest = kReqNone;
}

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
  ResetEngine();
  g_clock_ms = 0;
  g_wait_hooks.clock_ms = SessionClock;
  g_settings.StartupText = session.options;
  g_printed = 0;
  g_screen_hooks.command_tap = CountPrinted;
  SeedEngine(CoreMain);
  g_window_input.windows_exist = true;
  size_t next_key = 0;
  int closed_at = -1;  // the resume at which the host closed the program
  for (int resumes = 0; g_core.CoreStatus != kCoreParked; ++resumes) {
    if (closed_at < 0 && (resumes >= kResumeBudget || g_printed > kPrintBudget))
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
    if (g_gui_request.CoreRequest != kReqNone) {
      ServeRequest();
      continue;
    }
    if (g_core.CoreStatus != kCoreWaiting || closed_at >= 0 || !InputUsedUp()) continue;
    if (next_key < session.keys.size())
      CoreInputEvent = session.keys[next_key++];
    else
      closed_at = resumes;
  }
  ReleaseEngine();
  g_wait_hooks.clock_ms = nullptr;
  g_screen_hooks.command_tap = nullptr;
}

}  // namespace zl::fuzz
