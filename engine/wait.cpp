#include "engine/wait.h"

#include "engine/command_file.h"
#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/line_editor.h"
#include "engine/line_exec.h"
#include "engine/output.h"
#include "engine/plugin_host.h"
#include "engine/ports.h"
#include "engine/pseudo_keys.h"
#include "engine/screen.h"
#include "engine/source_files.h"

namespace zl {

WaitState g_wait;

namespace {
constexpr uint64_t kPluginQuietMs = 1000;
constexpr uint16_t kStatusPluginWait = 13;
}  // namespace

uint64_t GetTickCountMs() { return Window().Milliseconds(); }

int WaitForWindowSide(uint16_t status) {
  if (g_plugin.running_mark) {
    uint64_t now = GetTickCountMs();
    if (status == kStatusPluginWait) {
      g_wait.status13_noted = true;
      g_wait.status13_ms = now;
    } else if (g_wait.status13_noted && now - g_wait.status13_ms < kPluginQuietMs) {
      return 0;
    }
  } else {
    g_wait.status13_noted = false;
  }

  g_core.CoreStatus = status;
  if (status == kCoreWaiting) {
    g_screen.scrolls_since_wait = 0;
    Target().ClearHangNotice();
    CloseSourceFiles();
    if (Target().TakeHistoryRefresh()) PostGuiRequest(kReqRefreshHistory);
  }
  g_core.CoreStatus = status;  // a request posted above may have changed it
  g_wait.report_wait = false;
  YieldToGui();
  g_wait.time_wait = false;
  ServicePluginRequest();
  g_core.CoreStatus = kCoreRunning;

  InputEvent& e = CoreInputEvent;
  if (e.special == kExitPseudoKey && g_core.CoreActive) {
    // The window side is closing: the exit is carried out from any wait, even inside a
    // command or a macro that only polls for keys.
    e.special = 0;
    g_key_record = {static_cast<uint8_t>(e.shift), kExitPseudoKey, 0};
    DispatchConsoleCode();
  }
  if (IsPseudoKey(e.special)) {
    // A window action: carried whole; the event keeps it until a key read takes it.
    g_key_record = {static_cast<uint8_t>(e.shift), e.special, 0};
    return 1;
  }
  g_key_record = {static_cast<uint8_t>(e.shift), static_cast<uint16_t>(e.special & 0xFF),
                  static_cast<uint8_t>(e.character)};
  e.character = 0;
  e.special = 0;
  return g_key_record.present() ? 1 : 0;
}

int WaitForTime() {
  g_wait.time_wait = true;
  return WaitForWindowSide(kCorePolling);
}

void StartEventThrottle() {
  g_wait.last_poll_ms = GetTickCountMs();
  g_wait.poll_interval_ms = 300;
}

int PollGuiEventsThrottled() {
  uint64_t now = GetTickCountMs();
  if (now - g_wait.last_poll_ms >= g_wait.poll_interval_ms) {
    g_wait.poll_interval_ms = 100;
    g_wait.last_poll_result = WaitForWindowSide(kCorePolling);
    g_wait.last_poll_ms = GetTickCountMs();
  }
  return g_wait.last_poll_result;
}

namespace {

// The window side's turn while the "<" file is read, as often as a long operation polls:
// ESC closes the file and ends the line, Ctrl-S pauses until another key. Returns the
// character that ends the line, or 0.
uint8_t CommandFileTurn() {
  g_key_record = KeyRecord{};
  PollGuiEventsThrottled();
  uint8_t typed = IsPseudoKey(g_key_record.special) ? 0 : g_key_record.character;
  if (typed == kEsc) {
    StopScriptsOnEsc();
    return '\r';
  }
  if (typed == 19) {
    while (!GetRawKey()) {
    }
  }
  return 0;
}

}  // namespace

uint8_t WaitForInput() {
  constexpr int kTicksPerSourceClose = 50;
  PlaceCaret();
  int ticks_seen = g_keyboard.replay_ticks_total;
  uint8_t c = 0;
  for (;;) {
    if (IsCommandFileOpen()) {
      g_keyboard.edit_code = 0;
      c = CommandFileTurn();
      if (!c) {
        int from_file = ReadCommandFileChar();
        c = from_file >= 0 ? static_cast<uint8_t>(from_file) : 0;
      }
    } else {
      Target().PollRunningTarget();
      c = GetKey();
      // A key its handler took may have moved the code cursor: the caret follows it.
      if (c == 0 && (g_key_record.special != 0 || g_key_record.character != 0)) PlaceCaret();
    }
    if (c != 0 && c != 3) break;
    if (g_keyboard.replay_ticks_total - ticks_seen >= kTicksPerSourceClose) {
      ticks_seen = g_keyboard.replay_ticks_total;
      CloseSourceFiles();
    }
  }
  Target().ClearDumpContinuation();
  return c;
}

void ResetWaitState() {
  g_wait = WaitState{};
}

}  // namespace zl
