#include "target/run_control.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/errors.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/plugin_host.h"
#include "engine/ports.h"
#include "engine/strings.h"
#include "engine/wait.h"
#include "probe/prb_layout.h"
#include "target/breakpoints.h"
#include "target/flash_area.h"
#include "target/memory_dump.h"
#include "target/memory_layer.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"
#include "target/probe_settings.h"
#include "target/register_table.h"
#include "target/registers.h"
#include "target/run_commands.h"
#include "target/system_calls.h"
#include "target/trace.h"

namespace zl {

RunControlState g_run;

namespace {

constexpr uint32_t kWatchdogGraceMs = 2000;     // a check this long after the last one starts anew
constexpr uint32_t kWaitInterval = 1000;        // the watchdog interval after every synchronous wait
constexpr int kPollsBeforeNotice = 10;          // polls of a running target before its notice
constexpr int kPassesBeforeNotice = 400;        // passes of a synchronous wait before its notice
constexpr int kUnansweredBeforeReset = 10;      // polls after a user break before each reset
constexpr uint64_t kRestartPollMs = 100;        // PollTarget polls on this long after a restart
constexpr int kRowR1 = 1, kRowR2 = 2;

RunControlState& R() { return g_run; }

bool AtSyscallEntry(uint32_t pc) {
  return g_syscall.SyscallEntry != 0 && pc == g_syscall.SyscallEntry && PcKnown();
}

// A read of a stop's registers the probe does not answer is asked again at once.
constexpr int kRegisterReadAttempts = 2;
bool Attempt(int32_t (*read)()) {
  for (int attempt = 0; attempt < kRegisterReadAttempts; ++attempt)
    if (read() == kPrbOk) return true;
  return false;
}

// The probe's state bits into info; a poll it does not answer is asked once more. Answered
// then, the command keeps the error flag it had (the report stays in the status bar).
bool AskProbeInfo(uint8_t* info) {
  const int16_t before = g_parse.CommandErrorFlag;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::memset(info, 0, kPrbInfoSize);
    if (CheckProbeResult(CallPrbInfo(g_probe.ProbeHandle, info)) != kPrbOk) continue;
    SetCommandError(before);
    return true;
  }
  return false;
}

// The probe's own answer whether the target runs (the stop status is left alone).
bool ProbeSaysRunning() {
  uint8_t info[kPrbInfoSize] = {};
  CallPrbInfo(g_probe.ProbeHandle, info);
  return (info[0] & kPrbInfoRunning) != 0;
}

void ShowRunningNotice(int16_t state) {
  ReportError(kMsgRunningNotice, kReportNotice);
  R().RunningNoticeState = state;
}

// The decoded stop: cause code, hit mask and the cause text.
void DecodeStopCause(uint32_t status) {
  RunControlState& r = R();
  const uint32_t bits = status & kPrbStatusCauseMask;
  if (bits == 0) {
    r.stop_cause = 0;
    r.StopCauseTextFlag = 0;
    if (!g_errors.PendingErrorWord) g_probe.ProbeErrorText[0] = '\0';
    return;
  }
  const int32_t cause = 160 + std::countr_zero(bits);
  r.stop_cause = cause;
  switch (cause) {
    case kCauseDataBreak:
      r.BreakHitMask = 0xFFFFFFF8;
      r.StopCauseTextFlag = 0;
      return;
    case kCauseInstructionBreak:
    case kCauseSoftwareBreak:
      r.BreakHitMask = 0xFFFFFFFF;
      r.StopCauseTextFlag = 0;
      return;
    default:
      CallPrbGetErrorString(g_probe.ProbeHandle, cause, g_probe.ProbeErrorText, sizeof g_probe.ProbeErrorText);
      r.StopCauseTextFlag = 1;
      if (r.StepPhase) r.StepPhase = 16;
  }
}

}  // namespace

void ResetRunControlState() { g_run = RunControlState{}; }

bool RefusedWhileRunning() {
  if (!TargetRunning()) return false;
  ReportCommandError(kMsgTargetRunning);
  return true;
}

// ---- probe level ----

