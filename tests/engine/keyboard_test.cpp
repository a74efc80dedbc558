/*
 * Drives the engine's key readers and its waits with scripted key events and checks the
 * characters, edit codes, scroll positions, log bytes and yields that result. A test hands Run a
 * body and a list of events; the body runs on the engine coroutine, and a key wait or a due poll
 * takes the next event. When a key wait finds the script empty, Run sets stop and resumes the
 * engine without a key, which ends the reading loops. Setup that the engine must find at its first
 * read, such as files or saved strings, is therefore done before Run or at the top of the body.
 */
#include "engine/keyboard.h"

#include <set>
#include <utility>

#include "engine/errors.h"
#include "engine/key_maps.h"
#include "engine/output.h"
#include "engine/plugin_host.h"
#include "key_script.h"

namespace zl::test {
namespace {

// What one GetKey call left behind: the character returned, the edit code beside it and the window
// tick at that moment. The tick is one byte and wraps, so differences have to be taken modulo 256.
struct ReadKey {
  uint8_t c;
  uint8_t edit_code;
  uint8_t tick;
};

class KeyboardTest : public EngineTest {
 protected:
  // Enough console lines for the scroll-back to move.
  static void PrintSixtyLines() {
    for (int i = 0; i < 60; ++i) {
      for (char c : "line " + std::to_string(i)) ConsoleOut(static_cast<uint8_t>(c));
      ConsoleOut('\n');
    }
  }
  // Reads keys through GetKey (command-line mode, the line editor active) until the script ends.
  std::vector<ReadKey> ReadKeys(std::vector<InputEvent> keys, int16_t mode = kKeysCommandLine) {
    std::vector<ReadKey> out;
    Run(
        [&] {
          g_keyboard.KeyMode = mode;
          g_keyboard.line_editor_active = true;
          // Pending text and a replay file supply characters without using up the script, so
          // reading goes on until both are used up, even after stop is set.
          while (!stop || PendingInputString.active() || g_keyboard.replay) {
            uint8_t c = GetKey();
            // The final resume brings no key and is left out here. A key that was read but dropped
            // still has a record, so it appears in the result as character 0.
            if (g_key_record.present())
              out.push_back({c, g_keyboard.edit_code, g_window_input.tick});
          }
        },
        std::move(keys));
    return out;
  }
};

TEST(KeyMapsTest, EveryEntryNamesAHandler) {
  // The map entries are handler indexes, so a value at or above kKeyHandlerCount would select a
  // handler that does not exist.
  for (const FunctionKeyMap* map : {&kPlainKeyMap, &kShiftKeyMap, &kCtrlKeyMap, &kMode2KeyMap})
    for (uint8_t index : *map) EXPECT_LT(index, kKeyHandlerCount);
  for (const ControlKeyMap* map : {&kControlKeyMap1, &kControlKeyMap2})
    for (uint8_t index : *map) EXPECT_LT(index, kKeyHandlerCount);
  for (uint8_t index : kCtrlDigitKeyMap) EXPECT_LT(index, kKeyHandlerCount);
}

TEST(KeyMapsTest, FunctionKeyNumbers) {
  // The values sit at the edges of the ranges: 54 and 63 give 1 and 10 while their neighbours 53
  // and 64 give 0. The numbers 11 and 20 are reached from 98 and 107, from 130 and 139, and from
  // 146 and 155.
  const std::pair<uint16_t, int> cases[] = {
      {53, 0},   {54, 1},   {63, 10},  {64, 0},   {97, 0},  {98, 11},    {107, 20},   {108, 0},
      {130, 11}, {139, 20}, {146, 11}, {155, 20}, {174, 9}, {0x8001, 0}, {0xFFFF, 0},
  };
  for (auto [special, number] : cases) EXPECT_EQ(FKeyNumber(special), number) << special;
}

// Keys that leave edit codes for the line editor in command-line mode.
TEST_F(KeyboardTest, CommandLineKeysGiveEditCodes) {
  const std::pair<InputEvent, char> cases[] = {
      {Special(kKeyInsert), 'i'},
      {Special(kKeyDelete), 'd'},
      {Special(kKeyUp, kShiftShift), 'u'},
      {Special(kKeyDown, kShiftShift), 'n'},
      {Special(kKeyLeft), 'l'},
      {Special(kKeyRight), 'r'},
      {Special(kKeyLeft, kShiftShift), 'l'},
      {Special(kKeyRight, kShiftShift), 'r'},
      {Special(FunctionKey(4), kShiftShift), 'a'},
      {Special(FunctionKey(5), kShiftShift), 'f'},
      {Special(FunctionKey(1), kShiftShift), '1'},
      {Special(FunctionKey(3), kShiftShift), 'c'},
      {Special(FunctionKey(2), kShiftShift), 'h'},
      {Special(FunctionKey(6), kShiftShift), 'H'},
      {Special(FunctionKey(7), kShiftShift), 'C'},
      {Special(FunctionKey(8), kShiftShift), 'A'},
      {Ctrl('V'), 'i'},
      {Ctrl('G'), 'd'},
      {Ctrl('W'), 'u'},
      {Ctrl('S'), 'l'},
      {Ctrl('D'), 'r'},
      {Ctrl('A'), 'a'},
      {Ctrl('F'), 'f'},
      {Ctrl('U'), 'C'},
  };
  std::vector<InputEvent> keys;
  for (const auto& [key, code] : cases) keys.push_back(key);
  std::vector<ReadKey> got = ReadKeys(keys);
  // The loop below indexes cases by the position in got, so the sizes must agree before it runs.
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    // An editing key returns the Escape character, and only the edit code tells it from a real
    // Escape, which leaves code 0.
    EXPECT_EQ(got[i].c, 27) << i;
    EXPECT_EQ(got[i].edit_code, cases[i].second) << i;
  }
}

TEST_F(KeyboardTest, PlainAndUnmappedControlCharactersPassThrough) {
  std::vector<ReadKey> got =
      ReadKeys({Key('x'), Ctrl('M'), Ctrl('H'), Key('9', kShiftCtrl), Key(27)});
  // Ctrl-9 has no handler: the key is dropped.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].c, 'x');
  EXPECT_EQ(got[1].c, '\r');
  EXPECT_EQ(got[2].c, '\b');
  EXPECT_EQ(got[3].c, 0);
  EXPECT_EQ(got[4].c, 27);
  EXPECT_EQ(got[4].edit_code, 0);
}

TEST_F(KeyboardTest, UnmappedModeReturnsKeysAsTheyCome) {
  // Without a map Ctrl-A stays 'A' & 0x1F = 1, and a special key returns 0 with no edit code.
  std::vector<ReadKey> got = ReadKeys({Ctrl('A'), Special(kKeyInsert)}, kKeysUnmapped);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].c, 1);
  EXPECT_EQ(got[1].c, 0);
  EXPECT_EQ(got[1].edit_code, 0);
}

