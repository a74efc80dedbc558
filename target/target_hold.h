// Holding a running target around an access that needs it stopped (memory reads and
// writes, probe text commands), and the run state those accesses ask about.
//
// Run control owns the run state and the hold. Until it is built, the stand-in here keeps
// the run state word (nothing starts the target yet, so it stays 0 outside tests), holds
// with a probe break (waiting, within a bound, until the probe reports the target
// stopped) and lets the target go on with a probe run.
#pragma once

#include <cstdint>

namespace zl {

struct TargetHoldState {
  uint32_t RunState = 0;  // bit 0: the target program runs (__RUN__)
  bool held = false;      // a hold stopped the target and no resume has followed yet
};
extern TargetHoldState g_target_hold;

void ResetTargetHoldState();

// The target program runs (and is not held).
bool TargetRunning();
// A command that needs the target stopped: message 125 while it runs; true when refused.
bool RefusedWhileRunning();

// Stops a running target that is not held already; true when this call stopped it.
bool HoldTarget();
// Lets the target go on after a HoldTarget that answered true; nothing otherwise.
void ResumeTarget(bool held);

// A hold for the span of a scope (also left by an abort).
class ScopedTargetHold {
 public:
  ScopedTargetHold() : held_(HoldTarget()) {}
  ~ScopedTargetHold() { ResumeTarget(held_); }
  ScopedTargetHold(const ScopedTargetHold&) = delete;
  ScopedTargetHold& operator=(const ScopedTargetHold&) = delete;

 private:
  bool held_;
};

}  // namespace zl
