#include "wiring/subsystems.h"

#include <string>

#include "engine/builtin_table.h"
#include "engine/codec.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "engine/plugin_host.h"
#include "engine/ports.h"
#include "engine/strings.h"
#include "symbolic/plugin_services.h"
#include "symbolic/symbol_service.h"
#include "target/probe_link.h"
#include "target/target_service.h"
#include "wiring/builtin_commands.h"

namespace zl {

namespace {
TargetService g_target_service;
SymbolService g_symbol_service;
}  // namespace

void ConnectSubsystems(WindowPort* window) {
  InstallBuiltinCommands(ProgramBuiltinCommands());
  ConnectTarget(&g_target_service);
  ConnectSymbols(&g_symbol_service);
  ConnectWindow(window);
}

bool OpenProgram(WindowPort* window, std::string_view startup_options) {
  ConnectSubsystems(window);
  return OpenProbe(startup_options) == 0;
}

void StartPlugin(void* window, std::string_view startup_options) {
  std::string error;
  const std::string path = PluginPath(startup_options);
  if (LoadPlugin(path, window, PluginServiceTable(), &error) == 0) return;
  // Only a library named by the option is missed when it is not there.
  if (error.empty() && !PluginOptionFile(startup_options).empty()) error = Utf8ToCp932(path) + "\n" + "No such file";
  if (error.empty()) return;
  Window().ShowMessageBox(kErrorCaption, std::string(StringText(kStringPluginRefused)) + "\n" + error, BoxKind::kError);
}

void CloseProgram() {
  UnloadPlugin();  // a host that has not unloaded it yet
  CloseProbeSession();
  ConnectSubsystems(nullptr);
}

}  // namespace zl
