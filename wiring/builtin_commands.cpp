// The built-in commands of the whole program, one row each: its words, its code and the
// handler that runs it. Rows stand in code order, which is also the order the definitions
// are fed to the macro store; the one user-level macro (Q) closes the table.
//
// A new built-in command is one row here and its handler in its subsystem; the commands
// that only answer with the command error name CommandError. The help topic of a command
// is its code's (HelpId).
#include "wiring/builtin_commands.h"

#include <string_view>

#include "debuginfo/frames.h"
#include "debuginfo/load_command.h"
#include "debuginfo/symbol_list.h"
#include "engine/dispatch.h"
#include "engine/line_exec.h"
#include "engine/option_command.h"
#include "target/breakpoints.h"
#include "target/config_file.h"
#include "target/flash_area.h"
#include "target/io_ports.h"
#include "target/memory_commands.h"
#include "target/memory_dump.h"
#include "target/memory_enter.h"
#include "target/memory_image.h"
#include "target/probe_commands.h"
#include "target/probe_settings.h"
#include "target/register_commands.h"
#include "target/run_commands.h"
#include "target/run_control.h"
#include "target/system_calls.h"
#include "target/target_init.h"
#include "symbolic/code_pane.h"
#include "symbolic/defines.h"
#include "symbolic/inspect.h"
#include "symbolic/trace_display.h"
#include "symbolic/value_command.h"
#include "symbolic/variable_views.h"
#include "target/trace.h"
#include "target/trace_cache.h"

