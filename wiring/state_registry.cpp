// A new state group is one row here, with its reset beside the group's struct.
#include "wiring/state_registry.h"

#include <iterator>

#include "debuginfo/call_frames.h"
#include "debuginfo/elf_reader.h"
#include "debuginfo/frames.h"
#include "debuginfo/load_command.h"
#include "debuginfo/load_progress.h"
#include "debuginfo/modules.h"
#include "debuginfo/object_file.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_slots.h"
#include "engine/args.h"
#include "engine/builtin_table.h"
#include "engine/command_file.h"
#include "engine/console_ops.h"
#include "engine/coroutine.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/line_editor.h"
#include "engine/line_exec.h"
#include "engine/macro_store.h"
#include "engine/option_command.h"
#include "engine/output.h"
#include "engine/output_log.h"
#include "engine/plugin_host.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "engine/source_files.h"
#include "engine/state_file.h"
#include "engine/strings.h"
#include "engine/time_command.h"
#include "engine/wait.h"
#include "symbolic/disassembler.h"
#include "symbolic/history_view.h"
#include "symbolic/evaluator.h"
#include "symbolic/inspect.h"
#include "symbolic/types.h"
#include "symbolic/value_print.h"
#include "symbolic/variable_views.h"
#include "symbolic/line_assembler.h"
#include "symbolic/trace_display.h"
#include "target/config_file.h"
#include "target/flash_area.h"
#include "target/flash_device.h"
#include "target/memory_dump.h"
#include "target/memory_enter.h"
#include "target/memory_image.h"
#include "target/memory_layer.h"
#include "target/option_table.h"
#include "target/probe_link.h"
#include "target/probe_settings.h"
#include "target/registers.h"
#include "target/breakpoints.h"
#include "target/run_commands.h"
#include "target/system_calls.h"
#include "target/run_control.h"
#include "target/trace.h"
#include "target/trace_cache.h"
#include "symbolic/code_pane.h"
#include "wiring/subsystems.h"

namespace zl {

namespace {

// Returns the whole program to its start state and then wires it up again. The table pairs a label
// with a plain reset function, and ResetAllState walks it from top to bottom, so a row's position
// is the order in which its reset runs. The host's own groups follow, and connecting the
// subsystems comes last. The resets take no arguments and return nothing, so they work on state
// held elsewhere and cannot report a failure to the loop. A group without a row still compiles but
// keeps its old state across a reset, and a row moved above one it relies on changes behaviour
// without any diagnostic.
constexpr StateGroup kStateGroups[] = {
    // The engine; the coroutine first: its reset releases the engine's stack.
    {"coroutine", ResetCoroutineState},
    {"ports", ResetPortsState},
    {"window requests", ResetGuiRequestState},
    {"window input", ResetInputState},
    {"screen", ResetScreenState},
    {"output", ResetOutputState},
    {"output log", ResetOutputLogState},
    {"command file", ResetCommandFileState},
    {"parse cursor", ResetParseState},
    {"built-in commands", ResetBuiltinCommandsState},
    {"macro store", ResetMacroStoreState},
    {"line execution", ResetLineExecState},
    {"keyboard", ResetKeyboardState},
    {"line editor", ResetLineEditorState},
    {"state file", ResetStateFileState},
    {"waits", ResetWaitState},
    {"error reports", ResetErrorReportState},
    {"settings", ResetSettingsState},
    {"lap time", ResetLapTimeState},
    {"source files", ResetSourceFileState},
    {"plug-in host", ResetPluginHostState},
    {"string table", ResetStringTableState},
    // The debug-information store: the arena and pool first, then the tables in it.
    {"debug store", ResetDebugStoreState},
    {"symbols", ResetSymbolTableState},
    {"modules", ResetModuleTableState},
    {"scopes", ResetScopeTableState},
    {"call frames", ResetCallFrameState},
    {"frame walker", ResetFrameWalkState},
    {"type slots", ResetTypeTableState},
    {"highlighted cell", ResetHighlightState},
    {"option settings", ResetOptionState},
    // The target.
    {"probe connection", ResetProbeLinkState},
    {"trace cache", ResetTraceCacheState},
    {"trace", ResetTraceState},
    {"target memory", ResetMemoryLayerState},
    {"flash areas", ResetFlashState},
    {"flash devices", ResetFlashDeviceState},
    {"configuration", ResetConfigState},
    {"run control", ResetRunControlState},
    {"breakpoints", ResetBreakpointState},
    {"run commands", ResetRunCommandState},
    {"system calls", ResetSystemCallState},
    {"registers", ResetRegisterState},
    {"probe settings", ResetProbeSettingsState},
    {"option parser", ResetOptionParseState},
    {"memory dump", ResetDumpState},
    {"memory enter", ResetEnterState},
    {"console percentage", ResetConsolePercent},
    // Program loading.
    {"program load", ResetLoadState},
    {"load progress", ResetProgressState},
    {"object file", ResetObjectFileState},
    {"ELF reader", ResetElfLoadState},
    // Symbolic evaluation.
    {"evaluator", ResetEvaluatorState},
    {"type intern", ResetTypeInternState},
    {"value print", ResetValuePrintState},
    {"variable views", ResetVariableViewState},
    {"inspect", ResetInspectState},
    {"disassembler", ResetDisasmState},
    {"line assembler", ResetAssemblerState},
    {"trace display", ResetTraceDisplayState},
    {"history view", ResetHistoryViewState},
    {"code pane", ResetCodePaneState},
};

}  // namespace

// With both defaults, ResetAllState() runs the table, makes no pass through the empty host span
// and connects with a null window, which selects the window port's least implementation. A caller
// that wants its window to stay connected must therefore pass it on every call. The probe is not
// opened here; OpenProgram does that and connects the subsystems again with its own window.
void ResetAllState(WindowPort* window, std::span<const StateGroup> host_groups) {
  // The pointer is called without a null check, so each row needs a real function. The name plays
  // no part in the loop.
  for (const StateGroup& group : kStateGroups) group.reset();
  // Host groups run in the order of the span, when the program's own groups are already back at
  // their start state, so a host reset must not count on earlier engine or target state. The span
  // is only read during this call.
  for (const StateGroup& group : host_groups) group.reset();
  // This has to stay after both loops: the port and built-in command groups are among those just
  // reset, and this call installs the commands and connects the target, symbols, code pane, window
  // and views anew. It connects the same file-level service and view objects each time, not fresh
  // ones.
  ConnectSubsystems(window);
}

}  // namespace zl
