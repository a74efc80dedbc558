#include "engine/settings.h"

namespace zl {

EngineSettings g_settings;

void ResetSettingsState() { g_settings = EngineSettings{}; }

void PostDisplaySetting() {}

}  // namespace zl
