#include "engine/core_main.h"

#include <cfenv>
#include <csignal>
#include <fstream>
#include <iterator>

#include "engine/args.h"
#include "engine/codec.h"
#include "engine/coroutine.h"
#include "engine/dispatch.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/keyboard.h"
#include "engine/line_exec.h"
#include "engine/macro_store.h"
#include "engine/messages.h"
#include "engine/option_command.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "engine/state_file.h"
#include "engine/strings.h"

namespace zl {

namespace {

constexpr size_t kSourceListFileBytes = 16384;

// Decimal numbers of the options; the evaluator's radix prefixes still apply.
bool ReadOptionDecimal(std::string_view text, uint32_t* value) {
  SavedCommandError saved;
  std::string copy(text);
  SetParseText(copy.c_str());
  uint32_t v = ArgDecimal();
  bool ok = g_parse.CommandErrorFlag == 0 && *g_parse.ParseCursor == '\0';
  if (ok) *value = v;
  return ok;
}

bool ReadSourceListFile(const std::string& name, std::string* text) {
  std::ifstream in(HostFileName(name), std::ios::binary);
  if (!in) return false;
  std::string bytes(kSourceListFileBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  *text = DecodeTextFile(bytes);
  return true;
}

// A file named at start-up that cannot be opened or created: its message and name, shown
// even while the built-in definitions are fed silently; start-up goes on without it.
void ReportStartupFile(int message, const std::string& name) {
  uint8_t output_on = g_output.ConsoleOutputOn;
  g_output.ConsoleOutputOn = 1;
  ShowMessageId(message);
  PrintMessage(" : %s\n", {FormatValue(name)});
  g_output.ConsoleOutputOn = output_on;
}

bool PromptStillOnScreen() {
  return g_output.LastOutChar == static_cast<uint8_t>(g_settings.PromptChar) &&
         g_screen.CurrentPane == kCommandPane && g_screen.cur.col == 1 &&
         g_screen.cur.row == g_screen.ConsoleLastRow - 1;
}

void Startup() {
  EngineSettings& s = g_settings;
  // 1. Defaults, geometry and the cursor.
  ClearCommandError();
  s.startup = StartupSettings{};
  SetParseText("");
  // 3-6. The options.
  std::string options = s.StartupText;
  s.StartupText.clear();
  ParseStartupOptions(options, &s.startup, ReadOptionDecimal, ReadSourceListFile);
  if (s.startup.option_error) {
    std::string text = OptionErrorText(s.startup);
    ShowFatalMessage(0, text.c_str());
  }
  // 7. The source directory list.
  if (s.startup.has_source_dirs) s.StartupText = s.startup.SourceDirList;
  // 8. The macro store; the built-in definitions are fed through the command loop.
  AllocMacroStore(s.startup.macro_store_unit);
  // 9. Floating-point exceptions stay masked (the host default). A file-size limit makes
  // a write fail, which is reported, instead of ending the program.
  std::feclearexcept(FE_ALL_EXCEPT);
  std::signal(SIGXFSZ, SIG_IGN);
  // 10. The target.
  Target().InitializeTarget(0);
  // 11. Screen and debugging-information store.
  AllocScreenBuffers();
  Symbols().AllocateStore(s.startup.DebugStoreBlocks);
  // 12. Key files: one that cannot be created or opened is off, and reported after the banner.
  int key_file_message = 0;
  if (s.startup.key_log && !s.startup.key_file_name.empty() && !OpenKeyLog(s.startup.key_file_name))
    key_file_message = kMsgCannotCreateFile;
  if (s.startup.key_replay && !s.startup.key_file_name.empty() && !OpenKeyReplay(s.startup.key_file_name))
    key_file_message = kMsgNoSuchFile;
  if (s.startup.twexo_keys) ApplyTwexoKeys();
  // 13. The console.
  ClearScreenRows(g_screen.ConsoleLastRow + 1);
  s.PromptChar = '>';
  int16_t last = g_screen.ConsoleLastRow;
  SetConsoleLayout(last, static_cast<int16_t>(last * 10 / 13));
  SelectCommandPane();
  LocateCursor(0, static_cast<int16_t>(last - 1));
  ConsoleLayoutHook();
  // 14. Banner and the code at the PC.
  g_output.ConsoleOutputOn = 1;
  PostDisplaySetting();
  PrintBanner();
  if (key_file_message) ReportStartupFile(key_file_message, s.startup.key_file_name);
  CodePane().ShowCodeAtPc();
  // 15. The built-in definitions are fed silently.
  g_output.ConsoleOutputOn = 0;
  // 16. The state file; one that cannot be read is reported and left as it is, and so is
  // one that another session of the folder holds (this session does not save it).
  if (!LoadStateFile())
    ReportStartupFile(kMsgNoSuchFile, kStateFileName);
  else if (StateFileHeldElsewhere())
    ReportStartupFile(kMsgStateFileHeldElsewhere, kStateFileName);
}

}  // namespace

void PrintBanner() {
  const EngineSettings& s = g_settings;
  PrintMessage("\n%s Version %s\n", {FormatValue(s.product_name), FormatValue(s.file_version)});
  if (!s.legal_copyright.empty()) PrintMessage("%s\n", {FormatValue(s.legal_copyright)});
  Target().PrintProbeVersion();
}

void NewPrompt() {
  if (g_output.LastOutChar != '\n') OutChar('\n');
  SelectCommandPane();
  LocateCursor(0, static_cast<int16_t>(g_screen.ConsoleLastRow - 1));
  OutChar(static_cast<uint8_t>(g_settings.PromptChar));
}

void CoreExitHook() { Target().DropFlashCopies(); }

void CoreMain() {
  Startup();
  // 17. The command loop; every abort comes back to its top.
  for (;;) {
    RunAbortable([] {
      g_exec.at_prompt = false;
      Target().FinishStop();
      UndoMacroDefinition();
      bool skip_prompt = PromptStillOnScreen();
      for (;;) {
        if (!skip_prompt) NewPrompt();
        skip_prompt = false;
        g_exec.at_prompt = true;
        FetchCommandLine();
        g_exec.at_prompt = false;
        MarkAbortPointValid();
        ExecuteInputLine();
      }
    });
  }
}

}  // namespace zl
