// The code pane's rules on the screen buffer: dirty rectangles split at the pane's end, row
// highlights and their restores, the title, stepping back by rows, the back list and the
// order of the source-file chooser.
#include "symbolic/code_pane.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/screen.h"
#include "engine/keyboard.h"
#include "engine/ports.h"
#include "engine/settings.h"
#include "engine/source_files.h"
#include "target/gui_operation.h"
#include "tests/engine/engine_harness.h"

namespace zl::test {
namespace {

class CodePaneTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngineState(); }
  void TearDown() override { ResetEngineState(); }
};

TEST_F(CodePaneTest, ADirtySpanAcrossThePaneEndGivesOneRectanglePerWindow) {
  const int16_t end = CodeEndRow();
  MarkDirty(3, static_cast<int16_t>(end - 2), 10, static_cast<int16_t>(end + 3));
  const DirtyRectangle& code = g_screen.DirtyRect[kDirtyCode];
  const DirtyRectangle& command = g_screen.DirtyRect[kDirtyCommand];
  EXPECT_EQ(code.left, 3);
  EXPECT_EQ(code.right, 10);
  EXPECT_EQ(code.top, end - 2);
  EXPECT_EQ(code.bottom, end);
  EXPECT_EQ(command.top, end);
  EXPECT_EQ(command.bottom, end + 3);
  EXPECT_EQ(command.left, 3);
  EXPECT_EQ(command.right, 10);

  // A span inside the code pane touches only the Code window's rectangle.
  g_screen.DirtyRect = {};
  MarkDirty(0, 2, 5, 4);
  EXPECT_TRUE(g_screen.DirtyRect[kDirtyCommand].clean());
  EXPECT_EQ(g_screen.DirtyRect[kDirtyCode].bottom, 4);
}

TEST_F(CodePaneTest, ARestoreGivesTheSavedAttributesBackUnlessTheRowWasRedrawn) {
  const int16_t row = 3;
  SetCellAttribute(0, row, 7);
  SetCellAttribute(6, row, 15);
  HighlightRow(row, kAttrPcRow);
  EXPECT_EQ(g_code_pane.PcRow.row, row);
  EXPECT_EQ(GetCellAttribute(0, row), kAttrPcRow);
  EXPECT_EQ(GetCellAttribute(6, row), kAttrPcRow);
  RestorePcRow();
  EXPECT_EQ(g_code_pane.PcRow.row, 0);
  EXPECT_EQ(GetCellAttribute(0, row), 7);
  EXPECT_EQ(GetCellAttribute(6, row), 15);

  // Highlight, overwrite, restore: the mark is dropped and the new row stays as drawn.
  HighlightRow(row, kAttrMarkedRow);
  for (int16_t c = 0; c < 10; ++c) SetCellAttribute(c, row, 7);
  RestoreMarkedRow();
  EXPECT_EQ(g_code_pane.MarkedRow.row, 0);
  EXPECT_EQ(GetCellAttribute(6, row), 7);
  EXPECT_EQ(GetCellAttribute(20, row), kAttrMarkedRow) << "cells the redraw left keep what they had";

  // Other attributes are not remembered.
  HighlightRow(row, kAttrBreakRow);
  EXPECT_EQ(g_code_pane.PcRow.row, 0);
  EXPECT_EQ(g_code_pane.MarkedRow.row, 0);
}

TEST_F(CodePaneTest, TheTitleLeavesOutColourEscapesAndIsCutAt255) {
  SetCodePaneTitle(std::string("\xFF\x03" "main\xFE+8", 10));
  EXPECT_EQ(g_code_pane.CodePaneTitle, "main+8");
  SetCodePaneTitle(std::string(300, 'a'));
  EXPECT_EQ(g_code_pane.CodePaneTitle.size(), 255u);
  SetCodePaneTitle("");
  g_settings.startup.UiLanguage = 0;
  EXPECT_EQ(CodePaneTitleText(), "Code");
}

TEST_F(CodePaneTest, SteppingBackNeverPassesAddressZeroNorTheCandidateLimit) {
  const size_t first = static_cast<size_t>(CodeFirstRow());
  // Two instructions before the first row, ten rows asked: the pane starts at 0.
  g_code_pane.CodeRowTable[first] = 8;
  g_code_pane.CodeRowKind[first] = kRowInstruction;
  StepBackCodeRows(10);
  EXPECT_EQ(g_code_pane.CodeAddress, 0u);
  // At address 0 there is nothing before the first row: it stays.
  g_code_pane.CodeRowTable[first] = 0;
  StepBackCodeRows(3);
  EXPECT_EQ(g_code_pane.CodeAddress, 0u);
  // More rows than the candidate list holds: the start stays on the oldest candidate kept.
  g_code_pane.CodeRowTable[first] = 0x80010000;
  const uint8_t before = StepBackCodeRows(500);
  EXPECT_EQ(g_code_pane.CodeAddress, 0x80010000u - 200 * 4);
  EXPECT_EQ(before, kRowSource) << "the first row is drawn as an instruction row";
  // One row back from an instruction row is the instruction before it.
  StepBackCodeRows(1);
  EXPECT_EQ(g_code_pane.CodeAddress, 0x80010000u - 4);
}