TEST_F(KeyboardTest, TwexoRebindsCtrlXAndCtrlE) {
  ApplyTwexoKeys();
  std::vector<ReadKey> got = ReadKeys({Ctrl('X'), Ctrl('E')});
  ASSERT_EQ(got.size(), 2u);
  // These are the codes that Shift+Down and Shift+Up give in command-line mode.
  EXPECT_EQ(got[0].edit_code, 'n');
  EXPECT_EQ(got[1].edit_code, 'u');
}

TEST_F(KeyboardTest, SecondMapSet) {
  std::vector<ReadKey> got =
      ReadKeys({Special(kKeyPgDn), Ctrl('A'), Ctrl('V'), Special(FunctionKey(7))}, kKeysSecondMap);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].edit_code, 'u');
  EXPECT_EQ(got[1].edit_code, 'a');
  EXPECT_EQ(got[2].edit_code, 'i');
  // Plain F7 gives here the code that the command-line maps give for Shift+F8.
  EXPECT_EQ(got[3].edit_code, 'A');
}

// Ctrl-R pages the scroll-back up; Ctrl-Q Ctrl-R goes to its top; Up goes one line back.
TEST_F(KeyboardTest, PrefixKeyAndScrolling) {
  struct Views {
    uint32_t lines_above;
    bool follow_end;
  };
  std::vector<Views> seen;
  Run(
      [&] {
        // The scroll-back needs more lines than the view shows, or the keys below would have
        // nothing to move over.
        PrintSixtyLines();
        g_keyboard.KeyMode = kKeysCommandLine;
        while (!stop) {
          GetKey();
          if (g_key_record.present())
            seen.push_back({ScrollbackLinesAboveView(), g_screen.ring.follow_end});
        }
      },
      {Special(kKeyUp), Ctrl('R'), Ctrl('Q'), Ctrl('R'), Ctrl('C')});
  // Five keys give five views, because the prefix Ctrl-Q also returns from GetKey; its own view,
  // seen[2], is not checked.
  ASSERT_EQ(seen.size(), 5u);
  uint32_t rows = static_cast<uint32_t>(g_screen.cur.row - g_screen.cur.first);
  EXPECT_FALSE(seen[0].follow_end);
  // Up moved one line back from the end, so the end position is one more. With 37 lines above at
  // the end and 20 rows to a page, Up leaves 36 and Ctrl-R then leaves 16.
  uint32_t end_top = seen[0].lines_above + 1;
  EXPECT_EQ(seen[1].lines_above, end_top - 1 - rows);
  EXPECT_EQ(seen[3].lines_above, 0u);
  // Ctrl-C pages down again, so from the top exactly one page of lines lies above the view.
  EXPECT_EQ(seen[4].lines_above, rows);
}

