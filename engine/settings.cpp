#include "engine/settings.h"

namespace zl {

EngineSettings g_settings;

void PostDisplaySetting() {}

}  // namespace zl
