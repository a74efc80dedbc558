/*
 * Keeps the flat table of scope records and answers which unit, block and variable belong to a
 * code address. Loaders append through AddScopeRecord, which links units and blocks into chains
 * and marks the address index stale; the searches by address start from that index. FindBlockScope
 * leaves the outermost block and the searched address in g_store.current, and NextOuterBlock reads
 * both to walk outwards. A block's variables are the unbroken run of records right behind it, so a
 * scan ends at the first record of another kind. VariablePlaceAt then turns a location list into
 * the place at one code address.
 */
#include "debuginfo/scopes.h"

#include <algorithm>
#include <vector>

#include "debuginfo/address_index.h"
#include "debuginfo/dwarf2_location.h"
#include "debuginfo/frames.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_leaves.h"
#include "debuginfo/type_slots.h"
#include "engine/ports.h"
#include "engine/string_helpers.h"

namespace zl {

ScopeTable g_scopes;

namespace {

constexpr uint32_t kNearLimit = 0xFFFF;  // "nearest below" finds only variables this close
constexpr uint32_t kArgumentRegisters = 4;
constexpr uint32_t kFirstArgumentRegister = 4;
constexpr uint32_t kArgumentSlot = 4;

// Kinds 3 to 6 continue a scan of a block's variables. kScopeExpression (7) stays out because it
// occurs only as a place inside a location list, not as a record's own kind.
bool IsVariable(uint8_t kind) { return kind >= kScopeStatic && kind <= 6; }

// A variable whose location list says where it is along the code (at a function's entry too).
bool PlacedAlongTheCode(const ScopeRecord& r) {
  return (r.flags & kScopeLocationList) && !(r.flags & kScopeWholeExpression);
}

// FindBlockScope publishes the unit first and then the block, so an address inside a unit but in
// no block leaves the unit's range here.
void Publish(const ScopeRecord& r) {
  g_store.current.scope_start = r.value;
  g_store.current.scope_length = r.length;
}

bool Holds(const ScopeRecord& r, uint32_t address) {
  return r.kind == kScopeBlock ? BlockHolds(r, address) : InAddressRange(address, r.value, r.length);
}

// The first block at or after record n (stepping over other records); count when none.
uint32_t BlockAtOrAfter(uint32_t n) {
  while (n < g_scopes.count && ScopeAt(n).kind != kScopeBlock) ++n;
  return n;
}

bool Inside(const ScopeRecord& inner, const ScopeRecord& outer) {
  // The first test keeps the subtraction from wrapping, and the 64-bit sum cannot overflow. With
  // outer 0x1000 of length 0x100, an inner block at 0x10F0 of length 0x20 gives 0xF0 + 0x20 =
  // 0x110, so it is not inside.
  return inner.value >= outer.value && inner.value - outer.value + uint64_t{inner.length} <= outer.length;
}

uint32_t VariableAddress(const ScopeRecord& r) {
  if (r.kind != kScopeFrame) return r.value;
  // The base register is stored plus one so that 0 can mean the frame base: register 30 is stored
  // as 31. The offset is signed but held unsigned; the addition wraps, so 0xFFFFFFF8 means base -
  // 8.
  uint32_t base = r.base_register ? SelectedFrameRegister(r.base_register - 1u) : g_store.current.frame_base;
  return base + r.value;
}

}  // namespace

void ForEachBlockRange(const ScopeRecord& block, const std::function<void(uint32_t, uint64_t)>& piece) {
  if (!(block.flags & kScopeRangeList)) {
    ForEachRangePiece(block.value, block.length, piece);
    return;
  }
  const std::string_view list = BlobBytes(block.type);
  // Only whole entries are read: a list of 20 bytes gives two ranges and its last 4 bytes are
  // ignored.
  for (size_t at = 0; at + kBlockRangeBytes <= list.size(); at += kBlockRangeBytes) {
    const auto* e = reinterpret_cast<const uint8_t*>(list.data() + at);
    const uint32_t low = LoadLe32(e), high = LoadLe32(e + 4);
    // Empty or reversed pairs are dropped, so a callback can rely on low < high for listed ranges.
    if (low < high) piece(low, high);
  }
}

bool BlockHolds(const ScopeRecord& block, uint32_t address) {
  if (!(block.flags & kScopeRangeList)) return InAddressRange(address, block.value, block.length);
  bool held = false;
  // The callback cannot stop the walk, so the result is accumulated over all ranges.
  ForEachBlockRange(block, [&](uint32_t low, uint64_t high) { held |= address >= low && address < high; });
  return held;
}

uint32_t SkipFunctionBody(uint32_t n) {
  // The stack holds the blocks still open, innermost last. A new block first closes those whose
  // range does not contain it, which copes with bodies that have no end record.
  std::vector<uint32_t> open = {n};
  uint32_t i = n + 1;
  for (; i < g_scopes.count && !open.empty(); ++i) {
    const ScopeRecord& r = ScopeAt(i);
    if (r.kind == kScopeUnit) break;
    if (r.kind == kScopeEnd) {
      // Closing the last open block ends the loop after its increment, so the result is the record
      // behind the end record. The breaks instead leave i on the unit or block that starts
      // something new.
      open.pop_back();
    } else if (r.kind == kScopeBlock) {
      while (!open.empty() && !Inside(r, ScopeAt(open.back()))) open.pop_back();
      if (open.empty()) break;  // the next function
      open.push_back(i);
    }
  }
  return i;
}

// Replaces the whole table, page capacity included, where ResetScopeTable empties only the
// contents.
void ResetScopeTableState() { g_scopes = ScopeTable{}; }

void ResetScopeTable() {
  g_scopes.pages.pages.clear();
  g_scopes.count = 0;
  g_scopes.last_unit = 0;
  g_scopes.last_block = 0;
  g_scopes.suppressed = false;
  g_scopes.inlined.clear();
}

ScopeRecord& ScopeAt(uint32_t n) {
  // n must be below g_scopes.count; callers test that first. Record 2521 is slot 1 of page 2, as 2
  // * 1260 = 2520.
  return reinterpret_cast<ScopeRecord*>(g_scopes.pages.pages[n / kScopesPerPage])[n % kScopesPerPage];
}

std::string ScopeRecordName(const ScopeRecord& r) {
  std::string name = NameText(r.name);
  if (name == kTagRecordName) {
    std::string tag = TagNameOfType(r.type);
    if (!tag.empty()) return tag;
  }
  return name;
}

int AddScopeRecord(const ScopeRecord& record) {
  ScopeTable& t = g_scopes;
  // The count equals the capacity when the last page is full and also when there is no page yet,
  // so the first record gets its page here too. A failure returns before anything has changed.
  if (t.count == t.pages.pages.size() * kScopesPerPage && !AddTablePage(t.pages)) return 1;
  uint32_t n = t.count++;
  ScopeAt(n) = record;
  MarkAddressIndexStale();
  if (record.kind == kScopeUnit) {
    if (t.last_unit) ScopeAt(t.last_unit - 1).link = n + 1;
    t.last_unit = n + 1;
    // Each unit starts a block chain of its own; without this the last block of one unit would
    // link into the next.
    t.last_block = 0;
  } else if (record.kind == kScopeBlock) {
    // Unlike a unit's link, this is the plain record number. Zero can still mean none, because a
    // block that follows another is never record 0.
    if (t.last_block) ScopeAt(t.last_block - 1).link = n;
    t.last_block = n + 1;
  }
  return 0;
}

int AddNamedScope(uint8_t kind, uint32_t type, uint32_t value, std::string_view name) {
  if (name.empty()) return 0;
  uint32_t id = MakeNameId(name);
  if (id == kNoName) return 1;
  return AddScopeRecord(ScopeRecord{value, type, 0, 0, id, kind, 0});
}

int AddInlinedCopy(uint32_t block, uint32_t entry, std::string_view name, uint32_t call_line) {
  // A copy needs a unit: without one, last_unit - 1 would wrap. InlinedCopiesAt searches the list
  // by halves on the block number, so copies must be added in rising block order.
  if (name.empty() || g_scopes.last_unit == 0) return 0;
  uint32_t id = MakeNameId(name);
  if (id == kNoName) return 1;
  g_scopes.inlined.push_back(InlinedCopy{block, entry, id, g_scopes.last_unit - 1, call_line});
  return 0;
}

bool BlockHoldsAddress(uint32_t block, uint32_t address) {
  return block < g_scopes.count && Holds(ScopeAt(block), address);
}

uint32_t FindUnitScope(uint32_t address) {
  const IndexedUnit* unit = IndexedUnitAt(address);
  if (!unit) return 0;
  Publish(ScopeAt(unit->record));
  return unit->record + 1;
}

uint32_t FindBlockScope(uint32_t address) {
  StoreCurrent& cur = g_store.current;
  // Cleared before any early return, so that after a failed search NextOuterBlock ends at once
  // instead of walking an earlier function's chain.
  cur.outermost_block = 0;
  const CodeRange& code = g_symbols.code_range;
  if (!InAddressRange(address, code.start, code.length)) return 0;
  const IndexedUnit* unit = IndexedUnitAt(address);
  if (!unit) return 0;
  Publish(ScopeAt(unit->record));
  const BlockPair blocks = IndexedBlocksAt(*unit, address);
  if (blocks.innermost == 0) return 0;
  Publish(ScopeAt(blocks.innermost - 1));
  cur.outermost_block = blocks.outermost;
  cur.searched_address = address;
  return blocks.innermost;
}

uint32_t NextOuterBlock(uint32_t block) {
  StoreCurrent& cur = g_store.current;
  // Links lead only forward, so each step outwards rescans the chain from the function body for
  // the block before the target. With blocks at records 10, 14 and 20, starting from number 21
  // finds predecessor 15; if record 14 is a sibling that does not hold the address, the target
  // becomes 15 and the next scan returns 11, the body.
  uint32_t target = block;
  while (target != 0 && target != cur.outermost_block && cur.outermost_block != 0) {
    // The block whose chain link leads to the target.
    uint32_t predecessor = 0;
    for (uint32_t p = cur.outermost_block; p != 0;) {
      const ScopeRecord& r = ScopeAt(p - 1);
      // p is a number + 1, so a link below it would not lead forward and the walk might never end.
      // Zero is the chain's end, reached without meeting the target.
      if (r.link == 0 || r.link < p) return 0;
      uint32_t next = BlockAtOrAfter(r.link);
      // Passing the target means it is not on this function's chain.
      if (next >= g_scopes.count || next + 1 > target) return 0;
      if (next + 1 == target) {
        predecessor = p;
        break;
      }
      p = next + 1;
    }
    if (predecessor == 0) return 0;
    const ScopeRecord& r = ScopeAt(predecessor - 1);
    if (Holds(r, cur.searched_address)) {
      Publish(r);
      return predecessor;
    }
    target = predecessor;
  }
  return 0;
}

namespace {

// The variables visible at one code address with their places there, innermost block
// first: the operands of one instruction ask about the same address.
struct PlacedVariable {
  uint32_t record = 0;
  // Value and kind are those of the place at the address, which for a location list differ from
  // the record's own.
  uint32_t value = 0;
  uint8_t kind = 0;
};

struct LocalMemo {
  int holders = 0;
  bool filled = false;
  uint32_t address = 0;
  // A changed record count makes the memo stale even for the same address.
  uint32_t scope_count = 0;
  std::vector<PlacedVariable> placed;
};

LocalMemo g_local_memo;

const std::vector<PlacedVariable>& PlacedVariablesAt(uint32_t address) {
  LocalMemo& m = g_local_memo;
  if (m.filled && m.address == address && m.scope_count == g_scopes.count) return m.placed;
  m.placed.clear();
  for (uint32_t block = FindBlockScope(address); block != 0; block = NextOuterBlock(block)) {
    // block is a number + 1, so as a record number it already names the first record behind the
    // block.
    for (uint32_t i = block; i < g_scopes.count; ++i) {
      if (!IsVariable(ScopeAt(i).kind)) break;
      ScopeRecord r;
      if (VariablePlaceAt(ScopeAt(i), address, &r)) m.placed.push_back({i, r.value, r.kind});
    }
  }
  m.filled = true;
  m.address = address;
  m.scope_count = g_scopes.count;
  return m.placed;
}

// FindLocalByLocation's choice among the placed variables.
uint32_t ChooseLocal(const std::vector<PlacedVariable>& placed, uint32_t location, uint32_t location_kind) {
  // The strict comparison below makes 0xFFFE the farthest distance accepted, and on a tie keeps
  // the earlier variable, which is the one in the inner block. An exact match returns at once,
  // even from an outer block after a near one was found further in.
  uint32_t best = 0, best_distance = kNearLimit;
  for (const PlacedVariable& v : placed) {
    // A variable of another kind than the one asked for keeps this distance and can never be
    // chosen.
    uint32_t distance = kAllOnes;
    // Below kLocationFrame the kind is itself the register number, and location is not used.
    if (v.kind == kScopeRegister && location_kind < kLocationFrame) {
      if (v.value == location_kind) return v.record + 1;
    } else if (v.kind == kScopeFrame && location_kind == kLocationFrame) {
      if (v.value == location) return v.record + 1;
      // Frame offsets are compared as signed: a variable at -16 and a location of -12 give
      // distance 4.
      if (static_cast<int32_t>(v.value) < static_cast<int32_t>(location)) distance = location - v.value;
    } else if (v.kind == kScopeStatic && location_kind == kLocationStatic) {
      if (v.value == location) return v.record + 1;
      if (v.value < location) distance = location - v.value;
    }
    if (distance < best_distance) {
      best_distance = distance;
      best = v.record + 1;
    }
  }
  return best;
}

}  // namespace

LocalLookupMemo::LocalLookupMemo() { ++g_local_memo.holders; }

LocalLookupMemo::~LocalLookupMemo() {
  // Holders can nest; only the last one to go drops the kept variables.
  if (--g_local_memo.holders == 0) {
    g_local_memo.filled = false;
    g_local_memo.placed.clear();
  }
}

uint32_t FindLocalByLocation(uint32_t address, uint32_t location, uint32_t location_kind) {
  // The memo path and the loop below apply the same rules, so a change to one must be made in
  // ChooseLocal and here alike. The loop needs no list and can stop at an exact match.
  if (g_local_memo.holders > 0) return ChooseLocal(PlacedVariablesAt(address), location, location_kind);
  uint32_t best = 0, best_distance = kNearLimit;
  for (uint32_t block = FindBlockScope(address); block != 0; block = NextOuterBlock(block)) {
    for (uint32_t i = block; i < g_scopes.count; ++i) {
      if (!IsVariable(ScopeAt(i).kind)) break;
      ScopeRecord r;
      if (!VariablePlaceAt(ScopeAt(i), address, &r)) continue;
      uint32_t distance = kAllOnes;
      if (r.kind == kScopeRegister && location_kind < kLocationFrame) {
        if (r.value == location_kind) return i + 1;
      } else if (r.kind == kScopeFrame && location_kind == kLocationFrame) {
        if (r.value == location) return i + 1;
        if (static_cast<int32_t>(r.value) < static_cast<int32_t>(location)) distance = location - r.value;
      } else if (r.kind == kScopeStatic && location_kind == kLocationStatic) {
        if (r.value == location) return i + 1;
        if (r.value < location) distance = location - r.value;
      }
      if (distance < best_distance) {
        best_distance = distance;
        best = i + 1;
      }
    }
  }
  return best;
}

std::optional<std::string> LocalSymbolText(uint32_t address, uint32_t location, uint32_t location_kind) {
  uint32_t found = FindLocalByLocation(address, location, location_kind);
  if (found == 0) return std::nullopt;
  const ScopeRecord& r = ScopeAt(found - 1);
  int32_t offset = location_kind < kLocationFrame ? 0 : static_cast<int32_t>(location - r.value);
  return FormatSymbolRef(r.name, offset, false, 0);
}

uint32_t FindFrameLocal(std::string_view name, uint32_t address) {
  if (g_scopes.count == 0) return 0;
  uint32_t block = FindCallerFrame(address);
  return block ? FindFrameLocalFrom(name, block) : 0;
}

std::vector<uint32_t> FunctionArguments(uint32_t block, uint32_t count) {
  std::vector<uint32_t> all, marked;
  // The scan goes on after `all` is full because marked parameters may come last. With count 2 and
  // records v1, v2, p1, p2, `all` is v1, v2, but the result is p1, p2.
  for (uint32_t i = block; i < g_scopes.count; ++i) {
    const ScopeRecord& r = ScopeAt(i);
    if (!IsVariable(r.kind)) break;
    if (all.size() < count) all.push_back(i);
    if ((r.flags & kScopeParameter) && marked.size() < count) marked.push_back(i);
  }
  return marked.empty() ? all : marked;
}

uint32_t FindFrameLocalFrom(std::string_view name, uint32_t block) {
  StoreCurrent& cur = g_store.current;
  // FindLocalAddress reads this flag after the search, so a result left from an earlier one must
  // not survive.
  cur.argument_found = false;
  for (; block != 0; block = NextOuterBlock(block)) {
    // Only the function's body holds its arguments; blocks inside it (inlined code at the
    // entry) are searched as usual, and so are the body's other variables when no argument
    // has the name: they are read where the frame the prologue makes will hold them, as
    // the Local view lists them.
    if (cur.argument_mode && (cur.outermost_block == 0 || block == cur.outermost_block)) {
      bool big_endian = Target().BigEndian();
      uint32_t running = cur.frame_base, in_registers = 0;
      // Parameters the DWARF 2 reader marks come from a compiler that passes them as the
      // MIPS o32 convention does: the argument words from the SP at the entry, the first four
      // in r4 to r7, a long long or a double at an even word.
      uint32_t words = 0;
      // Every argument before the wanted one moves its place, so the location is worked out for
      // each in turn and the name is compared only afterwards.
      for (uint32_t n : FunctionArguments(block, cur.argument_count)) {
        const ScopeRecord& r = ScopeAt(n);
        uint32_t size = TypeSize(r.type);
        bool in_register = false;
        uint32_t location;
        if (r.flags & kScopeParameter) {
          const uint32_t base = ResolveTypeAlias(r.type);
          // An odd word count is rounded up: after one int, a double starts at word 2 and so in
          // r6.
          if (size == 8 && (base == kBaseLong64 || base == kBaseUlong64 || base == kBaseDouble)) words += words & 1;
          if (words < kArgumentRegisters) {
            location = kFirstArgumentRegister + words;
            in_register = true;
          } else {
            // The stack words count from the first argument, including those passed in registers,
            // so word 4 is at entry_sp + 16. On a big-endian target a one-byte value sits at the
            // end of its word, 3 bytes on.
            location = cur.entry_sp + 4 * words + (big_endian && size < kArgumentSlot ? kArgumentSlot - size : 0);
          }
          // Sizes round up to whole words, 12 bytes taking 3, and a type of size 0 still takes
          // one.
          words += std::max<uint32_t>(1, (size + kArgumentSlot - 1) / kArgumentSlot);
        } else if (size > kArgumentSlot) {
          // Among unmarked arguments one larger than a word lies in memory from the frame base and
          // uses up no register; later small ones still get the next free register.
          location = running;
          running += size;
        } else if (in_registers < kArgumentRegisters) {
          location = kFirstArgumentRegister + in_registers++;
          in_register = true;
        } else {
          location = running + (big_endian ? kArgumentSlot - size : 0);
          running += kArgumentSlot;
        }
        if (ScopeRecordName(r) == name) {
          // A location list already gives the place at the entry, and so does one register
          // for the whole function (a parameter optimised code keeps where it came).
          if (PlacedAlongTheCode(r) || (r.kind == kScopeRegister && (r.flags & kScopeParameter))) return n + 1;
          cur.argument_location = location;
          cur.argument_in_register = in_register;
          cur.argument_found = true;
          return n + 1;
        }
      }
    }
    uint32_t match = 0;
    // There is no break on a match, so the last record of that name in the block wins; an inner
    // block's match hides those further out.
    for (uint32_t i = block; i < g_scopes.count; ++i) {
      const ScopeRecord& r = ScopeAt(i);
      if (!IsVariable(r.kind)) break;
      if (ScopeRecordName(r) == name) match = i + 1;
    }
    if (match) return match;
  }
  return 0;
}

uint32_t FindStaticByName(std::string_view name, uint32_t address) {
  const IndexedUnit* unit = IndexedUnitAt(address);
  if (!unit) return 0;
  for (uint32_t n : IndexedUnitStatics(*unit))
    if (NameText(ScopeAt(n).name) == name) return n + 1;
  return 0;
}

uint32_t FindStaticInAnyUnit(std::string_view name) {
  if (g_scopes.suppressed) return 0;
  for (uint32_t n : IndexedStatics())
    if (NameText(ScopeAt(n).name) == name) return n + 1;
  return 0;
}

void ForEachUnitStatic(uint32_t address, const std::function<void(uint32_t)>& visit) {
  const IndexedUnit* unit = IndexedUnitAt(address);
  if (!unit) return;
  for (uint32_t n : IndexedUnitStatics(*unit)) visit(n);
}

uint32_t FindStaticByAddress(uint32_t address, uint32_t value) {
  const IndexedUnit* unit = IndexedUnitAt(address);
  return unit ? IndexedStaticNear(*unit, value, kNearLimit) : 0;
}

int FindLocalAddress(std::string_view name, uint32_t* location, uint32_t address) {
  uint32_t found = FindFrameLocal(name, address);
  if (found) {
    const StoreCurrent& cur = g_store.current;
    if (cur.argument_found) {
      // An argument still in its register has no address to give.
      if (cur.argument_in_register) return 0;
      *location = cur.argument_location;
      return 1;
    }
  } else {
    // Statics of the unit are tried only when no frame variable has the name, so a local hides
    // them.
    found = FindStaticByName(name, address);
  }
  if (found == 0) return 0;
  ScopeRecord r;
  // `address` chose the scope, but the place is taken at the selected frame's place address, which
  // may be a different one.
  if (!VariablePlaceAt(ScopeAt(found - 1), SelectedFramePlaceAddress(), &r) || r.kind == kScopeRegister) return 0;
  if (r.kind == kScopeExpression) {
    const EvaluatedPlace place = EvaluatePlace(r.value, TypeSize(r.type));
    // An expression can also yield something other than a memory place, which has no address.
    if (place.kind != EvaluatedPlace::kMemory) return 0;
    *location = place.where;
    return 1;
  }
  *location = VariableAddress(r);
  return 1;
}

bool VariablePlaceAt(const ScopeRecord& r, uint32_t code_address, ScopeRecord* place) {
  *place = r;
  if (!(r.flags & kScopeLocationList)) return true;
  // The record's length held the list's NameId and its flag marked that list. Both are cleared so
  // that the result reads as a plain place.
  place->flags = 0;
  place->length = 0;
  const std::string_view list = BlobBytes(r.length);
  for (size_t at = 0; at + kLocationEntryBytes <= list.size(); at += kLocationEntryBytes) {
    const auto* e = reinterpret_cast<const uint8_t*>(list.data() + at);
    const uint32_t begin = LoadLe32(e), end = LoadLe32(e + 4);
    // One unsigned comparison tests both ends. For [0x100, 0x140), address 0x13C gives 0x3C < 0x40
    // and matches, while 0xFC wraps to 0xFFFFFFFC and does not. An empty entry never matches, and
    // the first covering entry wins.
    if (code_address - begin < end - begin) {
      place->value = LoadLe32(e + 8);
      place->kind = e[12];
      place->base_register = e[13];
      return true;
    }
  }
  return false;
}

}  // namespace zl
