// The option-table parser on a table with one row of each family, the masked values, and
// the self-checks of the settings commands' tables.
#include "target/option_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "engine/args.h"
#include "engine/output.h"
#include "target/probe_settings.h"
#include "tests/engine/engine_harness.h"

namespace zl {
namespace {

using K = OptionKind;
constexpr uint16_t Kind(K k, uint16_t flags = 0) { return static_cast<uint16_t>(static_cast<uint16_t>(k) | flags); }

// The settings one parse changes.
struct Settings {
  uint16_t flags = 0;
  uint16_t mode = 0;
  uint32_t address = 0;
  uint32_t pattern = 0, pattern_mask = 0;
  uint16_t asid = 0;
  uint32_t count = 0;
  int go_calls = 0;
  int ok_calls = 0;
  uint32_t go_result = 1;
  uint32_t ok_result = 1;
  bool negated_seen = false;
};
Settings g_s;

uint32_t GoCallback(OptionDialog*, uint32_t, int, uint32_t) {
  ++g_s.go_calls;
  g_s.negated_seen = g_option_parse.negated;
  return g_s.go_result;
}
uint32_t OkCallback(OptionDialog*, uint32_t id, int action, uint32_t) {
  EXPECT_EQ(id & 0xFFFF, kOkControl);
  EXPECT_EQ(action, kActionApply);
  ++g_s.ok_calls;
  return g_s.ok_result;
}

std::array<OptionRecord, 10> TestRows() {
  return {{
      {"AUTO", 0, nullptr, Kind(K::kBits16), &g_s.flags, nullptr, 1},
      {"FAST", 0, nullptr, Kind(K::kRadio16), &g_s.mode, nullptr, 2},
      {"SLOW", 0, nullptr, Kind(K::kRadio16), &g_s.mode, nullptr, 3},
      {nullptr, 0, nullptr, Kind(K::kHex32), &g_s.address, nullptr, 0},
      {nullptr, 0, nullptr, Kind(K::kMasked32), &g_s.pattern, nullptr, 0, &g_s.pattern_mask},
      {"ANY", 0, nullptr, Kind(K::kUnchecked16, kOptContinue), &g_s.asid, nullptr, 0xFFFF},
      {nullptr, 0, nullptr, Kind(K::kHex16), &g_s.asid, nullptr, 2},
      {"STEP", 0, nullptr, Kind(K::kDecimal32), &g_s.count, nullptr, 0},
      {"GO", 0, nullptr, Kind(K::kButton), nullptr, GoCallback, 0},
      {nullptr, kOkControl, nullptr, Kind(K::kButton), nullptr, OkCallback, 0},
  }};
}

class OptionTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetEngineState();
    ResetOptionParseState();
    g_s = Settings{};
  }
  void TearDown() override { test::ResetEngineState(); }

  // Parses text against the test rows; the pending message tells whether message 1 came.
  int Parse(const std::string& text) {
    auto rows = TestRows();
    SetParseText(text.c_str());
    g_output.pending_message = 0;
    return ParseOptionTable(rows);
  }
};

