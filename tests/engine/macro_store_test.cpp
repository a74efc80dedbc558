/*
 * Checks the store that holds the built-in command words and the user's macros: a directory kept
 * in descending name order and a text area for names and bodies that fills up to a free offset.
 * Both live in engine state, so each test starts from a reset store into which the built-in
 * definitions have been fed. A definition that fails aborts the running command and can leave the
 * store half changed; UndoMacroDefinition must then follow to bring back the directory and the
 * free offset.
 */
#include "engine/macro_store.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/builtin_table.h"
#include "engine/codec.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/string_helpers.h"
#include "engine/strings.h"
#include "engine_harness.h"

namespace zl {
namespace {

using test::ResetEngineState;
using test::RunInEngine;

class MacroStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(kDefaultMacroUnit); }
  void TearDown() override { ResetEngineState(); }
  static void Fresh(uint32_t unit) {
    ResetEngineState(unit);
    LoadBuiltinDefinitions();
  }
  // Returns copies, so that a list taken before a change can be compared with the store after it.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < MacroCount(); ++i) names.emplace_back(MacroAt(i).name);
    return names;
  }
};

TEST_F(MacroStoreTest, SizesFromTheUnit) {
  EXPECT_EQ(g_macros.directory_capacity, 612u);
  EXPECT_EQ(g_macros.text_bytes, 30320u);
  AllocMacroStore(0);  // -B,0: the smallest unit
  EXPECT_EQ(g_macros.size_unit, 192u);
  EXPECT_EQ(g_macros.directory_capacity, 148u);
  // Directory slots take four bytes each out of the same space: 3072 - 592 leaves 2480 for text,
  // and in the default store 30320 + 612 * 4 is 32768.
  EXPECT_EQ(g_macros.text_bytes, 3072u - 148 * 4);
}

TEST_F(MacroStoreTest, BuiltinsAreFedInAndFlagged) {
  EXPECT_EQ(MacroCount(), BuiltinWords().size());
  for (const BuiltinWord& w : BuiltinWords()) {
    MacroEntry e = FindMacroExact(w.name);
    ASSERT_TRUE(e) << w.name;
    // A word with code 0, such as Q, is entered as an ordinary macro with a text body.
    EXPECT_EQ(e.builtin, w.command->code != 0) << w.name;
    if (w.command->code) {
      EXPECT_EQ(e.code, w.command->code) << w.name;
    }
  }
  MacroEntry q = FindMacroExact("Q");
  EXPECT_STREQ(q.body, "EXIT %0\r");
  EXPECT_FALSE(IsBuiltinEntry(q));
  EXPECT_EQ(g_output.ConsoleOutputOn, 1);
}

