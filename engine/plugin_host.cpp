#include "engine/plugin_host.h"

namespace zl {

PluginHostState g_plugin;

void ServicePluginRequest() {}

void NotifyPlugin(uint8_t) {}

void ResetPluginHostState() { g_plugin = PluginHostState{}; }

}  // namespace zl