int32_t RunTarget(int kind) {
  RunControlState& r = R();
  int32_t written = kPrbOk;
  if (r.StopMode == kStopSyscall) {
    for (int row : {kRowPc, kRowR1, kRowR2})
      if ((written = WriteRegister(row)) != kPrbOk) break;
  } else if (r.StepPhase != 2) {
    written = WriteChangedRegisters();
  }
  // A target whose registers could not be set would run from where the copy does not say.
  if (written != kPrbOk) {
    ReportCommandError(kMsgRegistersNotWritten);
    return written;
  }
  r.TargetStartedFlag = 1;
  if (r.StopMode != kStopSyscall) {
    g_plugin.running_mark = true;
    NotifyPlugin(kPluginTargetStarted);
  }
  const PrbHandle h = g_probe.ProbeHandle;
  if (kind != 1) return CheckProbeResult(CallPrbRun(h));
  const int32_t code = CallPrbStep(h);
  if (code != kPrbStepInfo) return CheckProbeResult(code);
  CallPrbGetErrorString(h, code, g_probe.ProbeErrorText, sizeof g_probe.ProbeErrorText);
  return kPrbOk;
}

bool RefreshPc() {
  if (Attempt([] { return ReadRegister(kRowPc); })) return true;
  // Without the PC no frame, and so no register of one, is known either.
  g_registers.unknown |= kUnknownPc | kUnknownRegisters;
  return false;
}

bool RefreshRegisters() {
  const bool pc = RefreshPc();
  if (pc && R().StopMode == kStopSyscall && AtSyscallEntry(GetTargetPc())) {
    if (Attempt([] { return ReadRegister(kRowR1); }) && Attempt([] { return ReadRegister(kRowR2); })) return true;
    g_registers.unknown |= kUnknownRegisters;
    return false;
  }
  if (Attempt(ReadAllRegisters)) return true;
  // The PC alone may have been read: the rest of the copy is from before the run.
  g_registers.unknown |= kUnknownRegisters;
  return false;
}

void NoteUnknownRegisters(bool step) {
  RunControlState& r = R();
  const int n = step ? kStatusStepFailed : kStatusRegistersUnread;
  const std::string_view text = StringText(kStringStatusBase + n);
  const size_t length = std::min(text.size(), sizeof g_probe.ProbeErrorText - 1);
  std::memcpy(g_probe.ProbeErrorText, text.data(), length);
  g_probe.ProbeErrorText[length] = '\0';
  r.StopCauseTextFlag = 1;
  // A step ends here: where it is cannot be known.
  if (r.StepPhase) r.StepPhase = 16;
}

int PollStopStatus() {
  RunControlState& r = R();
  if (!r.TargetStartedFlag) return 1;
  uint8_t info[kPrbInfoSize] = {};
  if (!AskProbeInfo(info)) {
    if (++r.failed_polls < kFailedPollsBeforeLost) return 0;  // as far as known it still runs
    // Lost: the target counts as stopped, and the System Error question offers to
    // re-initialise it.
    r.failed_polls = 0;
    r.TargetStartedFlag = 0;
    g_output.pending_message = static_cast<int16_t>(kStringTargetHang);
    return 1;
  }
  r.failed_polls = 0;
  if (info[0] & kPrbInfoPowerLost) {
    ReportError(kStatusPowerLost, kReportStatus);
    g_output.pending_message = static_cast<int16_t>(kStringTargetHang);
    return 1;
  }
  if (info[0] & kPrbInfoRunning) return 0;
  uint32_t status = 0;
  for (int attempt = 0; attempt < kRegisterReadAttempts; ++attempt)
    if (CheckProbeResult(CallPrbGetBreakStatus(g_probe.ProbeHandle, &status)) == kPrbOk) break;
  // The stop's registers: a line step's instructions need only the PC. Reads that fail
  // leave the copy marked unknown, never the registers of before the run as the stop's.
  bool read = false;
  if (r.StepPhase) {
    read = RefreshPc();
    if (read && AtSyscallEntry(GetTargetPc())) read = RefreshRegisters();
  } else {
    read = RefreshRegisters();
  }
  if (!AtSyscallEntry(GetTargetPc()) || g_parse.InterpreterState == kInterpStopRequested) {
    ProbeTraceSwitch(0);
    TraceSwitchedOffAtStop();
    g_plugin.running_mark = false;
    NotifyPlugin(kPluginTargetStopped);
  }
  r.TargetStartedFlag = 0;
  DecodeStopCause(status);
  if (!read) NoteUnknownRegisters(r.StepPhase != 0 || r.StopMode == kStopStep);
  return 1;
}

