// The built-in definitions in code order, and the handler table.
//
// Definition rows: {name, code}; several names may share a code. The feed defines them
// in this order. Handler rows: {code, handler}; codes without a row, and the commands
// whose subsystems are not in the engine yet, run CommandError.
#include "engine/builtin_table.h"

#include <string_view>

#include "engine/dispatch.h"
#include "target/config_file.h"
#include "target/flash_area.h"
#include "target/io_ports.h"
#include "target/memory_commands.h"
#include "target/memory_dump.h"
#include "target/memory_enter.h"
#include "target/memory_image.h"
#include "target/target_init.h"
#include "target/trace_cache.h"

namespace zl {

namespace {

constexpr BuiltinDefinition kDefinitions[] = {
    // name       code
    {"WHILE{", 0x82},  {"DO{", 0x83},     {"REPEAT{", 0x84}, {"IF{", 0x85},    {"}ELSE{", 0x86},
    {"}ELSEIF{", 0x87}, {"FOR{", 0x88},   {"KILL", 0x89},    {"MLIST", 0x8A},  {"BREAK", 0x8B},
    {".", 0x8C},       {"WAIT", 0x8F},    {"SALL", 0x92},    {"LALL", 0x93},   {"PRINTF", 0x95},
    {"PF", 0x95},      {"*", 0x96},       {"LIST", 0x97},    {"NLIST", 0x98},  {"BEL", 0x99},
    {"HOME", 0x9A},    {"LOCATE", 0x9B},  {"CLS", 0x9C},     {">>", 0x9D},     {">", 0x9E},
    {"<", 0x9F},
    {"A", 0xA0},       {"BP", 0xA1},      {"PRMPT", 0xA2},
    {"D", 0xA3},       {"DB", 0xA3},      {"DW", 0xA3},      {"DL", 0xA3},     {"DS", 0xA3},
    {"DD", 0xA3},      {"DT", 0xA3},
    {"X", 0xA4},
    {"S", 0xA5},       {"SB", 0xA5},      {"SW", 0xA5},      {"SL", 0xA5},
    {"F", 0xA6},       {"FB", 0xA6},      {"FW", 0xA6},      {"FL", 0xA6},
    {"G", 0xA7},       {"H", 0xA8},       {"K", 0xA9},       {"U", 0xAA},      {"M", 0xAB},
    {"PI", 0xAC},      {"PIB", 0xAC},     {"PIW", 0xAC},
    {"PO", 0xAD},      {"POB", 0xAD},     {"POW", 0xAD},
    {"EXIT", 0xAE},    {"L", 0xAF},
    {"E", 0xB0},       {"EB", 0xB0},      {"EW", 0xB0},      {"EL", 0xB0},     {"ES", 0xB0},
    {"ED", 0xB0},      {"ET", 0xB0},
    {"T", 0xB1},       {"C", 0xB2},       {"R", 0xB3},       {"OPTION", 0xB4}, {"HELP", 0xB5},
    {"!", 0xB6},       {"?", 0xB9},       {"VAL", 0xB9},     {"INS", 0xBA},    {"VER", 0xBB},
    {"PROF", 0xBD},    {"RESET", 0xBF},   {"BH", 0xC0},      {"RTM", 0xC1},    {"TD", 0xC2},
    {"INIT", 0xC3},    {"FS", 0xC4},      {"%JNX", 0xC5},    {"RTC", 0xC6},    {"FPU", 0xC7},
    {"UPUSH", 0xC8},   {"UPOP", 0xC9},    {"UEND", 0xCA},    {"DEF", 0xCB},    {"#DEFINE", 0xCB},
    {"N", 0xCC},
    {"BE", 0xCD},      {"BD", 0xCD},      {"BS", 0xCD},      {"BL", 0xCD},     {"BC", 0xCD},
    {"WR", 0xCE},      {"RD", 0xCF},      {"MEM", 0xD0},     {"TIME", 0xD2},   {"V", 0xD3},
    {"P", 0xD5},       {"W", 0xD6},       {"Y", 0xD7},       {"CP0", 0xD8},    {"TLB", 0xDA},
    {"TS", 0xDB},      {"TG", 0xDC},      {"ESC", 0xDF},     {"MAP", 0xE1},    {"PATH", 0xE2},
    {"TRC", 0xE5},     {"EV", 0xE6},      {"SYSC", 0xE7},    {"ROM", 0xE8},    {"ENV", 0xE9},
    {"NC", 0xEA},      {"CACHE", 0xEB},   {"ACCS", 0xEC},    {"Z", 0xEF},      {"NROM", 0xF0},
    {"NROMD", 0xF1},   {"NSBP", 0xF2},    {"NSBPD", 0xF3},
    // The one user-level macro.
    {"Q", 0, "EXIT %0"},
};
static_assert(std::size(kDefinitions) == kBuiltinWordCount + 1);

struct HandlerRow {
  uint8_t code;
  CommandHandler handler;
};

constexpr HandlerRow kHandlers[] = {
    // code  handler
    {0xA2, PromptCommand},
    {0xA3, DumpCommand},    // D DB DW DD DS DL DT
    {0xA5, SearchCommand},  // S SB SW SL
    {0xA6, FillCommand},    // F FB FW FL
    {0xA8, ValueCommand},   // H
    {0xAB, MoveCommand},    // M
    {0xAC, PortInCommand},  // PI PIB PIW
    {0xAD, PortOutCommand}, // PO POB POW
    {0xAE, ExitCommand},
    {0xB0, EnterCommand},   // E EB EW EL ES ED ET
    {0xB2, CompareCommand}, // C
    {0xB5, HelpCommand},
    {0xB6, CommandError},   // !
    {0xBB, VersionCommand},
    {0xBD, CommandError},   // PROF
    {0xBF, ResetCommand},
    {0xC1, CommandError},   // RTM
    {0xC3, InitCommand},
    {0xC4, CommandError},   // FS
    {0xC5, CommandError},   // %JNX
    {0xC6, CommandError},   // RTC
    {0xCC, RadixCommand},
    {0xCE, WriteImageCommand},  // WR
    {0xCF, ReadImageCommand},   // RD
    {0xD0, MemCommand},
    {0xD2, TimeWordCommand},
    {0xE1, MapCommand},
    {0xE5, TraceModeCommand},
    {0xEF, FlashCommand},   // ZF
};

constexpr bool HandlerRowsValid() {
  for (size_t i = 0; i < std::size(kHandlers); ++i) {
    if (kHandlers[i].code < kCodeFirstCommand) return false;
    for (size_t j = 0; j < i; ++j)
      if (kHandlers[j].code == kHandlers[i].code) return false;
  }
  return true;
}
static_assert(HandlerRowsValid(), "handler rows: codes from 0xA0, each once");

constexpr bool DefinitionNamesUnique() {
  for (size_t i = 0; i < std::size(kDefinitions); ++i)
    for (size_t j = 0; j < i; ++j)
      if (std::string_view(kDefinitions[i].name) == kDefinitions[j].name) return false;
  return true;
}
static_assert(DefinitionNamesUnique(), "each built-in name once");

constexpr std::array<CommandHandler, kHandlerCount> BuildHandlers() {
  std::array<CommandHandler, kHandlerCount> table{};
  for (auto& h : table) h = CommandError;
  for (const HandlerRow& row : kHandlers) table[row.code - kCodeFirstCommand] = row.handler;
  return table;
}

constexpr std::array<CommandHandler, kHandlerCount> kHandlerTable = BuildHandlers();

}  // namespace

std::span<const BuiltinDefinition> BuiltinDefinitionTable() { return kDefinitions; }

std::string BuiltinBodyLine(const BuiltinDefinition& d) {
  return d.body ? std::string(d.body) : std::string(1, static_cast<char>(d.code));
}

const std::array<CommandHandler, kHandlerCount>& CommandHandlerTable() { return kHandlerTable; }

}  // namespace zl
