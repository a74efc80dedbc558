// The one connection to the probe: opening and closing it, the result routines that turn
// every library result into the program's error conventions, the version text, and the
// single-call operations that run control, breakpoints and the trace build on.
#pragma once

#include <cstdint>
#include <string_view>

#include "probe/prb_layout.h"

namespace zl {

struct ProbeState {
  PrbHandle ProbeHandle = 0;      // the open connection; 0 none. OpenProbe sets it, CloseProbe clears it
  uint32_t interface_no = 0;      // interface of the last open (-PRB; above 3 gives 0)
  char ProbeErrorText[kPrbErrorTextSize] = {};  // last text fetched for an error code or a stop cause
  uint8_t ProbeCommandBuffer[kPrbCommandBufferSize] = {};  // version query and text commands
  char ProbeVersionText[kPrbCommandBufferSize] = {};       // the version reply up to its first
                                                           // byte outside 0x20-0x7F
  int16_t LostConnectionMark = 0;  // 1 after a result 101 or 117; cleared by the next result 0
                                   // through the result routines and after every command
};
extern ProbeState g_probe;

void ResetProbeLinkState();

// The interface number the window side takes from the start-up option text: the number
// behind -PRB, 0 when it is above 3 or absent.
uint32_t ProbeInterfaceFromOptions(std::string_view options);

// Opens the connection (window side, before the engine starts): 0 done, 1 the program
// must end (the library's text and "Exit ZELMARO" were shown in a box, and the text is
// in ProbeErrorText).
int OpenProbe(std::string_view startup_options);
// reinit: PrbInit first (INIT). At start-up (reinit 0) the trace cache is allocated.
int InitProbe(int reinit);
int32_t ResetTarget();
void CloseProbe();
// The window side's close of the session at the end of the program.
void CloseProbeSession();
// The window side's timer and run control ask it; a lost probe is found by the results.
inline int IsProbeDisconnected() { return 0; }

// 0: clears the lost-connection mark. Otherwise: the code's text into ProbeErrorText, 101
// and 117 set the mark, CommandErrorFlag := the code (0 for 116, which is only shown), and
// the text goes to the status bar without a beep. Returns code.
int32_t CheckProbeResult(int32_t code);
// As CheckProbeResult without touching CommandErrorFlag.
int32_t ReportProbeError(int32_t code);
// The dispatcher's clear after every command.
inline void ClearLostConnection() { g_probe.LostConnectionMark = 0; }

// The banner's probe line: "%s\n" with the version text.
void PrintProbeVersion();

// Single-call operations. The breakpoint pairs leave the code in CommandErrorFlag (116 too).
int32_t ProbeSetBreakpoint(uint32_t address);
int32_t ProbeRemoveBreakpoint(uint32_t address);
int32_t SetEntryBreakpoint(uint32_t address);
int32_t RemoveEntryBreakpoint(uint32_t address);
// Sends a break only while the target was started (run control's flag); 1 when sent.
int ProbeBreak(bool target_started);
void ProbeBreakAlways();
uint32_t ProbeGetBreakStatus();
int32_t ProbeTraceSwitch(uint32_t on);

}  // namespace zl
