#include "target/target_services.h"

#include "engine/core_main.h"
#include "engine/dispatch.h"
#include "engine/keyboard.h"
#include "engine/line_exec.h"
#include "engine/option_command.h"
#include "engine/source_dir.h"
#include "symbolic/evaluator.h"
#include "target/error_report.h"
#include "target/errors.h"
#include "target/memory_config_seam.h"
#include "target/probe_commands.h"
#include "target/probe_link.h"
#include "target/register_commands.h"
#include "target/registers.h"

namespace zl {

void InstallTargetServices() {
  InstallFatalMessageHook();
  g_core_main_hooks.print_probe_version = PrintProbeVersion;
  // Until the configuration file and target initialisation are built, initialising the
  // target is the probe's part of it and the unit kind the configuration reader takes.
  g_core_main_hooks.initialize_target = [](int reinit) {
    InitProbe(reinit);
    ReadProbeUnitKind();
  };
  g_dispatch_hooks.clear_lost_connection = ClearLostConnection;
  g_keyboard_hooks.report_status = ReportError;
  g_keyboard_hooks.beep = [] {
    if (g_fatal_box.beep) g_fatal_box.beep();
  };
  // Registers, probe text commands, the debug-file directory and the legend word.
  g_exec_hooks.assign_register = AssignRegisterLine;
  g_exec_hooks.probe_text_command = [](const char* text) { SendProbeTextCommand(text); };
  g_exec_hooks.debug_file_dir = [] { return g_source_dir.DebugFileDirectory; };
  g_eval_hooks.register_value = RegisterValueByName;
  g_eval_hooks.target_pc = GetTargetPc;
  g_core_main_hooks.post_display_setting = PostDisplaySetting;
  g_dispatch_hooks.post_display_setting = PostDisplaySetting;
  g_keyboard_hooks.post_legend = SetLegendWord;
}

}  // namespace zl