// After Ctrl+Q a plain letter counts as its control key: Ctrl+Q r goes to the top as
// Ctrl+Q Ctrl+R does and types nothing; without the prefix the letter is typed.
TEST_F(KeyboardTest, APlainLetterAfterThePrefixIsItsControlKey) {
  std::vector<std::pair<uint8_t, uint32_t>> seen;  // the character read, the lines above the view
  Run(
      [&] {
        PrintSixtyLines();
        g_keyboard.KeyMode = kKeysCommandLine;
        while (!stop) {
          uint8_t c = GetKey();
          if (g_key_record.present()) seen.emplace_back(c, ScrollbackLinesAboveView());
        }
      },
      {Ctrl('Q'), Key('r'), Key('r')});
  ASSERT_EQ(seen.size(), 3u);
  // The r after the prefix returns character 0 and leaves no line above the view. The prefix
  // covers one key only, so the second r is typed.
  EXPECT_EQ(seen[1], std::make_pair(uint8_t{0}, 0u));
  EXPECT_EQ(seen[2].first, 'r');
}

TEST_F(KeyboardTest, EscapeWhileTheTargetRunsStopsItAndTypesNothing) {
  // IsRunning answers true throughout, so Escape meets a running target; watch keeps the last
  // value passed to SetEscapeWatch.
  struct RunningTarget : TargetPort {
    int watch = 0;
    bool IsRunning() override { return true; }
    void SetEscapeWatch(int w) override { watch = w; }
  } target;
  ConnectTarget(&target);
  std::vector<ReadKey> got = ReadKeys({Key(27)});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].c, 0);
  EXPECT_EQ(target.watch, 2);
}