TEST_F(OptionTableTest, CommandLinesAgainstTheRows) {
  struct Case {
    const char* text;
    int result;
    Settings want;  // the fields compared below
  };
  auto with = [](auto change) {
    Settings s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"AUTO", 1, with([](Settings& s) { s.flags = 1; })},
      {"auto", 1, with([](Settings& s) { s.flags = 1; })},          // any case
      {"FAST", 1, with([](Settings& s) { s.mode = 2; })},
      {"SLOW,AUTO", 1, with([](Settings& s) { s.mode = 3, s.flags = 1; })},
      {"AUTOX", 0, {}},                                              // a letter behind the keyword: no keyword
      {"FASTER", 0, {}},
      {"!FAST", 0, {}},                                              // a choice cannot be negated
      {"80001000", 1, with([](Settings& s) { s.address = 0x80001000; })},
      // Bare values fill the keyword-less value rows in order.
      {"10 12XX34", 1, with([](Settings& s) { s.address = 0x10, s.pattern = 0x120034, s.pattern_mask = 0x00FF00FF; })},
      {"10,@1X0", 1, with([](Settings& s) { s.address = 0x10, s.pattern = 4, s.pattern_mask = 5; })},
      {"10 P:20+4", 1, with([](Settings& s) { s.address = 0x10, s.pattern = 0x24, s.pattern_mask = 0xFFFFFFFF; })},
      {"1 2 3", 1, with([](Settings& s) { s.address = 1, s.pattern = 2, s.pattern_mask = 0xFFFFFFFF, s.asid = 3; })},
      {"1 2 3 4", 0, with([](Settings& s) { s.address = 1, s.pattern = 2, s.pattern_mask = 0xFFFFFFFF, s.asid = 3; })},
      {"10 12G4", 0, with([](Settings& s) { s.address = 0x10; })},
      // A value row behind a continuing keyword takes the value; "!" stores the constant.
      {"ANY 12", 1, with([](Settings& s) { s.asid = 0x12; })},
      {"ANY=7F", 1, with([](Settings& s) { s.asid = 0x7F; })},
      {"!ANY", 1, with([](Settings& s) { s.asid = 0xFFFF; })},
      {"ANY 123", 0, {}},                                            // more than the row's two digits
      {"ANY", 0, {}},                                                // the value is missing
      {"STEP 10", 1, with([](Settings& s) { s.count = 10; })},       // decimal
      {"STEP=99", 1, with([](Settings& s) { s.count = 99; })},
      {"STEP 1A", 0, {}},
      {"AUTO !AUTO", 1, {}},
      {";", 0, {}},                                                  // nothing that can be read
      {"AUTO ;", 0, with([](Settings& s) { s.flags = 1; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g_s = Settings{};
    EXPECT_EQ(Parse(c.text), c.result);
    EXPECT_EQ(g_s.flags, c.want.flags);
    EXPECT_EQ(g_s.mode, c.want.mode);
    EXPECT_EQ(g_s.address, c.want.address);
    EXPECT_EQ(g_s.pattern, c.want.pattern);
    EXPECT_EQ(g_s.pattern_mask, c.want.pattern_mask);
    EXPECT_EQ(g_s.asid, c.want.asid);
    EXPECT_EQ(g_s.count, c.want.count);
    // A refusal prints message 1 and skips the OK row; otherwise the OK row runs once.
    EXPECT_EQ(g_output.pending_message, c.result ? 0 : 2);
    EXPECT_EQ(g_parse.CommandErrorFlag, c.result ? 0 : 1);
    EXPECT_EQ(g_s.ok_calls, c.result ? 1 : 0);
  }
}

TEST_F(OptionTableTest, CallbacksSeeNegationAndDecideTheResult) {
  EXPECT_EQ(Parse("!GO"), 1);
  EXPECT_EQ(g_s.go_calls, 1);
  EXPECT_TRUE(g_s.negated_seen);
  EXPECT_EQ(Parse("GO"), 1);
  EXPECT_FALSE(g_s.negated_seen);

  g_s = Settings{};
  g_s.go_result = 0;  // refuses the command
  EXPECT_EQ(Parse("GO AUTO"), 0);
  EXPECT_EQ(g_s.flags, 0);
  EXPECT_EQ(g_s.ok_calls, 0);

  g_s = Settings{};
  g_s.go_result = kOptionGoOn;  // the next row follows: the OK row is not a value row
  EXPECT_EQ(Parse("GO"), 1);
  EXPECT_EQ(g_s.ok_calls, 2);  // once through the keyword, once at the end

  // The OK row's result is the command's result, without message 1.
  g_s = Settings{};
  g_s.ok_result = 0;
  EXPECT_EQ(Parse("AUTO"), 0);
  EXPECT_EQ(g_output.pending_message, 0);
}

TEST_F(OptionTableTest, PositionalRowsAndTheAlwaysDisabledRow) {
  uint32_t x = 0, y = 0;
  std::array<OptionRecord, 2> rows = {{
      {nullptr, 0, nullptr, Kind(K::kHex32, kOptPositional), &x, nullptr, 0},
      {nullptr, 0, nullptr, Kind(K::kHex32, kOptPositional), &y, nullptr, 0},
  }};
  struct Case {
    const char* text;
    int result;
    uint32_t x, y;
  } cases[] = {
      {"1,2", 1, 1, 2},
      {",5", 1, 0, 5},       // "," moves past the first positional row
      {"1 2", 1, 1, 2},
      {"1,2,3", 0, 1, 2},    // no positional row left: the value has no row
  };
  for (const Case& c : cases) {
    x = y = 0;
    SetParseText(c.text);
    EXPECT_EQ(ParseOptionTable(rows), c.result) << c.text;
    EXPECT_EQ(x, c.x) << c.text;
    EXPECT_EQ(y, c.y) << c.text;
  }
  // A row that is always disabled takes no value, and neither does a placeholder's keyword.
  uint32_t z = 0;
  std::array<OptionRecord, 2> disabled = {{
      {nullptr, 0, nullptr, Kind(K::kHex32, kOptAlwaysDisabled), &z, nullptr, 0},
      {"GONE", 0, nullptr, Kind(K::kPlaceholder), nullptr, nullptr, 0},
  }};
  for (const char* text : {"7", "GONE"}) {
    SetParseText(text);
    EXPECT_EQ(ParseOptionTable(disabled), 0) << text;
  }
  EXPECT_EQ(z, 0u);
}

TEST_F(OptionTableTest, KeywordRule) {
  struct Case {
    const char* keyword;
    const char* text;
    bool match;
    size_t behind;  // where the cursor stands after a match
  } cases[] = {
      {"AUTO", "AUTO", true, 4},     {"AUTO", "auto x", true, 4},   {"AUTO", ",AUTO", true, 5},
      {"AUTO", "AUTO=1", true, 4},   {"AUTO", "AUTO,1", true, 4},   {"AUTO", "AUTO\t", true, 4},
      {"AUTO", "AUTOS", false, 0},   {"AUTO", "AUTO:1", false, 0},  {"STEP", "STEP:1", true, 4},
      {"AUTO", "AUT", false, 0},     {"AUTO", ",,AUTO", false, 0},  {"/B", "/b", true, 2},
  };
  for (const Case& c : cases) {
    char* start = SetParseText(c.text);
    const bool match = MatchOptionKeyword(c.keyword) == 0;
    EXPECT_EQ(match, c.match) << c.keyword << " in " << c.text;
    EXPECT_EQ(static_cast<size_t>(g_parse.ParseCursor - start), c.behind) << c.text;
  }
}

TEST_F(OptionTableTest, MaskedValuesReadAndShow) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t value, mask;
  } cases[] = {
      {"12XX34", true, 0x120034, 0x00FF00FF},  // unwritten nibbles are don't-care with an X
      {"1234", true, 0x1234, 0xFFFFFFFF},       // without X every bit counts
      {"x", true, 0, 0},
      {"XXXXXXXX", true, 0, 0},
      {"@1X0", true, 4, 5},
      {"@10", true, 2, 0xFFFFFFFF},
      {"P:1+1", true, 2, 0xFFFFFFFF},
      {"123456789", false, 0, 0},  // nine digits
      {"12G", false, 0, 0},
      {"@102", false, 0, 0},
      {"", false, 0, 0},
      {"@", false, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t value = 0, mask = 0;
    EXPECT_EQ(ReadMaskedValue32(c.text, &value, &mask), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(mask, c.mask) << c.text;
  }
  uint16_t v16 = 0, m16 = 0;
  EXPECT_TRUE(ReadMaskedValue16("1X", &v16, &m16));
  EXPECT_EQ(v16, 0x10);
  EXPECT_EQ(m16, 0x00F0);
  EXPECT_FALSE(ReadMaskedValue16("12345", &v16, &m16));

  EXPECT_EQ(FormatMaskedValue(0x120034, 0x00FF00FF, 8), "XX12XX34");
  EXPECT_EQ(FormatMaskedValue(0x1234, 0xFFFFFFFF, 8), "00001234");
  EXPECT_EQ(FormatMaskedValue(0x10, 0x00F0, 4), "XX1X");
  // A mask that is not whole nibbles shows every bit.
  EXPECT_EQ(FormatMaskedValue(4, 5, 8), "@" + std::string(29, 'X') + "1X0");
  // What is shown reads back as the same value and mask.
  const std::pair<uint32_t, uint32_t> shown[] = {{0x120034, 0x00FF00FF}, {4, 5}, {0xDEADBEEF, 0xFFFFFFFF}, {0, 0}};
  for (auto [value, mask] : shown) {
    uint32_t v = 0, m = 0;
    ASSERT_TRUE(ReadMaskedValue32(FormatMaskedValue(value, mask, 8), &v, &m));
    EXPECT_EQ(v, value & mask);
    EXPECT_EQ(m, mask);
  }
}

TEST_F(OptionTableTest, NumbersFollowTheInputRadixOnTheCommandLine) {
  g_parse.InputRadix = 10;
  EXPECT_EQ(Parse("10"), 1);
  EXPECT_EQ(g_s.address, 10u);
  g_parse.InputRadix = 16;
  EXPECT_EQ(Parse("10"), 1);
  EXPECT_EQ(g_s.address, 0x10u);
}

// ---- the settings commands' tables ----

bool IsHexNumber(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

struct NamedTable {
  const char* name;
  std::span<const OptionRecord> rows;
  size_t count;  // the rows the command's table has
};

TEST(SettingsTables, EachTableIsWellFormed) {
  const NamedTable tables[] = {
      {"BH", HardwareBreakTable(), 27},   {"ENV", EnvironmentTable(), 14}, {"ROM", RomTable(), 24},
      {"ACCS", AccessSizeTable(), 8},     {"CACHE", CacheTable(), 6},
  };
  // Keywords that read as a hex number, where the table also takes bare values: the keyword
  // wins (the value must be written with a leading 0). Each entry must still be needed.
  std::set<std::pair<std::string, std::string>> allowed = {{"BH", "ACC"}};
  for (const NamedTable& t : tables) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.rows.size(), t.count);
    std::set<std::string> keywords;
    bool takes_bare_values = false;
    int ok_rows = 0;
    for (const OptionRecord& row : t.rows) {
      const OptionKindInfo info = KindInfo(row.kind);
      EXPECT_NE(info.cls, OptionClass::kInvalid) << row.kind;
      const bool callback = IsCallbackClass(info.cls);
      const bool setting = info.cls != OptionClass::kNone && info.cls != OptionClass::kGroupEnd && !callback;
      EXPECT_EQ(row.callback != nullptr, callback) << (row.keyword ? row.keyword : "(row)");
      EXPECT_EQ(row.target != nullptr, setting) << (row.keyword ? row.keyword : "(row)");
      if (info.cls == OptionClass::kMasked) {
        EXPECT_NE(row.extra, nullptr);
      }
      if (info.cls == OptionClass::kCombo) {
        EXPECT_NE(row.label, nullptr);  // the combo item's text
      }
      if (row.control == kOkControl) {
        ++ok_rows;
        EXPECT_TRUE(callback);
      }
      if (!row.HasKeyword() && IsValueClass(info.cls)) takes_bare_values = true;
      if (!row.HasKeyword()) continue;
      std::string upper(row.keyword);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_TRUE(keywords.insert(upper).second) << "keyword twice: " << row.keyword;
    }
    EXPECT_LE(ok_rows, 1);
    if (!takes_bare_values) continue;
    for (const std::string& k : keywords) {
      if (!IsHexNumber(k)) continue;
      EXPECT_EQ(allowed.erase({t.name, k}), 1u) << "keyword " << k << " shadows a bare hex value";
    }
  }
  EXPECT_TRUE(allowed.empty()) << "allow-list entry not needed: " << allowed.begin()->second;
}

}  // namespace
}  // namespace zl
