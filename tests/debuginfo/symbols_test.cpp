// Global symbols: look-ups by name in their modes, by address through the sorted index,
// definitions and deletions that keep the index sorted, reference texts, code ranges and
// the function-entry breaks.
#include <string>
#include <vector>

#include "tests/debuginfo/store_fixture.h"

namespace zl::test {
namespace {

std::string Found(std::string_view name, FindMode mode) {
  uint32_t n = FindSymbol(name, mode);
  return n ? std::string(SymbolName(SymbolAt(n - 1))) : "-";
}

std::vector<uint32_t> IndexValues() {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < g_symbols.count; ++i) out.push_back(SortedSymbolAt(i).value);
  return out;
}

bool Ascending(const std::vector<uint32_t>& v) {
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i] < v[i - 1]) return false;
  return true;
}

TEST_F(StoreTest, FindSymbolModes) {
  // Names as a COFF tool chain stores them (C names with an underscore), and one without.
  std::string long_name = "_" + std::string(140, 'q');
  for (const char* name : {"_main", "__start", "_x", "x", "plain", "_Mixed"}) ASSERT_EQ(AddGlobalSymbol(name, 0, 0), 0);
  ASSERT_EQ(AddGlobalSymbol(long_name, 0, 0), 0);
  SortSymbolIndex();
  struct {
    const char* name;
    FindMode mode;
    int16_t case_sensitive;
    const char* found;
  } cases[] = {
      {"main", FindMode::kCName, 1, "_main"},
      {"_main", FindMode::kCName, 1, "_main"},
      {"start", FindMode::kCName, 1, "-"},         // only one underscore is dropped
      {"_start", FindMode::kCName, 1, "__start"},  // one leading underscore finds two
      {"__start", FindMode::kCName, 1, "__start"},
      {"___start", FindMode::kCName, 1, "-"},
      {"x", FindMode::kCName, 1, "_x"},            // the first added of the two matches
      {"plain", FindMode::kCName, 1, "plain"},
      {"main", FindMode::kUnderscored, 1, "_main"},
      {"plain", FindMode::kUnderscored, 1, "-"},
      {"start", FindMode::kUnderscored, 1, "-"},
      {"_main", FindMode::kExact, 1, "_main"},
      {"main", FindMode::kExact, 1, "-"},
      {"x", FindMode::kExact, 1, "x"},
      {"MAIN", FindMode::kCName, 1, "-"},          // names compare with case by default
      {"MAIN", FindMode::kCName, 0, "_main"},
      {"mixed", FindMode::kExact, 0, "-"},
      {"_mixed", FindMode::kExact, 0, "_Mixed"},
      {long_name.c_str() + 1, FindMode::kCName, 1, long_name.c_str()},
  };
  for (const auto& c : cases) {
    g_settings.CaseSensitiveNames = c.case_sensitive;
    EXPECT_EQ(Found(c.name, c.mode), c.found) << c.name << " mode " << int(c.mode) << " case " << c.case_sensitive;
  }
}

TEST_F(StoreTest, WithoutUnderscoresEveryModeIsExactAndStrippedLooksUpDropOne) {
  g_symbols.no_underscore = true;  // an ELF program
  ASSERT_EQ(AddGlobalSymbol("main", 0x100, 0), 0);
  ASSERT_EQ(AddGlobalSymbol("_start", 0x200, 0), 0);
  SortSymbolIndex();
  EXPECT_EQ(Found("main", FindMode::kCName), "main");
  EXPECT_EQ(Found("_main", FindMode::kCName), "-");
  EXPECT_EQ(Found("start", FindMode::kCName), "-");
  EXPECT_EQ(Found("_start", FindMode::kUnderscored), "_start");
  struct {
    const char* name;
    bool found;
    uint32_t value;
  } stripped[] = {{"__start", true, 0x200}, {"_start", false, 0}, {"_main", true, 0x100}, {"main", true, 0x100}};
  for (const auto& c : stripped) {
    uint32_t value = 0;
    EXPECT_EQ(FindSymbolValueStripped(c.name, &value), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.name;
    }
  }
  g_symbols.no_underscore = false;  // with underscores nothing is dropped
  uint32_t value = 0;
  EXPECT_TRUE(FindSymbolValueStripped("_start", &value));
  EXPECT_EQ(value, 0x200u);
}

