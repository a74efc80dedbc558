#include "engine/settings.h"

namespace zl {

EngineSettings g_settings;

}  // namespace zl
