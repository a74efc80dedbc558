#include "target/gui_operation.h"

#include <string>

#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/dispatch.h"
#include "engine/gui_request.h"
#include "engine/keyboard.h"
#include "engine/output.h"
#include "engine/errors.h"
#include "engine/ports.h"
#include "target/trace.h"

namespace zl {

namespace {

constexpr int kMessageBadValue = 0;
constexpr int kMessageBadData = 1;
constexpr int kStatusRequestLeft = 8;  // string 728

// 4: the first value in radix 16 into parameter 1, a second after "," in radix 10 into 2.
void EvalAddressPair() {
  g_parse.InputRadix = 16;
  const uint32_t first = ArgAddress();
  if (g_parse.CommandErrorFlag) {
    ReportCommandError(kMessageBadValue);
    return;
  }
  g_gui_request.p1 = first;
  char* p = SkipBlanks();
  if (*p != ',') return;
  g_parse.ParseCursor = p + 1;
  const uint32_t second = ArgDecimal();
  if (g_parse.CommandErrorFlag) {
    ReportCommandError(kMessageBadValue);
    return;
  }
  g_gui_request.p2 = second;
}

void RunOperation(int operation) {
  switch (operation) {
    case kOpEvalAddress:
      EvalAddressPair();
      return;
    case kOpEvalExpression:
      ArgExpression();
      return;
    case kOpRtm:
      CommandError();
      return;
    // Each of these answers "failed" until the subsystem that carries it out is built:
    case kOpBreakpoint:      // software breakpoints
    case kOpLoad:            // program loading
    case kOpDeleteWatch:     // the variable views
    case kOpWriteValues:     // the enter and value commands
    case kOpRestoreBreaks:   // software breakpoints
    case kOpSaveBreaks:      // software breakpoints
      CommandError();
      return;
    case kOpShowPc:
      CodePane().ShowCodeAtPc();
      return;
    case kOpCodeLine:
      CodePane().ShowPlaceFromText();
      return;
    case kOpRedrawCode:
      CodePane().RedrawBreakMarks();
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
  ParseState& p = g_parse;
  char* const saved_cursor = p.ParseCursor;
  const int16_t saved_radix = p.InputRadix;
  const int16_t saved_error = p.CommandErrorFlag;
  const uint16_t saved_request = g_gui_request.CoreRequest;
  g_gui_request.CoreRequest = kReqNone;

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
  const bool failed = !completed || p.CommandErrorFlag != 0 || g_output.pending_message != 0;
  p.InputRadix = saved_radix;
  SetCommandError(saved_error);
  p.ParseCursor = saved_cursor;

  if (failed) {
    if (g_output.pending_message) ReportError(g_output.pending_message - 1, kReportMessage);
    else if (!g_errors.PendingErrorWord) ReportError(kMessageBadData, kReportMessage);
    g_output.pending_message = 0;
  } else if (g_gui_request.CoreRequest != kReqNone) {
    ReportError(kStatusRequestLeft, kReportStatus);
  }
  g_gui_request.CoreRequest = saved_request;
  SetDetailText("");
  return failed ? 1 : 0;
}

void ArmWindowErrorTrap() {
  // Still to come, with run control: RunState becomes idle, and the watchdog interval
  // 1000 ms before the re-initialisation.
  RunAbortable([] {
    if (!g_output.pending_message) Target().InitializeTarget(1);
  });
  RefreshConsoleLayout();
}

}  // namespace zl
