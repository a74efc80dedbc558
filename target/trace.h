// The real-time trace: switching the probe's trace recorder on and off (TG, TS, the start
// of a plain run), watching whether its memory filled, and the words that the trace
// display (symbolic/trace_display.h) and the History window share with it.
#pragma once

#include <cstdint>

namespace zl {

constexpr uint16_t kTraceStopWhenFull = 0x0001;  // trace settings word
constexpr uint16_t kTraceUnavailable = 0x1000;   // trace settings word: no trace to show
constexpr uint16_t kTraceViewBits = 0x0003;      // trace view word: 1 dump, 2 disassembly
constexpr uint16_t kTraceRunningReported = 0x0004;  // trace view word: message 10 reported
constexpr int32_t kTdActive = 0x2002;            // TdControl while TD runs (disassembly view)
constexpr int32_t kTdDisassembly = 0x0002;       // TdControl: the disassembly view
constexpr int32_t kTdBackwards = 0x0010;         // TdControl: the backwards fill

// Trace-stopped word.
enum : int16_t { kTraceRunning = 0, kTraceStopped = 1, kTraceOverwriting = 2 };

struct TraceState {
  int16_t TraceStateWord = 0;     // 2: the History window reads the trace again at the next
                                  // wait (request 27); 1: it waits for the next stop
  int16_t trace_stopped = kTraceRunning;  // kTraceStopped, kTraceOverwriting
  int16_t TraceStopRequest = 0;   // the trace-stop request word: TS sets it, TG and a run clear it
  uint16_t TraceSettingsWord = 0; // kTraceStopWhenFull, kTraceUnavailable (shared with the History window)
  uint16_t TraceViewWord = 0;     // kTraceViewBits of the last display, kTraceRunningReported
  uint16_t TimeTagWord = 0;       // decoded opens in mode 3 while set, else 1
  int32_t TdControl = 0;          // 0 outside TD; kTdActive, kTdDisassembly, kTdBackwards
  int32_t first_cycle = 0;        // the trace range as last read
  int32_t last_cycle = 0;
  int32_t length = 0;             // last - first, stored with the last cycle by the cache
  bool recording = false;         // this program switched the probe's recorder on
  bool asked = false;             // TG switched the recorder on during this run (a run's own
                                  // recording fills silently); cleared at each run start
  bool history_reset_pending = false;  // the History window resets its line-count cache
};
extern TraceState g_trace;

void ResetTraceState();

// TG and TS (commands).
void TraceGoCommand();
void TraceStopCommand();
// TS's work without its refusal: tracing of a running target is switched off.
void StopTracing();
// Tracing on for a run that asks for it (a plain go): the probe's recorder starts a new
// recording and the History window is to read it again.
void StartRunTrace();

// Run control switched the recorder off at a stop.
void TraceSwitchedOffAtStop();

// 0x80 when tracing has stopped, else 0; reports a trace memory that filled and is being
// overwritten (once).
int CheckTraceFull();
// True while trace data can be shown: the program is stopped, or tracing has stopped.
bool IsTraceAvailable();
// The trace range can be read at all (kTraceUnavailable clear).
inline bool TraceUsable() { return (g_trace.TraceSettingsWord & kTraceUnavailable) == 0; }
// The window side sets the unavailable bit at its first paint (TD, TG, TS and EV then refuse).
inline void SetTraceUnavailable() { g_trace.TraceSettingsWord |= kTraceUnavailable; }

// The probe's information block names how many records its recorder holds: none makes
// the trace unavailable.
void NoteProbeTraceCapacity(uint32_t records);

// The History window's request: true once after the state word became 2 (it is reset).
bool TakeHistoryRefresh();

// Window operation 13: sampling restarts when trace data can be shown, else it stops.
void TraceSamplingOperation();

}  // namespace zl
