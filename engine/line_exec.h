// Line execution and the macro language: where a command line comes from (the built-in
// feed, a breakpoint's command macro, a running macro body, the line editor), how it is
// split and run (definitions, assignments, block ends, control words, built-in commands,
// user macros), and the control words themselves (loops, IF blocks, KILL, MLIST, PRINTF,
// WAIT, the screen words, command files "<" and output logs ">"/">>").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/line_split.h"

namespace zl {

// The frame of a running macro body or block.
struct MacroFrame {
  std::array<std::string, 10> args;   // %0..%9 (empty = none)
  uint32_t next = 0;                  // the next body line: an offset in the macro text area
  bool has_body = false;              // false: no line is produced
  std::vector<std::string> all_args;  // REPEAT{: every argument of its line
};

struct LineExecState {
  std::string CurrentLine;               // the line being executed (at most 1,023 characters)
  ArgumentVector arguments;              // the split line
  MacroFrame* CurrentMacroFrame = nullptr;  // innermost running frame; nullptr at the top level
  uint8_t MacroNesting = 0;              // bodies running; 0: lines come from the line editor
  uint8_t MacroBreak = 0;                // 1 after BREAK, 2 after ESC (stops every macro)
  uint8_t IfDepth = 0;                   // open IF{ blocks
  uint8_t IfTaken = 0;                   // IfDepth - 1: the innermost IF has taken a branch
  bool block_line = false;               // PromptBlockLine is reading
  bool locate = false;                   // LOCATE: no CR after the next echoed line
  bool control_word = false;             // a control word runs
  uint16_t break_command_pending = 0;      // breakpoint (1..16) whose command macro runs next; 0xFFFF: clear only
  int16_t lines_on_page = 0;             // NextOutputLine: lines since the last pause
  bool at_prompt = false;                // the command loop waits at its prompt for a line
};
extern LineExecState g_exec;

void ResetLineExecState();
// Resets the macro-language state after an abort (called through the macro store's undo).
void ResetMacroLanguageState();

// Reads the next line into CurrentLine; false at the end of a macro body or after ESC.
bool ReadCommandLine();
// ReadCommandLine, aborting when no line comes.
void FetchCommandLine();
// Runs CurrentLine.
void ExecuteInputLine();

// Echo of macro lines (only while MacroEcho is set).
void EchoChar(uint8_t c);
void EchoString(std::string_view s);
void EchoCommandLine();

// Ends an output line of a listing; with a log open it only checks for Ctrl-C/ESC,
// otherwise it pauses after each screenful. 1 when the user asked to stop.
int NextOutputLine();
// The page pause: message 25, a key, the message erased. 1 for Ctrl-C or ESC.
int PauseOutput();

// Closes the "<" files and the output log (without its end mark), as an abort does.
void CloseCommandFileAndLog();
// ESC typed while a script runs: every macro ends (MacroBreak 2) and every "<" file is
// closed, with console output on again.
void StopScriptsOnEsc();
// A "<" file is read or a macro body runs.
bool ScriptRunning();

// Opens or closes the output log as ">" and ">>" do ("" only closes). Aborts with
// message 39 when the file cannot be created.
void OpenLogCommand(std::string_view name, bool append);

// The control words of the macro language, run with the current line split into
// Arguments; an error is left in CommandErrorFlag (the executor then reports message 34).
void WhileWord();       // WHILE{ cond
void DoWord();          // DO{ ... }WHILE cond
void RepeatWord();      // REPEAT{ a,b,...
void IfWord();          // IF{ cond
void ElseWord();        // }ELSE{, }ELSEIF{ cond
void ForWord();         // FOR{ init,cond,step
void KillWord();        // KILL name, KILL *
void MlistWord();       // MLIST, MLIST name, MLIST >file
void BreakWord();       // BREAK
void SymbolWord();      // . name=value, name=CAN, name
void WaitWord();        // WAIT [n]
void SallWord();        // SALL
void LallWord();        // LALL
void PrintfWord();      // PRINTF, PF
void CommentWord();     // *
void ListWord();        // LIST
void NlistWord();       // NLIST
void BelWord();         // BEL
void HomeWord();        // HOME
void LocateWord();      // LOCATE col,row
void ClsWord();         // CLS
void AppendLogWord();   // >> file
void LogWord();         // > file
void CommandFileWord(); // < file

}  // namespace zl
