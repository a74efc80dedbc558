/*
 * Tests the character-cell screen: what each output byte does to the cursor, cells, attributes and
 * dirty rectangles, and how the scroll-back ring supplies earlier lines to the view. Bytes enter
 * at three levels: TerminalPutChar for the cells alone, ConsoleOut for the console path with its
 * scroll-back, and OutString or OutChar for the full output path. They all work on the shared
 * g_screen, which the fixture resets before each test. Rows are mostly taken from the current
 * pane's first and end, so a test has to select its pane before it reads them.
 */
#include "engine/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/coroutine.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/strings.h"
#include "tests/engine/engine_harness.h"
#include "wiring/state_registry.h"

namespace zl {
namespace {

// Each test body runs on the engine's stack, where console output goes to the panes.
#define ENGINE_TEST(name)                                                      \
  struct ScreenTest_##name##_Body {                                           \
    static void Run();                                                        \
  };                                                                          \
  TEST_F(ScreenTest, name) {                                                \
    test::RunInEngine([] {                                                    \
      LocateCursor(0, g_screen.cur.first);                                    \
      ScreenTest_##name##_Body::Run();                                        \
    });                                                                       \
  } \
  void ScreenTest_##name##_Body::Run()

// State is reset before a test and not after it, so whatever a test changes in g_screen lasts
// until the next SetUp. The one test that connects a window port disconnects it itself.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAllState();
    // The pane comes first, so that cur.first below is the command pane's first row.
    SelectCommandPane();
    LocateCursor(0, g_screen.cur.first);
  }

};

// Sends text by way of ConsoleOut, which drops it outside the engine and otherwise feeds both the
// cells and the scroll-back. The unsigned loop variable keeps bytes such as 0xFF within 0 to 255.
void Out(const std::string& s) {
  for (unsigned char c : s) ConsoleOut(c);
}
// Goes straight to TerminalPutChar, for tests that look at cells, attributes and the cursor.
void Put(const std::string& s) {
  for (unsigned char c : s) TerminalPutChar(c);
}

// Stops lie 8 columns apart, but in the disassembly they are at 5, 13 and 21. A cursor already on
// a stop moves on to the next one: 8 goes to 16, and 13 to 21.
ENGINE_TEST(TabStops) {
  struct Case {
    bool disassembly_pane;
    int from;
    int to;
  } cases[] = {{false, 0, 8}, {false, 3, 8}, {false, 7, 8}, {false, 8, 16}, {true, 6, 13},
               {true, 2, 5}, {true, 13, 21}, {true, 0, 5}};
  for (const Case& c : cases) {
    if (c.disassembly_pane) {
      // The first argument is the pane being left, so CurrentPane is changed only after the call.
      SwitchViewport(g_screen.CurrentPane, kCodePane);
      g_screen.CurrentPane = kCodePane;
      g_screen.code_pane_disassembly = true;
    } else {
      SelectCommandPane();
    }
    LocateCursor(static_cast<int16_t>(c.from), g_screen.cur.first);
    TerminalPutChar('\t');
    EXPECT_EQ(g_screen.cur.col, c.to) << "from " << c.from << (c.disassembly_pane ? " (disassembly)" : "");
  }
}

ENGINE_TEST(DoubleByteCharacterNeverSplitsAtTheLastColumn) {
  int16_t row = g_screen.cur.first;
  // "日" is 0x93 0xFA in CP932.
  LocateCursor(199, row);
  // One cell is left in a row of 200, so a blank goes there and neither byte of the pair is
  // stored.
  Put("\x93\xFA");
  EXPECT_EQ(GetCellChar(199, row), ' ');
  EXPECT_GE(g_screen.cur.col, 200);
  LocateCursor(198, row);
  Put("\x93\xFA");
  EXPECT_EQ(GetCellChar(198, row), 0x93);
  EXPECT_EQ(GetCellChar(199, row), 0xFA);
  EXPECT_EQ(g_screen.cur.col, 200);
  // Half-width katakana are single cells.
  LocateCursor(199, row);
  // 0xB1 needs no second byte, so unlike the pair it fits in the last column.
  Put("\xB1");
  EXPECT_EQ(GetCellChar(199, row), 0xB1);
}

ENGINE_TEST(PairThatDoesNotFitBeforeTheRightLimitLeavesABlank) {
  int16_t row = g_screen.cur.first;
  // The limit itself is excluded: column 9 is the last one that can be written. The pair would
  // need columns 9 and 10, so 9 becomes a blank and 10 stays untouched, yet the cursor moves on by
  // two, to 11.
  g_screen.right_limit = 10;
  LocateCursor(9, row);
  Put("\x93\xFA");
  EXPECT_EQ(GetCellChar(9, row), ' ');
  EXPECT_EQ(GetCellChar(10, row), 0);
  EXPECT_EQ(g_screen.cur.col, 11);
}

