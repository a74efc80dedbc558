// The built-in vocabulary: one row per built-in command {words, code, what runs it}. The
// rows are data of the whole program (wiring/builtin_commands.cpp names the handlers of
// every subsystem) and are installed into the engine by the wiring. From them come the
// definitions fed to the macro store at start-up (and after KILL *), the dispatcher's
// handler table and the line executor's control words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zl {

// Control words of the line executor (0x82-0x9F) and the dispatched commands (0xA0-0xFF).
constexpr uint8_t kCodeFirstControl = 0x82;
constexpr uint8_t kCodeFirstCommand = 0xA0;
constexpr uint8_t kCodeNoMatch = 0xFF;  // what the executor dispatches when no name matches

// The help topic of a built-in code (the window side's help table is indexed by it).
constexpr uint32_t HelpId(uint8_t code) { return code - 0x80u; }

using CommandHandler = void (*)();

constexpr size_t kMaxBuiltinNames = 7;

struct BuiltinCommand {
  std::array<const char*, kMaxBuiltinNames> names;  // its words; unused slots are nullptr
  uint8_t code;                // a control word, a command, or 0 for the user-level macro
  CommandHandler run;          // its handler; nullptr only for the user-level macro
  const char* help = nullptr;  // HELP's line: the syntax, then what it does; nullptr: not listed
  const char* body = nullptr;  // the user-level macro's body line
};

// One word of the vocabulary, in the order the definitions are fed.
struct BuiltinWord {
  std::string_view name;
  const BuiltinCommand* command;
};

// Installs the vocabulary (the wiring does, with the program's table).
void InstallBuiltinCommands(std::span<const BuiltinCommand> table);
std::span<const BuiltinWord> BuiltinWords();

// The body line of a definition, without its CR: the code byte, or the macro's text.
std::string BuiltinBodyLine(const BuiltinCommand& command);

// The handler of a command code (0xA0-0xFF); CommandError for codes without one.
CommandHandler CommandHandlerFor(uint8_t code);
// The control word of a code (0x82-0x9F), or nullptr.
CommandHandler ControlWordFor(uint8_t code);

// No vocabulary: the state before the wiring installs one.
void ResetBuiltinCommandsState();

}  // namespace zl
