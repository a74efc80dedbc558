#include "symbolic/breakpoint_places.h"

#include <algorithm>
#include <string>

#include "debuginfo/modules.h"
#include "debuginfo/places.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "engine/cp932.h"
#include "engine/ports.h"
#include "symbolic/evaluator.h"
#include "symbolic/types.h"

namespace zl {

namespace {

constexpr std::string_view kDelimiters = "+-*/&|!^<>=:().[],% \t";

bool IsDelimiter(char c) { return kDelimiters.find(c) != std::string_view::npos; }

const char* SkipBlanksAt(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// The address argument ends at p: blanks, then "," or the end.
bool EndsArgument(const char* p) {
  p = SkipBlanksAt(p);
  return *p == ',' || *p == '\0';
}

// A name at p as the evaluator reads one ("::" and double-byte characters belong to it):
// its end, p itself when none starts there.
const char* NameEnd(const char* p) {
  if ((*p >= '0' && *p <= '9') || *p == '\0') return p;
  while (*p) {
    if (IsLeadByte(static_cast<uint8_t>(*p)) && p[1]) {
      p += 2;
    } else if (p[0] == ':' && p[1] == ':') {
      p += 2;
    } else if (IsDelimiter(*p)) {
      break;
    } else {
      ++p;
    }
  }
  return p;
}

bool IsFunctionType(uint32_t type) { return ValueClassOfType(type) == kClassFunction; }

void Sorted(std::vector<uint32_t>* addresses) {
  std::sort(addresses->begin(), addresses->end());
  addresses->erase(std::unique(addresses->begin(), addresses->end()), addresses->end());
}

// The entries of the functions of the name that a unit test accepts: the static functions
// and the inlined copies by their unit, the global by the unit holding it; out-of-line
// entries first.
template <typename Accept>
std::vector<uint32_t> EntriesOfUnits(std::string_view name, Accept accept, size_t* out_of_line = nullptr) {
  std::vector<uint32_t> out;
  for (uint32_t n : IndexedStatics()) {
    const ScopeRecord& r = ScopeAt(n);
    if (IsFunctionType(r.type) && NameText(r.name) == name && accept(UnitRecordOf(n), r.value)) out.push_back(r.value);
  }
  if (uint32_t found = FindSymbol(name, FindMode::kCName)) {
    const SymbolRecord& s = SymbolAt(found - 1);
    if (accept(UnitRecordAt(s.value), s.value)) out.push_back(s.value);
  }
  if (out_of_line) *out_of_line = out.size();
  for (uint32_t i : InlinedCopiesNamed(name)) {
    const InlinedCopy& c = g_scopes.inlined[i];
    if (accept(c.unit, c.entry)) out.push_back(c.entry);
  }
  return out;
}

// The entries of the functions of the name in the units of the file, out-of-line first. A
// source file that is no unit (a header) defines its function in each unit that uses it:
// every function of the name.
std::vector<uint32_t> EntriesOfFile(std::string_view name, std::string_view file, size_t* out_of_line) {
  std::vector<uint32_t> out =
      EntriesOfUnits(name, [&](uint32_t unit, uint32_t) { return UnitHasFileName(unit, file); }, out_of_line);
  if (!out.empty() || FindModuleName(file).empty()) return out;
  for (uint32_t unit = 0; unit < g_scopes.count; ++unit)
    if (ScopeAt(unit).kind == kScopeUnit && UnitHasFileName(unit, file)) return out;
  return EntriesOfUnits(name, [](uint32_t, uint32_t) { return true; }, out_of_line);
}

}  // namespace

bool FunctionOfFile(std::string_view name, std::string_view file, uint32_t* address) {
  StoreCurrentGuard keep;
  size_t out_of_line = 0;
  std::vector<uint32_t> entries = EntriesOfFile(name, file, &out_of_line);
  if (entries.empty()) return false;
  // The lowest out-of-line entry, else the lowest inlined one.
  const auto last = out_of_line ? entries.begin() + static_cast<std::ptrdiff_t>(out_of_line) : entries.end();
  *address = *std::min_element(entries.begin(), last);
  return true;
}

std::vector<uint32_t> FunctionEntries(std::string_view name, std::string_view file) {
  StoreCurrentGuard keep;
  std::vector<uint32_t> out;
  if (name.empty()) return out;
  if (!file.empty()) {
    size_t out_of_line = 0;
    out = EntriesOfFile(name, file, &out_of_line);
    Sorted(&out);
    return out;
  }
  const uint32_t pc = Target().RegisterWord(kRegisterWordPc);
  if (FindFrameLocal(name, pc)) return out;  // a variable: the expression's
  const uint32_t pc_unit = UnitRecordAt(pc);
  auto inlined_in = [&](uint32_t unit) {
    for (uint32_t i : InlinedCopiesNamed(name))
      if (g_scopes.inlined[i].unit == unit) out.push_back(g_scopes.inlined[i].entry);
  };
  // A static of the PC's unit (perhaps one that exists only inlined there), else a global.
  if (uint32_t found = FindStaticByName(name, pc)) out.push_back(ScopeAt(found - 1).value);
  inlined_in(pc_unit);
  uint32_t global = 0;
  if (out.empty() && FindSymbolValue(name, &global)) {
    out.push_back(global);
    inlined_in(UnitRecordAt(global));
  }
  // None in scope: every one.
  if (out.empty()) out = EntriesOfUnits(name, [](uint32_t, uint32_t) { return true; });
  Sorted(&out);
  return out;
}

const char* FilePlaceColon(const char* p) {
  bool extension = false;
  const char* start = p;
  for (; *p; ++p) {
    if (IsLeadByte(static_cast<uint8_t>(*p)) && p[1]) {
      ++p;
      continue;
    }
    if (*p == '.') extension = true;
    else if (*p == ':') break;
    else if (*p != '/' && *p != '\\' && IsDelimiter(*p)) return nullptr;
  }
  if (*p != ':' || p[1] == ':' || p == start || !extension || p[-1] == '.') return nullptr;
  return p;
}

bool BreakpointPlaces(const char** cursor, BreakpointPlaceSet* places) {
  std::vector<uint32_t>* addresses = &places->addresses;
  places->module = 0xFFFF;
  places->line = 0;
  const char* p = SkipBlanksAt(*cursor);
  const bool dot = *p == '.';
  const char* file = dot ? p + 1 : p;
  if (const char* colon = FilePlaceColon(file); colon && !(colon[1] >= '0' && colon[1] <= '9')) {
    // A function of one unit.
    const char* name = SkipBlanksAt(colon + 1);
    const char* end = NameEnd(name);
    if (end == name || !EndsArgument(end)) return false;
    *addresses = FunctionEntries(std::string_view(name, static_cast<size_t>(end - name)),
                                 std::string_view(file, static_cast<size_t>(colon - file)));
    if (addresses->empty()) return false;
    *cursor = end;
    return true;
  }
  if (dot || FilePlaceColon(file)) {
    // A line place: every copy of the line.
    const char* c = file;
    std::string module;
    uint32_t line = 0;
    if (ParseLineSpec(&c, &module, &line) != 0 || !EndsArgument(c)) return false;
    uint32_t found = 0;
    *addresses = LineCopies(module, line ? line : 1, &found);
    if (addresses->empty()) return false;
    bool by_extension = false;
    const int32_t number = FindModuleNumber(module, 0, &by_extension);
    if (number >= 0 && number < 0xFFFF) {
      places->module = static_cast<uint16_t>(number);
      places->line = found;
    }
    *cursor = c;
    return true;
  }
  const char* end = NameEnd(p);
  if (end == p || !EndsArgument(end)) return false;
  const std::string_view name(p, static_cast<size_t>(end - p));
  // "_" and a register's name is the register.
  uint32_t word = 0;
  if (name.size() > 1 && name[0] == '_' && Target().RegisterValue(name.substr(1), &word)) return false;
  *addresses = FunctionEntries(name);
  if (addresses->empty()) return false;
  *cursor = end;
  return true;
}

}  // namespace zl
