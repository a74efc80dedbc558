/*
 * Stops a running target with a probe break and lets it run again. While held is set TargetRunning
 * answers false, so a nested HoldTarget returns false and its ResumeTarget does nothing: only the
 * outermost pair reaches the probe.
 */
#include "target/target_hold.h"

#include "engine/messages.h"
#include "engine/output.h"
#include "probe/prb_layout.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"

namespace zl {

TargetHoldState g_target_hold;

namespace {
constexpr int kStopPolls = 1000;  // probe state queries before a hold gives up waiting
}  // namespace

void ResetTargetHoldState() { g_target_hold = TargetHoldState{}; }

bool TargetRunning() {
  return !g_target_hold.held && (g_target_hold.RunState & 1);
}

bool RefusedWhileRunning() {
  if (!TargetRunning()) return false;
  ReportCommandError(kMsgTargetRunning);
  return true;
}

bool HoldTarget() {
  if (!TargetRunning()) return false;
  const PrbHandle h = g_probe.ProbeHandle;
  if (ReportProbeError(CallPrbBreak(h)) != kPrbOk) return false;
  uint8_t info[kPrbInfoSize] = {};
  for (int i = 0; i < kStopPolls; ++i) {
    if (ReportProbeError(CallPrbInfo(h, info)) != kPrbOk || !(info[0] & kPrbInfoRunning)) break;
  }
  // Set even when the polls ended on an error or ran out: the break was accepted, so ResumeTarget
  // has a run to send.
  g_target_hold.held = true;
  return true;
}

void ResumeTarget(bool held) {
  if (!held) return;
  g_target_hold.held = false;
  ReportProbeError(CallPrbRun(g_probe.ProbeHandle));
}

}  // namespace zl