namespace zl {

namespace {

// clang-format off
constexpr BuiltinCommand kBuiltinCommands[] = {
    // words                                        code  handler
    // The macro language's control words, run by the line executor.
    {{"WHILE{"},                                    0x82, WhileWord,
        "WHILE{ condition ... }   run the block while the condition holds"},
    {{"DO{"},                                       0x83, DoWord,
        "DO{ ... }WHILE condition   run the block, then repeat while the condition holds"},
    {{"REPEAT{"},                                   0x84, RepeatWord,
        "REPEAT{ a,b,...  ... }   run the block once per argument (%0 is each in turn)"},
    {{"IF{"},                                       0x85, IfWord,
        "IF{ condition ... }ELSEIF{ condition ... }ELSE{ ... }   run a block by condition"},
    {{"}ELSE{"},                                    0x86, ElseWord,
        "}ELSE{   the block of an IF{ when no condition held"},
    {{"}ELSEIF{"},                                  0x87, ElseWord,
        "}ELSEIF{ condition   the block of an IF{ when this condition holds"},
    {{"FOR{"},                                      0x88, ForWord,
        "FOR{ init,condition,step ... }   run init, then the block and step while the condition holds"},
    {{"KILL"},                                      0x89, KillWord,
        "KILL name | *   delete a macro, or every macro"},
    {{"MLIST"},                                     0x8A, MlistWord,
        "MLIST [name | >file]   list the macros, one macro's body, or save them to a command file"},
    {{"BREAK"},                                     0x8B, BreakWord,
        "BREAK   leave the macro"},
    {{"."},                                         0x8C, SymbolWord,
        ". name=value | name=CAN | name   define or remove a symbol; name alone asks its value"},
    {{"WAIT"},                                      0x8F, WaitWord,
        "WAIT [n]   wait"},
    {{"SALL"},                                      0x92, SallWord,
        "SALL   do not echo macro lines"},
    {{"LALL"},                                      0x93, LallWord,
        "LALL   echo macro lines"},
    {{"PRINTF", "PF"},                              0x95, PrintfWord,
        "PRINTF|PF 'format', values...   print formatted values"},
    {{"*"},                                         0x96, CommentWord,
        "* text   a comment"},
    {{"LIST"},                                      0x97, ListWord,
        "LIST   console output on"},
    {{"NLIST"},                                     0x98, NlistWord,
        "NLIST   console output off"},
    {{"BEL"},                                       0x99, BelWord,
        "BEL   beep"},
    {{"HOME"},                                      0x9A, HomeWord,
        "HOME   the cursor to the top left"},
    {{"LOCATE"},                                    0x9B, LocateWord,
        "LOCATE column,row   place the cursor in the Command window"},
    {{"CLS"},                                       0x9C, ClsWord,
        "CLS   clear the Command window"},
    {{">>"},                                        0x9D, AppendLogWord,
        ">>file   append the output to a log file ( >> alone closes it)"},
    {{">"},                                         0x9E, LogWord,
        ">file   write the output to a log file ( > alone closes it)"},
    {{"<"},                                         0x9F, CommandFileWord,
        "<file   run the lines of a command file"},
    // The commands, run by the dispatcher.
    {{"A"},                                         0xA0, AssembleCommand,
        "A [address]   assemble lines into memory (labels, name = value, ORG, DD); numbers in the N radix (the prompt says hex or dec): 0x10 or _16 in either"},
    {{"BP"},                                        0xA1, BreakpointCommand,
        "BP [address|.file:line|.function[+lines] [,pass] [,command]]   set a breakpoint (pass 0 deletes it); alone: list them"},
    {{"PRMPT"},                                     0xA2, PromptCommand,
        "PRMPT character   the prompt character"},
    {{"D", "DB", "DW", "DL", "DS", "DD", "DT"},     0xA3, DumpCommand,
        "D|DB|DW|DL|DS|DD [start [,end] [,units a line (at most 32; DA 128)]] [,/H|/D|/O]   dump memory"},
    {{"X"},                                         0xA4, SymbolCommand,
        "X [pattern]   list the global symbols"},
    {{"S", "SB", "SW", "SL"},                       0xA5, SearchCommand,
        "S|SB|SW|SL start,end,values   search memory"},
    {{"F", "FB", "FW", "FL"},                       0xA6, FillCommand,
        "F|FB|FW|FL start,end,values   fill memory"},
    {{"G"},                                         0xA7, GoCommandWord,
        "G [=start] [address|.file:line|@] [,/W]   run the program (to the address; @: back to the caller)"},
    {{"H"},                                         0xA8, ValueCommand,
        "H expression [,expression]   show a value in every radix"},
    {{"K"},                                         0xA9, BackTraceCommand,
        "K   list the call stack, the outermost function first"},
    {{"U"},                                         0xAA, ShowCodeCommand,
        "U [address] | UX start,end   show the code at an address; UX lists a range"},
    {{"M"},                                         0xAB, MoveCommand,
        "M start,end,destination   move memory"},
    {{"PI", "PIB", "PIW"},                          0xAC, PortInCommand,
        "PI|PIB|PIW port   read an I/O port"},
    {{"PO", "POB", "POW"},                          0xAD, PortOutCommand,
        "PO|POB|POW port,value   write an I/O port"},
    {{"EXIT"},                                      0xAE, ExitCommand,
        "EXIT [status]   end the program"},
    {{"L"},                                         0xAF, LoadCommand,
        "L [file]   load a program (symbols, lines and code)"},
    {{"E", "EB", "EW", "EL", "ES", "ED", "ET"},     0xB0, EnterCommand,
        "E|EB|EW|EL|ES|ED address [,values]   enter memory"},
    {{"T"},                                         0xB1, TraceCommand,
        "T [count]   step into (by source lines when the program has them)"},
    {{"C"},                                         0xB2, CompareCommand,
        "C start,end,destination   compare memory"},
    {{"R"},                                         0xB3, RegisterCommand,
        "R [register [=value]]   show or change the registers"},
    {{"OPTION"},                                    0xB4, OptionCommand,
        "OPTION [0|1|2] [,ON|OFF]   set the execution mode and whether names compare with case"},
    {{"HELP"},                                      0xB5, HelpCommand,
        "HELP [command]   the commands, or one command's syntax"},
    {{"!"},                                         0xB6, CommandError},
    {{"?", "VAL"},                                  0xB9, ExpressionValueCommand,
        "? expression [,scope address] | VAL expression   the value of a C expression (VAL may assign)"},
    {{"INS"},                                       0xBA, InspectCommand,
        "INS expression [,scope address]   inspect a C expression: its elements or members, one line each"},
    {{"VER"},                                       0xBB, VersionCommand,
        "VER   the program's and the probe's versions"},
    {{"PROF"},                                      0xBD, CommandError},
    {{"RESET"},                                     0xBF, ResetCommand,
        "RESET   reset the target"},
    {{"BH"},                                        0xC0, HardwareBreakCommand,
        "BH [channel settings]   the hardware break channels"},
    {{"RTM"},                                       0xC1, CommandError},
    {{"TD"},                                        0xC2, TraceDisplayCommand,
        "TD [cycle]   show the trace memory"},
    {{"INIT"},                                      0xC3, InitCommand,
        "INIT   initialise the target and the probe"},
    {{"FS"},                                        0xC4, CommandError},
    {{"%JNX"},                                      0xC5, CommandError},
    {{"RTC"},                                       0xC6, CommandError},
    {{"FPU"},                                       0xC7, FpuCommand,
        "FPU [register [=value]]   show or change the floating-point registers"},
    {{"UPUSH"},                                     0xC8, PushCodeCommand,
        "UPUSH   save the code view"},
    {{"UPOP"},                                      0xC9, PopCodeCommand,
        "UPOP   back to the last saved code view"},
    {{"UEND"},                                      0xCA, CodeStackEndCommand,
        "UEND   back to the first saved code view; the saved views are dropped"},
    {{"DEF", "#DEFINE"},                            0xCB, DefineCommand,
        "DEF [name text] | #DEFINE [name text]   a name the C expressions replace with the text; alone: list them"},
    {{"N"},                                         0xCC, RadixCommand,
        "N 16|10   the input radix"},
    {{"BE", "BD", "BS", "BL", "BC"},                0xCD, BreakpointListCommand,
        "BE|BD|BC * | n[,n...]   enable, disable or clear breakpoints; BS save, BL load them"},
    {{"WR"},                                        0xCE, WriteImageCommand,
        "WR file,start,end [,offset]   write memory to an image file (S-records for .S/.MX)"},
    {{"RD"},                                        0xCF, ReadImageCommand,
        "RD file [,address]   read an image file (S-records or binary) into memory"},
    {{"MEM"},                                       0xD0, MemCommand,
        "MEM   no effect"},
    {{"TIME"},                                      0xD2, TimeWordCommand,
        "TIME [CLR]   the time of day and the lap time"},
    {{"V"},                                         0xD3, ViewSourceCommand,
        "V [file:]line   show a source file from the line"},
    {{"P"},                                         0xD5, StepOverCommand,
        "P [count]   step over calls (by source lines when the program has them)"},
    {{"W"},                                         0xD6, WatchCommand,
        "W ?expression | W [size] start [,units] [,/H|/D|/O]   add a watch (an expression or a memory line)"},
    {{"Y"},                                         0xD7, DeleteWatches,
        "Y [n[,n...]|*]   delete watches (all without a number)"},
    {{"CP0"},                                       0xD8, Cp0Command,
        "CP0 [register [=value]]   show or change the CP0 registers"},
    {{"TLB"},                                       0xDA, TlbCommand,
        "TLB [first [,last]] [=values]   show or change TLB entries"},
    {{"TS"},                                        0xDB, TraceStopCommand,
        "TS   stop the trace"},
    {{"TG"},                                        0xDC, TraceGoCommand,
        "TG   start the trace"},
    {{"ESC"},                                       0xDF, EscCommand,
        "ESC   stop the running program"},
    {{"MAP"},                                       0xE1, MapCommand,
        "MAP   list the memory ranges the commands may reach (the configuration file's MAP lines)"},
    {{"PATH"},                                      0xE2, PathCommand,
        "PATH [folders]   where source files are looked for"},
    {{"TRC"},                                       0xE5, TraceModeCommand,
        "TRC [settings]   the trace mode"},
    {{"EV"},                                        0xE6, TraceModeCommand,
        "EV [settings]   the trace events"},
    {{"SYSC"},                                      0xE7, SyscallCommand,
        "SYSC [address|OFF]   the system-call entry of the program"},
    {{"ROM"},                                       0xE8, RomSettingsCommand,
        "ROM [settings]   the emulation ROM"},
    {{"ENV"},                                       0xE9, CpuSettingsCommand,
        "ENV [settings]   the CPU environment of the probe"},
    {{"NC"},                                        0xEA, NcCommand,
        "NC text   a probe text command"},
    {{"CACHE"},                                     0xEB, CacheCommand,
        "CACHE [start,length] [INIT]   the cache"},
    {{"ACCS"},                                      0xEC, AccessSizeCommand,
        "ACCS [8|16|32|64]   the access size of block transfers"},
    {{"Z"},                                         0xEF, FlashCommand,
        "ZF Erase,address | Flush | Clear | Stat[,address]   erase, write, clear, list flash"},
    {{"NROM"},                                      0xF0, NromCommand,
        "NROM text   a probe ROM command"},
    {{"NROMD"},                                     0xF1, NromdCommand,
        "NROMD text   a probe ROM command"},
    {{"NSBP"},                                      0xF2, NsbpCommand,
        "NSBP text   a probe breakpoint command"},
    {{"NSBPD"},                                     0xF3, NsbpdCommand,
        "NSBPD text   a probe breakpoint command"},
    // The one user-level macro.
    {{"Q"},                                         0,    nullptr,
        "Q [status]   end the program", "EXIT %0"},
};
// clang-format on

constexpr size_t WordCount() {
  // The total is of words, not rows: the dump row at 0xA3 adds 7, the PRINTF row 2, and a row with
  // a single spelling 1. Rows that answer only with CommandError count like the others.
  size_t n = 0;
  // Both loops visit every name slot of every row. The name array has one fixed size for all rows,
  // and slots a row leaves out are null because the initializer stops short of them. The
  // comparison with nullptr therefore adds 1 for a filled slot and 0 for an empty one, so it makes
  // no difference how many spellings a row has.
  for (const BuiltinCommand& c : kBuiltinCommands)
    for (const char* name : c.names) n += name != nullptr;
  // The result is a constant expression, since the table and the loops are both constexpr. That
  // lets the assertion below use it, and nothing has to be counted when the program runs.
  return n;
}
// The sum breaks down as 26 words in the control rows (0x82 to 0x9F), 98 in the command rows (0xA0
// to 0xF3), and Q. Adding or dropping a row, or a single alternative spelling, changes the total
// and stops the build until the 124 here and in the message is changed with it. This catches a row
// or word lost in an edit, which the two checks below would not notice, as a shorter table can
// still be in order and free of duplicates.
static_assert(WordCount() == 124 + 1, "124 built-in words and Q");

// Checks each row by itself and against the row directly above, from the top down, and gives false
// at the first row that breaks a rule. Three rules are tested: the first name slot is filled, the
// code fits the kind of row, and codes rise strictly. Handlers and help texts are not looked at,
// so a row with a missing handler still passes here.
constexpr bool RowsWellFormed() {
  // An index is used in place of a range loop because the order test needs the row before the
  // current one.
  for (size_t i = 0; i < std::size(kBuiltinCommands); ++i) {
    // Bound by reference, so the row is read in place in the table and not copied for each step.
    const BuiltinCommand& c = kBuiltinCommands[i];
    // Only slot 0 is tested, so a row's first spelling has to stand there. The later slots may be
    // null, and the word count and the uniqueness check both skip such slots one at a time.
    if (!c.names[0]) return false;                                 // a row has a word
    // Code 0 marks a row that is a macro and not a handler's command, and such a row must bring a
    // body to expand. Q is the case here: code 0, a null handler and the body "EXIT %0". Any other
    // code must not lie below kCodeFirstControl. The conditional picks the test that applies, so a
    // coded row is not asked for a body, and a macro row is not measured against the code range.
    if (c.code == 0 ? !c.body : c.code < kCodeFirstControl) return false;
    // The first row has no predecessor, and a code 0 row is exempt, or Q would fail, as 0 is below
    // 0xF3. Using <= rejects a repeated code as well as a falling one: 0x8C after 0x8B passes, a
    // second 0x8C does not. Gaps are allowed, as from 0x8C to 0x8F. Since only the neighbour above
    // is compared, order across the whole table also depends on the code 0 row standing last: a
    // row placed after it would be compared with 0 and not with the highest code so far.
    if (i > 0 && c.code != 0 && c.code <= kBuiltinCommands[i - 1].code) return false;  // code order, each once
  }
  // Reached only when no row failed. Because each code is greater than the one before it,
  // comparing neighbours is enough to show that no two coded rows share a code, however far apart
  // they stand.
  return true;
}
// Turns a misplaced row into a build error. A new command goes where its code falls, not at the
// end of its group: a row with code 0xD1 belongs between MEM (0xD0) and TIME (0xD2).
static_assert(RowsWellFormed(), "rows in code order, each code once");

// Compares the words by their characters, across rows as well as within one row, and gives false
// at the first pair that is equal. Case counts, and only whole words match, so D, DB and DD live
// side by side, and so do T, TS and TD.
constexpr bool WordsUnique() {
  // Every word against every later word (by position: clang does not compare unrelated
  // literals' addresses in a constant expression).
  constexpr size_t kWords = std::size(kBuiltinCommands[0].names);
  // The outer two loops choose the first word of a pair and the inner two the second. Starting the
  // second at or after the first means each pair is compared once, not twice.
  for (size_t i = 0; i < std::size(kBuiltinCommands); ++i)
    for (size_t k = 0; k < kWords; ++k) {
      // Slot k of row i: for the row at 0xCB, k = 0 gives DEF and k = 1 gives #DEFINE.
      const char* a = kBuiltinCommands[i].names[k];
      // An empty slot has nothing to compare, and building a string_view from a null pointer is
      // undefined, which a constant expression may not contain.
      if (!a) continue;
      // Starts at row i itself, since two spellings in the same row could also be equal. In that
      // row m begins at k + 1, so a word never meets itself: DB (k = 1) is first compared with DW
      // (m = 2). In later rows m begins at 0 and covers every slot.
      for (size_t j = i; j < std::size(kBuiltinCommands); ++j)
        for (size_t m = j == i ? k + 1 : 0; m < kWords; ++m) {
          // May be null too, because most rows fill only one or a few slots.
          const char* b = kBuiltinCommands[j].names[m];
          // The null test has to come first, as the comparison converts b to a string_view and
          // reads its characters.
          if (b && std::string_view(a) == b) return false;
        }
    }
  // No pair was equal, so a word picks out at most one row, and the outcome of a lookup by exact
  // word does not depend on the order in which rows are searched.
  return true;
}
// Guards new spellings as well as new rows: adding "ED" to another row, for example, would fail
// here because the row at 0xB0 already has it, even though the codes would still be in order.
static_assert(WordsUnique(), "each word once");

}  // namespace

// The table has internal linkage, so other source files reach it through this function. The span
// points at the table itself: nothing is copied, and it stays valid for the whole run because the
// array has static storage. Callers get the rows in table order, with Q last. They have to allow
// for its null handler and code 0, and for the CommandError rows, which give no help text.
std::span<const BuiltinCommand> ProgramBuiltinCommands() { return kBuiltinCommands; }

}  // namespace zl
