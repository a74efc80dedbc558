/*
 * Turns address ranges into sorted segments without overlap by one sweep over their ends, so that
 * a query is a binary search and a look at the stored answer. IndexScopes and IndexModules fill
 * the tables; the queries reach them through Index(), which rebuilds a stale index first. Pointers
 * and spans handed out point into the index's vectors, so they must not be kept across a rebuild.
 * Record and unit numbers are stored plus one where 0 means none, while the module lists hold
 * plain numbers.
 */
#include "debuginfo/address_index.h"

#include <algorithm>
#include <map>

#include "debuginfo/modules.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"

namespace zl {

namespace {

// One past the highest 32-bit address. Ends are kept in 64 bits so that a range reaching the top
// ends here instead of wrapping to 0.
constexpr uint64_t kTop = uint64_t{1} << 32;

// The id is what Sweep counts: a record or unit number plus one, or a plain module number. Several
// intervals may share one id.
struct Interval {
  uint64_t low;   // [low, high), high at most 2^32
  uint64_t high;
  uint32_t id;
};

// The segments of the address space, from address 0 up, each starting where the set of
// intervals holding an address changes: answer(start, the held ids ascending) gives a
// segment's answer; one equal to the answer before it is merged into that segment.
template <class Answer>
std::vector<IndexSegment> Sweep(const std::vector<Interval>& intervals, Answer answer) {
  struct Event {
    uint64_t at;
    bool opens;
    uint32_t id;
  };
  std::vector<Event> events;
  events.reserve(intervals.size() * 2);
  for (const Interval& i : intervals) {
    // An inverted range must not get in: for [5, 3) the close at 3 would find nothing to close,
    // and the open at 5 would hold the id up to the top.
    if (i.low >= i.high) continue;
    events.push_back({i.low, true, i.id});
    events.push_back({i.high, false, i.id});
  }
  // Sorting by address alone is enough: all events at one address are applied before an answer is
  // taken, and an interval closes at a higher address than it opens.
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
  std::map<uint32_t, uint32_t> held;  // id -> how many of its intervals hold the point
  std::vector<IndexSegment> out;
  out.push_back(answer(0, held));
  for (size_t e = 0; e < events.size();) {
    const uint64_t at = events[e].at;
    for (; e < events.size() && events[e].at == at; ++e) {
      const Event& ev = events[e];
      if (ev.opens) {
        ++held[ev.id];
      } else if (auto it = held.find(ev.id); it != held.end() && --it->second == 0) {
        held.erase(it);
      }
    }
    // A segment cannot start at 2^32; the cast below would turn it into address 0.
    if (at >= kTop) break;
    IndexSegment s = answer(static_cast<uint32_t>(at), held);
    // An event at address 0 replaces the initial answer. With [0x100, 0x200) as id 1, [0x180,
    // 0x300) as id 2 and the highest id as the answer, segments start at 0, 0x100, 0x180 and
    // 0x300; at 0x200 the answer stays 2, so no segment is added.
    if (s.start == out.back().start) out.back() = s;
    else if (s.first != out.back().first || s.second != out.back().second) out.push_back(s);
  }
  return out;
}

// The segment before the first one starting above the address holds it. Sweep always gives a
// segment at 0, so null comes only from an empty table.
const IndexSegment* SegmentAt(std::span<const IndexSegment> segments, uint32_t address) {
  auto it = std::upper_bound(segments.begin(), segments.end(), address,
                             [](uint32_t a, const IndexSegment& s) { return a < s.start; });
  return it == segments.begin() ? nullptr : &*(it - 1);
}

void AddRanges(std::vector<Interval>& out, const ScopeRecord& r, uint32_t id) {
  auto add = [&](uint32_t low, uint64_t high) { out.push_back({low, high, id}); };
  if (r.kind == kScopeBlock) ForEachBlockRange(r, add);
  else ForEachRangePiece(r.value, r.length, add);
}

// The record number breaks ties, so equal values stay in record order, which NearInSlice needs to
// return the first of them.
bool ByValue(uint32_t a, uint32_t b) {
  const uint32_t va = ScopeAt(a).value, vb = ScopeAt(b).value;
  return va != vb ? va < vb : a < b;
}

// The unit's records at its own level: its statics, and where a walk by address stops.
void IndexUnitLevel(AddressIndex& x, IndexedUnit& u, uint32_t end) {
  u.statics_begin = static_cast<uint32_t>(x.statics.size());
  // An index into x.statics, not a record number; kAllOnes means that no stopping record was met
  // yet.
  uint32_t stop = kAllOnes;
  for (uint32_t i = u.record + 1; i < end;) {
    const ScopeRecord& r = ScopeAt(i);
    if (r.kind == kScopeBlock) {
      // Jumping over the body keeps a function's own statics out of the unit's list.
      i = std::min(end, SkipFunctionBody(i));
      continue;
    }
    // Statics behind the stop still enter x.statics but not the by-value slice: for static, other
    // record, static in the first unit, statics gets two entries and statics_by_value one.
    if (r.kind == kScopeStatic) x.statics.push_back(i);
    else if (r.kind != kScopeEnd && stop == kAllOnes) stop = static_cast<uint32_t>(x.statics.size());
    ++i;
  }
  u.statics_end = static_cast<uint32_t>(x.statics.size());
  if (stop == kAllOnes) stop = u.statics_end;
  u.by_value_begin = static_cast<uint32_t>(x.statics_by_value.size());
  x.statics_by_value.insert(x.statics_by_value.end(), x.statics.begin() + u.statics_begin, x.statics.begin() + stop);
  u.by_value_end = static_cast<uint32_t>(x.statics_by_value.size());
  std::sort(x.statics_by_value.begin() + u.by_value_begin, x.statics_by_value.end(), ByValue);
}

// The unit's blocks (every block record up to the next unit): outermost and innermost.
void IndexUnitBlocks(AddressIndex& x, IndexedUnit& u, uint32_t end) {
  std::vector<Interval> blocks;
  // No body is skipped here, so nested blocks are swept too.
  for (uint32_t i = u.record + 1; i < end; ++i)
    if (ScopeAt(i).kind == kScopeBlock) AddRanges(blocks, ScopeAt(i), i + 1);
  std::vector<IndexSegment> segments = Sweep(blocks, [](uint32_t at, const std::map<uint32_t, uint32_t>& held) {
    // An enclosing block's record comes before those inside it, so the lowest id is the outermost.
    // A body at record 10 with a block at record 14 gives 11 and 15 where both hold the address.
    return held.empty() ? IndexSegment{at, 0, 0} : IndexSegment{at, held.begin()->first, held.rbegin()->first};
  });
  u.blocks_begin = static_cast<uint32_t>(x.blocks.size());
  x.blocks.insert(x.blocks.end(), segments.begin(), segments.end());
  u.blocks_end = static_cast<uint32_t>(x.blocks.size());
}

void IndexScopes(AddressIndex& x) {
  const uint32_t count = g_scopes.count;
  std::vector<uint32_t> unit_records;
  for (uint32_t i = 0; i < count; ++i)
    if (ScopeAt(i).kind == kScopeUnit) unit_records.push_back(i);
  std::vector<Interval> units;
  for (size_t k = 0; k < unit_records.size(); ++k) {
    IndexedUnit u;
    u.record = unit_records[k];
    const uint32_t end = k + 1 < unit_records.size() ? unit_records[k + 1] : count;
    IndexUnitLevel(x, u, end);
    IndexUnitBlocks(x, u, end);
    x.unit_list.push_back(u);
    // The id is the unit's place in unit_list plus one, which IndexedUnitAt undoes.
    AddRanges(units, ScopeAt(u.record), static_cast<uint32_t>(k + 1));
  }
  x.units = Sweep(units, [](uint32_t at, const std::map<uint32_t, uint32_t>& held) {
    return IndexSegment{at, held.empty() ? 0 : held.rbegin()->first, 0};
  });
  x.all_statics_by_value = x.statics;
  std::sort(x.all_statics_by_value.begin(), x.all_statics_by_value.end(), ByValue);
}

void IndexModules(AddressIndex& x) {
  std::vector<Interval> ranges;
  for (uint32_t n = 0; n < g_modules.count; ++n) {
    const ModuleRecord& m = ModuleRecordAt(n);
    if (m.line_count == 0 || m.lowest > m.highest) continue;
    // The highest line start belongs to the range, so the end is one more, added in 64 bits
    // because the highest may be 0xFFFFFFFF.
    ranges.push_back({m.lowest, uint64_t{m.highest} + 1, n});
  }
  x.modules = Sweep(ranges, [&x](uint32_t at, const std::map<uint32_t, uint32_t>& held) {
    if (held.empty()) return IndexSegment{at, 0, 0};
    const uint32_t first = static_cast<uint32_t>(x.module_lists.size());
    // The map runs in id order, which makes each segment's list ascending.
    for (const auto& [n, times] : held) x.module_lists.push_back(n);
    return IndexSegment{at, first, static_cast<uint32_t>(held.size())};
  });
}

// The nearest at or below the value in a slice sorted by value: the first in record order
// of the exact value, else of the nearest lower value closer than the limit.
uint32_t NearInSlice(std::span<const uint32_t> slice, uint32_t value, uint32_t limit) {
  auto it = std::lower_bound(slice.begin(), slice.end(), value,
                             [](uint32_t record, uint32_t v) { return ScopeAt(record).value < v; });
  if (it != slice.end() && ScopeAt(*it).value == value) return *it + 1;
  if (it == slice.begin()) return 0;
  const uint32_t below = ScopeAt(*(it - 1)).value;
  // The limit itself is excluded: value 0x120 with 0x100 below it is refused at limit 0x20 and
  // accepted at 0x21.
  if (value - below >= limit) return 0;
  // The entry before the insertion point is the last of its equals; a second search finds the
  // first in record order.
  auto first = std::lower_bound(slice.begin(), it, below,
                                [](uint32_t record, uint32_t v) { return ScopeAt(record).value < v; });
  return *first + 1;
}

const AddressIndex& Index() {
  if (g_store.index.stale) BuildAddressIndex();
  return g_store.index;
}

}  // namespace

void BuildAddressIndex() {
  AddressIndex& x = g_store.index;
  // The tables are built by appending, so they must start empty. The fresh index also has its
  // stale flag off.
  x = AddressIndex{};
  IndexScopes(x);
  IndexModules(x);
}

void MarkAddressIndexStale() { g_store.index.stale = true; }

const IndexedUnit* IndexedUnitAt(uint32_t address) {
  if (g_scopes.suppressed) return nullptr;
  const AddressIndex& x = Index();
  const IndexSegment* s = SegmentAt(x.units, address);
  if (!s || s->first == 0) return nullptr;
  return &x.unit_list[s->first - 1];
}

BlockPair IndexedBlocksAt(const IndexedUnit& unit, uint32_t address) {
  const AddressIndex& x = Index();
  std::span<const IndexSegment> blocks(x.blocks.data() + unit.blocks_begin, unit.blocks_end - unit.blocks_begin);
  const IndexSegment* s = SegmentAt(blocks, address);
  if (!s) return {};
  return {s->first, s->second};
}

std::span<const uint32_t> IndexedUnitStatics(const IndexedUnit& unit) {
  const AddressIndex& x = Index();
  return {x.statics.data() + unit.statics_begin, unit.statics_end - unit.statics_begin};
}

std::span<const uint32_t> IndexedStatics() { return Index().statics; }

uint32_t IndexedStaticNear(const IndexedUnit& unit, uint32_t value, uint32_t limit) {
  const AddressIndex& x = Index();
  return NearInSlice({x.statics_by_value.data() + unit.by_value_begin, unit.by_value_end - unit.by_value_begin},
                     value, limit);
}

uint32_t IndexedStaticNearAnyUnit(uint32_t value, uint32_t limit) {
  if (g_scopes.suppressed) return 0;
  return NearInSlice(Index().all_statics_by_value, value, limit);
}

bool IndexedStaticAtOrAbove(uint32_t value, uint32_t* found) {
  if (g_scopes.suppressed) return false;
  const std::vector<uint32_t>& slice = Index().all_statics_by_value;
  auto it = std::lower_bound(slice.begin(), slice.end(), value,
                             [](uint32_t record, uint32_t v) { return ScopeAt(record).value < v; });
  if (it == slice.end()) return false;
  *found = ScopeAt(*it).value;
  return true;
}

namespace {

// Narrows the span to the segment holding the address and the segments' next start.
const IndexSegment* NarrowTo(std::span<const IndexSegment> segments, uint32_t address, BodySpan& span) {
  auto it = std::upper_bound(segments.begin(), segments.end(), address,
                             [](uint32_t a, const IndexSegment& s) { return a < s.start; });
  // A start found here is above the address, so it is at least 1 and the subtraction cannot wrap.
  if (it != segments.end()) span.last = std::min(span.last, it->start - 1);
  if (it == segments.begin()) return nullptr;
  span.first = std::max(span.first, (it - 1)->start);
  return &*(it - 1);
}

}  // namespace

BodySpan IndexedBodySpanAt(uint32_t address) {
  BodySpan span{0, 0, kAllOnes};
  if (g_scopes.suppressed) return span;
  const AddressIndex& x = Index();
  const IndexSegment* unit = NarrowTo(x.units, address, span);
  if (!unit || unit->first == 0) return span;
  const IndexedUnit& u = x.unit_list[unit->first - 1];
  // The block segments also split where only the innermost block changes, so the span may be
  // shorter than the whole stretch with the same body.
  const IndexSegment* block =
      NarrowTo({x.blocks.data() + u.blocks_begin, u.blocks_end - u.blocks_begin}, address, span);
  if (block) span.body = block->first;
  return span;
}

std::span<const uint32_t> IndexedModulesAt(uint32_t address) {
  const AddressIndex& x = Index();
  const IndexSegment* s = SegmentAt(x.modules, address);
  if (!s || s->second == 0) return {};
  return {x.module_lists.data() + s->first, s->second};
}

uint32_t IndexedModuleEndingBelow(uint32_t address, uint32_t from) {
  const AddressIndex& x = Index();
  const IndexSegment* s = SegmentAt(x.modules, address);
  // A nonzero count means that a module holds the address; the first segment has none before it.
  if (!s || s->second != 0 || s == x.modules.data()) return 0;
  const IndexSegment& before = *(s - 1);
  // A gap starts one past the highest address of the module that ended there: with highest 0x1FF
  // the gap starts at 0x200, and an address of 0x250 gives 0x1FF to compare with from.
  const uint32_t last_start = s->start - 1;
  if (last_start < from) return 0;
  for (uint32_t k = 0; k < before.second; ++k) {
    const uint32_t n = x.module_lists[before.first + k];
    // When several modules end at the same address, the lowest number is returned, since the list
    // is ascending.
    if (ModuleRecordAt(n).highest == last_start) return n + 1;
  }
  return 0;
}

}  // namespace zl
