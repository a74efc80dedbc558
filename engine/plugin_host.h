// The host side of the optional debugging plug-in: what the engine's waits need of it.
// Loading a plug-in and its services come with the plug-in host; until then no plug-in
// runs and no request is ever pending.
#pragma once

#include <cstdint>

namespace zl {

struct PluginHostState {
  bool running_mark = false;  // set by run control while the plug-in's target runs
};
extern PluginHostState g_plugin;

// Runs a request the plug-in posted (codes 0 and 255 are none).
void ServicePluginRequest();
// Status codes the plug-in is told.
constexpr uint8_t kPluginProgramOnlyLoad = 80;  // a program-only load starts

// Tells the plug-in a status code. No plug-in runs until the plug-in host loads one.
void NotifyPlugin(uint8_t status);

void ResetPluginHostState();

}  // namespace zl