ENGINE_TEST(ColourEscapesSetAttributes) {
  int16_t row = g_screen.cur.first;
  // The escapes take up no cells, so A, B and C land in columns 0, 1 and 2. 0xFF with a number
  // from 1 to 7 sets a colour and 0xFE goes back to attribute 7. The last 0xFF is followed by a
  // letter, which is still stored, with attribute 3.
  Put("\xFF\x04" "A" "\xFE" "B" "\xFF" "C");
  EXPECT_EQ(GetCellAttribute(0, row), 0x70);
  EXPECT_EQ(GetCellAttribute(1, row), 7);
  EXPECT_EQ(GetCellChar(2, row), 'C');
  EXPECT_EQ(GetCellAttribute(2, row), 3);
  // Indexed by the colour number. Entry 0 just fills its place, as the loop starts at 1.
  const uint8_t expected[8] = {0, 0x20, 0x30, 0x60, 0x70, 0x02, 0x03, 0x06};
  for (int code = 1; code <= 7; ++code) {
    LocateCursor(0, row);
    TerminalPutChar(0xFF);
    TerminalPutChar(static_cast<uint8_t>(code));
    TerminalPutChar('x');
    EXPECT_EQ(GetCellAttribute(0, row), expected[code]) << "code " << code;
  }
  // With the override on, escapes keep the attribute.
  TerminalPutChar(0xFE);
  // The 0xFE before this has put the attribute back to 7; without the override, code 2 would make
  // it 0x30.
  g_screen.colour_override = true;
  LocateCursor(0, row);
  Put("\xFF\x02y");
  EXPECT_EQ(GetCellAttribute(0, row), 7);
}

ENGINE_TEST(LineFeedOnTheLastCommandRowScrolls) {
  int16_t last = static_cast<int16_t>(g_screen.cur.end - 1);
  LocateCursor(0, static_cast<int16_t>(last - 1));
  // This LF only moves the cursor down to the last row. The one after "lower" cannot, so the pane
  // moves up by one: "upper" ends two rows above the last, "lower" one above, and the last row is
  // empty.
  Out("upper\n");
  Out("lower");
  ASSERT_EQ(g_screen.cur.row, last);
  Out("\n");
  EXPECT_EQ(g_screen.cur.row, last);
  EXPECT_EQ(g_screen.cur.col, 0);
  EXPECT_EQ(RowText(static_cast<int16_t>(last - 2)), "upper");
  EXPECT_EQ(RowText(static_cast<int16_t>(last - 1)), "lower");
  EXPECT_EQ(RowText(last), "");
}

// The window side's clock, standing still unless a test moves it.
struct StillClock : WindowPort {
  uint64_t ms = 1000;
  uint64_t Milliseconds() override { return ms; }
};
// A global, so the lambda below can move the clock without capturing anything.
StillClock g_still_clock;

// A long output between two key waits posts the scroll request for its first lines, then
// one per kScrollRequestMs; a scroll not posted leaves the whole pane dirty, to be
// repainted at the window side's next turn.
TEST_F(ScreenTest, ALongOutputPostsItsFirstScrollsThenAtMostOneEachFewMilliseconds) {
  ConnectWindow(&g_still_clock);
  test::RunInEngine([] {
    Viewport& v = g_screen.cur;
    LocateCursor(0, static_cast<int16_t>(v.end - 1));
    // Every posted scroll request adds one to this counter, so the difference from here on is the
    // number of posts.
    const uint32_t before = g_core.switches;
    // The first ones, and the next as the clock is first read.
    for (uint32_t i = 0; i <= kScrollsPostedEachWait; ++i) Out("line\n");
    EXPECT_EQ(g_core.switches - before, kScrollsPostedEachWait + 1);
    DirtyRectangle& dirty = g_screen.DirtyRect[kDirtyCommand];
    // Emptied so that the checks below see just what the next line marks.
    dirty = {};
    Out("not posted\n");
    // The clock has not moved since the last post, so this scroll is not posted, and the rectangle
    // must cover the pane from its first row to its end.
    EXPECT_EQ(g_core.switches - before, kScrollsPostedEachWait + 1);
    EXPECT_EQ(dirty.top, v.first);
    EXPECT_EQ(dirty.bottom, v.end);
    EXPECT_EQ(dirty.left, 0);
    EXPECT_EQ(RowText(static_cast<int16_t>(v.end - 2)), "not posted");
    dirty = {};
    // A step of exactly kScrollRequestMs is enough for the next post.
    g_still_clock.ms += kScrollRequestMs;
    Out("posted\n");
    EXPECT_EQ(g_core.switches - before, kScrollsPostedEachWait + 2);
    EXPECT_GT(dirty.top, v.first);  // the window side moves the pixels of the rest
  });
  ConnectWindow(nullptr);
}

