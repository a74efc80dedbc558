// The address index: what the scope records and line tables say about an address, sorted
// once per load and searched by binary search. It cuts the address space into segments
// where the set of ranges holding an address changes, and keeps for each segment the
// answer the record-order walks give: the compile unit holding it (the last in record
// order), the outermost and innermost block of that unit holding it, and the modules
// whose line range holds it. Beside them, each unit's statics at its own level, in record
// order and by value.
//
// The index is part of the store's state (g_store.index): every addition to the scope or
// module tables marks it stale, SortSymbolIndex (the end of a load, of every command)
// builds it again, and a store reset drops it. A query of a stale index builds it first,
// so an answer is always the tables' own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zl {

// From `start` up to the next segment's start (the last one to the top of memory).
struct IndexSegment {
  uint32_t start = 0;
  uint32_t first = 0;   // by table: see AddressIndex
  uint32_t second = 0;
};

struct IndexedUnit {
  uint32_t record = 0;                            // the unit's record number
  uint32_t blocks_begin = 0, blocks_end = 0;      // its segments in AddressIndex::blocks
  uint32_t statics_begin = 0, statics_end = 0;    // its statics in AddressIndex::statics
  uint32_t by_value_begin = 0, by_value_end = 0;  // in AddressIndex::statics_by_value
};

struct AddressIndex {
  bool stale = false;  // records were added since the last build (set by the tables' adders)
  // first: the IndexedUnit number + 1 of the last unit in record order holding the segment
  // (0 none).
  std::vector<IndexSegment> units;
  std::vector<IndexedUnit> unit_list;  // in record order
  // Per unit, its blocks' segments: first the outermost (the function body), second the
  // innermost block holding the segment, each a record number + 1 (0 none).
  std::vector<IndexSegment> blocks;
  // Per unit, the record numbers of its statics at its own level (a function's own statics
  // are not), in record order.
  std::vector<uint32_t> statics;
  // Per unit, those a walk by address passes (up to the first record at the unit's level
  // that is no static, block or end), by value and then record order.
  std::vector<uint32_t> statics_by_value;
  // Every unit's statics by value and then record order.
  std::vector<uint32_t> all_statics_by_value;
  // first: where the segment's modules start in module_lists, second: how many; a module
  // holds the addresses from its lowest to its highest line start.
  std::vector<IndexSegment> modules;
  std::vector<uint32_t> module_lists;  // module numbers, ascending within a segment
};

// Builds the index from the scope and module tables (the modules finished).
void BuildAddressIndex();
// An adder changed a table: the next query or sort builds the index again.
void MarkAddressIndexStale();

// The unit holding the address (the last in record order); null when none or while the
// scope searches are off.
const IndexedUnit* IndexedUnitAt(uint32_t address);
// The outermost and innermost block (number + 1) of the unit holding the address.
struct BlockPair {
  uint32_t outermost = 0;
  uint32_t innermost = 0;
};
BlockPair IndexedBlocksAt(const IndexedUnit& unit, uint32_t address);
// The unit's statics at its own level, in record order.
std::span<const uint32_t> IndexedUnitStatics(const IndexedUnit& unit);
// Every unit's, unit after unit.
std::span<const uint32_t> IndexedStatics();
// The static (number + 1) at the value, else the one nearest below it by less than
// `limit`, among the unit's statics a walk by address passes (the first in record order
// among equal values); 0 none.
uint32_t IndexedStaticNear(const IndexedUnit& unit, uint32_t value, uint32_t limit);
// The same among every unit's statics.
uint32_t IndexedStaticNearAnyUnit(uint32_t value, uint32_t limit);
// The lowest value of any unit's static at or above the value; false when none is.
bool IndexedStaticAtOrAbove(uint32_t value, uint32_t* found);
// The outermost block (number + 1, 0 none) of the unit holding the address, and the
// addresses around it, first to last, for which the answer is the same.
struct BodySpan {
  uint32_t body = 0;
  uint32_t first = 0;
  uint32_t last = 0;
};
BodySpan IndexedBodySpanAt(uint32_t address);
// The modules (ascending numbers) whose line range holds the address.
std::span<const uint32_t> IndexedModulesAt(uint32_t address);
// Where no module's range holds the address: the module (number + 1) whose range ends
// nearest below it, at a last line start not below `from`; 0 none.
uint32_t IndexedModuleEndingBelow(uint32_t address, uint32_t from);

}  // namespace zl
