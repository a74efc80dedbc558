// The code pane's actions that read keys or talk to the window side, inside the engine: the
// interactive pick, the find over the Command pane's scroll-back (request 4 answered here as
// the windows answer it) and the geometry refresh of both panes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/messages.h"
#include "engine/source_files.h"
#include "engine/view_port.h"
#include "symbolic/code_pane.h"
#include "target/gui_operation.h"
#include "tests/engine/key_script.h"

namespace zl::test {
namespace {

constexpr uint16_t kF2 = 99;  // the window side's F1 is 98

class CodeKeysTest : public EngineTest {
 protected:
  // A source view whose cursor row (3) shows `text` as line 7, the cursor on text column
  // `column`.
  void ShowSourceRow(const std::string& text, int column) {
    CodePaneState& p = g_code_pane;
    p.CodeViewMode = p.CodePaneShows = kModeSource;
    p.MainSourceFile = "t.c";
    g_keyboard.code_cursor = true;
    p.cursor.row = 3;
    p.cursor.col = p.cursor.wanted = static_cast<int16_t>(column + 5);
    p.CodeRowTable[3] = 7;
    NoteCurrentSourceFile("t.c");
    CachedSourceLine(7, text);
    for (int16_t c = 0; c < g_screen.ConsoleColumns; ++c) SetCellAttribute(c, 3, kAttrNormal);
  }

