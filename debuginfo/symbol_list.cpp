/*
 * Prints the contents of the debug-information store as text listings. SymbolCommand picks one
 * listing from the keyword after the command and passes control to it; without a listing keyword
 * the rest of the line is a wildcard for symbol names. The listing functions send their lines
 * through ListingLine, whose true result makes them return at once, so a stop by the user ends the
 * whole listing.
 */
#include "debuginfo/symbol_list.h"

#include <algorithm>
#include <string>

#include "debuginfo/modules.h"
#include "debuginfo/scopes.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_slots.h"
#include "engine/args.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/string_helpers.h"

namespace zl {

namespace {

constexpr size_t kChainBytesShown = 32;

// Starts a listing line; true when the user stopped the listing at a page end.
bool ListingLine(const std::string& text) {
  OutChar('\n');
  OutString(text);
  return NextOutputLine() != 0;
}

void ListScopes() {
  for (uint32_t n = 0; n < g_scopes.count; ++n) {
    const ScopeRecord& r = ScopeAt(n);
    std::string line = FormatToString("%4u ", {n});
    uint32_t value = r.value, type = r.type, length = r.length, link = r.link;
    switch (r.kind) {
      // Compile units and blocks print 0 in the type column whatever the record holds; an end
      // record also has its value, length and link printed as 0.
      case kScopeUnit: line += "t:1        "; type = 0; break;
      case kScopeBlock: line += "   t:2     "; type = 0; break;
      case kScopeEnd:
        line += "   t:ff    ";
        value = type = length = link = 0;
        break;
      default: line += FormatToString("       t:%d ", {r.kind}); break;
    }
    line += FormatToString("c:%-8lx s:%-4x n:%-5u ", {type, length, link});
    line += FormatToString("%08lx %s", {value, ScopeRecordName(r)});
    if (ListingLine(line)) return;
  }
}

void ListTypes() {
  for (uint32_t n = 0; n < g_types.count; ++n) {
    uint32_t type = kFirstDescriptorType + n;
    std::string_view d = TypeDescriptor(type);
    std::string line;
    if (d.empty()) {
      line = FormatToString("%08lx NULL", {type});
    } else {
      line = FormatToString("%08lx %5d", {type, static_cast<uint32_t>(d.size())});
      // Long descriptors are cut: one of 40 bytes shows its size, its first 32 bytes and then "
      // ..".
      for (size_t i = 0; i < std::min(d.size(), kChainBytesShown); ++i)
        line += FormatToString(" %02x", {static_cast<uint8_t>(d[i])});
      if (d.size() > kChainBytesShown) line += " ..";
    }
    if (ListingLine(line)) return;
  }
}

void ListLines() {
  for (uint32_t m = 0; m < g_modules.count; ++m) {
    const ModuleRecord& module = ModuleAt(m);
    if (ListingLine(" " + ModuleName(module))) return;
    for (uint32_t i = 0; i < module.line_count; ++i) {
      const LineRecord& r = LineAt(i);
      if (ListingLine(FormatToString("\t%08lx %u", {r.address, r.line}))) return;
    }
  }
}

void ListGlobals(std::string_view pattern, bool with_type) {
  bool ignore_case = NamesIgnoreCase();
  for (uint32_t i = 0; i < g_symbols.count; ++i) {
    const SymbolRecord& r = SortedSymbolAt(i);
    std::string_view name = SymbolName(r);
    // DeleteSymbol blanks a name but keeps the record, so an empty name marks a symbol to leave
    // out. An empty pattern lets the other names through.
    if (name.empty() || (!pattern.empty() && !MatchWildcard(pattern, name, ignore_case))) continue;
    std::string line = FormatToString("%08lx %s", {r.value, name});
    if (with_type) line += FormatToString(" CHAIN=%ld(%08lx)", {r.type, r.type});
    if (ListingLine(line)) return;
  }
}

}  // namespace

void SymbolCommand() {
  if (g_symbols.count == 0) ShowMessageId(kMsgNoDebugInfo);
  // Lines printed earlier do not count towards this listing's first page.
  g_exec.lines_on_page = 0;
  SkipBlanks();
  if (MatchKeyword("%%LOCAL%%") == 0) {
    ListScopes();
  } else if (MatchKeyword("%%CHAIN%%") == 0) {
    ListTypes();
  } else if (MatchKeyword("%%LINE%%") == 0) {
    ListLines();
  } else {
    // The keyword drops the type column; a bare X, with or without a pattern, prints it.
    bool global = MatchKeyword("%%GLOBAL%%") == 0;
    // Trailing blanks and control characters would take part in the wildcard match, so they are
    // cut off.
    std::string_view pattern(SkipBlanks());
    while (!pattern.empty() && static_cast<uint8_t>(pattern.back()) <= ' ') pattern.remove_suffix(1);
    ListGlobals(pattern, !global);
  }
}

}  // namespace zl
