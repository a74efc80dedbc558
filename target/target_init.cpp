#include "target/target_init.h"

#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/keyboard.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "probe/prb_layout.h"
#include "target/breakpoints.h"
#include "target/config_file.h"
#include "target/run_control.h"
#include "target/system_calls.h"
#include "target/flash_area.h"
#include "target/memory_layer.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"
#include "target/registers.h"
#include "target/trace.h"

namespace zl {

namespace {

constexpr uint32_t kConfigRegister = 16;   // CP0 Config
constexpr uint32_t kConfigBigEndian = 1u << 15;
constexpr uint32_t kStackPointer = 29;

// The copy's PC and SP take the configured values; the target gets them with the
// changed registers before the next run or step.
void SetInitialRegisters() {
  if (g_config.InitialPcGiven) RegisterWord(kWordPc) = g_config.InitialPc;
  if (g_config.InitialSpGiven) RegisterWord(kStackPointer) = g_config.InitialSp;
}

void SetTargetByteOrder() {
  g_memory.TargetByteOrder = (RegisterWord(kWordCp0 + kConfigRegister) & kConfigBigEndian) ? 0 : 1;
}

}  // namespace

void InitializeTarget(int reinit) {
  // A re-initialisation forgets the program: nothing is left to reload.
  if (reinit) {
    Symbols().ResetStoreKeepState();
    g_settings.startup.StartupProgramName.clear();
  }
  InitProbe(reinit);
  // Until a table reached the probe the flash keys are read again, and the buffers are
  // built for what was read: the probe is never sent areas the host has no copies of.
  const bool areas_fixed = g_flash.FlashAreaTableSent != 0;
  ReadConfigFile(reinit);
  if (g_core.QuitFlag & 1 && !reinit) return;
  CloseTargetFiles();
  if (reinit && areas_fixed) ClearFlashBuffer();
  else SetUpFlashAreas();
  if (SendFlashAreaTable() != 0) DropFlashAreas();
  SetInitialRegisters();
  // The History window reads the trace again, its line counts reset.
  g_trace.TraceStateWord = 2;
  g_trace.history_reset_pending = true;
  SetTargetByteOrder();
  InvalidateReadCache();
  // When re-initialising the code pane goes to the machine level and shows the PC.
  if (reinit) CodePane().LeaveSourceLevel();
}

void InitCommand() {
  ResetRunStateIdle();
  InitializeTarget(1);
  if (g_parse.CommandErrorFlag) return;
  // The probe forgot its breakpoints: the table is emptied without touching the target.
  g_breaks.table = {};
  g_breaks.count = 0;
  g_breaks.temporary = -1;
  g_syscall.SyscallEntry = 0;
  Symbols().DeleteWatches();
  g_output.pending_message = 0;
  g_parse.InputRadix = 16;
  // The evaluator's mode returns to numeric at every evaluation; its C modes, when they
  // arrive, are set back through the symbol port here.
  SelectCommandPane();
  RequestRefresh();
  RefreshConsoleLayout();
  g_run.RunningNoticeState = 0;  // the console laid out afresh shows no notice
}

void ResetCommand() {
  ResetTarget();
  InvalidateReadCache();
  ReadAllRegisters();
  RequestRefresh();
}

}  // namespace zl
