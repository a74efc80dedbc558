// Modules and line tables: how line records are taken, finding a module by name, and the
// two directions between lines and addresses.
#include <string>

#include "tests/debuginfo/store_fixture.h"

namespace zl::test {
namespace {

struct LineAdd {
  uint32_t line, address;
};

// T.C as a loader gives it: a repeated line, two lines at one address, a line that
// comes back later, and records out of address order.
void LoadT() {
  const LineAdd adds[] = {{2, 0x100}, {3, 0x104}, {3, 0x108}, {5, 0x10C}, {6, 0x10C},
                          {3, 0x120}, {8, 0x130}, {7, 0x0F0}, {9, 0x140}};
  ASSERT_EQ(OpenModule("src/t.c", "/work/src"), 0);
  for (const LineAdd& a : adds) ASSERT_EQ(AddLineRecord(a.line, a.address), 0);
  CloseModule();
  SortSymbolIndex();  // the end of a load finishes the modules
}

TEST_F(StoreTest, LineRecordsAreTakenAndSorted) {
  LoadT();
  ModuleRecord& m = ModuleAt(0);
  EXPECT_EQ(ModuleName(m), "T.C");
  // Two lines at one address keep a record each, the later one last (the address's line).
  const LineAdd expected[] = {{7, 0x0F0}, {2, 0x100}, {3, 0x104}, {5, 0x10C}, {6, 0x10C},
                              {3, 0x120}, {8, 0x130}, {9, 0x140}};
  ASSERT_EQ(m.line_count, std::size(expected));
  for (uint32_t i = 0; i < m.line_count; ++i) {
    EXPECT_EQ(LineAt(i).line, expected[i].line) << i;
    EXPECT_EQ(LineAt(i).address, expected[i].address) << i;
  }
  EXPECT_EQ(m.lowest, 0x0F0u);
  EXPECT_EQ(m.highest, 0x140u);
  EXPECT_EQ(m.unsorted, 0);
  EXPECT_NE(m.line_index, kNoName) << "finishing reserves the line-offset index";
}

TEST_F(StoreTest, LinesToAddresses) {
  LoadT();
  struct {
    const char* module;
    uint32_t line;
    uint32_t found;
    uint32_t address;
  } cases[] = {
      {"T.C", 3, 3, 0x104},     // the first record of a repeated line
      {"t.c", 2, 2, 0x100},
      {"T.C", 4, 5, 0x10C},     // a line without code: the next line that has some
      {"T.C", 5, 5, 0x10C},     // a line that starts where a later line starts too
      {"T.C", 1, 2, 0x100},
      {"T.C", 10, 0, 0},        // beyond the last line
      {"X.C", 1, kNoLine, 0},   // no such module
  };
  for (const auto& c : cases) {
    uint32_t address = 0;
    EXPECT_EQ(LineToAddress(c.module, c.line, &address), c.found) << c.module << ":" << c.line;
    if (c.found != 0 && c.found != kNoLine) {
      EXPECT_EQ(address, c.address) << c.module << ":" << c.line;
    }
  }
  uint32_t address = 0;
  LineToAddress("T.C", 3, &address);
  EXPECT_EQ(g_store.current.line_record_found, 3u);
  EXPECT_EQ(g_store.current.second_line_record, 5u) << "line 3 also starts at 0x120";
}

TEST_F(StoreTest, AddressesToLines) {
  LoadT();
  struct {
    uint32_t address;
    const char* exact;      // AddressToLine
    const char* holding;    // AddressToSourceLine
  } cases[] = {
      {0x104, "T.C:3", "T.C:3"},
      {0x106, nullptr, "T.C:3"},
      {0x10C, "T.C:6", "T.C:6"},
      {0x0EF, nullptr, nullptr},    // below the module
      {0x140, "T.C:9", "T.C:9"},
      {0x144, nullptr, nullptr},    // behind the start of the last line
  };
  auto text = [](const std::optional<SourcePosition>& p) {
    return p ? p->file + ":" + std::to_string(p->line) : std::string("(none)");
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(AddressToLine(c.address)), c.exact ? c.exact : "(none)") << std::hex << c.address;
    EXPECT_EQ(text(AddressToSourceLine(c.address)), c.holding ? c.holding : "(none)") << std::hex << c.address;
  }
  AddressToLine(0x110);
  EXPECT_EQ(g_store.current.next_line_module, 0u);
  EXPECT_EQ(g_store.current.next_line_record, 5u) << "the nearest following line start is 0x120";
}

TEST_F(StoreTest, StatementRowsArePlacesOfTheirLines) {
  // Rows as gcc -O2 gives them: several statements starting at one address, instructions of
  // a line scheduled among others (not statements), a line whose statement comes after a
  // row of it that is none.
  struct Row {
    uint32_t line, address;
    bool statement;
  };
  const Row rows[] = {{20, 0x100, true}, {21, 0x100, true}, {22, 0x100, true}, {22, 0x100, false},
                      {24, 0x10C, true}, {20, 0x10C, false}, {24, 0x11C, false}, {27, 0x124, false},
                      {24, 0x128, false}, {25, 0x12C, true}, {31, 0x130, false}, {31, 0x134, true},
                      {40, 0x140, false}};
  ASSERT_EQ(OpenModule("o.c", ""), 0);
  for (const Row& r : rows) ASSERT_EQ(AddLineRecord(r.line, r.address, r.statement), 0);
  CloseModule();
  SortSymbolIndex();
  const Row expected[] = {{20, 0x100, true}, {21, 0x100, true}, {22, 0x100, true},  {24, 0x10C, true},
                          {27, 0x124, false}, {24, 0x128, false}, {25, 0x12C, true}, {31, 0x130, false},
                          {31, 0x134, true}, {40, 0x140, false}};
  ModuleRecord& m = ModuleAt(0);
  ASSERT_EQ(m.line_count, std::size(expected));
  for (uint32_t i = 0; i < m.line_count; ++i) {
    EXPECT_EQ(LineAt(i).line, expected[i].line) << i;
    EXPECT_EQ(LineAt(i).address, expected[i].address) << i;
    EXPECT_EQ((LineAt(i).flags & kLineStatement) != 0, expected[i].statement) << i;
  }
  struct {
    uint32_t line, found, address;
  } places[] = {
      {21, 21, 0x100},  // a statement that starts where others start too
      {24, 24, 0x10C},  // the statement row, not a later row of the line
      {26, 31, 0x134},  // a line with no statement row: the next line that has one
      {27, 31, 0x134},
      {40, 0, 0},       // no statement at or after it: rows that are none start no line
      {41, 0, 0},
  };
  for (const auto& p : places) {
    uint32_t address = 0;
    EXPECT_EQ(LineToAddress("O.C", p.line, &address), p.found) << p.line;
    EXPECT_EQ(address, p.address) << p.line;
  }
  // A module without any statement row (a producer that marks none) takes its rows as they are.
  ASSERT_EQ(OpenModule("n.c", ""), 0);
  for (const Row& r : {Row{5, 0x200, false}, Row{7, 0x208, false}})
    ASSERT_EQ(AddLineRecord(r.line, r.address, r.statement), 0);
  CloseModule();
  SortSymbolIndex();
  uint32_t address = 0;
  EXPECT_EQ(LineToAddress("N.C", 6, &address), 7u);
  EXPECT_EQ(address, 0x208u);
  EXPECT_EQ(LineToAddress("N.C", 8, &address), 0u);
  // An address's line is its last record's; a row that is no statement says so.
  std::optional<SourcePosition> at = AddressToLine(0x100);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->line, 22u);
  EXPECT_TRUE(at->statement);
  at = AddressToLine(0x124);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->line, 27u);
  EXPECT_FALSE(at->statement);
}

