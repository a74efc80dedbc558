/*
 * Answers label, variable and definition requests by combining the store's searches with
 * FormatSymbolRef. The label searches return a position plus one, with 0 for nothing found, which
 * becomes an empty optional here. Label and variable queries hold a StoreCurrentGuard, so the
 * results of an earlier look-up survive them.
 */
#include "debuginfo/symbol_port.h"

#include "debuginfo/scopes.h"
#include "debuginfo/symbols.h"
#include "engine/args.h"

namespace zl {

namespace {

constexpr int kMessageBadData = 1;
constexpr int kMessageStoreFull = 45;

SymbolLabel Label(uint32_t name, uint32_t value, uint32_t address) {
  uint32_t offset = address - value;
  return SymbolLabel{offset, FormatSymbolRef(name, static_cast<int32_t>(offset), false, address)};
}

}  // namespace

std::optional<SymbolLabel> GlobalLabel(uint32_t address) {
  StoreCurrentGuard keep;
  // Among symbols with the same value this takes the last in index order.
  uint32_t found = FindSymbolIndex(address);
  if (found == 0) return std::nullopt;
  const SymbolRecord& r = SortedSymbolAt(found - 1);
  return Label(r.name, r.value, address);
}

std::optional<SymbolLabel> StaticLabel(uint32_t pc, uint32_t address) {
  StoreCurrentGuard keep;
  uint32_t found = FindStaticByAddress(pc, address);
  if (found == 0) return std::nullopt;
  const ScopeRecord& r = ScopeAt(found - 1);
  return Label(r.name, r.value, address);
}

std::optional<SymbolLabel> LocalLabel(uint32_t pc, uint32_t address) {
  StoreCurrentGuard keep;
  uint32_t found = FindLocalByLocation(pc, address, kLocationStatic);
  if (found == 0) return std::nullopt;
  const ScopeRecord& r = ScopeAt(found - 1);
  return Label(r.name, r.value, address);
}

std::optional<std::string> RegisterVariableName(uint32_t pc, unsigned reg) {
  StoreCurrentGuard keep;
  return LocalSymbolText(pc, 0, reg);
}

int DefineSymbol(std::string_view name, std::string_view value, bool remove) {
  if (remove) return DeleteSymbol(name) ? kMessageBadData : 0;
  std::string text(value);
  SetParseText(text.c_str());
  // The value is evaluated before the old symbol goes, so a bad expression leaves that symbol in
  // place.
  uint32_t address = ArgAddress();
  if (g_parse.CommandErrorFlag) return kMessageBadData;
  // The result is ignored because a new name has nothing to delete.
  DeleteSymbol(name);
  return InsertGlobalSymbol(name, address, 0) ? kMessageStoreFull : 0;
}

std::optional<std::string> SymbolNameAt(uint32_t index) {
  if (index >= g_symbols.count) return std::nullopt;
  // A deleted symbol yields an empty string, not an empty optional, so a caller can go on to the
  // next index.
  return std::string(SymbolName(SortedSymbolAt(index)));
}

bool SymbolValue(std::string_view name, uint32_t scope_pc, uint32_t* value) {
  StoreCurrentGuard keep;
  // A local hides a global of the same name.
  return FindLocalAddress(name, value, scope_pc) || FindSymbolValue(name, value);
}

}  // namespace zl
