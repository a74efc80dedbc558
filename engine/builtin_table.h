// The built-in vocabulary: the definitions fed to the engine at start-up (and after
// KILL *), and the command handlers indexed by code.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zl {

// A built-in definition: the name and its body line, a code byte; the one user-level
// macro among them (Q) has a text body.
struct BuiltinDefinition {
  const char* name;
  uint8_t code;              // 0 for the user-level macro
  const char* body = nullptr;  // its body line
};

constexpr int kBuiltinWordCount = 124;  // plus Q

std::span<const BuiltinDefinition> BuiltinDefinitionTable();
std::string BuiltinBodyLine(const BuiltinDefinition& d);  // the body line without its CR

// Control words of the line executor (0x82-0x9F) and the dispatched commands (0xA0-0xFF).
enum : uint8_t {
  kCodeFirstControl = 0x82,
  kCodeFirstCommand = 0xA0,
  kCodeNoMatch = 0xFF,  // what the executor dispatches when no name matches
};

using CommandHandler = void (*)();
constexpr int kHandlerCount = 96;  // codes 0xA0 to 0xFF
const std::array<CommandHandler, kHandlerCount>& CommandHandlerTable();

}  // namespace zl