TEST_F(StoreTest, ModuleNamesAndTheDefaultExtension) {
  for (const char* file : {"T.S", "T.C", "U.S", "dir/V.H"}) {
    ASSERT_EQ(OpenModule(file, ""), 0);
    CloseModule();
  }
  struct {
    const char* name;
    const char* extension;
    const char* found;  // "" none
    bool by_extension;
  } cases[] = {
      {"T", ".C", "T.C", true},   // the default extension wins even when another comes first
      {"t.s", ".C", "T.S", false},
      {"U", ".C", "U.S", true},   // any other extension when there is no default one
      {"V.H", ".C", "V.H", false},
      {"T", ".S", "T.S", true},
      {"W", ".C", "", false},
  };
  for (const auto& c : cases) {
    g_settings.startup.SourceExtension = c.extension;
    EXPECT_EQ(FindModuleName(c.name), c.found) << c.name;
    EXPECT_EQ(g_store.current.extension_match, c.by_extension) << c.name;
  }
  g_settings.startup.SourceExtension = ".C";
  // A module found only by its extension is not reopened: T gets a module of its own.
  ASSERT_EQ(OpenModule("T", ""), 0);
  EXPECT_EQ(g_modules.count, 5u);
  // The same name reopens its module, and its lines go on where they were.
  ASSERT_EQ(OpenModule("t.c", ""), 0);
  EXPECT_EQ(g_store.current.module, 1);
  EXPECT_EQ(g_modules.count, 5u);
}

