#include "engine/settings.h"

namespace zl {

EngineSettings g_settings;

void ResetSettingsState() { g_settings = EngineSettings{}; }

}  // namespace zl