// ---- the state machine ----

bool StartTarget(int kind) {
  SetInterpreterState(kind == 1 ? kInterpStepStarting : kInterpRunStarting);
  if (FlushFlashBuffer(0) != 0) {
    // The flash does not hold what the program was given: say why nothing runs.
    ClearCommandError();
    ReportCommandError(kMsgFlashNotWritten);
    return false;
  }
  HardwareBreakSettings(nullptr, 0xFFFF, kActionDisable, 0);
  return RunTarget(kind) == kPrbOk;
}

int HandleStopCause() {
  RunControlState& r = R();
  if (!PollStopStatus()) return 0;
  r.served_syscall = kSyscallOrdinaryStop;
  if (r.StopMode == kStopNone || r.StopMode == kStopRequested) {
    r.BreakRequested = 0;
    return 1;
  }
  // A call whose registers could not be read is not served: the stop is shown as it is.
  r.served_syscall = RegistersKnown() ? ServeSystemCall(r.StopMode == kStopStep) : kSyscallOrdinaryStop;
  if (r.served_syscall == kSyscallResume && !r.BreakRequested) {
    r.StopMode = kStopSyscall;
    if (StartTarget(0)) return 0;
    // Not resumed: the target stays stopped at the entry, the call served once.
  }
  r.StopMode = kStopNone;
  r.BreakRequested = 0;
  return 1;
}

int CheckTargetStopped() {
  // While the program runs: a History window waiting for the next stop reads the trace
  // once tracing has stopped.
  if (TargetRunning() && (CheckTraceFull() & 0x80) && g_trace.TraceStateWord == 1) g_trace.TraceStateWord = 2;
  return HandleStopCause();
}

int StopTarget() {
  RunControlState& r = R();
  if (r.StopMode == kStopSyscall || r.StopMode == kStopRequested) ProbeBreakAlways();
  r.BreakRequested = 1;
  if (CheckTargetStopped()) return 0;
  return ProbeBreak(r.TargetStartedFlag != 0);
}

int CheckEscapeKey() {
  RunControlState& r = R();
  if (PollKey() == kEsc) r.EscPending = 1;
  if (!r.EscPending) return 0;
  r.EscPending = 0;
  // Keys typed meanwhile are dropped; a second ESC among them is a stop request.
  for (int guard = 0; guard < 256; ++guard) {
    const uint8_t c = PollKey();
    if (c == kEsc || r.EscPending) {
      r.EscPending = 0;
      SetInterpreterState(kInterpStopRequested);
    }
    if (c == 0) break;
  }
  return 1;
}

int RecordStop(int mode, int user_break) {
  RunControlState& r = R();
  if (r.RunningNoticeState & 1) {
    RefreshConsoleLayout();
    r.RunningNoticeState = 0;
  }
  if (g_trace.TraceStateWord == 1 && mode == 0) g_trace.TraceStateWord = 2;
  // The views re-read what they show at a stop.
  for (int id = 0; id < kViewIds; ++id) View(id).OnStop();
  return mode | user_break;
}

int CheckStopOnce() {
  RunControlState& r = R();
  if (CheckEscapeKey()) {
    if (StopTarget()) r.UserBreakFlag = 1;
  } else if (r.RunningNoticeState == 0 && r.PollCount > kPollsBeforeNotice && r.StopMode != kStopStep &&
             r.StopMode != kStopSyscall) {
    ShowRunningNotice(2);
  }
  if (CheckTargetStopped()) {
    RecordStop(0, r.UserBreakFlag);
    r.UnansweredBreakCount = 0;
    r.PollCount = 0;
    r.UserBreakFlag = 0;
    ChangeRunState(kRunStopped);
    RefreshConsoleLayout();
    r.RunningNoticeState = 0;
    return 1;
  }
  if (r.UserBreakFlag && ++r.UnansweredBreakCount >= kUnansweredBeforeReset) {
    r.UnansweredBreakCount = kUnansweredBeforeReset;
    ResetTarget();
  }
  return 0;
}

