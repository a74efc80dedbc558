#include "target/gui_operation.h"

#include <string>
#include <string_view>

#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/dispatch.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/errors.h"
#include "engine/ports.h"
#include "engine/strings.h"
#include "target/breakpoints.h"
#include "target/flash_area.h"
#include "target/flash_program.h"
#include "target/memory_enter.h"
#include "target/probe_settings.h"
#include "target/run_control.h"
#include "target/trace.h"

namespace zl {

namespace {

constexpr uint32_t kReinitWatchdogMs = 1000;  // the watchdog's interval for a re-initialisation

// 4: the first value in radix 16 into parameter 1, a second after "," in radix 10 into 2.
void EvalAddressPair() {
  g_parse.InputRadix = 16;
  const uint32_t first = ArgAddress();
  if (g_parse.CommandErrorFlag) {
    ReportCommandError(kMsgBadAddress);
    return;
  }
  g_gui_request.p1 = first;
  char* p = SkipBlanks();
  if (*p != ',') return;
  g_parse.ParseCursor = p + 1;
  const uint32_t second = ArgDecimal();
  if (g_parse.CommandErrorFlag) {
    ReportCommandError(kMsgBadAddress);
    return;
  }
  g_gui_request.p2 = second;
}

// 5: the value list at the address in parameter 1, in the unit kind of parameter 3 (the
// letters "BWDSLTA") and the radix of parameter 2; the bytes written go into the answer.
void WriteValuesAtParameter() {
  constexpr std::string_view kUnitLetters = "BWDSL";  // T and A have no value lists
  const GuiRequestBlock& r = g_gui_request;
  if (r.p3 >= kUnitLetters.size()) {
    ReportCommandError(kMsgBadData);
    return;
  }
  if (r.p2 == 10 || r.p2 == 16) g_parse.InputRadix = static_cast<int16_t>(r.p2);
  const uint32_t address = r.p1;
  const uint32_t end = WriteValueList(address, kUnitLetters[r.p3]);
  g_gui_request.answer = end - address;
}

void RunOperation(int operation) {
  switch (operation) {
    case kOpBreakpoint:
      BreakpointCommand();
      return;
    case kOpLoad:
      // "L name" or "LP name": the name (and the P) behind the command's letter.
      if (g_parse.ParseCursor[0] != '\0') ++g_parse.ParseCursor;
      Symbols().LoadProgramOperation();
      return;
    case kOpEvalAddress:
      EvalAddressPair();
      return;
    case kOpWriteValues:
      WriteValuesAtParameter();
      return;
    case kOpRestoreBreaks:
      // Its errors are dropped: nothing saved restores nothing.
      LoadBreakpoints();
      ClearCommandError();
      g_output.pending_message = 0;
      return;
    case kOpSaveBreaks:
      SaveBreakpoints(true);
      return;
    case kOpEvalExpression:
      ArgExpression();
      return;
    case kOpRtm:
      CommandError();
      return;
    case kOpDeleteWatch:
      Symbols().DeleteWatchesCommand();
      return;
    case kOpShowPc:
      CodePane().ShowCodeAtPc();
      return;
    case kOpCodeLine:
      CodePane().ShowPlaceFromText();
      return;
    case kOpRedrawCode:
      CodePane().RefreshCodeAndCommand(CoreInputEvent.sender);
      return;
    case kOpTraceSampling:
      TraceSamplingOperation();
      return;
    default:  // 1, 6, 12, 14 and numbers outside the table do nothing
      return;
  }
}

}  // namespace

int RunGuiOperation(std::string_view text, int operation) {
  // A load's flash error is this download's: an earlier flash command's is forgotten.
  if (operation == kOpLoad) g_flash.FlashOperationStatus = kFlashOk;
  ParseState& p = g_parse;
  char* const saved_cursor = p.ParseCursor;
  const int16_t saved_radix = p.InputRadix;
  const int16_t saved_error = p.CommandErrorFlag;
  const uint16_t saved_request = g_gui_request.CoreRequest;
  const bool saved_running = g_gui_request.operation_running;
  g_gui_request.CoreRequest = kReqNone;
  g_gui_request.operation_running = true;

  // The operation parses a copy: evaluation writes into the text, and ExecuteBuffer may
  // belong to a command the engine has not finished.
  std::string buffer(text);
  p.ParseCursor = buffer.data();
  ClearCommandError();
  bool completed = true;
  if (!g_output.pending_message) {
    g_errors.PendingErrorWord = 0;
    completed = RunAbortable([operation] { RunOperation(operation); });
  }
  g_gui_request.operation_running = saved_running;
  const bool failed = !completed || p.CommandErrorFlag != 0 || g_output.pending_message != 0;
  p.InputRadix = saved_radix;
  SetCommandError(saved_error);
  p.ParseCursor = saved_cursor;

  if (failed) {
    if (g_output.pending_message) ReportError(g_output.pending_message - 1, kReportMessage);
    else if (!g_errors.PendingErrorWord) ReportError(kMsgBadData, kReportMessage);
    g_output.pending_message = 0;
  } else if (g_gui_request.CoreRequest != kReqNone) {
    // Requests are served as they are posted; one left over all the same is served now.
    Window().ServeRequest(g_gui_request);
  }
  g_gui_request.CoreRequest = saved_request;
  SetDetailText("");
  return failed ? 1 : 0;
}

int RunSettingsDialog(SettingsDialog which, uint32_t channel_row) {
  using SettingsFunction = uint32_t (*)(OptionDialog*, uint32_t, int, uint32_t);
  SettingsFunction settings = HardwareBreakSettings;
  switch (which) {
    case SettingsDialog::kHardwareBreak: settings = HardwareBreakSettings; break;
    case SettingsDialog::kCpuEnvironment: settings = CpuSettings; break;
    case SettingsDialog::kEmulationRom: settings = RomSettings; break;
    case SettingsDialog::kCache: settings = CacheSettings; break;
  }
  if (g_output.pending_message) return 1;
  const int16_t saved_error = g_parse.CommandErrorFlag;
  const uint16_t saved_request = g_gui_request.CoreRequest;
  const bool saved_running = g_gui_request.operation_running;
  g_gui_request.CoreRequest = kReqNone;
  g_gui_request.operation_running = true;
  uint32_t ok = 0;
  RunAbortable([&] { ok = settings(nullptr, 0, kActionDialog, channel_row); });
  g_gui_request.operation_running = saved_running;
  if (g_gui_request.CoreRequest != kReqNone) Window().ServeRequest(g_gui_request);
  g_gui_request.CoreRequest = saved_request;
  SetCommandError(saved_error);
  return ok ? 0 : 1;
}

void ArmWindowErrorTrap() {
  ResetRunStateIdle();
  RunAbortable([] {
    if (g_output.pending_message) return;
    SetWatchdogInterval(kReinitWatchdogMs);
    Target().InitializeTarget(1);
  });
  RefreshConsoleLayout();
}

SystemErrorResult ServeSystemError(const std::function<bool(std::string_view text, bool question)>& show) {
  for (;;) {
    const int16_t word = g_output.pending_message;
    if (word == 0) return SystemErrorResult::kNone;
    const int number = word & 0x7FFF;
    g_output.pending_message = 0;
    if (number == kStringNotRun || number == kStringNotRunReset) {
      show(StringText(number), false);
      return SystemErrorResult::kShownAlone;
    }
    std::string text(StringText(number));
    text += '\n';
    text += StringText(kStringReinitQuestion);
    if (!show(text, true)) return SystemErrorResult::kDeclined;
    ArmWindowErrorTrap();
    if (g_core.QuitFlag & 1) return SystemErrorResult::kQuit;
    if (g_output.pending_message) continue;  // the re-initialisation failed: ask again
    if (word & 0x8000) {
      g_run.HangNoticeFlag = 1;
      return SystemErrorResult::kHangNoticed;
    }
    return SystemErrorResult::kReinitialised;
  }
}

}  // namespace zl
