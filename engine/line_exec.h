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
  ArgumentVector Arguments;              // the split line
  MacroFrame* CurrentMacroFrame = nullptr;  // innermost running frame; nullptr at the top level
  uint8_t MacroNesting = 0;              // bodies running; 0: lines come from the line editor
  uint8_t MacroBreak = 0;                // 1 after BREAK, 2 after ESC (stops every macro)
  uint8_t IfDepth = 0;                   // open IF{ blocks
  uint8_t IfTaken = 0;                   // IfDepth - 1: the innermost IF has taken a branch
  bool block_line = false;               // PromptBlockLine is reading
  bool locate = false;                   // LOCATE: no CR after the next echoed line
  bool control_word = false;             // a control word runs
  uint16_t BreakCommandPending = 0;      // breakpoint (1..16) whose command macro runs next; 0xFFFF: clear only
  int16_t lines_on_page = 0;             // NextOutputLine: lines since the last pause
};
extern LineExecState g_exec;

// Seams into subsystems built elsewhere; unset hooks do nothing (or fail as noted).
struct LineExecHooks {
  void (*check_target_stopped)() = nullptr;             // before every line
  void (*finish_stop)() = nullptr;                       // completes a stop reported meanwhile (run control)
  void (*probe_text_command)(const char* text) = nullptr;  // "&" lines (unset: command error)
  // name=value: the register command's assignment; false when it reported an error.
  bool (*assign_register)(const char* line) = nullptr;
  // Symbol definition: value text (empty for "name=CAN" removal is flagged by remove).
  // Returns 0, or a message number to abort with (unset: command error).
  int (*define_symbol)(std::string_view name, std::string_view value, bool remove) = nullptr;
  const char* (*break_command_name)(uint16_t n) = nullptr;  // a breakpoint's command macro
  void (*clear_per_command)() = nullptr;                 // per-line words of other subsystems
  // The debug-file directory for relative log names ("" when none).
  std::string (*debug_file_dir)() = nullptr;
};
extern LineExecHooks g_exec_hooks;

void ResetLineExecForTests();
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

// Closes the "<" file and the output log (without its end mark), as an abort does.
void CloseCommandFileAndLog();

// A file name that is not absolute (no leading "/" or "\\", no drive) goes behind the
// debug-file directory when one is set.
std::string PrefixSourceDir(std::string_view name);

// Opens or closes the output log as ">" and ">>" do ("" only closes). Aborts with
// message 39 when the file cannot be created.
void OpenLogCommand(std::string_view name, bool append);

}  // namespace zl