int PollTarget(int force) {
  RunControlState& r = R();
  bool restarted = false;
  uint64_t restarted_at = 0;
  while (r.RunState == kRunRunning) {
    ++r.PollCount;
    const bool waiting = g_keyboard.line_editor_active || g_exec.MacroNesting != 0;
    if (force || r.UserBreakFlag || (waiting && r.PollCount % 4 == 0)) {
      if (CheckStopOnce()) {
        if (!CheckBreakpointHit()) {
          SetInterpreterState(kInterpIdle);
          r.HitCheckedFlag = 1;
          r.CursorModeAtStop = g_keyboard.code_cursor ? 1 : 0;
          return 1;
        }
        // A pass count not yet reached: run on.
        ChangeRunState(kRunIdle);
        r.RunKind = r.SavedRunKind;
        RunUntilStop();
        restarted = true;
        restarted_at = GetTickCountMs();
        force = 1;
        continue;
      }
    }
    if (!restarted || GetTickCountMs() - restarted_at >= kRestartPollMs) break;
  }
  return 0;
}

bool RunStateEdgeAllowed(uint32_t from, uint32_t to) {
  from &= ~uint32_t{kRunTraceOnStart};
  for (const RunStateEdge& edge : kRunStateEdges)
    if (edge.from == from && edge.to == to) return true;
  return false;
}

bool ChangeRunState(uint32_t to) {
  if (!RunStateEdgeAllowed(R().RunState, to)) {
#ifndef NDEBUG
    // A caller that asks for an edge the table does not hold is a fault: stop where it is.
    std::fprintf(stderr, "run state: forbidden edge %u -> %u\n", static_cast<unsigned>(R().RunState),
                 static_cast<unsigned>(to));
    std::abort();
#endif
    return false;
  }
  R().RunState = to;
  return true;
}

void ResetRunStateIdle() { R().RunState = kRunIdle; }

void ProgramWritten(bool complete) { R().program_incomplete = !complete; }
void MarkTraceOnStart() { R().RunState |= kRunTraceOnStart; }

void FinishStop() {
  RunControlState& r = R();
  if (r.RunState != kRunStopped) return;
  ChangeRunState(kRunIdle);
  if (!r.HitCheckedFlag) CheckBreakpointHit();
  // Scrolling at the end of the Command window no longer continues a dump listing (the
  // trace listing's mark joins with the trace display).
  ClearDumpContinuation();
  r.HitCheckedFlag = 0;
  ShowStop(0);
  ReportStop(0);
  if (r.CursorModeAtStop == 1) {
    r.CursorModeAtStop = 0;
    ToggleCodeCursor();
  }
}

void PollRunningTarget() {
  if (!TargetRunning()) return;
  CheckTargetStopped();
  if (PollTarget(0)) AbortCommand();
}

