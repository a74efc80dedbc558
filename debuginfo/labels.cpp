/*
 * Turns an address into a name by asking the block records first and the globals and statics
 * second. FunctionAt gives the function answer and NearestSymbol the fallback; the name lookups
 * and AddressLabelText build on these two. LabelCursor puts a cheaper test in front, so that a
 * listing pays for the full lookup only where a name can start. Record numbers travel as number +
 * 1 with 0 for none, hence the - 1 at the table accesses.
 */
#include "debuginfo/labels.h"

#include "debuginfo/address_index.h"
#include "debuginfo/scopes.h"
#include "debuginfo/symbols.h"

namespace zl {

namespace {

constexpr uint32_t kNearLimit = 0xFFFF;  // a static labels addresses this close above it
constexpr int kStaticRank = 2;           // a static record carries its debug type

// The global at exactly the address that names the most; null none.
const SymbolRecord* GlobalStartingAt(uint32_t address) {
  const uint32_t found = FindLabelSymbolIndex(address);
  if (found == 0) return nullptr;
  const SymbolRecord& r = SortedSymbolAt(found - 1);
  // The search may give a symbol that starts lower, so only an equal value counts.
  return r.value == address ? &r : nullptr;
}

// The global or static at or nearest below the address.
bool NearestSymbol(uint32_t address, AddressName* out) {
  const uint32_t found = FindLabelSymbolIndex(address);
  const SymbolRecord* global = found ? &SortedSymbolAt(found - 1) : nullptr;
  const uint32_t local = IndexedStaticNearAnyUnit(address, kNearLimit);
  const ScopeRecord* s = local ? &ScopeAt(local - 1) : nullptr;
  // The higher start wins, being nearer to the address; at equal starts the static wins only over
  // a global of rank 0 or 1.
  if (s && (!global || s->value > global->value ||
            (s->value == global->value && SymbolRank(*global) < kStaticRank))) {
    *out = AddressName{s->name, s->value, s->type, GlobalStartingAt(s->value)};
    return true;
  }
  if (!global) return false;
  *out = AddressName{global->name, global->value, global->type, global};
  return true;
}

}  // namespace

bool FunctionAt(uint32_t address, FunctionPlace* out) {
  const IndexedUnit* unit = IndexedUnitAt(address);
  if (!unit) return false;
  const uint32_t body = IndexedBlocksAt(*unit, address).outermost;
  if (body == 0) return false;
  const ScopeRecord& block = ScopeAt(body - 1);
  FunctionPlace f;
  f.body = body;
  f.start = block.value;
  f.length = block.length;
  f.global = GlobalStartingAt(block.value);
  // With body 5 the block is record 4 and the static in front record 3; body 1 has no record in
  // front, and body - 2 would wrap.
  if (body >= 2 && ScopeAt(body - 2).kind == kScopeStatic && ScopeAt(body - 2).value == block.value) {
    const ScopeRecord& own = ScopeAt(body - 2);
    f.name = own.name;
    f.type = own.type;
  } else if (f.global) {
    f.name = f.global->name;
    // All ones in a global's type becomes 0, the value callers take as no type.
    f.type = f.global->type == kAllOnes ? 0 : f.global->type;
  } else {
    return false;
  }
  *out = f;
  return true;
}

bool NameForAddress(uint32_t address, AddressName* out) {
  FunctionPlace f;
  if (FunctionAt(address, &f)) {
    *out = AddressName{f.name, f.start, f.type, f.global};
    return true;
  }
  return NearestSymbol(address, out);
}

bool NameStartingAt(uint32_t address, AddressName* out) {
  FunctionPlace f;
  if (FunctionAt(address, &f) && f.start == address) {
    *out = AddressName{f.name, f.start, f.type, f.global};
    return true;
  }
  // A symbol inside a function's body still gets its label here. On false, *out may hold a lower
  // symbol.
  return NearestSymbol(address, out) && out->start == address;
}

namespace {

// The lowest value of a global at or above the address; 2^32 when none.
uint64_t GlobalAtOrAbove(uint32_t address) {
  // Binary search for the first value not below the address; it relies on the index's rising
  // order.
  uint32_t low = 0, high = g_symbols.count;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    if (SortedSymbolAt(mid).value < address)
      low = mid + 1;
    else
      high = mid;
  }
  return low < g_symbols.count ? uint64_t{SortedSymbolAt(low).value} : uint64_t{1} << 32;
}

}  // namespace

// A label starts only where a function body, a global or a static does.
bool LabelCursor::MayStartAt(uint32_t address) {
  if (scopes_ != g_scopes.count || symbols_ != g_symbols.count) {  // the tables changed: start over
    scopes_ = g_scopes.count;
    symbols_ = g_symbols.count;
    body_known_ = next_known_ = false;
  }
  if (!body_known_ || address < body_first_ || address > body_last_) {
    const BodySpan span = IndexedBodySpanAt(address);
    body_known_ = true;
    body_ = span.body;
    body_first_ = span.first;
    body_last_ = span.last;
  }
  if (body_ != 0 && ScopeAt(body_ - 1).value == address) return true;
  // With next_from_ 0x100 and next_ 0x140, addresses 0x100 to 0x140 need no new search; 0x144
  // does.
  if (!next_known_ || address < next_from_ || address > next_) {
    next_known_ = true;
    next_from_ = address;
    next_ = GlobalAtOrAbove(address);
    uint32_t value = 0;
    if (IndexedStaticAtOrAbove(address, &value)) next_ = std::min<uint64_t>(next_, value);
  }
  // The compare is in 64 bits, so 2^32 equals no address.
  return address == next_;
}

std::optional<std::string> LabelCursor::LabelAt(uint32_t address) {
  if (!MayStartAt(address)) return std::nullopt;
  return AddressLabelText(address, false);
}

std::optional<std::string> AddressLabelText(uint32_t address, bool allow_offset) {
  AddressName n;
  if (allow_offset ? !NameForAddress(address, &n) : !NameStartingAt(address, &n)) return std::nullopt;
  return FormatSymbolRef(n.name, static_cast<int32_t>(address - n.start), false, address);
}

}  // namespace zl