TEST_F(StoreTest, AddressesFindTheSymbolAtOrBelow) {
  for (auto [name, value] : std::vector<std::pair<const char*, uint32_t>>{
           {"c", 0x1010}, {"a", 0x1000}, {"b", 0x1000}, {"far", 0x80000000}}) {
    ASSERT_EQ(AddGlobalSymbol(name, value, 0), 0);
  }
  SortSymbolIndex();
  EXPECT_EQ(g_symbols.lowest, 0x1000u);
  EXPECT_EQ(g_symbols.highest, 0x80000000u);
  struct {
    uint32_t address;
    bool allow_offset;
    const char* text;  // nullptr: none
  } cases[] = {
      {0x0FFF, true, nullptr},        // below the lowest
      {0x1000, false, "a"},           // two at one value: the one the sort left last
      {0x1004, false, nullptr},
      {0x1004, true, "a+4"},
      {0x1010, true, "c"},
      {0x11010, true, "c+10000"},
      {0x80000000, false, "far"},
      {0x80000001, true, nullptr},    // above the highest
  };
  for (const auto& c : cases) {
    std::optional<std::string> text = AddressToSymbol(c.address, c.allow_offset);
    EXPECT_EQ(text.value_or("(none)"), c.text ? c.text : "(none)") << std::hex << c.address;
  }
  SymbolAt(FindSymbol("c", FindMode::kExact) - 1).saved_word = 0x27BDFFF0;
  AddressToSymbol(0x1010, false);
  EXPECT_EQ(g_store.current.saved_word, 0x27BDFFF0u) << "an exact match publishes its saved word";
}

TEST_F(StoreTest, ReferenceTexts) {
  uint32_t name = MakeNameId("handler");
  EXPECT_EQ(FormatSymbolRef(name, 0x10000, false, 0), "handler+10000");
  EXPECT_EQ(FormatSymbolRef(name, -4, false, 0), "handler-4");
  EXPECT_EQ(FormatSymbolRef(name, 0x1C, false, 0), "handler+1C");
  ASSERT_EQ(OpenModule("main.c", ""), 0);
  ASSERT_EQ(AddLineRecord(12, 0x80001000), 0);
  ASSERT_EQ(AddLineRecord(13, 0x80001010), 0);
  FinishModules();
  EXPECT_EQ(FormatSymbolRef(name, 8, true, 0x80001008), "MAIN.C      :  12 : 80001008 handler+8");
  EXPECT_EQ(FormatSymbolRef(name, 0, true, 0x70000000), "                  : 70000000 handler");
  g_core.CoreActive = 1;  // inside the engine the name is marked
  EXPECT_EQ(FormatSymbolRef(name, 4, false, 0), "\xFFhandler\xFE+4");
}

// Definitions by the user keep the index sorted, across its pages too; a deleted symbol
// keeps its record, sorts to the end and is no longer found.
TEST_F(StoreTest, InsertAndDeleteKeepTheIndexSorted) {
  constexpr uint32_t kCount = 8200;  // more than one index page
  for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(AddGlobalSymbol("s" + std::to_string(i), 0x10000 + 16 * (kCount - i), 0), 0);
  SortSymbolIndex();
  ASSERT_TRUE(Ascending(IndexValues()));

  ASSERT_EQ(InsertGlobalSymbol("low", 0x100, 0), 0);
  ASSERT_EQ(InsertGlobalSymbol("mid", 0x10000 + 16 * 4000 + 8, 0), 0);
  ASSERT_EQ(InsertGlobalSymbol("high", 0xF0000000, 0), 0);
  std::vector<uint32_t> values = IndexValues();
  EXPECT_TRUE(Ascending(values));
  EXPECT_EQ(values.front(), 0x100u);
  EXPECT_EQ(values.back(), 0xF0000000u);
  EXPECT_EQ(AddressToSymbol(0x10000 + 16 * 4000 + 12, true).value_or(""), "mid+4");

  EXPECT_EQ(DeleteSymbol("low"), 0);
  EXPECT_EQ(DeleteSymbol("high"), 0);
  EXPECT_EQ(DeleteSymbol("low"), 1) << "already gone";
  EXPECT_EQ(FindSymbol("low", FindMode::kCName), 0u);
  EXPECT_EQ(g_symbols.count, kCount + 3);
  values = IndexValues();
  EXPECT_EQ(values[values.size() - 1], kAllOnes);
  EXPECT_EQ(values[values.size() - 2], kAllOnes);
  EXPECT_FALSE(AddressToSymbol(0x100, true)) << "below the new lowest";
  EXPECT_FALSE(AddressToSymbol(0xF0000000, true)) << "above the new highest";

  // A redefinition after the deletions lands in front of the deleted records.
  ASSERT_EQ(InsertGlobalSymbol("top", 0xE0000000, 0), 0);
  values = IndexValues();
  EXPECT_EQ(values[values.size() - 3], 0xE0000000u);
  EXPECT_EQ(AddressToSymbol(0xE0000000, false).value_or(""), "top");
}

