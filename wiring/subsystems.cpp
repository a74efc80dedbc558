#include "wiring/subsystems.h"

#include "engine/builtin_table.h"
#include "engine/ports.h"
#include "symbolic/symbol_service.h"
#include "wiring/builtin_commands.h"

namespace zl {

namespace {
SymbolService g_symbol_service;
}  // namespace

void ConnectSubsystems(WindowPort* window) {
  InstallBuiltinCommands(ProgramBuiltinCommands());
  ConnectTarget(nullptr);  // no target provider yet: the least implementation
  ConnectSymbols(&g_symbol_service);
  ConnectWindow(window);
}

}  // namespace zl
