/*
 * Switches the probe's trace recorder and keeps g_trace in step with it. TraceGoCommand and
 * StartRunTrace start a recording, StopTracing ends it, and CheckTraceFull asks the probe whether
 * the memory filled and moves trace_stopped on. A TraceStateWord of 2 asks for the trace to be
 * read again, which TakeHistoryRefresh hands out once.
 */
#include "target/trace.h"

#include "engine/dispatch.h"
#include "engine/errors.h"
#include "probe/prb_layout.h"
#include "target/probe_link.h"
#include "target/run_control.h"

namespace zl {

TraceState g_trace;

namespace {

void ReportTraceFull() {
  g_errors.ProbeErrorFlag = true;
  ReportError(kStatusTraceFull, kReportStatusText);
}

}  // namespace

void ResetTraceState() { g_trace = TraceState{}; }

void TraceGoCommand() {
  if (!TraceUsable()) {
    CommandError();
    return;
  }
  g_trace.TraceStopRequest = 0;
  // On a stopped target only the stop request is cleared; StartRunTrace switches the recorder on
  // when a run asks for it.
  if (!TargetRunning()) return;
  ProbeTraceSwitch(1);
  g_trace.recording = true;
  g_trace.asked = true;
  g_trace.trace_stopped = kTraceRunning;
  g_trace.TraceStateWord = 2;
}

void StopTracing() {
  if (!TargetRunning()) return;
  ProbeTraceSwitch(0);
  g_trace.recording = false;
  g_trace.trace_stopped = kTraceStopped;
  g_trace.TraceStopRequest = 1;
}

void TraceStopCommand() {
  if (!TraceUsable()) {
    CommandError();
    return;
  }
  StopTracing();
}

void StartRunTrace() {
  g_trace.TraceStopRequest = 0;
  g_trace.asked = false;
  if (!TraceUsable()) return;
  ProbeTraceSwitch(1);
  g_trace.recording = true;
  g_trace.trace_stopped = kTraceRunning;
  g_trace.TraceStateWord = 2;
  g_trace.history_reset_pending = true;
}

int CheckTraceFull() {
  TraceState& t = g_trace;
  if (t.trace_stopped == kTraceStopped) return 0x80;
  if (t.trace_stopped == kTraceOverwriting || !t.recording) return 0;  // reported when it began
  if (!(ProbeGetBreakStatus() & kPrbStatusTraceFull)) return 0;
  if (t.TraceSettingsWord & kTraceStopWhenFull) {
    // The recorder would go on over its oldest records: it is switched off, so that the
    // trace holds what was recorded until it filled.
    ProbeTraceSwitch(0);
    t.recording = false;
    t.trace_stopped = kTraceStopped;
    return 0x80;
  }
  // Later calls return 0 at the test above, so the probe is not asked again and the report comes
  // at most once per recording.
  t.trace_stopped = kTraceOverwriting;
  // Only a trace the user started is reported as ended.
  if (t.asked) ReportTraceFull();
  return 0;
}

void TraceSwitchedOffAtStop() { g_trace.recording = false; }

// A stopped target answers without a probe query. On a running one this is more than a question:
// CheckTraceFull may switch the recorder off or report the full trace.
bool IsTraceAvailable() { return !TargetRunning() || (CheckTraceFull() & 0x80) != 0; }

void NoteProbeTraceCapacity(uint32_t records) {
  if (records == 0) g_trace.TraceSettingsWord |= kTraceUnavailable;
  else g_trace.TraceSettingsWord &= static_cast<uint16_t>(~kTraceUnavailable);
}

bool TakeHistoryRefresh() {
  if (g_trace.TraceStateWord != 2) return false;
  g_trace.TraceStateWord = 0;
  return true;
}

void TraceSamplingOperation() {
  if (IsTraceAvailable()) TraceGoCommand();
  else TraceStopCommand();
}

}  // namespace zl
