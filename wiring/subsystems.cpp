#include "wiring/subsystems.h"

#include "engine/builtin_table.h"
#include "engine/ports.h"
#include "symbolic/code_pane_service.h"
#include "symbolic/symbol_service.h"
#include "target/probe_link.h"
#include "target/target_service.h"
#include "wiring/builtin_commands.h"

namespace zl {

namespace {
TargetService g_target_service;
SymbolService g_symbol_service;
CodePaneService g_code_pane_service;
}  // namespace

void ConnectSubsystems(WindowPort* window) {
  InstallBuiltinCommands(ProgramBuiltinCommands());
  ConnectTarget(&g_target_service);
  ConnectSymbols(&g_symbol_service);
  ConnectCodePane(&g_code_pane_service);
  ConnectWindow(window);
}

bool OpenProgram(WindowPort* window, std::string_view startup_options) {
  ConnectSubsystems(window);
  return OpenProbe(startup_options) == 0;
}

void CloseProgram() {
  CloseProbeSession();
  ConnectSubsystems(nullptr);
}

}  // namespace zl
