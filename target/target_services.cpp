#include "target/target_services.h"

#include "engine/core_main.h"
#include "engine/dispatch.h"
#include "engine/keyboard.h"
#include "engine/line_exec.h"
#include "engine/output.h"
#include "symbolic/evaluator.h"
#include "target/config_file.h"
#include "target/error_report.h"
#include "target/errors.h"
#include "target/flash_area.h"
#include "target/memory_dump.h"
#include "target/memory_layer.h"
#include "target/probe_link.h"
#include "target/target_init.h"
#include "target/wait.h"

namespace zl {

namespace {

// "*address" of an expression: a word that cannot be read ends the command with message
// 108; in a line of the configuration file it makes the line bad.
bool ReadWordOrAbort(uint32_t address, uint32_t* value) {
  const int16_t kept = g_memory.AccessErrorWord;
  g_memory.AccessErrorWord = 0;
  *value = ReadTargetWord(address);
  const bool read = g_memory.AccessErrorWord == 0;
  g_memory.AccessErrorWord = kept;
  if (!read && !g_config.reading) AbortWithMessage(108);
  return read;
}

// A byte of a target string: false where it cannot be read, which ends the string.
bool ReadByteIfValid(uint32_t address, uint8_t* out) {
  const int16_t kept = g_memory.AccessErrorWord;
  g_memory.AccessErrorWord = 0;
  *out = ReadTargetByte(address);
  const bool read = g_memory.AccessErrorWord == 0;
  g_memory.AccessErrorWord = kept;
  return read;
}

}  // namespace

void InstallTargetServices() {
  InstallFatalMessageHook();
  g_core_main_hooks.print_probe_version = PrintProbeVersion;
  g_core_main_hooks.initialize_target = InitializeTarget;
  g_core_main_hooks.exit_hook = DropFlashAreas;
  g_dispatch_hooks.clear_lost_connection = ClearLostConnection;
  g_dispatch_hooks.invalidate_read_cache = InvalidateReadCache;
  g_dispatch_hooks.flush_flash = [] { FlushFlashBuffer(0); };
  g_eval_hooks.read_target_word = ReadWordOrAbort;
  g_output_hooks.read_target_byte = ReadByteIfValid;
  g_keyboard_hooks.report_status = ReportError;
  g_keyboard_hooks.beep = [] {
    if (g_fatal_box.beep) g_fatal_box.beep();
  };
  g_keyboard_hooks.continue_listing = ContinueDump;
  g_exec_hooks.clear_per_command = ClearDumpContinuation;
  g_wait_hooks.clear_dump_continuation = ClearDumpContinuation;
}

}  // namespace zl
