#include "target/target_services.h"

#include "engine/core_main.h"
#include "engine/dispatch.h"
#include "engine/keyboard.h"
#include "target/error_report.h"
#include "target/errors.h"
#include "target/probe_link.h"

namespace zl {

void InstallTargetServices() {
  InstallFatalMessageHook();
  g_core_main_hooks.print_probe_version = PrintProbeVersion;
  // Until the configuration file and target initialisation are built, initialising the
  // target is the probe's part of it.
  g_core_main_hooks.initialize_target = [](int reinit) { InitProbe(reinit); };
  g_dispatch_hooks.clear_lost_connection = ClearLostConnection;
  g_keyboard_hooks.report_status = ReportError;
  g_keyboard_hooks.beep = [] {
    if (g_fatal_box.beep) g_fatal_box.beep();
  };
}

}  // namespace zl