TEST_F(MacroStoreTest, FeedGivesThreeLinesPerDefinition) {
  ResetMacroStore();
  EXPECT_EQ(g_output.ConsoleOutputOn, 0);
  std::string line;
  std::vector<std::string> lines;
  while (NextBuiltinFeedLine(&line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u * BuiltinWords().size());
  EXPECT_EQ(lines[0], "{WHILE{");
  EXPECT_EQ(lines[1], "\x82");
  EXPECT_EQ(lines[2], "}");
  EXPECT_EQ(lines[lines.size() - 3], "{Q");
  EXPECT_EQ(lines[lines.size() - 2], "EXIT %0");
  EXPECT_FALSE(BuiltinFeedActive());
}

TEST_F(MacroStoreTest, DirectoryIsDescendingWithoutDuplicates) {
  std::vector<std::string> names = Names();
  // Greater than 0 also rules out equal neighbours. In this order a longer name stands before its
  // own prefix, "DB" before "D", so a scan from the front meets the longest match first.
  for (size_t i = 1; i < names.size(); ++i) EXPECT_GT(CompareText(names[i - 1], names[i]), 0) << names[i];
}

TEST_F(MacroStoreTest, LongestPrefixAndCaseInsensitive) {
  struct {
    const char* line;
    const char* name;
  } cases[] = {
      {"DB100", "DB"}, {"DX", "D"}, {"dB100", "DB"}, {"pf 'a'", "PF"}, {"PRINTF 'a'", "PRINTF"},
      {"nromd", "NROMD"}, {"}elseif{ 1", "}ELSEIF{"}, {">>log", ">>"}, {"q 3", "Q"},
  };
  for (const auto& c : cases) {
    MacroEntry e = FindMacro(c.line);
    ASSERT_TRUE(e) << c.line;
    EXPECT_EQ(e.name, c.name) << c.line;
  }
  EXPECT_FALSE(FindMacro(""));
  EXPECT_FALSE(FindMacro("{X"));
  DefineMacroText("pfx", "PF 'x:%0'\r");
  EXPECT_EQ(FindMacro("pfx7").name, "PFX");
  EXPECT_EQ(FindMacro("pf 'a'").name, "PF");
}

TEST_F(MacroStoreTest, RedefinitionKeepsSlotAndOrder) {
  DefineMacroText("ZZ", "first\r");
  DefineMacroText("AA", "a\r");
  std::vector<std::string> before = Names();
  int slot = FindMacroExact("ZZ").index;
  uint32_t free_before = MacroFreeOffset();
  DefineMacroText("zz", "second\r");
  EXPECT_EQ(Names(), before);
  EXPECT_EQ(FindMacroExact("ZZ").index, slot);
  EXPECT_STREQ(FindMacroExact("ZZ").body, "second\r");
  // The old text stays in the text area until the store is emptied.
  EXPECT_EQ(MacroFreeOffset(), free_before + 3 + 8);
}

TEST_F(MacroStoreTest, BuiltinNameRefusedWithMessage6) {
  auto run = RunInEngine([] { DefineMacroText("db", "x\r"); });
  EXPECT_TRUE(run.aborted);
  EXPECT_EQ(run.printed, MessageText(kMsgBuiltinName));
  UndoMacroDefinition();
  EXPECT_TRUE(FindMacroExact("DB").builtin);
  EXPECT_EQ(MacroCount(), BuiltinWords().size());
}

TEST_F(MacroStoreTest, UserMacroWithDoubleByteBodyStaysUserMacro) {
  std::string body = Utf8ToCp932("表示") + "\r";  // first byte 0x95, the PRINTF code
  DefineMacroText("JP", body);
  MacroEntry e = FindMacroExact("JP");
  EXPECT_FALSE(e.builtin);
  // A built-in name would be refused here, so this shows that the byte 0x95 alone does not make an
  // entry built-in.
  DefineMacroText("JP", "again\r");  // can be redefined
  EXPECT_EQ(DeleteMacro("JP"), DeleteResult::kDeleted);
}

TEST_F(MacroStoreTest, DirectoryFullGivesMessage9AndUndoRestores) {
  Fresh(0);  // -B,0 sizes: 148 directory slots
  // Two slots of the capacity are not available for entries, so this loop fills the directory to
  // the point where the next definition fails.
  int room = static_cast<int>(g_macros.directory_capacity) - 2 - MacroCount();
  for (int i = 0; i < room; ++i) DefineMacroText("M" + std::to_string(i), "x\r");
  std::vector<std::string> names = Names();
  uint32_t free_before = MacroFreeOffset();
  auto run = RunInEngine([] { DefineMacroText("OVER", "x\r"); });
  EXPECT_TRUE(run.aborted);
  EXPECT_EQ(run.printed, MessageText(kMsgMacroStoreFull));
  UndoMacroDefinition();
  EXPECT_EQ(Names(), names);
  EXPECT_EQ(MacroFreeOffset(), free_before);
  EXPECT_FALSE(FindMacroExact("OVER"));
}

TEST_F(MacroStoreTest, TextAreaFullGivesMessage9) {
  Fresh(0);
  std::vector<std::string> names = Names();
  uint32_t free_before = MacroFreeOffset();
  std::string line(200, 'a');
  auto run = RunInEngine([&] {
    InsertMacro("BIG");
    // The loop has no exit of its own: each turn adds 201 characters to a text area of 2480 bytes
    // until AppendMacroText aborts.
    for (;;) AppendMacroText(line + "\r");
  });
  EXPECT_TRUE(run.aborted);
  EXPECT_EQ(run.printed, MessageText(kMsgMacroStoreFull));
  // Checked before the undo, so that an append which ran past the end could not be hidden by the
  // restored offset.
  EXPECT_LE(g_macros.free_offset, g_macros.text_bytes);
  UndoMacroDefinition();
  EXPECT_EQ(Names(), names);
  EXPECT_EQ(MacroFreeOffset(), free_before);
}

TEST_F(MacroStoreTest, LongNameIsCheckedBeforeItIsWritten) {
  Fresh(0);
  std::string name(MacroTextRoom() + 10, 'N');
  auto run = RunInEngine([&] { InsertMacro(name); });
  EXPECT_TRUE(run.aborted);
  EXPECT_EQ(run.printed, MessageText(kMsgMacroStoreFull));
  UndoMacroDefinition();
  EXPECT_EQ(MacroCount(), BuiltinWords().size());
}

TEST_F(MacroStoreTest, InterruptedRedefinitionPutsOldEntryBack) {
  DefineMacroText("KEEP", "old\r");
  std::vector<std::string> names = Names();
  auto run = RunInEngine([] {
    // InsertMacro starts the redefinition and the abort comes before it is finished. The old body
    // is still in the text area, so the undo can bring it back.
    InsertMacro("KEEP");
    AppendMacroText("new\r");
    AbortCommand();
  });
  EXPECT_TRUE(run.aborted);
  UndoMacroDefinition();
  EXPECT_EQ(Names(), names);
  EXPECT_STREQ(FindMacroExact("KEEP").body, "old\r");
}

TEST_F(MacroStoreTest, UndoResetsLanguageStateAndCapture) {
  g_exec.MacroNesting = 3;
  g_exec.IfDepth = 2;
  char buf[16];
  // Capture points into the local buffer, so the undo must disarm it before the buffer goes away.
  ArmCapture(buf, sizeof buf);
  g_settings.PromptChar = '#';
  UndoMacroDefinition();
  EXPECT_EQ(g_exec.MacroNesting, 0);
  EXPECT_EQ(g_exec.IfDepth, 0);
  EXPECT_EQ(g_output.capture, nullptr);
  EXPECT_EQ(g_output.LastOutChar, '#');
}

TEST_F(MacroStoreTest, TemporaryBlockTextIsReleasedByUndo) {
  uint32_t free_before = MacroFreeOffset();
  // Marks the free offset without making a directory entry, so the undo has a place to go back to.
  NoteFreePointerForUndo();
  AppendMacroText("PF 'loop'\r");
  EXPECT_GT(MacroFreeOffset(), free_before);
  UndoMacroDefinition();
  EXPECT_EQ(MacroFreeOffset(), free_before);
}

TEST_F(MacroStoreTest, DeleteCompactsTheText) {
  DefineMacroText("ONE", "1\r");
  DefineMacroText("TWO", "22\r");
  DefineMacroText("THREE", "333\r");
  uint32_t free_before = MacroFreeOffset();
  EXPECT_EQ(DeleteMacro("two"), DeleteResult::kDeleted);
  // "TWO" and "22\r" take 4 bytes each with their terminators.
  EXPECT_EQ(MacroFreeOffset(), free_before - 8);
  EXPECT_FALSE(FindMacroExact("TWO"));
  EXPECT_STREQ(FindMacroExact("ONE").body, "1\r");
  // THREE was stored after TWO, so its text moves down 8 bytes and its directory entry must
  // follow.
  EXPECT_STREQ(FindMacroExact("THREE").body, "333\r");
  EXPECT_STREQ(FindMacroExact("D").body, "\xA3\r");
  EXPECT_EQ(DeleteMacro("D"), DeleteResult::kBuiltin);
  EXPECT_EQ(DeleteMacro("NOPE"), DeleteResult::kMissing);
}

TEST_F(MacroStoreTest, KillOfUnknownOrBuiltinNamePrintsMessage66) {
  auto run = RunInEngine([] {
    KillNamedMacro("nope");
    KillNamedMacro("D");
  });
  std::string m66(MessageText(kMsgNotDefined));
  // Both names are printed, in upper case, so the first message does not abort the run.
  EXPECT_EQ(run.printed, "\nNOPE" + m66 + "\nD" + m66);
  EXPECT_EQ(Cp932ToUtf8(m66), " は登録されていません\n");
}

TEST_F(MacroStoreTest, ResetBringsBackOnlyBuiltinsAndQ) {
  DefineMacroText("MINE", "x\r");
  ResetMacroStore();
  LoadBuiltinDefinitions();
  EXPECT_FALSE(FindMacroExact("MINE"));
  EXPECT_EQ(MacroCount(), BuiltinWords().size());
  EXPECT_TRUE(FindMacroExact("Q"));
}

}  // namespace
}  // namespace zl