// OutString hands runs of plain characters to the screen in one piece: cells, attributes,
// dirty rectangle, cursor, scroll-back and screen tap end as character-by-character
// output leaves them, across the last column, colour escapes, double-byte characters,
// tabs, a narrowed right limit, scrolls, and a view scrolled back, which comes to the end.
TEST_F(ScreenTest, OutStringLeavesWhatOutputByCharactersLeaves) {
  // The 210 x's run past both the right limit of 150 set below and the 200 columns of a row. The
  // literal is split after \x02 because the "c" of "coloured" would count as a hexadecimal digit.
  const std::string mixed = "plain " + std::string(210, 'x') + "\n\xFF\x02" "coloured\xFE plain \x82\xA0 kana\tx\n" +
                            std::string(30, 'y') + "\n" + std::string(20, 'z');
  // The second text has no control or double-byte characters, so it could go through as a single
  // run.
  for (const std::string& text : {mixed, std::string("plain only")}) {
    SCOPED_TRACE(text);
    struct Snapshot {
      std::vector<uint8_t> cells, ring;
      DirtyRectangle dirty;
      int16_t col = 0, row = 0;
      uint8_t last = 0;
      std::string printed;
    };
    // Both ways start from a full reset and the same 60 lines, so any difference in the snapshots
    // comes from how the text was sent.
    auto run = [&](bool whole) {
      ResetAllState();
      SelectCommandPane();
      Snapshot snap;
      snap.printed = test::RunInEngine([&] {
                       LocateCursor(0, static_cast<int16_t>(g_screen.cur.end - 2));
                       // Enough lines to have some above the view; otherwise paging up would leave
                       // the view at the end, and the check after it would fail.
                       for (int i = 0; i < 60; ++i)
                         for (char c : "earlier line " + std::to_string(i) + "\n") OutChar(static_cast<uint8_t>(c));
                       ScrollbackPageUp();
                       EXPECT_FALSE(g_screen.ring.follow_end);
                       g_screen.right_limit = 150;
                       if (whole) {
                         OutString(text);
                       } else {
                         for (char c : text) OutChar(static_cast<uint8_t>(c));
                       }
                       snap.cells = g_screen.cells;
                       snap.ring = g_screen.ring.buf;
                       snap.dirty = g_screen.DirtyRect[kDirtyCommand];
                       snap.col = g_screen.cur.col;
                       snap.row = g_screen.cur.row;
                       snap.last = g_output.LastOutChar;
                       // New output has brought the scrolled-back view to the end again.
                       EXPECT_TRUE(g_screen.ring.follow_end);
                     }).printed;
      return snap;
    };
    const Snapshot a = run(true), b = run(false);
    EXPECT_EQ(a.cells, b.cells);
    EXPECT_EQ(a.ring, b.ring);
    EXPECT_EQ(a.dirty.left, b.dirty.left);
    EXPECT_EQ(a.dirty.right, b.dirty.right);
    EXPECT_EQ(a.dirty.top, b.dirty.top);
    EXPECT_EQ(a.dirty.bottom, b.dirty.bottom);
    EXPECT_EQ(a.col, b.col);
    EXPECT_EQ(a.row, b.row);
    EXPECT_EQ(a.last, b.last);
    EXPECT_EQ(a.printed, b.printed);
    // Both texts begin with "plain". Without this check, two runs that both lost the text would
    // still compare equal.
    EXPECT_NE(a.printed.find(text.substr(0, 5)), std::string::npos);
  }
}

ENGINE_TEST(LineFeedIsIgnoredInTheOneLinePane) {
  SwitchViewport(g_screen.CurrentPane, kOneLinePane);
  g_screen.CurrentPane = kOneLinePane;
  int16_t row = g_screen.cur.row;
  LocateCursor(5, row);
  TerminalPutChar('\n');
  EXPECT_EQ(g_screen.cur.row, row);
  EXPECT_EQ(g_screen.cur.col, 5);
}