  // Searches as the windows do: from the start line in the request's direction, behind the
  // last hit on the line that continues it.
  void AnswerFindsWith(const std::string& wanted) {
    serve_request = [wanted](uint16_t request) {
      if (request != kReqFind) return;
      FindRequest& f = g_gui_request.find;
      const bool up = (f.options & kFindOptionUpwards) != 0;
      std::string line;
      for (int64_t i = f.start_line; i >= 0; i += up ? -1 : 1) {
        if (CodePane().ViewLineText(static_cast<int32_t>(i), &line) == kFindNoMoreLines) break;
        const size_t from = i + 1 == f.continue_line ? f.start_column + 1 : 0;
        const size_t at = line.find(wanted, from);
        if (at == std::string::npos) continue;
        f.found = 1;
        f.options = up ? uint32_t{kFindOptionUpwards} : 0u;
        f.hit_line = static_cast<uint32_t>(i);
        f.hit_column = static_cast<uint32_t>(at);
        f.hit_end = static_cast<uint32_t>(at + wanted.size());
        return;
      }
    };
  }
};

TEST_F(CodeKeysTest, TheInteractivePickGrowsShrinksAndEndsAsItsKeysSay) {
  struct Case {
    const char* what;
    std::string text;
    int column;
    std::vector<InputEvent> keys;
    int result;
    std::string out;
    int saved;  // the saved string it leaves, -1 none
  } cases[] = {
      {"Ctrl+D twice, Enter", "  total = sum;", 2, {Ctrl('D'), Ctrl('D'), Key('\r')}, 1, "tot", -1},
      {"Ctrl+S never below one cell, G", "  total = sum;", 2, {Ctrl('S'), Ctrl('D'), Ctrl('S'), Ctrl('S'), Key('G')}, 1, "t", -1},
      {"not past the text", "ab", 0, {Ctrl('D'), Ctrl('D'), Ctrl('D'), Key('\r')}, 1, "ab", -1},
      {"F2 keeps it as saved string 1", "  total = sum;", 10, {Ctrl('D'), Ctrl('D'), Special(kF2)}, 0, "", 1},
      {"Esc", "  total = sum;", 2, {Ctrl('D'), Key(kEsc)}, 0, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAllState(&window);
    ShowSourceRow(c.text, c.column);
    SetCellAttribute(20, 3, kAttrBreakRow);
    int result = -1;
    std::string out = "left over";
    Run([&] { result = PickExpressionAtCursor(&out, 2); }, c.keys);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out, c.out);
    if (c.saved >= 0) {
      EXPECT_EQ(g_line_editor.saved[static_cast<size_t>(c.saved)], "sum");
    }
    // The selection's cells have their own attributes back.
    EXPECT_EQ(GetCellAttribute(static_cast<int16_t>(c.column + 5), 3), kAttrNormal);
    EXPECT_EQ(GetCellAttribute(20, 3), kAttrBreakRow);
  }
}

// Ctrl+G on the code cursor's source row starts the interactive pick; what Enter hands back
// becomes the pending input, an Esc leaves none.
TEST_F(CodeKeysTest, CtrlGPicksInteractivelyIntoThePendingInput) {
  const struct {
    const char* what;
    std::vector<InputEvent> keys;
    std::string pending;
  } cases[] = {
      {"Ctrl+D twice, Enter", {Ctrl('G'), Ctrl('D'), Ctrl('D'), Key('\r')}, "tot"},
      {"Ctrl+D, Ctrl+G again", {Ctrl('G'), Ctrl('D'), Ctrl('G')}, "to"},
      {"Esc", {Ctrl('G'), Ctrl('D'), Key(kEsc)}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAllState(&window);
    ShowSourceRow("  total = sum;", 2);
    Run([] { GetKey(); }, c.keys);
    EXPECT_EQ(PendingInputString.rest(), c.pending);
    EXPECT_EQ(GetCellAttribute(7, 3), kAttrNormal);  // the selection's cells are given back
  }
}

// A watch the pick cannot add is reported and the pick goes on.
TEST_F(CodeKeysTest, ARefusedWatchKeepsThePickGoing) {
  ShowSourceRow("  total = sum;", 2);
  int result = -1;
  std::string out;
  Run([&] { result = PickExpressionAtCursor(&out, 2); }, {Key('W'), Ctrl('D'), Key('\r')});
  EXPECT_EQ(g_errors.PendingErrorWord, StatusReportWord(kStatusNoWatch));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out, "to");
}

// Without the code cursor the find searches the scroll-back: a first search from the newest
// line upwards, find next on upwards; a hit scrolled out of the pane is brought back, its
// cells marked; the pending input is left alone.
TEST_F(CodeKeysTest, TheScrollbackFindRunsUpwardsAndShowsEachHit) {
  AnswerFindsWith("needle");
  Run([] {
    for (int i = 0; i < 60; ++i) OutString(i == 3 ? "line 3 needle\n" : i == 50 ? "the needle 50\n" : "hay\n");
  }, {});
  const ScrollbackRing& r = g_screen.ring;
  auto hit_row_shows = [&](uint32_t line, int16_t col) {
    const uint32_t top = ScrollbackLinesAboveView();
    const int16_t rows = CommandRowsAboveInput();
    ASSERT_LE(top, line);
    ASSERT_LT(line, top + static_cast<uint32_t>(rows));
    const int16_t row = static_cast<int16_t>(g_screen.cur.row - rows + static_cast<int16_t>(line - top));
    EXPECT_EQ(RowText(row).substr(static_cast<size_t>(col), 6), "needle");
    EXPECT_EQ(GetCellAttribute(col, row), kAttrMarkedRow);
    EXPECT_EQ(GetCellAttribute(static_cast<int16_t>(col + 5), row), kAttrMarkedRow);
    EXPECT_NE(GetCellAttribute(static_cast<int16_t>(col + 6), row), kAttrMarkedRow);
  };
  PendingInputString.Set("typed ahead");
  Run([] { FindInCodeView(0); }, {});
  ASSERT_EQ(g_gui_request.find.found, 1u);
  EXPECT_EQ(g_gui_request.find.hit_line, r.lines - 10);  // "the needle 50"
  hit_row_shows(g_gui_request.find.hit_line, 4);
  EXPECT_TRUE(PendingInputString.active()) << "a find keeps what waits to be typed";
  PendingInputString.Drop();

  Run([] { FindInCodeView(1); }, {});
  ASSERT_EQ(g_gui_request.find.found, 1u);
  EXPECT_EQ(g_gui_request.find.hit_line, r.lines - 57);  // "line 3 needle"
  hit_row_shows(g_gui_request.find.hit_line, 7);

  // A hit beyond the Command window's right edge: ">>>" just inside the edge.
  g_screen.CommandWindowColumns = 80;
  Run([] { OutString(std::string(100, 'x') + "needle\n"); }, {});
  Run([] { FindInCodeView(0); }, {});
  ASSERT_EQ(g_gui_request.find.found, 1u);
  EXPECT_EQ(g_gui_request.find.hit_column, 100u);
  const int16_t row = static_cast<int16_t>(g_screen.cur.row - 1);
  EXPECT_EQ(RowText(row).substr(77, 3), ">>>");
  EXPECT_EQ(GetCellAttribute(77, row), kAttrMarkedRow);
  EXPECT_EQ(GetCellAttribute(76, row), kAttrNormal);

  // The next hit gives the cells of the one before back their text and colours.
  Run([] { OutString(std::string(90, 'y') + "needle\n"); }, {});
  Run([] { FindInCodeView(0); }, {});
  const int16_t newest = static_cast<int16_t>(g_screen.cur.row - 1);
  EXPECT_EQ(RowText(newest).substr(77, 3), ">>>");
  Run([] { FindInCodeView(1); }, {});
  EXPECT_EQ(RowText(newest).substr(77, 3), "yyy");
  EXPECT_EQ(GetCellAttribute(77, newest), kAttrNormal);
  EXPECT_EQ(RowText(row - 1).substr(77, 3), ">>>");
  EXPECT_EQ(GetCellAttribute(77, static_cast<int16_t>(row - 1)), kAttrMarkedRow);
}

// The geometry refresh: caused by the Command window it brings the input row to the pane's
// last row and draws the lines above it from the scroll-back, and from then on it does so
// for any window; caused first by a Code window it leaves the Command pane alone.
TEST_F(CodeKeysTest, TheGeometryRefreshRedrawsTheCommandPaneOnceTheCommandWindowAskedForIt) {
  Run([] {
    for (int i = 0; i < 30; ++i) OutString("line " + std::to_string(i) + "\n");
    OutString(">");
  }, {});
  auto grow = [] {
    // The Command pane gets three more rows at the bottom; its rows stay where they were.
    SetConsoleLayout(static_cast<int16_t>(g_screen.ConsoleLastRow + 3), g_screen.SplitRow);
  };
  grow();
  const int16_t input = g_screen.cur.row;
  CoreInputEvent.sender = kCodeWindow;
  EXPECT_EQ(RunGuiOperation("", kOpRedrawCode), 0);
  EXPECT_EQ(g_screen.cur.row, input) << "a Code window's refresh leaves the Command pane";
  EXPECT_FALSE(g_code_pane.command_pane_redrawn);

  CoreInputEvent.sender = kCommandWindow;
  EXPECT_EQ(RunGuiOperation("", kOpRedrawCode), 0);
  const int16_t last = static_cast<int16_t>(g_screen.cur.end - 1);
  EXPECT_EQ(g_screen.cur.row, last);
  EXPECT_EQ(RowText(last), ">");
  EXPECT_EQ(RowText(static_cast<int16_t>(last - 1)), "line 29");
  EXPECT_EQ(RowText(static_cast<int16_t>(last - 3)), "line 27");
  EXPECT_TRUE(g_code_pane.command_pane_redrawn);

  grow();
  CoreInputEvent.sender = kCodeWindow;
  EXPECT_EQ(RunGuiOperation("", kOpRedrawCode), 0);
  EXPECT_EQ(g_screen.cur.row, static_cast<int16_t>(g_screen.cur.end - 1));
  EXPECT_EQ(RowText(static_cast<int16_t>(g_screen.cur.end - 2)), "line 29");
}

}  // namespace
}  // namespace zl::test
