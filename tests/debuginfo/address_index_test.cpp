// The address index against the record-order walks it replaces: the last unit holding an
// address, the first and last block of that unit holding it, the modules whose line range
// holds it, a unit's statics by name and by value; built again after an addition and
// dropped by a reset.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "debuginfo/address_index.h"
#include "debuginfo/labels.h"
#include "debuginfo/scopes.h"
#include "tests/debuginfo/store_fixture.h"

namespace zl::test {
namespace {

void Add(uint8_t kind, uint32_t value, uint32_t length = 0, const char* name = nullptr) {
  ASSERT_EQ(AddScopeRecord(ScopeRecord{value, 0x82, length, 0, name ? MakeNameId(name) : kNoName, kind, 0}), 0);
}

// Units whose ranges overlap (the later one holds the overlap), one made of two ranges and
// one that runs to the top of memory; functions with nested blocks, one body left open,
// statics before, between and after the functions, and a unit-level variable that ends a
// walk by address.
void LoadTables() {
  Add(kScopeUnit, 0x100, 0x200, "a.c");       // 0
  Add(kScopeStatic, 0x8000, 0, "before");     // 1
  Add(kScopeBlock, 0x100, 0x80);              // 2 f
  Add(kScopeFrame, 8, 0, "x");                // 3
  Add(kScopeBlock, 0x120, 0x20);              // 4
  Add(kScopeBlock, 0x124, 0x8);               // 5
  Add(kScopeEnd, 0);                          // 6
  Add(kScopeEnd, 0);                          // 7
  Add(kScopeEnd, 0);                          // 8
  Add(kScopeStatic, 0x200, 0, "g");           // 9 a static function, its body left open
  Add(kScopeBlock, 0x200, 0x40);              // 10
  Add(kScopeBlock, 0x210, 0x10);              // 11
  Add(kScopeEnd, 0);                          // 12
  Add(kScopeBlock, 0x280, 0x40);              // 13 h, a global function
  Add(kScopeEnd, 0);                          // 14
  Add(kScopeStatic, 0x8010, 0, "between");    // 15
  Add(kScopeStatic, 0x8000, 0, "twin");       // 16 the same value as "before"
  Add(kScopeRegister, 3, 0, "odd");           // 17 ends a walk by address
  Add(kScopeStatic, 0x8020, 0, "after");      // 18
  uint32_t start = kAllOnes, length = 0;
  AddCodeRange(start, length, 0x2F0, 0x320);
  AddCodeRange(start, length, 0x400, 0x440);
  ASSERT_EQ(AddScopeRecord(ScopeRecord{start, 0, length, 0, MakeNameId("b.c"), kScopeUnit, 0}), 0);  // 19
  Add(kScopeStatic, 0x8010, 0, "between");    // 20
  Add(kScopeBlock, 0x2F0, 0x30);              // 21
  Add(kScopeEnd, 0);                          // 22
  Add(kScopeBlock, 0x400, 0x40);              // 23
  Add(kScopeEnd, 0);                          // 24
  Add(kScopeUnit, 0xFFFFFFF0, 0x20, "top.s"); // 25 wraps to 0x10
  g_symbols.code_range = {0, 0xFFFFFFFF};
}

// The walks in record order.
uint32_t LastUnitHolding(uint32_t address) {
  uint32_t found = 0;
  for (uint32_t i = 0; i < g_scopes.count; ++i)
    if (ScopeAt(i).kind == kScopeUnit && InAddressRange(address, ScopeAt(i).value, ScopeAt(i).length)) found = i + 1;
  return found;
}

BlockPair BlocksOfUnitHolding(uint32_t unit, uint32_t address) {
  BlockPair p;
  for (uint32_t i = unit; i < g_scopes.count && ScopeAt(i).kind != kScopeUnit; ++i) {
    const ScopeRecord& r = ScopeAt(i);
    if (r.kind != kScopeBlock || !InAddressRange(address, r.value, r.length)) continue;
    if (p.outermost == 0) p.outermost = i + 1;
    p.innermost = i + 1;
  }
  return p;
}

TEST_F(StoreTest, TheIndexAnswersAsTheWalksInRecordOrder) {
  LoadTables();
  std::vector<uint32_t> addresses;
  for (uint32_t a = 0; a < 0x480; a += 4) addresses.push_back(a);
  for (uint32_t a = 0xFFFFFFE0; a != 0; a += 4) addresses.push_back(a);
  for (uint32_t a : addresses) {
    const uint32_t unit = LastUnitHolding(a);
    ASSERT_EQ(FindUnitScope(a), unit) << std::hex << a;
    const uint32_t block = FindBlockScope(a);
    const BlockPair walk = unit ? BlocksOfUnitHolding(unit, a) : BlockPair{};
    ASSERT_EQ(block, walk.innermost) << std::hex << a;
    if (block) {
      ASSERT_EQ(g_store.current.outermost_block, walk.outermost) << std::hex << a;
    }
  }
  EXPECT_EQ(FindUnitScope(0x1F0), 1u);
  EXPECT_EQ(FindUnitScope(0x2F8), 20u) << "the later unit holds the overlap";
  EXPECT_EQ(FindUnitScope(0x8), 26u) << "a range over the top of memory";
  EXPECT_EQ(FindBlockScope(0x126), 6u);
  EXPECT_EQ(NextOuterBlock(6), 5u);
  EXPECT_EQ(NextOuterBlock(5), 3u);

  // Statics: by name at the unit's own level (g's body is stepped over though left open),
  // by value up to the record that ends a walk by address, of any unit in unit order.
  EXPECT_EQ(FindStaticByName("after", 0x104), 19u);
  EXPECT_EQ(FindStaticByName("between", 0x104), 16u);
  EXPECT_EQ(FindStaticByName("between", 0x404), 21u);
  EXPECT_EQ(FindStaticByName("g", 0x404), 0u);
  EXPECT_EQ(FindStaticInAnyUnit("g"), 10u);
  EXPECT_EQ(FindStaticInAnyUnit("between"), 16u);
  EXPECT_EQ(FindStaticByAddress(0x104, 0x8000), 2u) << "the first of two at one value";
  EXPECT_EQ(FindStaticByAddress(0x104, 0x8014), 16u);
  EXPECT_EQ(FindStaticByAddress(0x104, 0x8024), 16u) << "after the register variable: not walked";
  EXPECT_EQ(FindStaticByAddress(0x104, 0x1FF), 0u);
  EXPECT_EQ(FindStaticByAddress(0x104, 0x18020), 0u) << "too far above";
}

// The functions: a body named by the static record in front of it, else by the global at
// its start that names the most; none where no body holds the address.
TEST_F(StoreTest, FunctionsAreTheirUnitsOutermostBlocks) {
  LoadTables();
  ASSERT_EQ(AddGlobalSymbol("_marker", 0x280, 0), 0);
  ASSERT_EQ(AddGlobalSymbol("h", 0x280, 0, kSymbolNamed), 0);
  ASSERT_EQ(AddGlobalSymbol("_later", 0x280, 0), 0);
  SortSymbolIndex();
  FunctionPlace f;
  ASSERT_TRUE(FunctionAt(0x214, &f));
  EXPECT_EQ(NameText(f.name), "g");
  EXPECT_EQ(f.start, 0x200u);
  EXPECT_EQ(f.length, 0x40u);
  ASSERT_TRUE(FunctionAt(0x2A0, &f));
  EXPECT_EQ(NameText(f.name), "h");
  EXPECT_FALSE(FunctionAt(0x126, &f)) << "f has neither a record of its own nor a global";
  EXPECT_FALSE(FunctionAt(0x1F0, &f));
  AddressName n;
  ASSERT_TRUE(NameStartingAt(0x280, &n));
  EXPECT_EQ(NameText(n.name), "h");
  EXPECT_FALSE(NameStartingAt(0x284, &n));
  ASSERT_TRUE(NameForAddress(0x8014, &n));
  EXPECT_EQ(NameText(n.name), "between") << "a static labels data too";
}

// A listing carries a label cursor and keeps the variables placed at an address: both answer
// as the searches at each address, over overlapping units, a static function, globals inside
// and between functions, a range to the top of memory, and a listing that starts again lower.
TEST_F(StoreTest, AListingsCursorsAnswerAsTheSearches) {
  LoadTables();
  ASSERT_EQ(AddScopeRecord(ScopeRecord{0x2FC, 0x82, 0, 0, MakeNameId("b_local"), kScopeStatic, 0}), 0);
  for (const auto& [name, value] : {std::pair{"h", 0x280u}, {"_in_f", 0x128u}, {"_gap", 0x1F4u}, {"_top", 0xFFFFFFF8u}})
    ASSERT_EQ(AddGlobalSymbol(name, value, 0, kSymbolNamed), 0);
  SortSymbolIndex();
  std::vector<uint32_t> addresses;
  for (uint32_t a = 0xF0; a < 0x480; a += 4) addresses.push_back(a);
  for (uint32_t a = 0x100; a < 0x140; a += 2) addresses.push_back(a);  // again, from lower down
  for (uint32_t a = 0xFFFFFFE0; a != 0; a += 4) addresses.push_back(a);
  LabelCursor cursor;
  int labels = 0;
  for (uint32_t a : addresses) {
    const std::optional<std::string> expected = AddressLabelText(a, false);
    ASSERT_EQ(cursor.LabelAt(a), expected) << std::hex << a;
    labels += expected.has_value();
  }
  EXPECT_GE(labels, 7) << "the addresses meet labels of every kind";

  const uint32_t kinds[][2] = {{0, 3}, {0, 4}, {8, kLocationFrame}, {12, kLocationFrame}, {0x8014, kLocationStatic}};
  std::vector<uint32_t> expected;
  for (uint32_t a : addresses)
    for (const auto& [location, kind] : kinds) expected.push_back(FindLocalByLocation(a, location, kind));
  LocalLookupMemo memo;
  size_t n = 0;
  for (uint32_t a : addresses)
    for (const auto& [location, kind] : kinds)
      ASSERT_EQ(FindLocalByLocation(a, location, kind), expected[n++]) << std::hex << a << " " << location;
}

TEST_F(StoreTest, TheIndexFollowsAdditionsAndIsDroppedByAReset) {
  Add(kScopeUnit, 0x100, 0x100, "a.c");
  Add(kScopeBlock, 0x100, 0x40);
  g_symbols.code_range = {0x100, 0x100};
  SortSymbolIndex();
  EXPECT_FALSE(g_store.index.stale);
  EXPECT_EQ(FindBlockScope(0x180), 0u);
  Add(kScopeBlock, 0x180, 0x40);
  EXPECT_TRUE(g_store.index.stale);
  EXPECT_EQ(FindBlockScope(0x180), 3u) << "a search of a stale index builds it first";
  ResetDebugStore();
  EXPECT_TRUE(g_store.index.units.empty());
  EXPECT_EQ(FindUnitScope(0x180), 0u);
}

// Line starts: the first module (in order) with a line at the address, else the line that
// holds it in the last module whose range holds it and the nearest following start.
TEST_F(StoreTest, LinesOfOverlappingModules) {
  struct Rows {
    const char* file;
    std::vector<std::pair<uint32_t, uint32_t>> lines;  // line, address
  } modules[] = {
      {"a.c", {{10, 0x100}, {11, 0x110}, {30, 0x200}}},
      {"inline.h", {{5, 0x180}, {6, 0x190}, {7, 0x300}}},
      {"b.c", {{1, 0x400}, {2, 0x420}}},
      {"c.c", {{4, 0x180}}},
  };
  for (const Rows& m : modules) {
    ASSERT_EQ(OpenModule(m.file, ""), 0);
    for (auto [line, address] : m.lines) ASSERT_EQ(AddLineRecord(line, address), 0);
  }
  SortSymbolIndex();
  struct {
    uint32_t address;
    const char* exact;  // nullptr: no line starts there
    uint32_t line_found, next_module;
  } cases[] = {
      {0x100, "A.C", 10, kNoLine},     {0x104, nullptr, 10, 0},        {0x180, "INLINE.H", 5, 0},
      {0x184, nullptr, 5, 1},          {0x1A0, nullptr, 6, 0},         {0x204, nullptr, 6, 1},
      {0x300, "INLINE.H", 7, kNoLine}, {0x304, nullptr, kNoLine, kNoLine}, {0x410, nullptr, 1, 2},
  };
  for (const auto& c : cases) {
    std::optional<SourcePosition> at = AddressToLine(c.address);
    EXPECT_EQ(at ? at->file : "", c.exact ? c.exact : "") << std::hex << c.address;
    EXPECT_EQ(g_store.current.line_found, c.line_found) << std::hex << c.address;
    EXPECT_EQ(g_store.current.next_line_module, c.next_module) << std::hex << c.address;
  }
}

}  // namespace
}  // namespace zl::test
