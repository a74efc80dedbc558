/*
 * Checks where text given to the engine's output functions ends up: in a line collector, a capture
 * buffer, a secondary pane, or on the console together with the log. The fixture opens a new log
 * for each test. RunInEngine runs a lambda inside the engine and returns what it printed, the
 * message boxes, the requests and whether it aborted, which the tests compare with the log and the
 * global state. Some tests call the same functions outside the engine, where errors, refresh
 * requests and capture take another path.
 */
#include "engine/output.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/codec.h"
#include "engine/command_file.h"
#include "engine/input.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output_log.h"
#include "engine/strings.h"
#include "engine_harness.h"

namespace zl {
namespace {

using test::ResetEngineState;
using test::RunInEngine;

// Every test runs with an output log open; log() is what reached it.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    // The process id in the name keeps test programs running side by side from writing to one log.
    log_path_ = ::testing::TempDir() + "zl_output_" + std::to_string(::getpid()) + ".log";
    ASSERT_TRUE(OpenOutputLog(log_path_, LogOpenMode::kCreate));
  }
  void TearDown() override {
    // The abort test has closed both files by this point, so this call must also work with nothing
    // open.
    CloseCommandFileAndLog();
    std::remove(log_path_.c_str());
    ResetEngineState();
  }
  // Reads the file while the log is still open, so the output must already have been written
  // through. A file that cannot be opened also gives "", which an expectation of an empty log
  // would not notice.
  std::string log() const {
    std::ifstream in(log_path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string log_path_;
};

// A target whose memory holds "mem" at address 0.
class TextTarget : public TargetPort {
 public:
  bool ReadByte(uint32_t address, uint8_t* out) override {
    // Addresses 0 to 2 give the letters and all higher ones 0, so a string read from address 0
    // ends after three characters.
    static const char kText[] = "mem";
    *out = address >= 3 ? 0 : static_cast<uint8_t>(kText[address]);
    return true;
  }
};

TEST_F(OutputTest, CaptureTakesOutputBeforeConsoleAndLog) {
  char buf[256];
  auto run = RunInEngine([&] {
    ArmCapture(buf, sizeof buf);
    PrintAddress(0x1234);
    EndCapture();
  });
  EXPECT_STREQ(buf, "00001234 ");
  EXPECT_EQ(run.printed, "");
  EXPECT_EQ(log(), "");
}

TEST_F(OutputTest, CaptureIsCutAtConsoleWidthLessOne) {
  char buf[400];
  RunInEngine([&] {
    ArmCapture(buf, sizeof buf);
    OutString(std::string(250, 'a'));
    EndCapture();
  });
  // The buffer has room for all 250 characters, so it is the console width that cuts the text
  // here.
  EXPECT_EQ(std::string(buf).size(), static_cast<size_t>(g_screen.ConsoleColumns - 1));
  // A small buffer bounds the capture too.
  char small[8];
  // Eight bytes hold seven characters and the closing NUL.
  ArmCapture(small, sizeof small);
  OutString("0123456789");
  EndCapture();
  EXPECT_STREQ(small, "0123456");
}

TEST_F(OutputTest, CaptureOutsideEngineDropsColourEscapes) {
  char buf[32];
  ArmCapture(buf, sizeof buf);
  // The literal is split because "\x04b" would be read as one hexadecimal escape. Just the bytes
  // 0xFF and 0xFE are dropped; the colour number 4 stays in the buffer.
  OutString("a\xFF\x04" "b\xFE" "c");
  EndCapture();
  EXPECT_STREQ(buf, "a\x04" "bc");
}

TEST_F(OutputTest, LineCollectorComesFirst) {
  char capture[32];
  char lines[64] = {};
  ArmCapture(capture, sizeof capture);
  // Started after the capture, yet it takes the text first, and the capture stays empty.
  StartLineCollector(lines, sizeof lines);
  OutString("ab\tc\n\nxy\r\n");
  uint16_t n = StopLineCollector();
  EndCapture();
  EXPECT_EQ(n, 2);
  // The tab fills up to column 8, so the first line is 2 + 6 + 1 = 9 characters. With its NUL,
  // "xy" and another NUL that makes 13 bytes. The empty line is neither stored nor counted, and
  // the CR is dropped.
  EXPECT_EQ(std::string(lines, 13), std::string("ab      c\0xy\0", 13));
  EXPECT_STREQ(capture, "");
}

TEST_F(OutputTest, LineCollectorIsBounded) {
  char lines[8];
  StartLineCollector(lines, sizeof lines);
  OutString("0123456789abc\n");
  StopLineCollector();
  // Text fills all eight bytes and leaves no NUL, so the buffer is compared by length and not as a
  // C string.
  EXPECT_EQ(std::string(lines, 8), "01234567");
}

TEST_F(OutputTest, ConsoleAndLogSinks) {
  auto run = RunInEngine([] { OutString("a\x01\xFF\x04" "b\xFE\tc\n"); });
  EXPECT_EQ(run.printed, "a\x01\xFF\x04" "b\xFE\tc\n");
  EXPECT_EQ(log(), "ab\tc\r\n");  // characters 1-7 and the colour escapes never reach the log
  EXPECT_EQ(g_output.LastOutChar, '\n');
}

TEST_F(OutputTest, ConsoleOffDropsEverything) {
  auto run = RunInEngine([] {
    // Switching the console off silences the log as well.
    g_output.ConsoleOutputOn = 0;
    OutString("hidden");
  });
  EXPECT_EQ(run.printed, "");
  EXPECT_EQ(log(), "");
}

TEST_F(OutputTest, SecondaryPaneTakesOutputDirectly) {
  auto run = RunInEngine([] {
    // A second argument of 0 enters the pane and 1 leaves it. The text goes straight into the
    // cells of row 0 and can still be read after the pane is left.
    PushViewport(7, 0);
    LocateCursor(0, 0);
    OutString("pane");
    PushViewport(7, 1);
  });
  EXPECT_EQ(run.printed, "");
  EXPECT_EQ(RowText(0), "pane");
  EXPECT_EQ(log(), "");
}

TEST_F(OutputTest, PrintHelpers) {
  auto run = RunInEngine([] {
    PrintAlignedNumber("12");
    PrintAlignedNumber("-3");
    PrintNewLineAddress(0xABCDEF);
    // "あい" is two double-byte characters; column 1 splits the first.
    std::string text = Utf8ToCp932("あい");
    OutChar('|');
    PrintFromColumn(text.c_str(), 1);
    OutChar('|');
    PrintFromColumn(text.c_str(), 2);
    OutChar('|');
    PrintFromColumn("abc", 9);
    OutChar('|');
  });
  std::string ai = Utf8ToCp932("あい");
  // "12" comes after five blanks and "-3" after four. From column 1 the cut character's second
  // half becomes one blank; from column 2 the second character starts whole; column 9 lies past
  // the end of "abc" and prints nothing, hence "||".
  EXPECT_EQ(run.printed, "     12    -3\n00ABCDEF |" + std::string(" ") + ai.substr(2) + "|" + ai.substr(2) + "||");
}

TEST_F(OutputTest, ReportCommandErrorPrintsInsideEngine) {
  auto run = RunInEngine([] { ReportCommandError(kMsgCommandError); });
  EXPECT_EQ(run.printed, MessageText(kMsgCommandError));
  EXPECT_EQ(g_parse.CommandErrorFlag, 1);
}

TEST_F(OutputTest, ReportCommandErrorOutsideLeavesPendingMessage) {
  // With no engine running nothing is printed: the message waits as a number, while the error flag
  // is set at once.
  ReportCommandError(kMsgBuiltinName);
  EXPECT_EQ(g_output.pending_message, 7);
  EXPECT_EQ(g_parse.CommandErrorFlag, 1);
}

TEST_F(OutputTest, ReportCommandErrorDetailTextAndMessageBoxes) {
  SetDetailText("probe said no");
  // -1 selects the text given to SetDetailText instead of a numbered message.
  auto run = RunInEngine([] { ReportCommandError(-1); });
  EXPECT_EQ(run.printed, "\nprobe said no");

  auto boxed = RunInEngine([] {
    g_output.MessageBoxErrors = 1;
    ReportCommandError(kMsgMacroStoreFull);
  });
  EXPECT_EQ(boxed.printed, "");
  ASSERT_EQ(boxed.boxes.size(), 1u);
  EXPECT_EQ(boxed.boxes[0], MessageText(kMsgMacroStoreFull));
}

TEST_F(OutputTest, AbortWithMessageCleansUp) {
  const std::string commands = ::testing::TempDir() + "zl_output_" + std::to_string(::getpid()) + ".cmd";
  { std::ofstream(commands) << "PF 1\n"; }
  ASSERT_TRUE(OpenCommandFile(commands));
  char buf[64];
  // Stays false because AbortWithMessage leaves the lambda and does not return to it.
  bool after_abort_ran = false;
  auto run = RunInEngine([&] {
    // From here to the abort each line leaves something to undo: waiting input, echo off, an armed
    // capture and a silent console.
    PendingInputString.Set("rest\r");
    g_output.MacroEcho = 0;
    ArmCapture(buf, sizeof buf);
    OutString("partial");
    g_output.ConsoleOutputOn = 0;
    AbortWithMessage(kMsgMacroStoreFull);
    after_abort_ran = true;
  });
  std::remove(commands.c_str());
  EXPECT_TRUE(run.aborted);
  EXPECT_FALSE(after_abort_ran);
  EXPECT_FALSE(IsCommandFileOpen());  // the "<" file and the log are closed
  EXPECT_FALSE(IsOutputLogOpen());
  EXPECT_STREQ(buf, "partial");  // the capture was ended with its NUL
  EXPECT_EQ(g_output.capture, nullptr);
  EXPECT_FALSE(PendingInputString.active());
  // Output is dropped while this is 0, so the abort has to set it before it can print the message.
  EXPECT_EQ(g_output.ConsoleOutputOn, 1);
  EXPECT_EQ(g_output.MacroEcho, 1);
  EXPECT_EQ(run.printed, MessageText(kMsgMacroStoreFull));  // reported on the console, not into the capture
  EXPECT_EQ(g_parse.CommandErrorFlag, 1);
}

TEST_F(OutputTest, AbortWithCommandErrorClearsTheFlag) {
  auto run = RunInEngine([] { AbortWithMessage(kMsgCommandError); });
  EXPECT_TRUE(run.aborted);
  EXPECT_EQ(run.printed, MessageText(kMsgCommandError));
  // Other messages leave the flag at 1 after an abort, as the test above shows; this one ends with
  // 0.
  EXPECT_EQ(g_parse.CommandErrorFlag, 0);
}

TEST_F(OutputTest, RequestRefreshPostsOnlyInsideEngine) {
  RequestRefresh();
  EXPECT_EQ(g_gui_request.CoreRequest, 0);
  auto run = RunInEngine([] { RequestRefresh(); });
  EXPECT_EQ(run.requests, std::vector<uint16_t>{kReqRefreshData});
}

TEST_F(OutputTest, PrintMessageWithEscapeAmpReadsTarget) {
  TextTarget target;
  ConnectTarget(&target);
  auto run = RunInEngine([] {
    // Now "&" starts a conversion and "%" is plain text: "&d" prints 7, and "&s" takes 0 as a
    // target address and reads "mem" through ReadByte.
    g_output.FormatEscapeAmp = 1;
    PrintMessage("%d=&d,&s", {7, 0});
    g_output.FormatEscapeAmp = 0;
  });
  // The target lives on this function's stack, so it is disconnected before it goes away.
  ConnectTarget(nullptr);
  EXPECT_EQ(run.printed, "%d=7,mem");
}

}  // namespace
}  // namespace zl
