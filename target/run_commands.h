// The run and step commands G, T and P, and the operations behind the window side's run
// keys: asynchronous runs that return to the prompt, runs and steps that wait inside the
// command, temporary breaks, instruction and source-line steps, stepping over JAL, the
// repeated runs of pass counts, and the code and stop report shown afterwards.
//
// Steps by source lines (SourceStep) step instructions until a statement row of another line
// or function starts at the PC (or a function's entry): rows of the same line elsewhere (a
// loop's condition, code the compiler scheduled apart) and rows that are no statement are
// stepped through, and where a step enters the middle of another line (a return into the
// caller) that line becomes the one stepped. A step over a JAL and G @ both run on while a
// return point is met with the stack pointer below the frame they wait for (deeper calls of
// a recursion). Line records keep DWARF's is_stmt (LineRecord::flags); line places take
// statement rows, and statements that start together keep a record each.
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
  // Where the last P stopped at the start of an inlined copy (0 none): a P from there steps
  // over the copy, which a stop of another kind there (a breakpoint in it) steps through.
  uint32_t copy_start_stop = 0;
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
