// Scope records: units and blocks holding an address, nested blocks, the variable visible
// by a name or at a location, statics of a unit, and argument homes.
#include <string>

#include "tests/debuginfo/store_fixture.h"

namespace zl::test {
namespace {

constexpr uint32_t kInt = 0x82, kShort = 0x81, kChar = 0x80, kDouble = 0x89;

void Add(uint8_t kind, uint32_t value, uint32_t length = 0, const char* name = nullptr, uint32_t type = kInt) {
  ASSERT_EQ(AddScopeRecord(ScopeRecord{value, type, length, 0, name ? MakeNameId(name) : kNoName, kind, 0}), 0);
}

// t.c: two statics, f with a nested block that shadows x, g after a gap.
//  0 unit t.c [0x100, 0x300)       6   r in register 16      11 block g [0x200, 0x240)
//  1 static counter 0x8000          7   block [0x120, 0x140)  12   a at -4
//  2 static table 0x8010 (16 bytes) 8     x at -48            13 end
//  3 block f [0x100, 0x180)         9   end
//  4   x at -8                      10 end
//  5   buf at -40 (16 bytes)
void LoadT() {
  Add(kScopeUnit, 0x100, 0x200, "t.c");
  Add(kScopeStatic, 0x8000, 0, "counter");
  Add(kScopeStatic, 0x8010, 0, "table");
  Add(kScopeBlock, 0x100, 0x80);
  Add(kScopeFrame, static_cast<uint32_t>(-8), 0, "x");
  Add(kScopeFrame, static_cast<uint32_t>(-40), 0, "buf");
  Add(kScopeRegister, 16, 0, "r");
  Add(kScopeBlock, 0x120, 0x20);
  Add(kScopeFrame, static_cast<uint32_t>(-48), 0, "x");
  Add(kScopeEnd, 0);
  Add(kScopeEnd, 0);
  Add(kScopeBlock, 0x200, 0x40);
  Add(kScopeFrame, static_cast<uint32_t>(-4), 0, "a");
  Add(kScopeEnd, 0);
  g_symbols.code_range = {0x100, 0x200};
}

TEST_F(StoreTest, BlocksNestAndTheInnerVariableShadows) {
  LoadT();
  EXPECT_EQ(FindUnitScope(0x190), 1u);
  EXPECT_EQ(FindBlockScope(0x190), 0u) << "between two functions: the unit, no block";
  EXPECT_EQ(FindBlockScope(0x300), 0u) << "outside the code range";

  uint32_t inner = FindBlockScope(0x124);
  EXPECT_EQ(inner, 8u);
  EXPECT_EQ(g_store.current.scope_start, 0x120u);
  EXPECT_EQ(NextOuterBlock(inner), 4u);
  EXPECT_EQ(g_store.current.scope_start, 0x100u);
  EXPECT_EQ(NextOuterBlock(4), 0u);
  EXPECT_EQ(FindBlockScope(0x204), 12u);

  EXPECT_EQ(FindFrameLocalFrom("x", FindBlockScope(0x124)), 9u) << "the inner x";
  EXPECT_EQ(FindFrameLocalFrom("buf", FindBlockScope(0x124)), 6u) << "found in the outer block";
  EXPECT_EQ(FindFrameLocalFrom("x", FindBlockScope(0x104)), 5u);
  EXPECT_EQ(FindFrameLocalFrom("a", FindBlockScope(0x104)), 0u) << "g's variable is not visible in f";
  g_settings.CaseSensitiveNames = 0;
  EXPECT_EQ(FindFrameLocalFrom("X", FindBlockScope(0x124)), 0u) << "local names compare with case";
}

TEST_F(StoreTest, VariablesByLocation) {
  LoadT();
  g_core.CoreActive = 0;
  struct {
    uint32_t address, location, kind;
    const char* text;  // nullptr: none
  } cases[] = {
      {0x124, static_cast<uint32_t>(-48), kLocationFrame, "x"},
      {0x104, static_cast<uint32_t>(-36), kLocationFrame, "buf+4"},  // inside the array
      {0x124, static_cast<uint32_t>(-36), kLocationFrame, "buf+4"},  // from the inner block
      {0x104, static_cast<uint32_t>(-4), kLocationFrame, "x+4"},
      {0x104, 16, 16, "r"},
      {0x104, 0, 17, nullptr},
      {0x204, static_cast<uint32_t>(-4), kLocationFrame, "a"},
      {0x190, static_cast<uint32_t>(-4), kLocationFrame, nullptr},   // no block
  };
  for (const auto& c : cases) {
    std::optional<std::string> text = LocalSymbolText(c.address, c.location, c.kind);
    EXPECT_EQ(text.value_or("(none)"), c.text ? c.text : "(none)") << std::hex << c.address << " " << c.location;
  }
}

TEST_F(StoreTest, StaticsOfTheUnit) {
  LoadT();
  EXPECT_EQ(FindStaticByName("table", 0x104), 3u);
  EXPECT_EQ(FindStaticByName("x", 0x104), 0u) << "frame variables are not statics";
  EXPECT_EQ(FindStaticByAddress(0x104, 0x8014), 3u);
  EXPECT_EQ(FindStaticByAddress(0x104, 0x8000), 2u);
  EXPECT_EQ(FindStaticByAddress(0x104, 0x7FFF), 0u);
  uint32_t location = 0;
  EXPECT_EQ(FindLocalAddress("counter", &location, 0x124), 1);
  EXPECT_EQ(location, 0x8000u);
  EXPECT_EQ(FindLocalAddress("nothing", &location, 0x124), 0);
}

// Statics and static functions of a unit stand before, between and after the functions'
// bodies; a function's own static is not one of the unit's. The bodies are closed by end
// records, or (second case) f's body is left open when the global function g follows.
TEST_F(StoreTest, StaticsDeclaredAfterAFunctionAreTheUnits) {
  for (bool closed : {true, false}) {
    ResetStore();
    Add(kScopeUnit, 0x100, 0x200, "s.c");
    Add(kScopeStatic, 0x8000, 0, "before");
    Add(kScopeStatic, 0x100, 0, "f");          // a static function: its record, then its body
    Add(kScopeBlock, 0x100, 0x80);
    Add(kScopeStatic, 0x8100, 0, "own");       // f's own static
    Add(kScopeBlock, 0x120, 0x20);
    Add(kScopeFrame, static_cast<uint32_t>(-8), 0, "x");
    Add(kScopeEnd, 0);
    if (closed) Add(kScopeEnd, 0);
    Add(kScopeBlock, 0x200, 0x40);              // g, a global: no record of its own
    Add(kScopeEnd, 0);
    Add(kScopeStatic, 0x8010, 0, "between");
    Add(kScopeStatic, 0x280, 0, "h");
    Add(kScopeBlock, 0x280, 0x20);
    Add(kScopeEnd, 0);
    Add(kScopeStatic, 0x8020, 0, "after");
    g_symbols.code_range = {0x100, 0x200};
    for (const char* name : {"before", "f", "between", "h", "after"}) {
      uint32_t found = FindStaticByName(name, 0x124);
      ASSERT_NE(found, 0u) << name << (closed ? "" : ", f's body open");
      EXPECT_EQ(NameText(ScopeAt(found - 1).name), name);
    }
    EXPECT_EQ(FindStaticByName("own", 0x124), 0u);
    EXPECT_EQ(FindStaticByName("x", 0x124), 0u);
    EXPECT_EQ(NameText(ScopeAt(FindStaticByAddress(0x204, 0x8024) - 1).name), "after");
    EXPECT_EQ(NameText(ScopeAt(FindStaticByAddress(0x104, 0x284) - 1).name), "h");
    uint32_t location = 0;
    EXPECT_EQ(FindLocalAddress("after", &location, 0x124), 1);
    EXPECT_EQ(location, 0x8020u);
    // f's inner block still nests in f.
    EXPECT_EQ(NextOuterBlock(FindBlockScope(0x124)), 4u);
  }
}

TEST_F(StoreTest, AUnitMadeOfSeveralRanges) {
  uint32_t start = kAllOnes, length = 0;
  AddCodeRange(start, length, 0x1000, 0x1010);
  AddCodeRange(start, length, 0x2000, 0x2010);
  ASSERT_EQ(AddScopeRecord(ScopeRecord{start, 0, length, 0, MakeNameId("u.c"), kScopeUnit, 0}), 0);
  Add(kScopeBlock, 0x2000, 0x10);
  g_symbols.code_range = {0x1000, 0x1010};
  EXPECT_EQ(FindUnitScope(0x1004), 1u);
  EXPECT_EQ(FindUnitScope(0x200C), 1u);
  EXPECT_EQ(FindUnitScope(0x1800), 0u);
}

// At a function's entry (argument mode) the arguments get their homes: the first four of
// at most 4 bytes in registers 4 to 7, the others in 4-byte slots from the frame base (a
// smaller one at the slot's end on a big-endian target), larger ones at the running offset.
TEST_F(StoreTest, ArgumentHomesInBothByteOrders) {
  Add(kScopeUnit, 0x100, 0x100, "a.c");
  Add(kScopeBlock, 0x100, 0x40);
  const struct {
    const char* name;
    uint32_t type;
    bool in_register;
    uint32_t little, big;  // register, or address with a frame base of 0x1000
  } args[] = {
      {"a", kInt, true, 4, 4},         {"b", kShort, true, 5, 5},       {"c", kInt, true, 6, 6},
      {"d", kInt, true, 7, 7},         {"e", kShort, false, 0x1000, 0x1002},
      {"f", kDouble, false, 0x1004, 0x1004}, {"g", kChar, false, 0x100C, 0x100F},
  };
  for (const auto& a : args) Add(kScopeFrame, 0, 0, a.name, a.type);
  Add(kScopeEnd, 0);
  g_symbols.code_range = {0x100, 0x100};
  FakeTarget target;
  ConnectTarget(&target);
  StoreCurrent& cur = g_store.current;
  for (bool big : {false, true}) {
    target.big_endian = big;
    for (const auto& a : args) {
      cur.argument_mode = true;
      cur.argument_count = std::size(args);
      cur.frame_base = 0x1000;
      uint32_t found = FindFrameLocalFrom(a.name, FindBlockScope(0x100));
      ASSERT_NE(found, 0u) << a.name;
      EXPECT_EQ(ScopeRecordName(ScopeAt(found - 1)), a.name);
      EXPECT_TRUE(cur.argument_found);
      EXPECT_EQ(cur.argument_in_register, a.in_register) << a.name;
      EXPECT_EQ(cur.argument_location, big ? a.big : a.little) << a.name << (big ? " big" : " little");
    }
  }
  cur.argument_count = 2;
  // Past the arguments (the third is not one of the two), the body's variables are found as
  // anywhere in the function, not as an argument's home.
  const uint32_t c = FindFrameLocalFrom("c", FindBlockScope(0x100));
  ASSERT_NE(c, 0u);
  EXPECT_EQ(ScopeRecordName(ScopeAt(c - 1)), "c");
  EXPECT_FALSE(cur.argument_found);
}

// A record named "%%S" stands for the name in its type's descriptor.
TEST_F(StoreTest, TagRecordsGoByTheirTypesName) {
  const uint8_t descriptor[] = {kLeafType, 0x82, 0, 0, 0, kLeafName, 3, 'T', 'a', 'g'};
  uint32_t type = AddTypeDescriptor(std::string_view(reinterpret_cast<const char*>(descriptor), sizeof descriptor));
  EXPECT_EQ(type, kFirstDescriptorType + kUnusedFirstSlots);
  EXPECT_EQ(TypeSize(type), 4u) << "an alias has its target's size";
  Add(kScopeUnit, 0x100, 0x100, "a.c");
  Add(kScopeBlock, 0x100, 0x40);
  Add(kScopeStatic, 0x8000, 0, "%%S", type);
  Add(kScopeEnd, 0);
  g_symbols.code_range = {0x100, 0x100};
  EXPECT_EQ(ScopeRecordName(ScopeAt(2)), "Tag");
  EXPECT_EQ(FindFrameLocalFrom("Tag", FindBlockScope(0x110)), 3u);
}

// Optimised code: a variable's place changes with the code address (a location list), and
// where no entry covers the address it has none.
TEST_F(StoreTest, AVariablesPlaceFollowsItsLocationList) {
  struct Entry {
    uint32_t begin, end, value;
    uint8_t kind;
  };
  auto list = [](std::initializer_list<Entry> entries) {
    std::string bytes;
    for (const Entry& e : entries) {
      for (uint32_t v : {e.begin, e.end, e.value})
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
      bytes += static_cast<char>(e.kind);
      bytes += '\0';
    }
    const char none = 0;
    return PoolAppend(static_cast<uint32_t>(bytes.size()), bytes.empty() ? &none : bytes.data());
  };
  Add(kScopeUnit, 0x100, 0x100, "o.c");
  Add(kScopeBlock, 0x100, 0x60);
  const uint32_t names[] = {MakeNameId("n"), MakeNameId("gone")};
  ASSERT_EQ(AddScopeRecord(ScopeRecord{4, kInt,
                                       list({{0x100, 0x110, 4, kScopeRegister},
                                             {0x110, 0x130, 16, kScopeRegister},
                                             {0x140, 0x150, static_cast<uint32_t>(-8), kScopeFrame}}),
                                       0, names[0], kScopeRegister, 0, kScopeLocationList}),
            0);
  ASSERT_EQ(AddScopeRecord(ScopeRecord{0, kInt, list({}), 0, names[1], kScopeFrame, 0, kScopeLocationList}), 0);
  Add(kScopeEnd, 0);
  g_symbols.code_range = {0x100, 0x100};
  struct {
    uint32_t address;
    bool has_place;
    uint8_t kind;
    uint32_t value;
  } cases[] = {
      {0x100, true, kScopeRegister, 4},   {0x10C, true, kScopeRegister, 4},
      {0x110, true, kScopeRegister, 16},  {0x12F, true, kScopeRegister, 16},
      {0x130, false, 0, 0},               {0x148, true, kScopeFrame, static_cast<uint32_t>(-8)},
      {0x150, false, 0, 0},
  };
  for (const auto& c : cases) {
    ScopeRecord place;
    ASSERT_EQ(VariablePlaceAt(ScopeAt(2), c.address, &place), c.has_place) << std::hex << c.address;
    if (!c.has_place) continue;
    EXPECT_EQ(place.kind, c.kind) << std::hex << c.address;
    EXPECT_EQ(place.value, c.value) << std::hex << c.address;
  }
  ScopeRecord place;
  EXPECT_FALSE(VariablePlaceAt(ScopeAt(3), 0x110, &place)) << "an empty list: no place anywhere";
  // The variable that a register holds is the one whose list puts it there at the address.
  g_core.CoreActive = 0;
  EXPECT_EQ(LocalSymbolText(0x114, 0, 16).value_or("(none)"), "n");
  EXPECT_EQ(LocalSymbolText(0x104, 0, 16).value_or("(none)"), "(none)");
  EXPECT_EQ(LocalSymbolText(0x104, 0, 4).value_or("(none)"), "n");
}

}  // namespace
}  // namespace zl::test
