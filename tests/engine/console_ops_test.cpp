// The highlighted cursor cell and the console geometry after a console window's resize.
#include "engine/console_ops.h"

#include <gtest/gtest.h>

#include "engine/codec.h"
#include "engine/screen.h"
#include "tests/engine/engine_harness.h"

namespace zl {
namespace {

class ConsoleOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetEngineState();
    AllocScreenBuffers();
    SetConsoleLayout(40, 31);
  }
  void TearDown() override {
    UnhighlightCursorCell();
    test::ResetEngineState();
  }
};

// The Command pane starts at row 31, so row 35 lies in it. The text fills columns 0 to 3: "a", the
// two halves of the kanji, "b".
TEST_F(ConsoleOpsTest, TheHighlightCoversADoubleByteCharacterAndMovesWithTheCursor) {
  SelectCommandPane();
  LocateCursor(0, 35);
  const std::string text = "a" + Utf8ToCp932("日") + "b";
  for (char c : text) TerminalPutChar(static_cast<uint8_t>(c));
  // Gives the cells one known attribute, so that highlighted (0x70) and restored (0x07) cells can
  // be told apart whatever the output wrote.
  for (int16_t col = 0; col < 4; ++col) SetCellAttribute(col, 35, 0x07);
  HighlightCursorCell(1, 35);
  EXPECT_EQ(GetCellAttribute(0, 35), 0x07);
  EXPECT_EQ(GetCellAttribute(1, 35), 0x70);
  EXPECT_EQ(GetCellAttribute(2, 35), 0x70);
  EXPECT_EQ(GetCellAttribute(3, 35), 0x07);
  HighlightCursorCell(3, 35);
  EXPECT_EQ(GetCellAttribute(1, 35), 0x07);
  EXPECT_EQ(GetCellAttribute(2, 35), 0x07);
  EXPECT_EQ(GetCellAttribute(3, 35), 0x70);
  UnhighlightCursorCell();
  EXPECT_EQ(GetCellAttribute(3, 35), 0x07);
}

TEST_F(ConsoleOpsTest, TheWindowThatChangedKeepsItsRows) {
  struct Case {
    int16_t split, rows;
    int kind;
    int16_t want_split, want_rows, want_last;
  } cases[] = {
      {31, 9, 11, 31, 9, 40},      // fits: nothing moves
      {100, 70, 10, 89, 70, 159},  // the Command window grew: the code pane gives way
      {100, 70, 11, 100, 59, 159}, // a Code window grew: the Command pane gives way
  };
  // The split row and the Command rows add up to the last row, here at most 159. With 100 + 70 =
  // 170 one side shrinks: kind 10 keeps the 70 rows and moves the split to 159 - 70 = 89, kind 11
  // keeps the split and leaves 159 - 100 = 59 rows.
  for (const Case& c : cases) {
    g_screen.SplitRow = c.split;
    g_screen.CommandRows = c.rows;
    UpdateConsoleGeometry(c.kind);
    EXPECT_EQ(g_screen.SplitRow, c.want_split) << c.kind;
    EXPECT_EQ(g_screen.CommandRows, c.want_rows) << c.kind;
    EXPECT_EQ(g_screen.ConsoleLastRow, c.want_last) << c.kind;
    // The panes adjoin: the code pane ends one row above the split.
    EXPECT_EQ(g_screen.ViewportTable[kCommandPane].first, c.want_split);
    EXPECT_EQ(g_screen.ViewportTable[kCodePane].end, c.want_split - 1);
  }
}

}  // namespace
}  // namespace zl
