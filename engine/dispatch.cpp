#include "engine/dispatch.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/args.h"
#include "engine/builtin_table.h"
#include "engine/gui_request.h"
#include "engine/macro_store.h"
#include "engine/output.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "target/time_command.h"

namespace zl {

DispatchHooks g_dispatch_hooks;

void RunBuiltinCommand(uint8_t code, std::string_view line, size_t name_length) {
  size_t n = std::min(line.size(), kExecuteBufferBytes - 1);
  std::memcpy(g_parse.ExecuteBuffer, line.data(), n);
  g_parse.ExecuteBuffer[n] = '\0';
  g_parse.ParseCursor = g_parse.ExecuteBuffer + std::min(name_length, n);
  DispatchCommand(code);
  if (g_dispatch_hooks.sort_symbol_index) g_dispatch_hooks.sort_symbol_index();
  if (g_dispatch_hooks.clear_print_state) g_dispatch_hooks.clear_print_state();
}

void DispatchCommand(uint8_t code) {
  // Afterwards, always (an abort included): the per-command marks of the target side.
  struct After {
    ~After() {
      if (g_dispatch_hooks.invalidate_read_cache) g_dispatch_hooks.invalidate_read_cache();
      if (g_dispatch_hooks.clear_lost_connection) g_dispatch_hooks.clear_lost_connection();
    }
  } after;
  if (g_parse.ExecuteBuffer[0] == '\0') return;
  if (code < kCodeFirstCommand) {
    CommandError();
    return;
  }
  struct Running {
    Running() { g_parse.InterpreterState = 1; }
    ~Running() { g_parse.InterpreterState = 0; }
  } running;
  CommandHandlerTable()[code - kCodeFirstCommand]();
}

void CommandError() {
  g_parse.CommandHelpCode = 0;
  ReportCommandError(34);
}

void InternalError() {
  SelectCommandPane();
  AbortWithMessage(114);
}

void PromptCommand() {
  char c = *SkipBlanks();
  if (static_cast<uint8_t>(c) > 32) g_settings.PromptChar = static_cast<uint8_t>(c);
}

void RadixCommand() {
  const char* p = SkipBlanks();
  if (std::strncmp(p, "16", 2) == 0) {
    g_parse.InputRadix = 16;
  } else if (std::strncmp(p, "10", 2) == 0) {
    g_parse.InputRadix = 10;
  } else {
    ReportCommandError(1);
    return;
  }
  RequestRefresh();
  if (g_dispatch_hooks.post_display_setting) g_dispatch_hooks.post_display_setting();
}

void VersionCommand() {
  if (g_dispatch_hooks.print_banner) g_dispatch_hooks.print_banner();
}

void ExitCommand() {
  if (g_dispatch_hooks.flush_flash) g_dispatch_hooks.flush_flash();
  // The window side asks for confirmation; when it does not close, the next command runs.
  PostGuiRequest(kReqClose);
}

void TimeWordCommand() {
  SkipBlanks();
  TimeCommand(MatchKeyword("CLR") == 0 ? 1 : 0);
}

void MemCommand() {}

void HelpCommand() {
  // The entry named by the word (up to a blank or a comma); a word that names no built-in
  // command gives topic 0.
  const char* word = SkipBlanks();
  size_t n = 0;
  while (static_cast<uint8_t>(word[n]) > ' ' && word[n] != ',') ++n;
  MacroEntry entry = FindMacroExact(std::string_view(word, n));
  PostGuiRequest(kReqHelpTopic, entry && entry.builtin ? entry.code - 0x80u : 0u);
}

void DelayMs(uint16_t n) { std::this_thread::sleep_for(std::chrono::milliseconds(n)); }

}  // namespace zl