TEST_F(StoreTest, CodeRangesInBothForms) {
  CodeRange r;
  struct {
    uint32_t low, high;
  } adds[] = {{0x1000, 0x1100}, {0x1100, 0x1200}, {0x0F00, 0x1000}, {0x5000, 0x5100}, {0x5100, 0x5180}, {0x4F00, 0x5000}, {0x9000, 0x9004}, {0x20, 0x10}};
  for (const auto& a : adds) EXPECT_EQ(AddCodeRange(r.start, r.length, a.low, a.high), 0);
  EXPECT_EQ(r.start, kAllOnes) << "separate ranges make a list";
  struct {
    uint32_t address;
    bool in;
  } probes[] = {{0x0EFF, false}, {0x0F00, true}, {0x11FF, true}, {0x1200, false}, {0x4F00, true},
                {0x517F, true},  {0x5180, false}, {0x9003, true}, {0x9004, false}, {0x18, false}};
  for (const auto& p : probes) EXPECT_EQ(InAddressRange(p.address, r.start, r.length), p.in) << std::hex << p.address;

  CodeRange single;
  AddCodeRange(single.start, single.length, 0x100, 0x180);
  AddCodeRange(single.start, single.length, 0x180, 0x200);
  EXPECT_EQ(single.start, 0x100u);
  EXPECT_EQ(single.length, 0x100u);
  EXPECT_TRUE(InAddressRange(0x1FF, single.start, single.length));

  // A unit without a range of its own starts as an empty list.
  CodeRange unit{kAllOnes, 0};
  AddCodeRange(unit.start, unit.length, 0x300, 0x340);
  EXPECT_TRUE(InAddressRange(0x33C, unit.start, unit.length));
  EXPECT_FALSE(InAddressRange(0x340, unit.start, unit.length));
}

// BREAK words go in at user-level function entries and come out again as the original
// code, also where two symbols share an address, where the code already held a BREAK, and
// after a second "set".
TEST_F(StoreTest, FunctionEntryBreaks) {
  FakeTarget target;
  ConnectTarget(&target);
  const std::map<uint32_t, uint32_t> original = {
      {0x100, 0x27BDFFE8},  // _f and _g
      {0x200, 0x27BDFFF0},  // __lib: not a user-level name
      {0x300, kBreakWord},  // _h: the program's own BREAK
      {0x400, 0x00000000},  // _at_pc
      {0x2000, 0x11111111}, // _data: outside the code range
  };
  target.words = original;
  target.pc = 0x400;
  for (auto [name, value] : std::vector<std::pair<const char*, uint32_t>>{
           {"_f", 0x100}, {"_g", 0x100}, {"__lib", 0x200}, {"_h", 0x300}, {"_at_pc", 0x400}, {"_data", 0x2000}}) {
    ASSERT_EQ(AddGlobalSymbol(name, value, 0), 0);
  }
  SortSymbolIndex();
  g_symbols.code_range = {0x100, 0x1000};

  SetFunctionBreaks(true);
  std::map<uint32_t, uint32_t> armed = original;
  armed[0x100] = kBreakWord;
  EXPECT_EQ(target.words, armed);
  EXPECT_EQ(target.breaks_at_pc, 1);
  for (const char* name : {"_f", "_g"}) EXPECT_EQ(SymbolAt(FindSymbol(name, FindMode::kExact) - 1).saved_word, 0x27BDFFE8u) << name;
  EXPECT_EQ(SymbolAt(FindSymbol("_data", FindMode::kExact) - 1).saved_word, kInitialSavedWord);

  int writes = target.writes;
  SetFunctionBreaks(true);
  EXPECT_EQ(target.writes, writes) << "a second set changes nothing";
  EXPECT_EQ(SymbolAt(FindSymbol("_g", FindMode::kExact) - 1).saved_word, 0x27BDFFE8u);

  SetFunctionBreaks(false);
  EXPECT_EQ(target.words, original);
  writes = target.writes;
  SetFunctionBreaks(false);
  EXPECT_EQ(target.writes, writes);

  // An ELF program's user-level names have no underscore.
  ResetStore();
  ConnectTarget(&target);
  g_symbols.no_underscore = true;
  ASSERT_EQ(AddGlobalSymbol("main", 0x100, 0), 0);
  ASSERT_EQ(AddGlobalSymbol("_start", 0x200, 0), 0);
  SortSymbolIndex();
  g_symbols.code_range = {0x100, 0x1000};
  SetFunctionBreaks(true);
  armed = original;
  armed[0x100] = kBreakWord;
  EXPECT_EQ(target.words, armed);
  SetFunctionBreaks(false);
  EXPECT_EQ(target.words, original);
}

}  // namespace
}  // namespace zl::test
