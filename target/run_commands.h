// The run and step commands G, T and P, and the operations behind the window side's run
// keys: asynchronous runs that return to the prompt, runs and steps that wait inside the
// command, temporary breaks, instruction and source-line steps, stepping over JAL, the
// repeated runs of pass counts, and the code and stop report shown afterwards.
#pragma once

#include <cstdint>

namespace zl {

// Step kinds.
enum : int { kStepInto = 0, kStepOver = 1, kLineStepInto = 2, kLineStepOver = 3 };

// GoCommand flags.
enum : int { kGoQuiet = 0x80, kGoReturnKey = 0x81 };

struct RunCommandState {
  int16_t ShowCodeHint = 0;       // 0x1000 after the stop of a run, 0 during and after steps
  // The loader's main symbol: the first source-line step after a load runs to it.
  int32_t main_run_mark = 0;      // record number + 1 of main, -1 while running to it, 0 none
  uint32_t main_address = 0;
};
extern RunCommandState g_run_commands;
void ResetRunCommandState();

void GoCommand(int flags);
void StepCommand(uint32_t count, int kind, int quiet);
void GoToAddress(uint32_t address);
void RunUntilStop();
int InstructionStep(int over);  // 1 when stepping must stop
int SourceStep(int over);       // 1 when stepping must stop
void ShowStop(int flags);
void ReportStop(int clear);
// The step kind of T (P uses the next one): source level while the code pane shows source
// and the last load found source modules.
int TraceStepKind();
// The window side's run keys: 0 go, 1 go to the return address, 3 step, 4 step over.
void RunKeyAction(int kind);

// Commands.
void GoCommandWord();    // G [=start] [address | @] [,/W] [,/C]
void TraceCommand();     // T [count]
void StepOverCommand();  // P [count]

}  // namespace zl
