/*
 * Sets up the screen and the key options, then loops for ever: it prompts, reads an edited line
 * and ends the row, doing nothing else with the text. The start-up text has to be set before the
 * main function runs, because its key options are taken just once, ahead of the banner.
 */
#include "cli/placeholder_engine.h"

#include <cstdlib>

#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/keyboard.h"
#include "engine/line_editor.h"
#include "engine/output.h"
#include "engine/screen.h"
#include "engine/startup_options.h"
#include "engine/state_file.h"
#include "target/errors.h"

namespace zl {

namespace {
std::string g_startup_text;

void Print(const std::string& s) {
  OutString(s);
}

// The key-file options: -KEY<file> replays, -LOG<file> logs; -TWEXO rebinds two keys.
void TakeKeyOptions() {
  StartupSettings settings;
  auto read_decimal = [](std::string_view text, uint32_t* value) {
    std::string digits(text);
    char* end = nullptr;
    *value = static_cast<uint32_t>(std::strtoul(digits.c_str(), &end, 10));
    // strtoul stops at the first character that is no digit, so "12x" leaves end on the x and is
    // refused. An empty text also leaves end on a terminator, hence the separate test.
    return end && *end == 0 && !digits.empty();
  };
  ParseStartupOptions(g_startup_text, &settings, read_decimal,
                      [](const std::string&, std::string*) { return false; });
  if (settings.TwexoKeys) ApplyTwexoKeys();
  if (settings.key_file_name.empty()) return;
  if (settings.key_replay) OpenKeyReplay(settings.key_file_name);
  if (settings.key_log) OpenKeyLog(settings.key_file_name);
}
}  // namespace

void SetPlaceholderStartupText(const std::string& text) {
  g_startup_text = text;
}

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
