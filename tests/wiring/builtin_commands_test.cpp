// The built-in command table, the definitions in the macro store, the handler table and
// the help topics agree: all come from the table's rows.
#include "wiring/builtin_commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/dispatch.h"
#include "engine/help_text.h"
#include "engine/macro_store.h"
#include "tests/engine/engine_harness.h"

namespace zl {
namespace {

// Each test starts from a reset engine with only the built-in definitions loaded, and resets again
// afterwards, so macros or parse state left by one test cannot reach the next. The reset has to
// come before the load, since it would otherwise undo it.
class BuiltinCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetEngineState();
    LoadBuiltinDefinitions();
  }
  void TearDown() override { test::ResetEngineState(); }
};

TEST_F(BuiltinCommandsTest, EveryWordIsDefinedWithItsRowsCode) {
  std::set<std::string> names;
  for (const BuiltinCommand& row : ProgramBuiltinCommands()) {
    for (const char* name : row.names) {
      if (!name) continue;
      names.insert(name);
      MacroEntry e = FindMacroExact(name);
      ASSERT_TRUE(e) << name;
      EXPECT_EQ(e.builtin, row.code != 0) << name;
      // A row with a code is stored as that code; a row with code 0 is a text macro, stored as its
      // body with a carriage return added.
      if (row.code) {
        EXPECT_EQ(e.code, row.code) << name;
      } else {
        EXPECT_EQ(std::string(e.body), std::string(row.body) + "\r") << name;
      }
    }
  }
  EXPECT_EQ(static_cast<size_t>(MacroCount()), names.size());  // and nothing else
}

TEST_F(BuiltinCommandsTest, EveryCodeRunsItsRowsHandler) {
  const BuiltinCommand* by_code[256] = {};
  // Rows with code 0 all land in slot 0, and if two rows share a code the later one stays.
  for (const BuiltinCommand& row : ProgramBuiltinCommands()) by_code[row.code] = &row;
  for (int code = kCodeFirstCommand; code <= 0xFF; ++code) {
    const BuiltinCommand* row = by_code[code];
    if (row) {
      EXPECT_NE(row->run, nullptr) << "a command without its handler: " << row->names[0];
    }
    CommandHandler expected = row && row->run ? row->run : CommandError;
    EXPECT_EQ(CommandHandlerFor(static_cast<uint8_t>(code)), expected) << std::hex << code;
  }
  for (int code = kCodeFirstControl; code < kCodeFirstCommand; ++code) {
    const BuiltinCommand* row = by_code[code];
    // An unassigned control code gives nullptr, whereas an unassigned command code above gives
    // CommandError.
    EXPECT_EQ(ControlWordFor(static_cast<uint8_t>(code)), row ? row->run : nullptr)
        << std::hex << code;
    if (row) {
      EXPECT_NE(row->run, nullptr) << "a control word without its handler: " << row->names[0];
    }
  }
}

TEST_F(BuiltinCommandsTest, HelpPostsTheTopicOfEveryWordsCode) {
  for (const BuiltinCommand& row : ProgramBuiltinCommands()) {
    for (const char* name : row.names) {
      if (!name) continue;
      std::string line = std::string("HELP ") + name;
      // The start value is neither 0 nor a real topic, so a HELP that posts nothing fails even for
      // macro rows, whose expected topic is 0.
      uint32_t topic = 0xFFFF;
      test::RunInEngine([&] {
        SetParseText(line.c_str());
        // Steps over the four letters of HELP, leaving the cursor on the space before the name.
        g_parse.ParseCursor += 4;
        HelpCommand();
        topic = g_gui_request.p1;
      });
      EXPECT_EQ(topic, row.code ? HelpId(row.code) : 0u) << name;
    }
  }
}

// HELP's lines: every command that runs (and Q) has one, which begins with one of its words;
// commands not built have none. HELP alone lists each row once, in table order.
TEST_F(BuiltinCommandsTest, EveryCommandThatRunsHasAHelpLineBeginningWithItsWord) {
  std::string listed;
  for (const BuiltinCommand& row : ProgramBuiltinCommands()) {
    const bool runs = row.code == 0 || (row.run && row.run != CommandError);
    EXPECT_EQ(row.help != nullptr, runs) << row.names[0];
    if (!row.help) continue;
    const std::string help = row.help;
    bool starts_with_word = false;
    for (const char* name : row.names) {
      if (!name) continue;
      // rfind with position 0 can match only at the start, so this is a prefix test.
      starts_with_word |= help.rfind(name, 0) == 0;
      EXPECT_EQ(BuiltinHelpText(name), help) << name;
    }
    EXPECT_TRUE(starts_with_word) << help;
    EXPECT_EQ(help.find('\n'), std::string::npos) << help;
    // Lines are joined by newlines with none at the end, so one help text holding a newline would
    // blur the rows; hence the check above.
    listed += (listed.empty() ? "" : "\n") + help;
  }
  EXPECT_EQ(BuiltinHelpText(""), listed);
  EXPECT_EQ(BuiltinHelpText("NOSUCH"), "");
}

}  // namespace
}  // namespace zl
