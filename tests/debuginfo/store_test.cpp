// The store's memory: NameId packing, the pool's blobs, the capacities that -B sets, the
// chunk limit, and the reset a load makes.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/line_editor.h"
#include "engine/macro_store.h"
#include "engine/startup_options.h"
#include "engine/state_file.h"
#include "engine/strings.h"
#include "tests/debuginfo/store_fixture.h"
#include "tests/engine/engine_harness.h"

namespace zl::test {
namespace {

// DebugStoreBlocks of a start-up option text.
uint32_t UnitsOf(const std::string& options) {
  StartupSettings s;
  ParseStartupOptions(
      options, &s,
      [](std::string_view text, uint32_t* v) {
        *v = static_cast<uint32_t>(std::stoul(std::string(text)));
        return true;
      },
      [](const std::string&, std::string*) { return false; });
  return static_cast<uint32_t>(s.DebugStoreBlocks);
}

uint32_t PoolBytesUsed() {
  return static_cast<uint32_t>(g_store.pool.segments.pages.size()) * 0x10000 + g_store.pool.newest_used;
}

TEST_F(StoreTest, NamesPackIntoTheirIdOrArePooled) {
  struct {
    std::string name;
    uint32_t packed;  // 0: pooled
  } cases[] = {
      {"main", 0x6D61696E},
      {"_main", 0xED61696E},    // the second character with bit 7 set, then the rest
      {"_", 0x80000000},        // a lone underscore
      {"ab", 0x61620000},
      {"__ab", 0xDF616200},
      {"abcde", 0},             // five characters without an underscore
      {"__abcd", 0},            // an underscore and five
      {"\x82\xA0", 0},          // a first byte above 0x7E (a double-byte character)
      {"_\x82\xA0", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    uint32_t before = PoolBytesUsed();
    uint32_t id = MakeNameId(c.name);
    if (c.packed) {
      EXPECT_EQ(id, c.packed) << c.name;
      EXPECT_EQ(PoolBytesUsed(), before) << c.name << " costs no pool space";
    } else {
      EXPECT_FALSE(IsPackedName(id)) << c.name;
      EXPECT_NE(id, kNoName) << c.name;
      EXPECT_EQ(PoolBytesUsed(), before + c.name.size() + 2) << c.name << ": prefix, text and NUL";
    }
    EXPECT_EQ(NameText(id), c.name);
  }
  EXPECT_EQ(NameText(kNoName), "");
}

TEST_F(StoreTest, TheFirstPooledBlobAfterAResetIsNotIdZero) {
  for (int i = 0; i < 2; ++i) {
    uint32_t id = PoolAppend(1, "x");
    EXPECT_EQ(id, kReservedFirstBlob + kReservedHistoryBlob);
    ResetDebugStore();
  }
}

TEST_F(StoreTest, BlobPrefixesAndGrowth) {
  std::string a(127, 'a'), b(128, 'b');
  uint32_t short_blob = PoolAppend(127, a.data());
  EXPECT_EQ(PoolPtr(short_blob)[0], 127);
  EXPECT_EQ(PoolGrow(short_blob, 1, "x"), 0u) << "a one-byte prefix cannot grow";

  uint32_t long_blob = PoolAppend(128, b.data());
  EXPECT_EQ(PoolPtr(long_blob)[0], 0x80);
  EXPECT_EQ(PoolPtr(long_blob)[1], 0x80);
  // The newest blob grows where it is.
  EXPECT_EQ(PoolGrow(long_blob, 2, "cd"), long_blob);
  EXPECT_EQ(BlobBytes(long_blob), b + "cd");

  // Another blob behind it: growing moves it to a new segment, the old copy stays.
  uint32_t other = PoolAppend(3, "xyz");
  uint32_t moved = PoolGrow(long_blob, 1, "e");
  EXPECT_NE(moved, long_blob);
  EXPECT_EQ(moved, 1u << 16) << "the start of segment 1";
  EXPECT_EQ(BlobBytes(moved), b + "cde");
  EXPECT_EQ(BlobBytes(long_blob), b + "cd");
  EXPECT_EQ(BlobBytes(other), "xyz");

  std::string big(20000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  uint32_t id = StoreLongBlob(static_cast<uint32_t>(big.size()), big.data());
  ASSERT_NE(id, 0u);
  EXPECT_EQ(BlobBytes(id), big);
  std::string most(32766, 'm');
  EXPECT_EQ(BlobBytes(StoreLongBlob(32766, most.data())), most);
  EXPECT_EQ(StoreLongBlob(32767, std::string(32767, 'n').data()), 0u) << "does not fit a segment";

  // A length that does not fit a segment is refused, with or without data.
  EXPECT_EQ(PoolAppend(32766, std::string(32766, 'z').data()), 0u);
  EXPECT_EQ(PoolAppend(40000, nullptr), 0u);
  EXPECT_NE(PoolAppend(32765, nullptr), 0u);
}

// The table of capacities by U: symbols stop at 2U pages of 1260, the pool at 10U segments.
TEST_F(StoreTest, CapacitiesFollowTheBOption) {
  struct {
    std::string options;
    uint32_t units;
  } cases[] = {{"", 4}, {"-B0", 4}, {"-B3999", 4}, {"-B8000", 8}, {"-B64000", 64}};
  for (const auto& c : cases) EXPECT_EQ(UnitsOf(c.options), c.units) << c.options;

  for (uint32_t units : {UnitsOf(""), UnitsOf("-B8000")}) {
    ResetStore(units);
    uint32_t capacity = 2 * units * kSymbolsPerPage;
    for (uint32_t i = 0; i < capacity; ++i)
      ASSERT_EQ(AddGlobalSymbol("S" + std::to_string(i), i * 4, 0), 0) << i << " of U " << units;
    EXPECT_EQ(AddGlobalSymbol("one_more", 0, 0), 1) << "U " << units;
    EXPECT_EQ(g_symbols.count, capacity);
    SortSymbolIndex();
    uint32_t value = 0;
    EXPECT_TRUE(FindSymbolValue("S" + std::to_string(capacity - 1), &value));
    EXPECT_EQ(value, (capacity - 1) * 4);
  }

  ResetStore(UnitsOf(""));
  // Segment 0 holds the reserved blobs; every further segment takes one blob this large.
  int blobs = 0;
  while (PoolAppend(kPoolBlobLimit, nullptr) != 0) ++blobs;
  EXPECT_EQ(blobs, 39);
  EXPECT_EQ(g_store.pool.segments.pages.size(), 40u);

  ResetStore(UnitsOf(""));
  int type_pages = 0, xref_pages = 0;
  while (NewTypePage() == 0) ++type_pages;
  while (AddXrefPage()) ++xref_pages;
  EXPECT_EQ(type_pages, 8);
  EXPECT_EQ(xref_pages, 40);
}

// With U = 4 the store has 5 chunks of 1 MB: after the pool's first segment and the module
// page, 240 line pages fit in the first chunk and 256 in each other, 1264 in all. Three
// full modules (400 pages each) and 64 pages of a fourth fit; the 16385th line of the
// fourth is refused, and finishing the modules finds no page for a second line index,
// which ends the command with message 45. A larger -B takes the same lines.
TEST_F(StoreTest, ChunksRunOutWhereTheSizesSay) {
  constexpr uint32_t kFullModule = kLinePagesPerModule * kLinesPerPage;  // 102400
  for (const char* options : {"", "-B8000"}) {
    ResetStore(UnitsOf(options));
    bool small = *options == '\0';
    uint32_t accepted = 0;
    for (const char* module : {"A.C", "B.C", "C.C", "D.C"}) {
      ASSERT_EQ(OpenModule(module, ""), 0);
      uint32_t lines = 0;
      while (lines < kFullModule && AddLineRecord(lines + 1, 0x80000000 + 4 * lines) == 0) ++lines;
      if (lines == kFullModule) {
        EXPECT_EQ(AddLineRecord(lines + 1, 0x80000000 + 4 * lines), 1) << module;
      }
      accepted += lines;
      CloseModule();
    }
    EXPECT_EQ(accepted, small ? 3 * kFullModule + 16384 : 4 * kFullModule) << options;
    EngineRun run = RunInEngine([] { FinishModules(); });
    EXPECT_EQ(run.aborted, small) << options;
    EXPECT_EQ(run.printed.find(MessageText(45)) != std::string::npos, small) << options;
  }
}

// A load's reset empties the store but keeps the saved breakpoint text; the engine's
// macros, history, saved strings and defined names are kept in memory: nothing is written
// to the working directory, which may be read-only.
TEST_F(StoreTest, KeepStateResetKeepsTheEngineStateWithoutTheDisk) {
  ResetStore();
  namespace fs = std::filesystem;
  fs::path old_dir = fs::current_path();
  fs::path dir = fs::temp_directory_path() / ("zl_keep_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  ::chmod(dir.c_str(), 0555);

  DefineMacroText("MYMAC", "PF 'hello'");
  AddHistory("D 100");
  AddHistory("MYMAC");
  g_line_editor.saved[3] = "kept string";
  g_state_file.define_texts[0] = "LIMIT 10";
  std::string breakpoints = "BP main\r\nBP 80001000\r\n" + std::string(3000, 'x');
  g_store.breakpoint_text = StoreLongBlob(static_cast<uint32_t>(breakpoints.size()), breakpoints.data());
  ASSERT_EQ(AddGlobalSymbol("main", 0x100, 0), 0);

  ResetDebugStoreKeepState();

  EXPECT_EQ(g_symbols.count, 0u);
  EXPECT_EQ(BlobBytes(g_store.breakpoint_text), breakpoints);
  MacroEntry macro = FindMacroExact("MYMAC");
  ASSERT_TRUE(macro);
  EXPECT_EQ(std::string(macro.body).substr(0, 10), "PF 'hello'");
  EXPECT_EQ(HistoryEntries(), (std::vector<std::string>{"D 100", "MYMAC"}));
  EXPECT_EQ(g_line_editor.saved[3], "kept string");
  EXPECT_EQ(g_state_file.define_texts[0], "LIMIT 10");
  EXPECT_TRUE(fs::is_empty(dir)) << "nothing written to the working directory";

  ::chmod(dir.c_str(), 0755);
  fs::current_path(old_dir);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zl::test