// Pasted text: LF skipped, control characters typed as with Ctrl, a TAB kept.
TEST_F(KeyboardTest, PendingTextIsTypedBeforeRealKeys) {
  std::vector<ReadKey> got;
  Run(
      [&] {
        g_keyboard.KeyMode = kKeysCommandLine;
        g_keyboard.line_editor_active = true;
        PendingInputString.Set("a\tb\r\nc\x15\r\n");
        while (!stop) {
          uint8_t c = GetKey();
          if (g_key_record.present()) got.push_back({c, g_keyboard.edit_code, 0});
        }
      },
      {Key('z')});
  std::string chars;
  for (const ReadKey& k : got) chars += static_cast<char>(k.c);
  EXPECT_EQ(chars, std::string("a\tb\rc\x1b\rz"));
  // The characters before it are a, TAB, b, CR and c, so index 5 is the \x15, which is Ctrl-U: it
  // comes back as Escape with edit code 'C'.
  EXPECT_EQ(got[5].edit_code, 'C');
}

TEST_F(KeyboardTest, ArmedDetailTextIsTypedFirst) {
  // With false the text is not queued for typing, so PendingInputString stays inactive; the call
  // with true arms it.
  SetDetailText(std::string(2000, 'q'), false);
  EXPECT_FALSE(PendingInputString.active());
  SetDetailText("PF 1\r" + std::string(2000, 'x'), true);
  std::vector<ReadKey> got = ReadKeys({Key('z')});
  // The armed text has 5 + 2000 characters but only 1023 are typed; the last entry is the real key
  // z.
  ASSERT_EQ(got.size(), 1023u + 1);
  EXPECT_EQ(got[3].c, '1');
  EXPECT_EQ(got[4].c, '\r');
  EXPECT_EQ(got[1022].c, 'x');
  EXPECT_EQ(got[1023].c, 'z');
}

TEST_F(KeyboardTest, SavedStringsAreTypedByShiftCtrlFunctionKeys) {
  // The index is one less than the function key's number: F3 types saved[2] and F4 types saved[3].
  g_line_editor.saved[2] = "PF 1";
  std::vector<ReadKey> got =
      ReadKeys({Special(FunctionKey(3), kShiftShift | kShiftCtrl), Special(FunctionKey(4), kShiftShift | kShiftCtrl)});
  std::string chars;
  for (const ReadKey& k : got) chars += static_cast<char>(k.c);
  // The first key types nothing itself; the empty saved string 3 types nothing.
  EXPECT_EQ(chars, std::string("\0PF 1\0", 6));
}

TEST_F(KeyboardTest, InitMacroFileRunsAtTheFirstRead) {
  // The file goes into the temporary directory that SetUp made current, and it has to be there
  // before the first GetKey.
  WriteFile("init.mcr", "PF 1\n");
  g_window_input.windows_exist = true;
  std::vector<ReadKey> got = ReadKeys({Key('x')});
  std::string chars;
  for (const ReadKey& k : got) chars += static_cast<char>(k.c);
  // What is typed is a command line naming the file, not the file's contents, and it comes ahead
  // of the real key x.
  EXPECT_EQ(chars, "<init.mcr\rx");
}

TEST_F(KeyboardTest, NoInitMacroFileMeansTheUserTypesFirst) {
  g_window_input.windows_exist = true;
  std::vector<ReadKey> got = ReadKeys({Key('x')});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].c, 'x');
}

// Replay lines end at LF, CR LF or CR; directives set timing and type raw records.
TEST_F(KeyboardTest, ReplayFileLineEnds) {
  // The directive lines type no text of their own, a lower-case name is accepted, and EF gets a CR
  // although the file ends without a line end.
  WriteFile("keys.txt", "*TM_MAX 1\nA1\nB2\r\nC3\rD4\r*code 11,66,0\n*TM_KEY 2\nEF");
  ASSERT_TRUE(OpenKeyReplay("keys.txt"));
  std::vector<ReadKey> got = ReadKeys({Key('z')});
  std::string chars;
  for (const ReadKey& k : got)
    chars += k.c == 27 ? '[' + std::string(1, static_cast<char>(k.edit_code)) + ']'
                       : std::string(1, static_cast<char>(k.c));
  // *CODE 11,66,0: Shift+Ctrl with F3, the saved string 2, here empty.
  EXPECT_EQ(chars, std::string("A1\rB2\rC3\rD4\r\0EF\rz", 17));
  EXPECT_EQ(g_keyboard.replay, nullptr);
  // *TM_KEY 2: one character every two ticks.
  size_t e = got.size() - 4;
  ASSERT_EQ(got[e].c, 'E');
  // The cast keeps the difference right when the tick wraps: from 255 to 1 it gives 2, not -254.
  EXPECT_EQ(static_cast<uint8_t>(got[e + 1].tick - got[e].tick), 2);
  EXPECT_EQ(static_cast<uint8_t>(got[e + 2].tick - got[e + 1].tick), 2);
}