TEST_F(CodePaneTest, TheBackListKeeps32PositionsAndRefusesToMovePastEitherEnd) {
  EXPECT_EQ(MoveInCodeHistory(0), 0) << "an empty list";
  const size_t first = static_cast<size_t>(CodeFirstRow());
  for (uint32_t i = 0; i < 33; ++i) {
    g_code_pane.CodeRowTable[first] = static_cast<int32_t>(0x80000000u + 0x100 * i);
    PushCodeHistory();
  }
  EXPECT_EQ(g_code_pane.history[0].top, 0x80000000u + 0x100 * 32);
  EXPECT_EQ(g_code_pane.history[31].top, 0x80000000u + 0x100 * 1) << "the oldest was dropped";
  EXPECT_EQ(MoveInCodeHistory(1), 0) << "nothing newer than the newest";
  for (int i = 1; i < 32; ++i) ASSERT_EQ(MoveInCodeHistory(0), 1) << i;
  EXPECT_EQ(g_code_pane.CodeRowTable[first], static_cast<int32_t>(0x80000000u + 0x100 * 1));
  EXPECT_EQ(MoveInCodeHistory(0), 0) << "the 32nd step back";
  EXPECT_EQ(MoveInCodeHistory(1), 1);
  EXPECT_EQ(g_code_pane.CodeRowTable[first], static_cast<int32_t>(0x80000000u + 0x100 * 2));
}

