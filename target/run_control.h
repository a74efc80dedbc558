// Run control: the target's run state. Starting the program (run or single step),
// recognising and decoding its stops, recording a stop for the command loop to report,
// waiting for steps and for runs that end inside a command, polling a program that runs
// while the user types, stopping it on ESC or request, holding it around memory accesses
// and resuming it afterwards, and the watchdog that guards the waits.
//
// RunState: 0 idle; 1 running; 2 stopped and recorded (the report is pending); 4 held for
// a memory access; 8 resuming after a hold. Bit 0x80 is or-ed in by a plain G and consumed
// by the next start. Bit 0 tells whether the target runs.
#pragma once

#include <cstdint>

#include "engine/interpreter.h"

namespace zl {

// StopMode.
enum : int16_t {
  kStopNone = 0,
  kStopRun = 1,        // a run was started
  kStopStep = 2,       // a step was started
  kStopSyscall = 3,    // stopped at the system-call entry, served and resumed
  kStopRequested = 4,  // ESC or a stop request
};

enum : int16_t { kRunKindAsync = 2 };

// RunState words.
enum : uint32_t {
  kRunIdle = 0,
  kRunRunning = 1,
  kRunStopped = 2,
  kRunHeld = 4,
  kRunResuming = 8,
  kRunTraceOnStart = 0x80,
};

// The run/stop state machine: RunState changes only through ChangeRunState, along an edge of
// this table (from, to); the trace-on-start bit rides along and is no state of its own.
struct RunStateEdge {
  uint32_t from, to;
};
inline constexpr RunStateEdge kRunStateEdges[] = {
    {kRunIdle, kRunRunning},        // a run or step starts
    {kRunIdle, kRunStopped},        // a plain G's stop away from the system-call entry: reported by the loop
    {kRunRunning, kRunRunning},     // a resumed target is started again
    {kRunRunning, kRunStopped},     // the poll found the stop: recorded, its report pending
    {kRunRunning, kRunIdle},        // a waited run or step stopped; a pass count not reached runs on; a refused start
    {kRunRunning, kRunHeld},        // a memory access holds the running target
    {kRunStopped, kRunIdle},        // the stop was reported
    {kRunStopped, kRunRunning},     // a new start before the last stop was reported
    {kRunStopped, kRunHeld},        // a hold recorded the stop it made: the target is held
    {kRunHeld, kRunResuming},       // the access is done: the target resumes
    {kRunResuming, kRunRunning},    // resumed
};
// Whether the table allows the change (the trace-on-start bit of from ignored).
bool RunStateEdgeAllowed(uint32_t from, uint32_t to);
// Changes the RunState along an allowed edge; a forbidden one stops a debug build with the
// edge on the error stream, and in a release build is refused (false) with the state kept.
bool ChangeRunState(uint32_t to);
// Back to idle from any state (INIT, the re-initialisation after a System Error).
void ResetRunStateIdle();
// A plain G asks for the real-time trace at its start (consumed by the start).
void MarkTraceOnStart();

// Stop causes (160 + the lowest set bit of the break status' bits 10-23).
enum : int32_t { kCauseDataBreak = 172, kCauseInstructionBreak = 174, kCauseSoftwareBreak = 175 };

// GoAndWait modes: low byte 0 a run, else a step; kGoResume the resume after a hold.
enum : int { kGoRun = 0, kGoStep = 1, kGoResume = 256 };

struct RunControlState {
  uint32_t RunState = kRunIdle;     // kRun...; changed only through ChangeRunState (the table above)
  int16_t StopMode = kStopNone;
  int32_t TargetStartedFlag = 0;    // set by RunTarget, cleared when PollStopStatus sees the stop
  int16_t StopCauseTextFlag = 0;    // the last stop had a non-break cause; its text is ProbeErrorText
  uint32_t BreakHitMask = 0xFFFFFFFF;  // addresses compared under it by the hit rule
  int32_t stop_cause = 0;           // cause code of the last stop, 0 without a cause bit
  int16_t StepPhase = 0;            // 1, 2 during a source-line step; 16 after a non-break stop in one
  int16_t BreakRequested = 0;       // set by StopTarget, cleared when a stop is taken
  uint8_t UserBreakFlag = 0;        // a break was sent on the user's request (ESC, hold)
  int16_t PollCount = 0;            // polls since the last recorded stop
  int16_t UnansweredBreakCount = 0; // polls after a user break without a stop
  int16_t HitCheckedFlag = 0;       // the hit rule was applied to the recorded stop
  int16_t CursorModeAtStop = 0;     // the code-cursor mode when the stop was recorded
  int16_t RunKind = 0;              // kRunKindAsync: start without waiting
  int16_t SavedRunKind = 0;         // RunKind of the last RunUntilStop (restarts of PollTarget)
  int16_t RunningNoticeState = 0;   // 1 a status-bar notice is shown, 2 the async running notice
  int16_t HangNoticeFlag = 0;       // the watchdog stopped the target and raised its notice
  int16_t EscPending = 0;           // ESC seen by the key poll (SetEscapeWatch)
  int served_syscall = 0;           // ServeSystemCall's answer at the last stop
  uint64_t WatchdogStart = 0;       // tick count; 0 = armed
  uint32_t WatchdogInterval = 1000; // ms
  bool watchdog_active = false;     // the running wait is guarded by the watchdog
  bool start_failed = false;        // the last GoAndWait's start was refused; the target stays stopped
  int16_t failed_polls = 0;         // status polls in a row the probe did not answer (each asked twice)
  bool program_incomplete = false;  // a write of the last load failed: runs and steps are refused
                                    // until a load completes or G names its start; set and
                                    // cleared by ProgramWritten
};
extern RunControlState g_run;
void ResetRunControlState();

inline bool TargetRunning() { return (g_run.RunState & kRunRunning) != 0; }
// A command that needs the target stopped: message 125 while it runs; true when refused.
bool RefusedWhileRunning();

// Probe level.
// 1 a step, else a run; the probe's result. A register copy that cannot be written back
// starts nothing (reported in the Command pane).
int32_t RunTarget(int kind);
// 1 stopped, 0 running. A status poll the probe does not answer is asked again at once;
// unanswered twice the target counts as running, and after kFailedPollsBeforeLost such polls
// in a row as lost (stopped, with the System Error question of a hung target).
int PollStopStatus();
constexpr int16_t kFailedPollsBeforeLost = 10;
// The end of a load that wrote a program: complete, or a write the target refused.
void ProgramWritten(bool complete);
// The registers of a stop (at the system-call entry of a served call: the PC, r1 and r2),
// and the PC alone; each read the probe does not answer is asked again once. False when
// a read failed: the copy is then marked unknown (RegistersKnown, PcKnown).
bool RefreshRegisters();
bool RefreshPc();
// A stop whose registers could not be read says so (a step's: a failed step) and ends a
// line step.
void NoteUnknownRegisters(bool step);

// The state machine.
bool StartTarget(int kind);  // false: not started (flash flush or probe error, reported)
int HandleStopCause();
int CheckTargetStopped();
int StopTarget();     // 1 when a break was sent
int CheckStopOnce();  // 1 when a stop was recorded now
int PollTarget(int force);  // 1 when the target stopped for good
void FinishStop();
int RecordStop(int mode, int user_break);
void GoAndWait(int mode);
int CheckEscapeKey();
// The engine's part of every key wait: polls a running target and aborts the command
// when it stopped for good, so that the command loop reports the stop.
void PollRunningTarget();

// A running target held around an access: true when this call held it. A stop that was
// not the hold's own (a cause bit, or the PC at an enabled breakpoint) stays recorded for
// the command loop and the target is not held.
bool HoldTarget();
void ResumeTarget(bool held);

class ScopedTargetHold {
 public:
  ScopedTargetHold() : held_(HoldTarget()) {}
  ~ScopedTargetHold() { ResumeTarget(held_); }
  ScopedTargetHold(const ScopedTargetHold&) = delete;
  ScopedTargetHold& operator=(const ScopedTargetHold&) = delete;

 private:
  bool held_;
};

// The watchdog.
void ArmWatchdog();
void SetWatchdogInterval(uint32_t ms);
int CheckWatchdog();  // 1 when it fired

// ESC (command): stops a running target.
void EscCommand();

}  // namespace zl
