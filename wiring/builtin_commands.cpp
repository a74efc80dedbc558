// The built-in commands of the whole program, one row each: its words, its code and the
// handler that runs it. Rows stand in code order, which is also the order the definitions
// are fed to the macro store; the one user-level macro (Q) closes the table.
//
// A new built-in command is one row here and its handler in its subsystem. A command
// whose subsystem is not built yet has no handler (nullptr): it answers with the command
// error. The help topic of a command is its code's (HelpId).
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
#include "symbolic/defines.h"
#include "symbolic/trace_display.h"
#include "symbolic/value_command.h"
#include "target/trace.h"
#include "target/trace_cache.h"

namespace zl {

namespace {

// clang-format off
constexpr BuiltinCommand kBuiltinCommands[] = {
    // words                                        code  handler
    // The macro language's control words, run by the line executor.
    {{"WHILE{"},                                    0x82, WhileWord},
    {{"DO{"},                                       0x83, DoWord},
    {{"REPEAT{"},                                   0x84, RepeatWord},
    {{"IF{"},                                       0x85, IfWord},
    {{"}ELSE{"},                                    0x86, ElseWord},
    {{"}ELSEIF{"},                                  0x87, ElseWord},
    {{"FOR{"},                                      0x88, ForWord},
    {{"KILL"},                                      0x89, KillWord},
    {{"MLIST"},                                     0x8A, MlistWord},
    {{"BREAK"},                                     0x8B, BreakWord},
    {{"."},                                         0x8C, SymbolWord},
    {{"WAIT"},                                      0x8F, WaitWord},
    {{"SALL"},                                      0x92, SallWord},
    {{"LALL"},                                      0x93, LallWord},
    {{"PRINTF", "PF"},                              0x95, PrintfWord},
    {{"*"},                                         0x96, CommentWord},
    {{"LIST"},                                      0x97, ListWord},
    {{"NLIST"},                                     0x98, NlistWord},
    {{"BEL"},                                       0x99, BelWord},
    {{"HOME"},                                      0x9A, HomeWord},
    {{"LOCATE"},                                    0x9B, LocateWord},
    {{"CLS"},                                       0x9C, ClsWord},
    {{">>"},                                        0x9D, AppendLogWord},
    {{">"},                                         0x9E, LogWord},
    {{"<"},                                         0x9F, CommandFileWord},
    // The commands, run by the dispatcher.
    {{"A"},                                         0xA0, nullptr},
    {{"BP"},                                        0xA1, BreakpointCommand},
    {{"PRMPT"},                                     0xA2, PromptCommand},
    {{"D", "DB", "DW", "DL", "DS", "DD", "DT"},     0xA3, DumpCommand},
    {{"X"},                                         0xA4, SymbolCommand},
    {{"S", "SB", "SW", "SL"},                       0xA5, SearchCommand},
    {{"F", "FB", "FW", "FL"},                       0xA6, FillCommand},
    {{"G"},                                         0xA7, GoCommandWord},
    {{"H"},                                         0xA8, ValueCommand},
    {{"K"},                                         0xA9, BackTraceCommand},
    {{"U"},                                         0xAA, nullptr},
    {{"M"},                                         0xAB, MoveCommand},
    {{"PI", "PIB", "PIW"},                          0xAC, PortInCommand},
    {{"PO", "POB", "POW"},                          0xAD, PortOutCommand},
    {{"EXIT"},                                      0xAE, ExitCommand},
    {{"L"},                                         0xAF, LoadCommand},
    {{"E", "EB", "EW", "EL", "ES", "ED", "ET"},     0xB0, EnterCommand},
    {{"T"},                                         0xB1, TraceCommand},
    {{"C"},                                         0xB2, CompareCommand},
    {{"R"},                                         0xB3, RegisterCommand},
    {{"OPTION"},                                    0xB4, OptionCommand},
    {{"HELP"},                                      0xB5, HelpCommand},
    {{"!"},                                         0xB6, CommandError},
    {{"?", "VAL"},                                  0xB9, ExpressionValueCommand},
    {{"INS"},                                       0xBA, nullptr},
    {{"VER"},                                       0xBB, VersionCommand},
    {{"PROF"},                                      0xBD, CommandError},
    {{"RESET"},                                     0xBF, ResetCommand},
    {{"BH"},                                        0xC0, HardwareBreakCommand},
    {{"RTM"},                                       0xC1, CommandError},
    {{"TD"},                                        0xC2, TraceDisplayCommand},
    {{"INIT"},                                      0xC3, InitCommand},
    {{"FS"},                                        0xC4, CommandError},
    {{"%JNX"},                                      0xC5, CommandError},
    {{"RTC"},                                       0xC6, CommandError},
    {{"FPU"},                                       0xC7, FpuCommand},
    {{"UPUSH"},                                     0xC8, nullptr},
    {{"UPOP"},                                      0xC9, nullptr},
    {{"UEND"},                                      0xCA, nullptr},
    {{"DEF", "#DEFINE"},                            0xCB, DefineCommand},
    {{"N"},                                         0xCC, RadixCommand},
    {{"BE", "BD", "BS", "BL", "BC"},                0xCD, BreakpointListCommand},
    {{"WR"},                                        0xCE, WriteImageCommand},
    {{"RD"},                                        0xCF, ReadImageCommand},
    {{"MEM"},                                       0xD0, MemCommand},
    {{"TIME"},                                      0xD2, TimeWordCommand},
    {{"V"},                                         0xD3, nullptr},
    {{"P"},                                         0xD5, StepOverCommand},
    {{"W"},                                         0xD6, nullptr},
    {{"Y"},                                         0xD7, nullptr},
    {{"CP0"},                                       0xD8, Cp0Command},
    {{"TLB"},                                       0xDA, TlbCommand},
    {{"TS"},                                        0xDB, TraceStopCommand},
    {{"TG"},                                        0xDC, TraceGoCommand},
    {{"ESC"},                                       0xDF, EscCommand},
    {{"MAP"},                                       0xE1, MapCommand},
    {{"PATH"},                                      0xE2, PathCommand},
    {{"TRC"},                                       0xE5, TraceModeCommand},
    {{"EV"},                                        0xE6, TraceModeCommand},
    {{"SYSC"},                                      0xE7, SyscallCommand},
    {{"ROM"},                                       0xE8, RomSettingsCommand},
    {{"ENV"},                                       0xE9, CpuSettingsCommand},
    {{"NC"},                                        0xEA, NcCommand},
    {{"CACHE"},                                     0xEB, CacheCommand},
    {{"ACCS"},                                      0xEC, AccessSizeCommand},
    {{"Z"},                                         0xEF, FlashCommand},
    {{"NROM"},                                      0xF0, NromCommand},
    {{"NROMD"},                                     0xF1, NromdCommand},
    {{"NSBP"},                                      0xF2, NsbpCommand},
    {{"NSBPD"},                                     0xF3, NsbpdCommand},
    // The one user-level macro.
    {{"Q"},                                         0,    nullptr, "EXIT %0"},
};
// clang-format on

constexpr size_t WordCount() {
  size_t n = 0;
  for (const BuiltinCommand& c : kBuiltinCommands)
    for (const char* name : c.names) n += name != nullptr;
  return n;
}
static_assert(WordCount() == 124 + 1, "124 built-in words and Q");

constexpr bool RowsWellFormed() {
  for (size_t i = 0; i < std::size(kBuiltinCommands); ++i) {
    const BuiltinCommand& c = kBuiltinCommands[i];
    if (!c.names[0]) return false;                                 // a row has a word
    if (c.code == 0 ? !c.body : c.code < kCodeFirstControl) return false;
    if (i > 0 && c.code != 0 && c.code <= kBuiltinCommands[i - 1].code) return false;  // code order, each once
  }
  return true;
}
static_assert(RowsWellFormed(), "rows in code order, each code once");

constexpr bool WordsUnique() {
  // Every word against every later word (by position: clang does not compare unrelated
  // literals' addresses in a constant expression).
  constexpr size_t kWords = std::size(kBuiltinCommands[0].names);
  for (size_t i = 0; i < std::size(kBuiltinCommands); ++i)
    for (size_t k = 0; k < kWords; ++k) {
      const char* a = kBuiltinCommands[i].names[k];
      if (!a) continue;
      for (size_t j = i; j < std::size(kBuiltinCommands); ++j)
        for (size_t m = j == i ? k + 1 : 0; m < kWords; ++m) {
          const char* b = kBuiltinCommands[j].names[m];
          if (b && std::string_view(a) == b) return false;
        }
    }
  return true;
}
static_assert(WordsUnique(), "each word once");

}  // namespace

std::span<const BuiltinCommand> ProgramBuiltinCommands() { return kBuiltinCommands; }

}  // namespace zl
