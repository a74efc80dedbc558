#include "engine/dispatch.h"

#include "engine/help_text.h"
#include "engine/line_exec.h"

#include <cstring>

#include "engine/args.h"
#include "engine/builtin_table.h"
#include "engine/core_main.h"
#include "engine/gui_request.h"
#include "engine/interpreter.h"
#include "engine/macro_store.h"
#include "engine/messages.h"
#include "engine/option_command.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "engine/time_command.h"

namespace zl {

void RunBuiltinCommand(uint8_t code, std::string_view line, size_t name_length) {
  size_t n = std::min(line.size(), kExecuteBufferBytes - 1);
  std::memcpy(g_parse.ExecuteBuffer, line.data(), n);
  g_parse.ExecuteBuffer[n] = '\0';
  g_parse.ParseCursor = g_parse.ExecuteBuffer + std::min(name_length, n);
  DispatchCommand(code);
  Symbols().EndCommand();
}

void DispatchCommand(uint8_t code) {
  // Afterwards, always (an abort included): the per-command marks of the target side.
  struct After {
    ~After() { Target().EndCommand(); }
  } after;
  if (g_parse.ExecuteBuffer[0] == '\0') return;
  if (code < kCodeFirstCommand) {
    CommandError();
    return;
  }
  struct Running {
    Running() { SetInterpreterState(kInterpHandler); }
    ~Running() { SetInterpreterState(kInterpIdle); }
  } running;
  CommandHandlerFor(code)();
}

void CommandError() {
  g_parse.CommandHelpCode = 0;
  ReportCommandError(kMsgCommandError);
}

void InternalError() {
  SelectCommandPane();
  AbortWithMessage(kMsgInternalError);
}

void PromptCommand() {
  char c = *SkipBlanks();
  if (static_cast<uint8_t>(c) > 32) g_settings.PromptChar = static_cast<uint8_t>(c);
}

void RadixCommand() {
  const char* p = SkipBlanks();
  if (std::strncmp(p, "16", 2) == 0) {
    SetInputRadix(16);
  } else if (std::strncmp(p, "10", 2) == 0) {
    SetInputRadix(10);
  } else {
    ReportCommandError(kMsgBadData);
  }
}

void SetInputRadix(int16_t radix) {
  g_parse.InputRadix = radix == 10 ? 10 : 16;
  RequestRefresh();
  PostDisplaySetting();
}

void VersionCommand() { PrintBanner(); }

void ExitCommand() {
  Target().FlushFlash();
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
  // The Command window gets the lines: every command's, or the named command's syntax.
  const std::string text = BuiltinHelpText(std::string_view(word, n));
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    OutChar('\n');
    OutString(std::string_view(text).substr(at, end - at));
    at = end + 1;
    if (n == 0 && NextOutputLine()) break;
  }
  PostGuiRequest(kReqHelpTopic, entry && entry.builtin ? HelpId(entry.code) : 0u);
}

}  // namespace zl