ENGINE_TEST(BackspaceBlanksTheCellAndStopsAtColumnZero) {
  int16_t row = g_screen.cur.first;
  // The cursor stands at 2 after "ab"; the backspace moves it to 1 and blanks that cell. Of the
  // three that follow, the first reaches column 0 and the others do nothing.
  Put("ab\b");
  EXPECT_EQ(g_screen.cur.col, 1);
  EXPECT_EQ(GetCellChar(1, row), ' ');
  Put("\b\b\b");
  EXPECT_EQ(g_screen.cur.col, 0);
}

ENGINE_TEST(WritingOutsideThePaneStoresNothingButMovesTheCursor) {
  // The row just above the pane lies outside it, so its cells stay 0 while the cursor still counts
  // the three characters.
  int16_t above = static_cast<int16_t>(g_screen.cur.first - 1);
  LocateCursor(0, above);
  Put("xyz");
  EXPECT_EQ(GetCellChar(0, above), 0);
  EXPECT_EQ(g_screen.cur.col, 3);
  LocateCursor(198, g_screen.cur.first);
  // "a" and "b" fill columns 198 and 199; "c" and "d" are not stored, but the cursor goes on to
  // 202.
  Put("abcd");
  EXPECT_EQ(g_screen.cur.col, 202);
  EXPECT_EQ(RowText(g_screen.cur.first).size(), 200u);
}

ENGINE_TEST(DirtyRectangleGrowsOverWrittenCellsOfTheRightWindow) {
  // Emptied first, because earlier output may have marked cells already.
  g_screen.DirtyRect = {};
  int16_t row = g_screen.cur.first;
  LocateCursor(4, row);
  Put("ab");
  const DirtyRectangle& cmd = g_screen.DirtyRect[kDirtyCommand];
  EXPECT_EQ(cmd.left, 4);
  // Right and bottom are exclusive: the cells written are columns 4 and 5 of one row.
  EXPECT_EQ(cmd.right, 6);
  EXPECT_EQ(cmd.top, row);
  EXPECT_EQ(cmd.bottom, row + 1);
  EXPECT_TRUE(g_screen.DirtyRect[kDirtyCode].clean());
  // This cell belongs to the code window, so its rectangle grows and the command window's stays as
  // it was.
  AddDirtyCell(1, 2);
  EXPECT_FALSE(g_screen.DirtyRect[kDirtyCode].clean());
  EXPECT_EQ(g_screen.DirtyRect[kDirtyCommand].right, 6);
}

ENGINE_TEST(PaneStackIgnoresPushesPastThreeLevelsAndStaysBalanced) {
  EXPECT_EQ(g_screen.CurrentPane, kCommandPane);
  // Two more pushes than the stack has levels. As many pops must bring back the command pane,
  // attribute 7 and depth 0.
  for (int i = 0; i < 5; ++i) PushViewport(0x70, 0);
  EXPECT_EQ(g_screen.CurrentPane, kTempPane);
  for (int i = 0; i < 5; ++i) PushViewport(0, 1);
  EXPECT_EQ(g_screen.CurrentPane, kCommandPane);
  EXPECT_EQ(g_screen.TextAttribute, 7);
  EXPECT_EQ(g_screen.pane_depth, 0);
  PushViewport(0, 1);  // an extra pop does nothing
  EXPECT_EQ(g_screen.CurrentPane, kCommandPane);
}

// Uses TEST_F and not ENGINE_TEST, since it needs the engine to be inactive.
TEST_F(ScreenTest, ConsoleOutOutsideTheEngineIsDropped) {
  ASSERT_EQ(g_core.CoreActive, 0u);
  Out("window");
  EXPECT_EQ(RowText(g_screen.cur.row), "");
  EXPECT_EQ(g_screen.ring.write, 0u);  // nor does it reach the scroll-back
}

// ---- scroll-back ----

std::string LineText(int n) { return "line " + std::to_string(n); }

ENGINE_TEST(RingKeepsTheNewestWholeLines) {
  LocateCursor(0, static_cast<int16_t>(g_screen.cur.end - 1));
  int n = 0;
  size_t bytes = 0;
  // Three times the ring's size makes sure that old lines have been overwritten.
  while (bytes < 3 * kScrollbackBytes) {
    std::string line = LineText(n++) + "\n";
    bytes += line.size();
    Out(line);
  }
  const ScrollbackRing& r = g_screen.ring;
  // The oldest line held starts right after an LF and is a whole line.
  std::string oldest = ScrollbackLineText(r.oldest);
  ASSERT_EQ(oldest.rfind("line ", 0), 0u) << oldest;
  // "line " is five characters long, so the number starts at index 5. Lines first to n - 1 are
  // held, which makes n - first.
  int first = std::stoi(oldest.substr(5));
  EXPECT_EQ(static_cast<int>(r.lines), n - first);
  // Walking forward from the oldest line visits every later line in order.
  uint32_t p = r.oldest;
  for (int k = first; k < n; ++k) {
    ASSERT_EQ(ScrollbackLineText(p), LineText(k));
    p = ScrollbackSeekLines(1, p);
  }
  // Each line ended in an LF, so the step after the last one arrives exactly at the write
  // position.
  EXPECT_EQ(p, r.write);
}

