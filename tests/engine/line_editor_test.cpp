/*
 * Drives the line editor with scripted key events and checks the delivered lines, the history, the
 * screen and the requests made to the window side. A test joins its events with Keys and hands
 * them to ReadLines, which reads a fixed number of lines inside Run, so the keys, or an open
 * command file, must supply enough input for that number. History is engine state that outlives a
 * single read: AddHistory seeds it, and a delivered line can be recalled by the next one in the
 * same script.
 */
#include "engine/line_editor.h"

#include <algorithm>

#include "engine/codec.h"
#include "engine/command_file.h"
#include "engine/errors.h"
#include "key_script.h"

namespace zl::test {
namespace {

class LineEditorTest : public EngineTest {
 protected:
  // Reads `count` command lines through the line editor, each after a prompt.
  std::vector<std::string> ReadLines(int count, std::vector<InputEvent> keys) {
    std::vector<std::string> lines;
    Run(
        [&] {
          for (int i = 0; i < count; ++i) {
            // The prompt and the newline below are part of what the screen test expects: its line
            // begins with ">" and lies one row above the cursor.
            ConsoleOut('>');
            std::string line;
            ReadEditedLine(line);
            lines.push_back(line);
            ConsoleOut('\n');
          }
        },
        std::move(keys));
    return lines;
  }
  static std::vector<InputEvent> Keys(std::initializer_list<std::vector<InputEvent>> parts) {
    std::vector<InputEvent> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  static std::vector<InputEvent> K(InputEvent e) { return {e}; }
  static inline const std::vector<InputEvent> kEnter = {Key('\r')};
};

TEST_F(LineEditorTest, HistoryKeepsOneCopyOfARepeatAndWalksByPrefix) {
  // The second "D 300" directly follows its equal and the last line is empty, so three of the five
  // are kept.
  for (const char* line : {"D 100", "E 200", "D 300", "D 300", ""}) AddHistory(line);
  EXPECT_EQ(HistoryEntries(), (std::vector<std::string>{"D 100", "E 200", "D 300"}));
  std::string out;
  // A last argument of 1 walks towards older entries and 0 towards newer ones. The position is
  // kept between calls, so the second call passes over "E 200" and reaches "D 100".
  ASSERT_EQ(RecallHistory("D", &out, 1), 1);
  EXPECT_EQ(out, "D 300");
  ASSERT_EQ(RecallHistory("D", &out, 1), 1);
  EXPECT_EQ(out, "D 100");
  EXPECT_EQ(RecallHistory("D", &out, 1), 0);  // the oldest: the walk stops
  // The failed step left the walk on "D 100", and an empty prefix matches any entry, so the next
  // newer one is "E 200".
  ASSERT_EQ(RecallHistory("", &out, 0), 1);
  EXPECT_EQ(out, "E 200");
  ASSERT_EQ(RecallHistory("", &out, 0), 1);
  EXPECT_EQ(out, "D 300");
  EXPECT_EQ(RecallHistory("", &out, 0), 0);
  ClearHistory();
  EXPECT_TRUE(HistoryEntries().empty());
  EXPECT_EQ(RecallHistory("", &out, 1), 0);
}

TEST_F(LineEditorTest, FullHistoryDropsWholeOldestEntries) {
  std::vector<std::string> added;
  for (int i = 0; i < 300; ++i) {
    added.push_back("entry " + std::to_string(i) + std::string(static_cast<size_t>(i % 13), 'x'));
    AddHistory(added.back());
  }
  std::vector<std::string> kept = HistoryEntries();
  ASSERT_FALSE(kept.empty());
  size_t bytes = 0;
  for (const std::string& e : kept) bytes += e.size() + 1;
  EXPECT_LT(bytes, kHistoryBytes);
  // The longest entry, such as "entry 298" with 12 added, takes 9 + 12 + 1 = 22 bytes, so dropping
  // whole entries no earlier than needed leaves well under 40 bytes unused.
  EXPECT_GT(bytes, kHistoryBytes - 40);
  // The kept entries are exactly the newest ones, whole and in order.
  EXPECT_EQ(kept, std::vector<std::string>(added.end() - static_cast<ptrdiff_t>(kept.size()),
                                           added.end()));
}

TEST_F(LineEditorTest, InsertOverwriteAndCursorMoves) {
  std::vector<std::string> lines = ReadLines(
      3, Keys({Text("abc"), K(Special(kKeyLeft)), K(Special(kKeyLeft)), Text("X"), kEnter,  // aXbc
               Text("abc"), K(Ctrl('A')), K(Special(kKeyInsert)), Text("YZ"), K(Ctrl('F')), Text("!"),
               kEnter,  // YZc!
               Text("abcd"), K(Key('\b')), K(Ctrl('A')), K(Special(kKeyDelete)), K(Ctrl('D')),
               K(Ctrl('G')), kEnter}));
  // In the third line Backspace leaves "abc", Delete at the start leaves "bc", Ctrl+D steps over
  // "b" and Ctrl+G removes "c".
  EXPECT_EQ(lines, (std::vector<std::string>{"aXbc", "YZc!", "b"}));
}

TEST_F(LineEditorTest, ShiftUpRecallsByTheTypedPrefix) {
  for (const char* line : {"D 100", "E 200", "D 300"}) AddHistory(line);
  // The prefix stays the typed "D" while recalled text replaces the line; if "D 300" became the
  // prefix, the second step would not reach "D 100".
  std::vector<std::string> lines = ReadLines(
      2, Keys({Text("D"), K(Special(kKeyUp, kShiftShift)), K(Special(kKeyUp, kShiftShift)), kEnter,
               Text("D"), K(Special(kKeyUp, kShiftShift)), K(Special(kKeyUp, kShiftShift)),
               K(Special(kKeyUp, kShiftShift)), K(Special(kKeyDown, kShiftShift)), kEnter}));
  // The second walk sees D 100 (newest), D 300, D 100 (oldest), then D 300 again.
  EXPECT_EQ(lines, (std::vector<std::string>{"D 100", "D 300"}));
}

TEST_F(LineEditorTest, ExclamationRecallEditsBeforeRunning) {
  for (const char* line : {"D 100", "E 200", "D 300"}) AddHistory(line);
  // Enter after "!D" puts "D 300" into the line instead of delivering it, so each recall needs a
  // second Enter and four Enters give two lines.
  std::vector<std::string> lines =
      ReadLines(2, Keys({Text("!D"), kEnter, Text("X"), kEnter, Text("!!"), kEnter, kEnter}));
  EXPECT_EQ(lines, (std::vector<std::string>{"D 300X", "D 300X"}));
  // No entry begins so: a beep and an empty line, on which the next Enter delivers what
  // is typed, once.
  lines = ReadLines(2, Keys({Text("!Q"), kEnter, Text("E 1"), kEnter, Text("!E"), kEnter, kEnter}));
  EXPECT_EQ(lines, (std::vector<std::string>{"E 1", "E 1"}));
  EXPECT_EQ(window.beeps, 1);
}

TEST_F(LineEditorTest, CopyingFromThePreviousLine) {
  AddHistory("PF 1234");
  // Shift+F3 copies from the column already reached: the four typed characters stand over "PF 1",
  // so "234" is added.
  std::vector<std::string> lines = ReadLines(
      2, Keys({Text("PF 9"), K(Special(FunctionKey(3), kShiftShift)), kEnter,  // the rest of "PF 1234"
               K(Special(FunctionKey(1), kShiftShift)), K(Special(FunctionKey(1), kShiftShift)),
               K(Special(FunctionKey(1), kShiftShift)), K(Special(kKeyRight)),
               kEnter}));  // four characters of "PF 9234"
  // The previous line is by then "PF 9234". Three Shift+F1 copy "PF " and the right arrow, at the
  // end of the text, copies the "9".
  EXPECT_EQ(lines, (std::vector<std::string>{"PF 9234", "PF 9"}));
}

TEST_F(LineEditorTest, ClearLineAndClearHistory) {
  AddHistory("old");
  std::vector<std::string> lines =
      ReadLines(2, Keys({Text("abc"), K(Ctrl('U')), Text("d"), kEnter, Text("e"),
                         K(Special(FunctionKey(8), kShiftShift)), Text("f"), kEnter}));
  EXPECT_EQ(lines, (std::vector<std::string>{"d", "f"}));
  // Shift+F8 drops "old" and the already delivered "d" as well as the text being typed; "f" is
  // added afterwards.
  EXPECT_EQ(HistoryEntries(), std::vector<std::string>{"f"});
}

TEST_F(LineEditorTest, LineReachingTheLimitIsDeliveredWithoutEnter) {
  std::string long_line(kCommandLineLimit, 'a');
  std::vector<std::string> lines = ReadLines(2, Keys({Text(long_line), Text("b"), kEnter}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], long_line);
  EXPECT_EQ(lines[1], "b");
  // A line ended by the limit is delivered but not put into the history.
  EXPECT_EQ(HistoryEntries(), std::vector<std::string>{"b"});
}

TEST_F(LineEditorTest, DoubleByteCharactersMoveAndDeleteWhole) {
  std::string kanji = Utf8ToCp932("漢字");  // two double-byte characters
  std::vector<std::string> lines =
      ReadLines(2, Keys({Text("a" + kanji), K(Key('\b')), kEnter, Text("a" + kanji),
                         K(Special(kKeyLeft)), K(Special(kKeyLeft)), K(Special(kKeyDelete)), kEnter}));
  // Two left moves from the end stop right after "a", so Delete removes the first character; moves
  // by single bytes would have stopped before the second.
  EXPECT_EQ(lines, (std::vector<std::string>{"a" + kanji.substr(0, 2), "a" + kanji.substr(2)}));
}

TEST_F(LineEditorTest, EscapeCancelsOnlyOutsideCommandLineMode) {
  bool delivered = true;
  std::string line = "keep";
  Run(
      [&] {
        g_keyboard.KeyMode = kKeysCommandLine;
        delivered = EditCommandLine(line, 80, kEditPrefilled);
      },
      Keys({Text("abc"), K(Key(27))}));
  EXPECT_FALSE(delivered);
  EXPECT_EQ(line, "keep");  // a cancelled edit leaves the caller's text alone
  std::vector<std::string> lines = ReadLines(1, Keys({Text("ab"), K(Key(27)), Text("c"), kEnter}));
  EXPECT_EQ(lines, std::vector<std::string>{"abc"});
}

TEST_F(LineEditorTest, PrefilledTextIsReplacedByTheFirstCharacter) {
  std::vector<std::string> got;
  Run(
      [&] {
        g_keyboard.KeyMode = kKeysCommandLine;
        std::string a = "old", b = "keep";
        // "n" as the first key replaces "old", while Ctrl+F moves to the end first, which keeps
        // "keep" as text to add to.
        EditCommandLine(a, 80, kEditPrefilled | kEditCommandLine);
        EditCommandLine(b, 80, kEditPrefilled | kEditCommandLine);
        got = {a, b};
      },
      Keys({Text("n"), kEnter, K(Ctrl('F')), Text("!"), kEnter}));
  EXPECT_EQ(got, (std::vector<std::string>{"n", "keep!"}));
}

TEST_F(LineEditorTest, HistoryListThroughTheWindowSide) {
  for (const char* line : {"D 100", "E 200", "D 300"}) AddHistory(line);
  std::vector<std::string> lines =
      ReadLines(1, Keys({Text("D"), K(Special(FunctionKey(2), kShiftShift)), kEnter}));
  EXPECT_EQ(list_items, (std::vector<std::string>{"D 100", "D 300"}));
  EXPECT_EQ(lines, std::vector<std::string>{"D 300"});
  EXPECT_EQ(std::count(requests.begin(), requests.end(), kReqHistoryList), 1);
}

TEST_F(LineEditorTest, SymbolCompletion) {
  struct Names : SymbolPort {
    bool SymbolNameAt(uint32_t i, std::string* name) override {
      static const char* names[] = {"_main", "_mask", "print", "_memset"};
      if (i >= std::size(names)) return false;
      *name = names[i];
      return true;
    }
  } symbols;
  ConnectSymbols(&symbols);
  std::vector<std::string> lines =
      ReadLines(1, Keys({Text("x=ma"), K(Special(FunctionKey(6), kShiftShift)), Text("+1"), kEnter}));
  // The word before the cursor, "ma" after "=", is matched against names without their leading
  // underscore: "_main" and "_mask" fit, "_memset" and "print" do not.
  EXPECT_EQ(list_items, (std::vector<std::string>{"main", "mask"}));
  EXPECT_EQ(lines, std::vector<std::string>{"x=main+1"});
}

TEST_F(LineEditorTest, NothingToListGivesStatusMessage1) {
  std::vector<std::string> lines = ReadLines(
      1, Keys({Text("Q"), K(Special(FunctionKey(2), kShiftShift)), K(Special(FunctionKey(6), kShiftShift)), kEnter}));
  EXPECT_EQ(g_errors.PendingErrorWord, 1 + 1);  // message 1 in the status bar
  EXPECT_EQ(window.beeps, 2);                    // once for each list
  EXPECT_EQ(lines, std::vector<std::string>{"Q"});
  EXPECT_EQ(std::count(requests.begin(), requests.end(), kReqHistoryList), 0);
}

// The screen shows the final line; the scroll-back ring receives it once.
TEST_F(LineEditorTest, ScreenAndScrollbackHoldTheFinalLineOnce) {
  std::vector<std::string> lines =
      ReadLines(1, Keys({Text("abx"), K(Key('\b')), Text("c\tz"), kEnter}));
  ASSERT_EQ(lines, std::vector<std::string>{"abc\tz"});
  // The newline after Enter has begun a new last line, so the finished one is one step back.
  uint32_t last = ScrollbackSeekLines(-1, g_screen.ring.last_line);
  EXPECT_EQ(ScrollbackLineText(last), ">abc\tz");
  // The ring keeps the tab, but the row holds it expanded: ">abc" fills columns 0 to 3, and four
  // blanks lead to column 8.
  EXPECT_EQ(RowText(static_cast<int16_t>(g_screen.cur.row - 1)), ">abc    z");
}

// Lines of a "<" file are edited as if typed; ESC typed meanwhile (seen at the reader's
// polls, here at every reading of a fast clock) closes the file and ends the line.
TEST_F(LineEditorTest, CommandFileLinesAndEscape) {
  uint64_t now = 0;
  window.clock = [&] { return now += 100; };
  WriteFile("cmds.txt", "PF 1\nPF 2\r\nPF 3\n");
  ASSERT_TRUE(OpenCommandFile("cmds.txt"));
  std::vector<std::string> lines = ReadLines(3, {});
  EXPECT_EQ(lines, (std::vector<std::string>{"PF 1", "PF 2", "PF 3"}));

  WriteFile("long.txt", "ABCDEFGHIJKLMNOP\nQ\n");
  ASSERT_TRUE(OpenCommandFile("long.txt"));
  lines = ReadLines(2, Keys({K(Key(27)), Text("x"), kEnter}));
  ASSERT_EQ(lines.size(), 2u);
  // Where the cut falls depends on when a poll sees the key, so the test asks for a proper prefix
  // of the 16 characters and not for a fixed length.
  EXPECT_LT(lines[0].size(), 16u);  // cut short by the ESC
  EXPECT_EQ(lines[0], std::string("ABCDEFGHIJKLMNOP").substr(0, lines[0].size()));
  EXPECT_EQ(lines[1], "x");
  EXPECT_FALSE(IsCommandFileOpen());
}

// The reader takes the file's characters without a turn of the window side for each: its
// polls come as time passes, and here the clock stands still.
TEST_F(LineEditorTest, CommandFileIsReadWithoutATurnPerCharacter) {
  window.clock = [] { return uint64_t{0}; };
  std::string text;
  for (int i = 0; i < 20; ++i) text += "PF 'line " + std::to_string(i) + "'\n";
  WriteFile("many.txt", text);
  ASSERT_TRUE(OpenCommandFile("many.txt"));
  std::vector<std::string> lines = ReadLines(20, {});
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines.back(), "PF 'line 19'");
  // The 20 lines hold 250 characters with their newlines, so a turn for each would show up as
  // about 250 polls.
  EXPECT_LE(polls, 1);
}

}  // namespace
}  // namespace zl::test
