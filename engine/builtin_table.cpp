/*
 * Keeps the installed vocabulary in one global state: a flat word list, and two handler arrays
 * indexed by code. Installing rebuilds all three from the table, so before that, and after a
 * reset, lookups find no handler. The words point into the caller's rows, which must therefore
 * outlive the vocabulary.
 */
#include "engine/builtin_table.h"

#include <vector>

#include "engine/dispatch.h"

namespace zl {

namespace {

constexpr size_t kCommandCodes = 0x100 - kCodeFirstCommand;
constexpr size_t kControlCodes = kCodeFirstCommand - kCodeFirstControl;

struct VocabularyState {
  std::vector<BuiltinWord> words;                        // every name of every row, in row order
  std::array<CommandHandler, kCommandCodes> commands{};  // by code - 0xA0; nullptr: none
  std::array<CommandHandler, kControlCodes> control{};   // by code - 0x82; nullptr: none
};
VocabularyState g_vocabulary;

}  // namespace

void InstallBuiltinCommands(std::span<const BuiltinCommand> table) {
  VocabularyState& v = g_vocabulary;
  v = VocabularyState{};
  for (const BuiltinCommand& c : table) {
    for (const char* name : c.names)
      if (name) v.words.push_back({name, &c});
    // Code 0 reaches neither array, so such a row adds words but no handler. When two rows share a
    // code, the later one wins.
    if (c.code >= kCodeFirstCommand) v.commands[c.code - kCodeFirstCommand] = c.run;
    else if (c.code >= kCodeFirstControl) v.control[c.code - kCodeFirstControl] = c.run;
  }
}

std::span<const BuiltinWord> BuiltinWords() { return g_vocabulary.words; }

std::string BuiltinBodyLine(const BuiltinCommand& c) {
  return c.body ? std::string(c.body) : std::string(1, static_cast<char>(c.code));
}

CommandHandler CommandHandlerFor(uint8_t code) {
  // A lower code would give a negative difference, which as an array index lies far outside the
  // table.
  if (code < kCodeFirstCommand) return CommandError;
  CommandHandler h = g_vocabulary.commands[code - kCodeFirstCommand];
  return h ? h : CommandError;
}

CommandHandler ControlWordFor(uint8_t code) {
  if (code < kCodeFirstControl || code >= kCodeFirstCommand) return nullptr;
  return g_vocabulary.control[code - kCodeFirstControl];
}

void ResetBuiltinCommandsState() { g_vocabulary = VocabularyState{}; }

}  // namespace zl
