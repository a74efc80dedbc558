#include "wiring/subsystems.h"

#include <iterator>
#include <string>

#include "debuginfo/frame_views.h"
#include "engine/builtin_table.h"
#include "engine/codec.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "engine/plugin_host.h"
#include "engine/ports.h"
#include "engine/strings.h"
#include "symbolic/code_pane_service.h"
#include "symbolic/history_view.h"
#include "symbolic/plugin_services.h"
#include "symbolic/symbol_service.h"
#include "symbolic/variable_views.h"
#include "target/probe_link.h"
#include "target/target_service.h"
#include "target/target_views.h"
#include "wiring/builtin_commands.h"

namespace zl {

namespace {
TargetService g_target_service;
SymbolService g_symbol_service;
CodePaneService g_code_pane_service;
RegisterView g_register_view;
BreakpointView g_breakpoint_view;
StackView g_stack_view;
BacktraceView g_backtrace_view;
WatchViewSource g_watch_view;
LocalViewSource g_local_view;
HistoryView g_history_view;

// Every view source by its id. A window without one (the Memory window formats its own
// lines, the Memo window is an editor, each Inspect window builds its lines from its own
// snapshot, the console windows show the engine's screen) names kNoView in its row.
constexpr ViewRow kViewRows[] = {
    {kNoView, nullptr},
    {kWatchView, &g_watch_view},
    {kRegisterView, &g_register_view},
    {kStackView, &g_stack_view},
    {kLocalView, &g_local_view},
    {kBacktraceView, &g_backtrace_view},
    {kBreakView, &g_breakpoint_view},
    {kHistoryView, &g_history_view},
};
static_assert(std::size(kViewRows) == kViewIds);
}  // namespace

std::span<const ViewRow> ViewRows() { return kViewRows; }

void ConnectSubsystems(WindowPort* window) {
  InstallBuiltinCommands(ProgramBuiltinCommands());
  ConnectTarget(&g_target_service);
  ConnectSymbols(&g_symbol_service);
  ConnectCodePane(&g_code_pane_service);
  ConnectWindow(window);
  for (const ViewRow& row : kViewRows) ConnectView(row.id, row.source);
}

bool OpenProgram(WindowPort* window, std::string_view startup_options) {
  ConnectSubsystems(window);
  return OpenProbe(startup_options) == 0;
}

void StartPlugin(void* window, std::string_view startup_options, std::string_view project_options) {
  const std::string head(StringText(kStringPluginRefused));
  if (const std::string named = PluginOptionFile(project_options); !named.empty())
    Window().ShowMessageBox(kErrorCaption, head + "\n" + named + "\n" + std::string(StringText(kStringPluginInProject)),
                            BoxKind::kError);
  std::string error;
  const std::string path = PluginPath(startup_options);
  if (LoadPlugin(path, window, PluginServiceTable(), &error) == 0) return;
  // Only a library named by the option is missed when it is not there.
  if (error.empty() && !PluginOptionFile(startup_options).empty()) error = Utf8ToCp932(path) + "\n" + "No such file";
  if (error.empty()) return;
  Window().ShowMessageBox(kErrorCaption, head + "\n" + error, BoxKind::kError);
}

void CloseProgram() {
  UnloadPlugin();  // a host that has not unloaded it yet
  CloseProbeSession();
  ConnectSubsystems(nullptr);
}

}  // namespace zl
