// What the store answers the rest of the engine: the functions the symbol port offers. Each
// is a query that leaves the store's current state as it found it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zl {

// A label for an address: how far the address lies above the symbol, and its reference text.
struct SymbolLabel {
  uint32_t offset = 0;
  std::string text;
};

// The global symbol at or below the address.
std::optional<SymbolLabel> GlobalLabel(uint32_t address);
// The static of the compile unit holding pc at or nearest below the address.
std::optional<SymbolLabel> StaticLabel(uint32_t pc, uint32_t address);
// The variable visible at pc whose static address designates the address.
std::optional<SymbolLabel> LocalLabel(uint32_t pc, uint32_t address);
// The register variable kept in general register reg at pc.
std::optional<std::string> RegisterVariableName(uint32_t pc, unsigned reg);

// The symbol definition command: name=value (the value evaluated as an address) replaces
// any symbol of the name; remove deletes it. 0, or the message to end the command with.
int DefineSymbol(std::string_view name, std::string_view value, bool remove);
// Global symbol names in address order, for completion; none past the last.
std::optional<std::string> SymbolNameAt(uint32_t index);
// A name in a numeric expression: a local visible at scope_pc, else a global symbol.
bool SymbolValue(std::string_view name, uint32_t scope_pc, uint32_t* value);

}  // namespace zl
