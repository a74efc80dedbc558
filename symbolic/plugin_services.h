// The services handed to the debugging plug-in (engine/plugin_api.h) and the effects of
// the requests they post, which the engine carries out at its key wait.
#pragma once

#include <cstdint>
#include <string>

#include "engine/plugin_api.h"

namespace zl {

// The 43 services, in the order of their numbers.
const QexServiceTable* PluginServiceTable();

// A request posted by a service (PluginRequestCode), inside the engine.
void CarryOutPluginRequest(int32_t code, int32_t arg, const std::string& text);

}  // namespace zl