TEST_F(KeyboardTest, KeyLogHoldsThreeBytesPerLiveKeyAndNoPseudoKeys) {
  ASSERT_TRUE(OpenKeyLog("k.bin"));
  ReadKeys({Key('d'), Special(FunctionKey(5), kShiftShift), Special(0x8009), Key('e', kShiftCtrl)});
  CloseKeyLog();
  // In each record the character is the third byte, as 0x64 for d shows, and the shift state the
  // first. The pseudo-key 0x8009 adds nothing, so four events give nine bytes; the length is
  // passed because the bytes include zeros.
  EXPECT_EQ(ReadFile("k.bin"), std::string("\x00\x00\x64\x01\x66\x00\x10\x00\x65", 9));
}

TEST_F(KeyboardTest, FailingKeyLogWriteIsReportedOnce) {
  // On Linux /dev/full opens normally but fails each write for lack of space, so the error appears
  // only when a key is logged.
  ASSERT_TRUE(OpenKeyLog("/dev/full"));
  std::vector<ReadKey> got = ReadKeys({Key('a'), Key('b'), Key('c')});
  EXPECT_EQ(got.size(), 3u);  // the keys still arrive
  // The pending word holds the message number plus one.
  EXPECT_EQ(g_errors.PendingErrorWord, 40 + 1);  // message 40 in the status bar
  EXPECT_EQ(window.beeps, 1);                    // reported once
  EXPECT_TRUE(g_keyboard.log_failed);
}

TEST_F(KeyboardTest, MenuKeys) {
  std::vector<int> got;
  std::vector<uint8_t> chars;
  Run(
      [&] {
        for (int i = 0; i < 4; ++i) {
          uint8_t c = 0;
          got.push_back(GetMenuKey(&c));
          chars.push_back(c);
        }
      },
      {Ctrl('C'), Special(FunctionKey(2)), Key('y'), Ctrl('X')});
  // Command keys give a nonzero number; 0 means an ordinary character, which is stored through the
  // pointer.
  EXPECT_EQ(got, (std::vector<int>{1, 12, 0, 8}));
  EXPECT_EQ(chars[2], 'y');
}

TEST_F(KeyboardTest, CheckBreakKeySeesCtrlCAndEscape) {
  std::vector<int> got;
  Run(
      [&] {
        // Each reading of the clock is 1000 ms after the last, beyond the throttle's 300 and 100
        // ms, so a poll yields and can receive a scripted key.
        window.clock = [t = uint64_t{0}]() mutable { return t += 1000; };  // every poll is due
        for (int i = 0; i < 4; ++i) got.push_back(CheckBreakKey());
        // A stop request counts as a break without any key and is cleared by the call that reports
        // it.
        g_parse.stop_request = 1;
        got.push_back(CheckBreakKey());
        EXPECT_EQ(g_parse.stop_request, 0);  // taken
      },
      {Key('a'), Key(3), Key(27), Key('b')});
  EXPECT_EQ(got, (std::vector<int>{0, 1, 1, 0, 1}));
}

