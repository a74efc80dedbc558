/*
 * Drives built-in commands and the readers that take their arguments apart. Command lines go
 * through the macro lookup to the dispatcher, either directly or inside the engine, where the
 * harness collects the printed text and the window requests. The readers are called on a text
 * placed in the execute buffer and share a cursor and an error flag with the commands. That flag
 * outlasts a command, so tests that go on after an error clear it first.
 */
#include "engine/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/builtin_table.h"
#include "engine/messages.h"
#include "engine/strings.h"
#include "engine_harness.h"

namespace zl {
namespace {

using test::ResetEngineState;
using test::RunInEngine;

// A target and a symbol store that count what the dispatcher asks of them.
struct CountingTarget : TargetPort {
  int end_command = 0, flushes = 0;
  int16_t state_in_banner = -1;  // InterpreterState while VER prints the probe's line
  void EndCommand() override { ++end_command; }
  void FlushFlash() override { ++flushes; }
  void PrintProbeVersion() override { state_in_banner = g_parse.InterpreterState; }
  // Stands for a failing memory access: the abort unwinds the caller, so no value is ever
  // returned.
  bool ReadWord(uint32_t, uint32_t*) override { AbortCommand(); }
};
struct CountingSymbols : SymbolPort {
  int end_command = 0;
  void EndCommand() override { ++end_command; }
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    LoadBuiltinDefinitions();
  }
  void TearDown() override { ResetEngineState(); }
};

// Runs a command line the way the line executor hands it over.
void RunLine(const std::string& line) {
  // A word that is not found, or is found but not built in, goes on as kCodeNoMatch. The length of
  // the found name is passed along with the whole line; for an unknown word it is 0.
  MacroEntry e = FindMacro(line);
  RunBuiltinCommand(e && e.builtin ? e.code : static_cast<uint8_t>(kCodeNoMatch), line, e ? e.name.size() : 0);
}

TEST_F(DispatchTest, CodesWithoutAHandlerAnswerWithCommandError) {
  // Dispatching such a code reports message 34 (outside the engine: as the pending message).
  for (int code = 0xA0; code <= 0xFF; ++code) {
    // Codes that have a handler of their own are left out; running them here could do real work.
    if (CommandHandlerFor(static_cast<uint8_t>(code)) != CommandError) continue;
    g_parse.CommandErrorFlag = 0;
    g_output.pending_message = 0;
    // A value other than 0, so that the check below sees it being cleared.
    g_parse.CommandHelpCode = 5;
    // The text must not be empty, since an empty line runs nothing and would report no error.
    SetParseText("X 1");
    DispatchCommand(static_cast<uint8_t>(code));
    EXPECT_EQ(g_parse.CommandErrorFlag, 1) << std::hex << code;
    // The pending message is kept as its number plus one, 34 + 1 = 35, which leaves 0 for none.
    EXPECT_EQ(g_output.pending_message, 35) << std::hex << code;
    EXPECT_EQ(g_parse.CommandHelpCode, 0);
  }
}

TEST_F(DispatchTest, ControlCodesAndEmptyLines) {
  SetParseText("X");
  DispatchCommand(0x95);  // a control word is not a dispatched command
  EXPECT_EQ(g_parse.CommandErrorFlag, 1);
  g_parse.CommandErrorFlag = 0;
  SetParseText("");
  DispatchCommand(0xFF);  // nothing runs for an empty line
  EXPECT_EQ(g_parse.CommandErrorFlag, 0);
}

TEST_F(DispatchTest, AfterEveryCommandTheTargetAndTheStoreCleanUp) {
  CountingTarget target;
  CountingSymbols symbols;
  ConnectTarget(&target);
  ConnectSymbols(&symbols);
  RunLine("VER");
  // The state is 1 while a built-in runs and back at 0 afterwards; the fake target samples it from
  // inside VER.
  EXPECT_EQ(target.state_in_banner, 1);
  EXPECT_EQ(g_parse.InterpreterState, 0);
  RunLine("ZZZ");
  // The unknown word counts as well: two lines, two clean-ups on each port.
  EXPECT_EQ(target.end_command, 2);
  EXPECT_EQ(symbols.end_command, 2);
}

TEST_F(DispatchTest, UnknownWordAndRefusedWordsPrintCommandError) {
  for (const char* line : {"ZZZ", "!", "RTC", "FS 1", "PROF", "RTM", "%JNX"}) {
    auto run = RunInEngine([line] { RunLine(line); });
    EXPECT_EQ(run.printed, MessageText(kMsgCommandError)) << line;
    EXPECT_EQ(g_parse.CommandErrorFlag, 1) << line;
  }
  // Still set by the refused words above; MEM must leave it clear by itself.
  g_parse.CommandErrorFlag = 0;
  auto mem = RunInEngine([] { RunLine("MEM 1,2"); });
  EXPECT_EQ(mem.printed, "");
  EXPECT_EQ(g_parse.CommandErrorFlag, 0);
}

TEST_F(DispatchTest, PromptCommand) {
  RunLine("PRMPT #");
  EXPECT_EQ(g_settings.PromptChar, '#');
  RunLine("PRMPT");
  EXPECT_EQ(g_settings.PromptChar, '#');
  // The command word matches in either case, the blanks before the argument are skipped, and only
  // the first character of "$x" is taken.
  RunLine("prmpt   $x");
  EXPECT_EQ(g_settings.PromptChar, '$');
}

TEST_F(DispatchTest, RadixCommand) {
  // The argument of N is read as decimal although the radix is still 16; read in the current
  // radix, "10" would mean 16.
  auto run = RunInEngine([] { RunLine("N 10"); });
  EXPECT_EQ(g_parse.InputRadix, 10);
  EXPECT_EQ(std::count(run.requests.begin(), run.requests.end(), kReqRefreshData), 1);
  RunLine("N 16");
  EXPECT_EQ(g_parse.InputRadix, 16);
  auto bad = RunInEngine([] { RunLine("N 8"); });
  EXPECT_EQ(bad.printed, MessageText(kMsgBadData));
  EXPECT_EQ(g_parse.InputRadix, 16);
  // A refused radix changes nothing, so the data windows are not asked to refresh.
  EXPECT_EQ(std::count(bad.requests.begin(), bad.requests.end(), kReqRefreshData), 0);
}

TEST_F(DispatchTest, ExitPostsCloseAndCarriesOnWhenRefused) {
  CountingTarget target;
  ConnectTarget(&target);
  bool after = false;
  auto run = RunInEngine([&] {
    RunLine("EXIT");
    after = true;
  });
  EXPECT_EQ(target.flushes, 1);
  EXPECT_EQ(run.requests, std::vector<uint16_t>{kReqClose});
  // The harness answers requests with 0 and keeps the engine going, so EXIT returns to its caller
  // like another command.
  EXPECT_TRUE(after);
}

TEST_F(DispatchTest, HelpPostsTopicOfBuiltin) {
  auto run = RunInEngine([] {
    RunLine("HELP D");
    // p1 is read right after each command, before the next request overwrites it. Q has no topic,
    // yet the request is still posted, with 0.
    EXPECT_EQ(g_gui_request.p1, 0x23u);
    RunLine("HELP Q");
    EXPECT_EQ(g_gui_request.p1, 0u);
  });
  EXPECT_EQ(run.requests, (std::vector<uint16_t>{kReqHelpTopic, kReqHelpTopic}));
}

TEST_F(DispatchTest, TimeCommandPrintsTimeAndLap) {
  auto run = RunInEngine([] { RunLine("TIME CLR"); });
  // The time of day varies, so only the length and the fixed parts are compared. The newline and
  // the 12 characters of the time make 13, where the lap text begins.
  ASSERT_EQ(run.printed.size(), std::string("\n00:00:00.000  (LapTime= 0.000 sec)").size());
  EXPECT_EQ(run.printed.substr(13), "  (LapTime= 0.000 sec)");
  EXPECT_EQ(run.printed[3], ':');
}

// --- argument readers ---

TEST_F(DispatchTest, ArgumentReadersOnDumpLine) {
  SetParseText("D 1000,20");
  // Steps over the command letter; the readers expect the cursor behind it. NextArgValue then
  // passes the comma itself.
  g_parse.ParseCursor += 1;
  EXPECT_EQ(ArgAddress(), 0x1000u);
  EXPECT_EQ(NextArgValue(), 0x20u);
  EXPECT_EQ(g_parse.CommandErrorFlag, 0);
  EXPECT_EQ(*g_parse.ParseCursor, '\0');
}

TEST_F(DispatchTest, EvalArgumentScanning) {
  struct {
    const char* text;
    uint32_t value;
    const char* rest;  // where the cursor stops
    int error;
  } cases[] = {
      {"  10 20", 0x10, " 20", 0},
      {"(1,2),3", 2, ",3", 0},            // a comma inside parentheses belongs to the argument
      {"'a,b' x", 0x612C62, " x", 0},     // and one inside a quote
      {"(1+2", 0, "", 1},                 // unclosed: the error flag
      {"'ab", 0, "", 1},
      {"8/D", 8, "/D", 0},
      {"8/d,1", 8, "/d,1", 0},
      {"8/2", 4, "", 0},
      {"5;x", 5, ";x", 0},
      {"1\t2", 1, "\t2", 0},
      {"1)+2", 1, ")+2", 0},              // a stray ")" ends the expression
      {"'\\'',1", 0x27, ",1", 0},         // an escaped quote does not end the quote
  };
  // Characters in quotes pack with the first one highest: 'a,b' gives 0x61, 0x2C, 0x62. A slash
  // before D or d ends the argument instead of dividing by the hex digit, while 8/2 still divides
  // to 4. After an unclosed parenthesis or quote the cursor is at the end of the text and the
  // value does not count.
  for (const auto& c : cases) {
    g_parse.CommandErrorFlag = 0;
    SetParseText(c.text);
    uint32_t v = EvalArgument();
    EXPECT_EQ(g_parse.CommandErrorFlag, c.error) << c.text;
    if (!c.error) {
      EXPECT_EQ(v, c.value) << c.text;
    }
    EXPECT_STREQ(g_parse.ParseCursor, c.rest) << c.text;
    EXPECT_STREQ(g_parse.ExecuteBuffer, c.text) << "the text is put back";
  }
}

TEST_F(DispatchTest, AbortedEvaluationLeavesTheTextWhole) {
  CountingTarget target;  // its memory reads abort
  ConnectTarget(&target);
  SetParseText("*100,2");
  // "*100" reads memory, which the fake target answers with an abort. The buffer must be whole
  // after that way out too, with the comma and the second argument in place.
  EXPECT_FALSE(RunAbortable([] { ArgValue(); }));
  EXPECT_STREQ(g_parse.ExecuteBuffer, "*100,2");
}

TEST_F(DispatchTest, ColonEndsArgumentWhenSet) {
  SetParseText("12:34");
  g_parse.ColonEndsArgument = 1;
  // Without the flag set above, the colon would not be promised to end the argument; with it the
  // cursor stays on the colon for the caller.
  EXPECT_EQ(EvalArgument(), 0x12u);
  EXPECT_STREQ(g_parse.ParseCursor, ":34");
}

TEST_F(DispatchTest, ReadersDoNothingWhileErrorIsSet) {
  SetParseText("5");
  g_parse.CommandErrorFlag = 1;
  EXPECT_EQ(ArgValue(), 0u);
  EXPECT_EQ(ArgDecimal(), 0u);
  // The cursor has not moved either, so after a first error the rest of the line stays unread.
  EXPECT_STREQ(g_parse.ParseCursor, "5");
}

TEST_F(DispatchTest, ArgDecimal) {
  SetParseText("10");
  EXPECT_EQ(ArgDecimal(), 10u);
  // Reading as decimal must not leak into the radix that later arguments use.
  EXPECT_EQ(g_parse.InputRadix, 16);
  SetParseText("$10");
  EXPECT_EQ(ArgDecimal(), 16u);
  SetParseText("@101+10");  // a prefixed argument reads in the current radix
  // The prefix covers only its own number: binary 101 is 5, and the 10 after the plus sign is read
  // in radix 16.
  EXPECT_EQ(ArgDecimal(), 5u + 16u);
}

TEST_F(DispatchTest, SizeLetterKeywordAndEnds) {
  SetParseText("W 1");
  EXPECT_EQ(ParseSizeLetter(), 'W');
  EXPECT_STREQ(g_parse.ParseCursor, " 1");
  // No letter at the cursor gives the default B and consumes nothing.
  EXPECT_EQ(ParseSizeLetter(), 'B');
  EXPECT_STREQ(g_parse.ParseCursor, " 1");
  SetParseText("l");
  EXPECT_EQ(ParseSizeLetter(), 'L');

  SetParseText("clr x");
  // MatchKeyword returns 0 for a match and 1 for a mismatch. A mismatch leaves the cursor alone,
  // so a caller can try one keyword after another.
  EXPECT_EQ(MatchKeyword("CLX"), 1);
  EXPECT_STREQ(g_parse.ParseCursor, "clr x");
  EXPECT_EQ(MatchKeyword("CLR"), 0);
  EXPECT_STREQ(g_parse.ParseCursor, " x");
  EXPECT_EQ(AtArgumentsEnd(), 0);
  SetParseText(".");
  // A lone dot counts as the end of the arguments, just as the end of the text does.
  EXPECT_EQ(AtArgumentsEnd(), 1);
  EXPECT_EQ(AtDotOrEnd(), 1);
}

TEST_F(DispatchTest, ParseFloatArgument) {
  double d = 0;
  SetParseText(" +1.5e2,x");
  EXPECT_DOUBLE_EQ(ParseFloatArgument(&d), 150.0);
  EXPECT_STREQ(g_parse.ParseCursor, ",x");
  SetParseText("-2.25)");
  EXPECT_DOUBLE_EQ(ParseFloatArgument(&d), -2.25);
  // Rejected in turn: a trailing letter, no digits at all, an exponent without digits, and a
  // doubled sign.
  for (const char* bad : {"1.5x", "abc", "1e", "--1"}) {
    g_parse.CommandErrorFlag = 0;
    SetParseText(bad);
    ParseFloatArgument(&d);
    EXPECT_EQ(g_parse.CommandErrorFlag, 1) << bad;
  }
}

}  // namespace
}  // namespace zl