void GoAndWait(int mode) {
  RunControlState& r = R();
  const bool run = (mode & 0xFF) == 0;
  int32_t& main_run = g_run_commands.main_run_mark;
  r.watchdog_active = main_run == -1 || mode != kGoRun;
  if (r.watchdog_active) ArmWatchdog();
  r.start_failed = false;
  // An access error left by the access that needed the hold does not keep the target held;
  // one of the command's own accesses (the instruction a step reads) refuses the start.
  if (mode != kGoResume && g_memory.AccessErrorWord) {
    g_memory.AccessErrorWord = 0;
    ReportCommandError(kMsgBusError);
    r.start_failed = true;
    return;
  }
  if (mode != kGoResume && r.program_incomplete) {
    ReportCommandError(kMsgProgramIncomplete);
    r.start_failed = true;
    return;
  }
  if (run && (r.RunState & kRunTraceOnStart)) StartRunTrace();
  const bool async = run && r.RunKind == kRunKindAsync;
  const int16_t interpreter = CurrentInterpreterState();
  ChangeRunState(kRunRunning);
  if (!StartTarget(run ? 0 : 1)) {
    // Refused (the probe, the flash flush): the target stays stopped and no stop is shown.
    r.start_failed = true;
    ChangeRunState(kRunIdle);
    r.TargetStartedFlag = 0;
    r.StopMode = kStopNone;
    SetInterpreterState(interpreter);
    return;
  }
  // Every start ends the first line step's run to main: a program that ran has passed it.
  if (mode != kGoResume) main_run = 0;
  if (async) return;
  r.StopMode = run ? kStopRun : kStopStep;
  int user_break = 0, passes = 0;
  bool notice_shown = false;
  while (!CheckTargetStopped()) {
    if (CheckEscapeKey() || g_parse.InterpreterState == kInterpStopAtEnd) {
      r.StopMode = kStopRequested;
      SetInterpreterState(kInterpStopRequested);
      if (!r.watchdog_active) {
        ArmWatchdog();
        r.watchdog_active = true;
      }
      if (StopTarget()) user_break = 1;
    }
    if (r.watchdog_active) {
      if (CheckWatchdog()) AbortCommand();
      continue;
    }
    if (++passes > kPassesBeforeNotice && !notice_shown && r.RunningNoticeState == 0 &&
        r.StopMode != kStopStep && r.StopMode != kStopSyscall) {
      notice_shown = true;
      ShowRunningNotice(1);
    }
  }
  SetWatchdogInterval(kWaitInterval);
  ChangeRunState(kRunIdle);
  RecordStop(mode, user_break);
}

bool HoldTarget() {
  RunControlState& r = R();
  if (r.RunState != kRunRunning) return false;
  if (StopTarget()) r.UserBreakFlag = 1;
  ArmWatchdog();
  while (!CheckStopOnce()) {
    if (CheckWatchdog()) {
      g_output.pending_message = static_cast<int16_t>(kStringTargetHang);
      AbortCommand();
    }
  }
  // A stop of the target's own (a cause the hold did not make, a breakpoint) is reported,
  // and the target stays stopped.
  const bool own_stop = (r.stop_cause != 0 && r.served_syscall == kSyscallOrdinaryStop) ||
                        EnabledBreakpointAt(GetTargetPc());
  if (own_stop) return false;
  ChangeRunState(kRunHeld);
  ReportError(kStatusCpuStop, kReportStatus);
  r.RunningNoticeState = 1;
  return true;
}

void ResumeTarget(bool held) {
  RunControlState& r = R();
  if (!held || r.RunState != kRunHeld) return;
  ChangeRunState(kRunResuming);
  r.RunKind = kRunKindAsync;
  GoAndWait(kGoResume);
  r.RunKind = 0;
  if (!r.start_failed) ChangeRunState(kRunRunning);
}

// ---- the watchdog ----

void ArmWatchdog() { R().WatchdogStart = 0; }
void SetWatchdogInterval(uint32_t ms) { R().WatchdogInterval = ms; }

int CheckWatchdog() {
  RunControlState& r = R();
  const uint64_t now = GetTickCountMs();
  const uint64_t elapsed = now - r.WatchdogStart;
  if (elapsed < r.WatchdogInterval) return 0;
  if (elapsed > uint64_t{r.WatchdogInterval} + kWatchdogGraceMs) {
    r.WatchdogStart = now;
    return 0;
  }
  r.WatchdogStart = 0;
  if (!g_core.CoreActive) {
    g_output.pending_message = static_cast<int16_t>(kStringTargetHang);
    AbortCommand();
  }
  if (!r.HangNoticeFlag) {
    StopTarget();
    g_output.pending_message = static_cast<int16_t>(ProbeSaysRunning() ? kStringNotRunReset : kStringNotRun);
    r.HangNoticeFlag = 1;
  }
  PollKey();
  if (r.HangNoticeFlag && ProbeSaysRunning()) {
    ResetTarget();
    g_output.pending_message = 0;
  }
  const int fired = r.HangNoticeFlag;
  r.HangNoticeFlag = 0;
  return fired;
}

void EscCommand() {
  if (TargetRunning() && StopTarget()) R().UserBreakFlag = 1;
}

}  // namespace zl
