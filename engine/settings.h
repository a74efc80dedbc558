// Engine-wide settings words set at start-up and changed by commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/startup_options.h"

namespace zl {

struct EngineSettings {
  int16_t PromptChar = '>';  // the prompt character; ">" at start-up, changed by PRMPT
  int16_t CaseSensitiveNames = 1;  // OPTION: symbol names compare with case (1) or ignoring it (0)
  StartupSettings startup;   // what the start-up options set
  std::string StartupText;   // the start-up command string the window side builds
  // The program's version texts (shown by the banner and the about box).
  std::string product_name = "ZELMARO";
  std::string file_version = "0.1.0";
  std::string legal_copyright;
};
extern EngineSettings g_settings;
void ResetSettingsState();

// The start-up command string (the hosts' options, before the engine starts), which the
// window side's pseudo-keys also use as their action text (a command to echo, a file and
// line to show).
void SetStartupText(std::string_view cp932);
void SetActionText(std::string_view cp932);
// The user interface in English from now on (a first Code window titled "Code").
void SetEnglishTexts();
// The program's version texts, shown by the banner and the about box.
void SetVersionTexts(std::string_view product, std::string_view version, std::string_view copyright);
// The case-sensitivity flag of symbol look-up (OPTION's).
void SetCaseSensitiveNames(bool on);

}  // namespace zl
