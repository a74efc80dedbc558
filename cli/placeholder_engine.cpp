#include "cli/placeholder_engine.h"

#include <cctype>
#include <sstream>

#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/keyboard.h"
#include "engine/line_editor.h"
#include "engine/output.h"
#include "engine/screen.h"
#include "engine/state_file.h"
#include "target/errors.h"

namespace zl {

namespace {
std::string g_startup_text;

void Print(const std::string& s) { OutString(s); }

bool HasPrefixNoCase(const std::string& word, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= word.size() || std::toupper(static_cast<unsigned char>(word[i])) != prefix[i]) return false;
  return true;
}

// The key-file options: -KEY<file> replays, -LOG<file> logs (one name: the last wins);
// -TWEXO rebinds Ctrl-X and Ctrl-E.
void TakeKeyOptions() {
  std::istringstream words(g_startup_text);
  std::string word, name;
  int kind = 0;  // 1 replay, 2 log
  while (words >> word) {
    if (HasPrefixNoCase(word, "-KEY")) {
      kind = 1;
      name = word.substr(4);
    } else if (HasPrefixNoCase(word, "-LOG")) {
      kind = 2;
      name = word.substr(4);
    } else if (HasPrefixNoCase(word, "-TWEXO")) {
      ApplyTwexoKeys();
    }
  }
  if (kind == 1 && !name.empty()) OpenKeyReplay(name);
  if (kind == 2 && !name.empty()) OpenKeyLog(name);
}
}  // namespace

void SetPlaceholderStartupText(const std::string& text) { g_startup_text = text; }

void PlaceholderEngineMain() {
  InstallFatalMessageHook();
  AllocScreenBuffers();
  SetConsoleLayout(40, 40 * 10 / 13);
  SelectCommandPane();
  LocateCursor(0, static_cast<int16_t>(g_screen.ConsoleLastRow - 1));
  TakeKeyOptions();
  Print("ZELMARO\n");
  LoadStateFile();
  MarkAbortPointValid();
  std::string line;
  for (;;) {
    Print(">");
    RunAbortable([&] { ReadEditedLine(line); });
    Print("\n");
  }
}

}  // namespace zl
