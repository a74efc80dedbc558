#include "engine/plugin_host.h"

namespace zl {

PluginHostState g_plugin;

void ServicePluginRequest() {}

void ResetPluginHostState() { g_plugin = PluginHostState{}; }

}  // namespace zl