ENGINE_TEST(PagingBackShowsWholeLinesAndReturnsToTheEnd) {
  int16_t input_row = static_cast<int16_t>(g_screen.cur.end - 1);
  LocateCursor(0, input_row);
  for (int i = 0; i < 100; ++i) Out(LineText(i) + "\n");
  Out(">");
  int rows = input_row - g_screen.cur.first;
  ScrollbackPageUp();
  // The page above the end shows the lines before the visible ones, each whole.
  for (int16_t r = 0; r < rows; ++r)
    EXPECT_EQ(RowText(static_cast<int16_t>(g_screen.cur.first + r)), LineText(100 - 2 * rows + r));
  EXPECT_EQ(RowText(input_row), ">");
  ScrollbackLineUp();
  EXPECT_EQ(RowText(g_screen.cur.first), LineText(100 - 2 * rows - 1));
  // Undoes the single line up, so that one page down lands exactly on the end and the view follows
  // new output again.
  ScrollbackLineDown();
  ScrollbackPageDown();
  EXPECT_TRUE(g_screen.ring.follow_end);
  for (int16_t r = 0; r < rows; ++r)
    EXPECT_EQ(RowText(static_cast<int16_t>(g_screen.cur.first + r)), LineText(100 - rows + r));
  // Paging back past the oldest line stops there.
  for (int i = 0; i < 50; ++i) ScrollbackPageUp();
  EXPECT_EQ(RowText(g_screen.cur.first), LineText(0));
  // No lines above the view means that it starts at the oldest one, however many more pages were
  // asked for.
  EXPECT_EQ(ScrollbackLinesAboveView(), 0u);
  ScrollbackToEnd();
  EXPECT_EQ(RowText(static_cast<int16_t>(input_row - 1)), LineText(99));
}

ENGINE_TEST(RingBackspaceStopsAtTheOldestLine) {
  LocateCursor(0, static_cast<int16_t>(g_screen.cur.end - 1));
  Out("ab\n");
  EXPECT_EQ(g_screen.ring.lines, 1u);
  // "ab" and its LF are three bytes: the first backspace removes the LF and with it the line
  // count, two more remove the letters, and the remaining seven must not go below the oldest
  // position.
  for (int i = 0; i < 10; ++i) AppendScrollback('\b');
  EXPECT_EQ(g_screen.ring.write, g_screen.ring.oldest);
  EXPECT_EQ(g_screen.ring.lines, 0u);
  Out("cd\n");
  EXPECT_EQ(ScrollbackLineText(g_screen.ring.oldest), "cd");
}

ENGINE_TEST(TheTwoHundredthCharacterDoesNotReachTheRing) {
  LocateCursor(0, static_cast<int16_t>(g_screen.cur.end - 1));
  // Just 199 of the 205 characters are kept, but the LF still ends the line in the ring.
  Out(std::string(205, 'x') + "\n");
  EXPECT_EQ(ScrollbackLineText(g_screen.ring.oldest).size(), 199u);
}

ENGINE_TEST(PaneTitleIsCentredInThePanel) {
  g_screen.panel_view = 9;  // the register view: message 79
  DrawPaneTitle(true);
  std::string title;
  // Reads row 0 from the title column to column 199. Three blanks, 14 characters and three blanks
  // make 20, so the comparison holds only if the title starts at column 180.
  for (int c = g_screen.title_column; c < 200; ++c) title += static_cast<char>(GetCellChar(static_cast<int16_t>(c), 0));
  std::string_view text = MessageText(kMsgPanelRegister);
  ASSERT_EQ(text.size(), 14u);
  EXPECT_EQ(title, "   " + std::string(text) + "   ");
  EXPECT_EQ(GetCellAttribute(static_cast<int16_t>(g_screen.title_column + 3), 0), 0x30);
  EXPECT_EQ(GetCellAttribute(g_screen.title_column, 5), 0x30);
}

}  // namespace
}  // namespace zl
