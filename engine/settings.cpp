/*
 * Holds one global settings object and the setters that overwrite its fields. The start-up string
 * and the action text go into the same StartupText field, so the later of the two calls replaces
 * the earlier text.
 */
#include "engine/settings.h"

namespace zl {

EngineSettings g_settings;

void ResetSettingsState() { g_settings = EngineSettings{}; }

void SetStartupText(std::string_view cp932) { g_settings.StartupText.assign(cp932); }
void SetActionText(std::string_view cp932) { g_settings.StartupText.assign(cp932); }
void SetEnglishTexts() { g_settings.startup.UiLanguage = 0; }
void SetVersionTexts(std::string_view product, std::string_view version, std::string_view copyright) {
  g_settings.product_name = product;
  g_settings.file_version = version;
  g_settings.legal_copyright = copyright;
}
void SetCaseSensitiveNames(bool on) { g_settings.CaseSensitiveNames = on ? 1 : 0; }

}  // namespace zl