TEST_F(StoreTest, ModuleNamesKeepTheirDirectoryWithTheOption) {
  g_settings.startup.KeepModuleDirectories = 1;
  ASSERT_EQ(OpenModule("t.c", "/home/dev/src"), 0);
  ASSERT_EQ(AddLineRecord(1, 0x100), 0);
  ASSERT_EQ(OpenModule("t.c", "/home/dev/lib/"), 0);
  ASSERT_EQ(OpenModule("t.c", "/home/dev/src"), 0) << "reopened";
  CloseModule();
  EXPECT_EQ(g_modules.count, 2u);
  EXPECT_EQ(ModuleName(ModuleAt(0)), "\\HOME\\DEV\\SRC\\T.C");
  EXPECT_EQ(ModuleName(ModuleAt(1)), "\\HOME\\DEV\\LIB\\T.C");
  EXPECT_EQ(FindModuleName("t.c"), "\\HOME\\DEV\\SRC\\T.C") << "a name without directory matches the file part";
  EXPECT_EQ(FindModuleName("/home/dev/lib/t.c"), "\\HOME\\DEV\\LIB\\T.C");
  // Only ASCII letters are upper-cased; the bytes of other characters stay as they are.
  ASSERT_EQ(OpenModule("\x95\x5C\x8E\xA6.c", ""), 0);  // a CP932 name whose trail byte is "\"
  EXPECT_EQ(ModuleName(ModuleAt(2)), "\x95\x5C\x8E\xA6.C");
}

TEST_F(StoreTest, AModuleTakes102400LineRecords) {
  ASSERT_EQ(OpenModule("big.c", ""), 0);
  constexpr uint32_t kMax = kLinePagesPerModule * kLinesPerPage;
  // Decreasing addresses: the sort at the end of the load is 32-bit throughout.
  for (uint32_t i = 0; i < kMax; ++i) ASSERT_EQ(AddLineRecord(i + 1, 0x90000000 - 4 * i), 0) << i;
  EXPECT_EQ(AddLineRecord(kMax + 1, 0x10), 1);
  CloseModule();
  FinishModules();
  ModuleRecord& m = ModuleAt(0);
  EXPECT_EQ(m.line_count, kMax);
  bool ascending = true;
  for (uint32_t i = 1; i < kMax; ++i) ascending &= LineAt(i - 1).address < LineAt(i).address;
  EXPECT_TRUE(ascending);
  uint32_t address = 0;
  EXPECT_EQ(LineToAddress("BIG.C", 70000, &address), 70000u);
  EXPECT_EQ(address, 0x90000000 - 4 * 69999);
  std::optional<SourcePosition> at = AddressToLine(0x90000000 - 4 * 99999);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->line, 100000u);
}

}  // namespace
}  // namespace zl::test