TEST_F(CodePaneTest, TheFileChooserSortsDoubleByteNamesFirstAndEqualNamesByTheLargerModule) {
  struct Case {
    std::vector<std::string> names;
    std::vector<uint16_t> expected;
  };
  const Case cases[] = {
      {{"B.C", "A.C", "C.C"}, {1, 0, 2}},
      {{"X.C", "X.C", "A.C"}, {2, 1, 0}},
      {{"AB.C", "A\x83\x41.C"}, {1, 0}},
      {{"DIR\\Z.C", "OTHER\\A.C"}, {1, 0}},
      // Twelve names sorted backwards: the gap 9 becomes 11, then 8, 6, 4, 3, 2, 1.
      {{"L", "K", "J", "I", "H", "G", "F", "E", "D", "C", "B", "A"}, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> order(c.names.size());
    std::vector<int16_t> ids(c.names.size());
    for (size_t i = 0; i < order.size(); ++i) {
      order[i] = static_cast<uint16_t>(i);
      ids[i] = static_cast<int16_t>(i);
    }
    SortModuleOrder(c.names, order, ids);
    EXPECT_EQ(order, c.expected) << c.names[0];
  }
}

// The window side's operation 8 puts an address (disassembly) or a line (source) at the
// pane's top; a bad text fails the operation and leaves the pane.
TEST_F(CodePaneTest, TheWindowSidesPlaceIsAnAddressOrALineByTheMode) {
  const size_t first = static_cast<size_t>(CodeFirstRow());
  SetCodeViewMode(kModeDisassembly);
  EXPECT_EQ(RunGuiOperation("80000100", kOpCodeLine), 0);
  EXPECT_EQ(g_code_pane.CodeRowTable[first], static_cast<int32_t>(0x80000100));
  EXPECT_EQ(g_code_pane.CodePaneShows, kModeDisassembly);
  EXPECT_EQ(RunGuiOperation(")", kOpCodeLine), 1);
  EXPECT_NE(g_errors.PendingErrorWord, 0);
  EXPECT_EQ(g_code_pane.CodeRowTable[first], static_cast<int32_t>(0x80000100));

  g_code_pane.MainSourceFile = "NOSUCH.C";  // shown as numbered empty lines
  SetCodeViewMode(kModeSource);
  EXPECT_EQ(RunGuiOperation("12", kOpCodeLine), 0);
  EXPECT_EQ(g_code_pane.CodeRowTable[first], 12);
  EXPECT_EQ(g_code_pane.CodePaneShows, kModeSource);
  EXPECT_EQ(RunGuiOperation("1x", kOpCodeLine), 1);
  EXPECT_EQ(g_code_pane.CodeRowTable[first], 12);
}

// The source view's cursor keys on one cached line: word moves by identifiers, the shift
// follows the cursor in steps of 5 so that it stays inside the Code window; in disassembly the
// caret's column cycles through the address, the word and the instruction.
TEST_F(CodePaneTest, CursorKeysMoveByWordsShiftInStepsOfFiveAndCycleTheDisassemblyColumn) {
  const std::string line = "  total = sum_all + table[i] + 0x1000000 + other_value;";
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zl_cursor_keys_" + std::to_string(::getpid()) + ".c");
  { std::ofstream(file) << "a\nb\nc\n" << line << "\ne\n"; }
  struct Remove {
    std::filesystem::path f;
    ~Remove() { std::filesystem::remove(f); }
  } remove{file};
  CodePaneState& p = g_code_pane;
  p.CodeViewMode = p.CodePaneShows = kModeSource;
  p.MainSourceFile = file.string();
  g_keyboard.code_cursor = true;
  g_screen.CodeWindowColumns = 20;  // cells 5 to 19 show 15 text columns
  p.cursor.row = 2;
  p.CodeRowTable[1] = 3;
  p.CodeRowTable[2] = 4;
  ASSERT_EQ(ShowSourceInCodePane(p.MainSourceFile, 3), 0);
  ASSERT_EQ(GetCachedLine(4).value_or(""), line);
  struct Step {
    CodeKey key;
    int repeat;
    int text_column;  // of the cursor afterwards
    int shift;
  } steps[] = {
      {CodeKey::kWordRight, 1, 2, 0},   // "total"
      {CodeKey::kWordRight, 1, 10, 0},  // "sum_all"
      {CodeKey::kWordRight, 1, 20, 10}, // "table": past the window, the text shifts by 10
      {CodeKey::kWordLeft, 1, 10, 10},
      {CodeKey::kWordLeft, 1, 2, 0},    // before the shift: it goes back to a multiple of 5
      {CodeKey::kWordLeft, 1, 0, 0},
      {CodeKey::kWordLeft, 1, 0, 0},    // at the line's start nothing moves
      {CodeKey::kCursorRight, 15, 15, 5},
      {CodeKey::kCursorLeft, 11, 4, 0},
  };
  for (const Step& s : steps) {
    for (int i = 0; i < s.repeat; ++i) CodePane().CodeAction(s.key, 0);
    EXPECT_EQ(p.cursor.wanted - 5, s.text_column);
    EXPECT_EQ(p.cursor.shift, s.shift);
    EXPECT_EQ(p.cursor.col, s.text_column - s.shift + 5);
    EXPECT_GE(p.cursor.col, 5);
    EXPECT_LT(p.cursor.col, 20);
  }
  // The rows show the text from the shift on.
  CodePane().CodeAction(CodeKey::kWordRight, 0);
  CodePane().CodeAction(CodeKey::kWordRight, 0);
  EXPECT_EQ(p.cursor.shift, 10);
  EXPECT_EQ(RowText(2).substr(5), line.substr(10));
  p.CodeViewMode = p.CodePaneShows = kModeDisassembly;
  p.cursor.col = 5;
  std::vector<int> columns;
  for (int i = 0; i < 4; ++i) {
    CodePane().CodeAction(CodeKey::kCycleDisassemblyDisplay, 0);
    columns.push_back(p.cursor.col);
  }
  EXPECT_EQ(columns, (std::vector<int>{0, 9, 21, 0}));
}

TEST_F(CodePaneTest, ThePickTakesTheExpressionUnderTheColumn) {
  struct Case {
    const char* text;
    size_t col;
    int mode;
    const char* expected;  // nullptr: no expression
  };
  const Case cases[] = {
      {"  x = p->next.value + 1;", 16, 0, "p->next.value"},
      {"  x = p->next.value + 1;", 6, 0, "p"},
      {"  x = p->next.value + 1;", 9, 0, "p->next"},
      {"  y = grid[2][k] * 3;", 7, 0, "grid[2]"},  // one index going right
      {"  int grid[4][5];", 6, 0, "grid[4]"},
      {"  y = grid[2][k] * 3;", 14, 0, "k"},  // a variable index is an expression of its own
      {"  y = grid[2][k] * 3;", 11, 0, "grid[2]"},
      {"  y = a[i].b;", 11, 0, "a[i].b"},
      {"  y = a[i].b;", 8, 0, "i"},
      {"  z = f(a, (b + c)) - 1;", 7, 1, "(a, (b + c))"},
      {"  z = f(a, (b + c)) - 1;", 17, 1, "(b + c)"},
      {"  z = f(a, (b + c)) - 1;", 18, 0, "(a, (b + c))"},
      {"  z = v[k + 1];", 7, 1, "k + 1"},
      {"  z = v[k + 1];", 13, 1, "k + 1"},
      {"  z = v[k + 1];", 7, 0, "v[k + 1]"},
      {"  open(a", 6, 1, "(a"},
      {"  q = w[];", 8, 1, nullptr},
      {"  x) + y", 3, 0, nullptr},
      {"  x = 1;", 4, 0, nullptr},
      {"  x = 1;", 40, 0, nullptr},
  };
  for (const Case& c : cases) {
    std::string out = "unchanged";
    const int found = PickExpression(c.text, c.col, c.mode, &out);
    if (c.expected) {
      EXPECT_EQ(found, 1) << c.text << " @" << c.col;
      EXPECT_EQ(out, c.expected) << c.text << " @" << c.col;
    } else {
      EXPECT_EQ(found, 0) << c.text << " @" << c.col;
      EXPECT_EQ(out, "unchanged");
    }
  }
}

}  // namespace
}  // namespace zl::test