// The exit pseudo-key saves the state and parks the engine even inside a command that
// only polls for keys.
TEST_F(KeyboardTest, ExitPseudoKeyEndsEvenAPollingCommand) {
  ASSERT_TRUE(OpenKeyLog("k.bin"));
  AddHistory("PF 1");
  bool returned = false;
  Run(
      [&] {
        window.clock = [t = uint64_t{0}]() mutable { return t += 1000; };
        // The loop has no exit of its own: the engine is parked from inside CheckBreakKey, and Run
        // returns when it sees that status.
        for (;;) CheckBreakKey();
        returned = true;
      },
      {Key('a'), Special(kExitPseudoKey)});
  EXPECT_FALSE(returned);
  EXPECT_EQ(g_core.CoreStatus, kCoreParked);
  EXPECT_EQ(g_keyboard.log_fd, -1);
  EXPECT_EQ(ReadFile("k.bin"), "");  // only key waits log keys, never polls
  // The saved history text starts at byte 6 of the state file and ends with a zero byte.
  EXPECT_EQ(ReadFile(kStateFileName).substr(6, 5), std::string("PF 1\0", 5));
}

// The engine's waits: the throttled poll waits first after 300 ms, then every 100 ms;
// while the plug-in runs, a wait with status 13 keeps other waits from yielding for 1 s.
class WaitTest : public EngineTest {
 protected:
  // Static, so that the captureless clock lambda can read it; being shared by the tests, it is set
  // back to 0 in SetUp.
  static inline uint64_t now = 0;
  void SetUp() override {
    // The base SetUp replaces window with a new ScriptWindow, so the clock has to be set after it.
    EngineTest::SetUp();
    now = 0;
    window.clock = [] { return now; };
  }
};

TEST_F(WaitTest, ThrottledPollWaitsOnlyWhenDue) {
  std::vector<uint32_t> yields;
  Run(
      [&] {
        StartEventThrottle();
        for (uint64_t t : {0, 299, 300, 350, 399, 400, 650}) {
          now = t;
          uint32_t before = g_core.switches;
          PollGuiEventsThrottled();
          yields.push_back(g_core.switches - before);
        }
      },
      {});
  // The first wait is due at 300 and the next 100 ms later, so 399 passes without a yield and 400
  // does not; 650 is again overdue.
  EXPECT_EQ(yields, (std::vector<uint32_t>{0, 0, 1, 0, 0, 1, 1}));
}

TEST_F(WaitTest, PluginStatusWaitQuietensOtherWaits) {
  g_plugin.running_mark = true;
  std::vector<std::pair<uint32_t, int>> seen;  // yields, result
  Run(
      [&] {
        auto wait = [&](uint16_t status, uint64_t t) {
          now = t;
          uint32_t before = g_core.switches;
          int r = WaitForWindowSide(status);
          seen.push_back({g_core.switches - before, r});
        };
        wait(13, 0);
        wait(kCorePolling, 500);
        wait(kCorePolling, 1000);
        g_plugin.running_mark = false;
        wait(13, 1100);
        g_plugin.running_mark = true;
        wait(kCorePolling, 1200);
      },
      {});
  // The status 13 wait at 0 keeps the poll at 500 from yielding, and at 1000 the second is over.
  // At 1100 the mark is off, so that wait starts no quiet time and the poll at 1200 yields.
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, int>>{{1, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}}));
}

TEST_F(WaitTest, IdleKeyWaitServesTheTarget) {
  struct WaitingTarget : TargetPort {
    int hang_notices = 0;
    bool history = true;
    void ClearHangNotice() override { ++hang_notices; }
    // True is answered once only, so the wait leaves a single refresh request before it takes the
    // key.
    bool TakeHistoryRefresh() override { return std::exchange(history, false); }
  } target;
  ConnectTarget(&target);
  Run([&] { WaitForWindowSide(kCoreWaiting); }, {Key('k')});
  EXPECT_EQ(target.hang_notices, 1);
  EXPECT_EQ(requests, std::vector<uint16_t>{kReqRefreshHistory});
  EXPECT_EQ(g_key_record.character, 'k');
  EXPECT_EQ(CoreInputEvent.character, 0);  // taken
}

}  // namespace
}  // namespace zl::test
