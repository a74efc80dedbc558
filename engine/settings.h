// Engine-wide settings words set at start-up and changed by commands.
#pragma once

#include <cstdint>

namespace zl {

struct EngineSettings {
  int16_t PromptChar = '>';  // the prompt character; ">" at start-up, changed by PRMPT
};
extern EngineSettings g_settings;

}  // namespace zl
