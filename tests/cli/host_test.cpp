/*
 * Runs the headless host against a small scripted engine and compares the console text, exit
 * status and engine state with fixed expectations. Input lines reach the engine as keystrokes, and
 * what it prints, asks or reports comes back through the host's output stream. The engine state is
 * global, so the fixture resets it around each test and works in a temporary folder. The last test
 * starts the real command-line program through a pipe instead.
 */
#include "cli/host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/coroutine.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/output.h"
#include "engine/screen.h"
#include "engine/wait.h"
#include "probe/prb_test.h"
#include "target/probe_link.h"
#include "wiring/state_registry.h"

namespace zl {
namespace {

// The unsigned loop variable keeps bytes from 0x80 up positive when they are passed on, which
// matters for the Japanese text.
void Print(const std::string& s) {
  for (unsigned char c : s) ConsoleOut(c);
}

// Reads a line from the keyboard without echo; the host's exit key ends the engine.
bool ReadLine(std::string* line) {
  line->clear();
  for (;;) {
    uint8_t c = WaitForInput();
    if (c == '\r') return true;
    line->push_back(static_cast<char>(c));
  }
}

// A small engine: "box" asks a question, "status" and "text" report to the status bar,
// other lines are printed back in brackets.
void TestEngine() {
  AllocScreenBuffers();
  SetConsoleLayout(40, 30);
  SelectCommandPane();
  LocateCursor(0, 38);
  std::string line;
  while (ReadLine(&line)) {
    if (line == "box") {
      g_gui_request.text = "\n Continue?";
      uint32_t answer = PostGuiRequest(kReqMessageBox);
      Print(answer ? "yes\n" : "no\n");
    } else if (line == "status") {
      // The report falls in the middle of a printed line, so the test can see that the host does
      // not split that line.
      Print("half a line ");
      ReportError(5, kReportStatus);
      Print("and the rest\n");
    } else if (line == "text") {
      Print("before ");
      PostMessageText(0, "waits until shown");
      Print("after\n");
    } else {
      // The backspace makes X overwrite the closing bracket: line abc shows as [abcX, which proves
      // that cursor movement reaches the host's text.
      Print("[" + line + "]\bX\n");
    }
  }
  g_gui_request.CoreRequest = kReqClose;
  FinishEngine();
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAllState();
    // The exit writes the engine state file into the current directory.
    old_dir_ = std::filesystem::current_path();
    // The process id keeps test programs running side by side out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("zl_host_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    ResetAllState();
    probetest::ResetAll();
    // Leaves the folder before it is deleted, so that the process does not stay in a directory
    // that is gone.
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path old_dir_, dir_;
};

TEST_F(HostTest, LinesGoInAndCommandPaneTextComesOutAsUtf8) {
  // Covers a CR LF ending, UTF-8 text, and the bytes B1 B2, which are not valid UTF-8 and come out
  // as the half-width katakana they are in Shift-JIS. The CR LF must not produce an extra empty
  // line.
  std::istringstream in("abc\r\n日本語\n\xB1\xB2\nbox\nbox\n");
  std::ostringstream out;
  HostOptions options;
  // One answer for two boxes: the first gets yes, and the second gets no because the answers have
  // run out.
  options.answers = "Y";
  HeadlessHost host(in, out, options);
  EXPECT_EQ(host.Run(TestEngine), 0);
  EXPECT_EQ(out.str(),
            "[abcX\n"
            "[日本語X\n"
            "[ｱｲX\n"
            "[box ZELMARO ERROR] Continue?\n"
            "yes\n"
            "[box ZELMARO ERROR] Continue?\n"
            "no\n");
  EXPECT_EQ(g_core.CoreStatus, kCoreParked);
}

TEST_F(HostTest, StatusTextsGoOnMarkedLinesWithoutBreakingTheEnginesLine) {
  std::istringstream in("status\ntext\n");
  std::ostringstream out;
  HeadlessHost host(in, out, HostOptions{});
  EXPECT_EQ(host.Run(TestEngine), 0);
  // A report is seen when the engine next yields: at the key wait after the line, or at
  // once for a report that waits until it is shown, under the line the engine is printing.
  EXPECT_EQ(out.str(),
            "half a line and the rest\n"
            "[status] ﾀｰｹﾞｯﾄCPUは実行中です\n"
            "before after\n"
            "[status] waits until shown\n");
}

TEST_F(HostTest, TheQuitQuestionEndsTheProgramWithoutResumingTheEngine) {
  std::istringstream in("box\nnever\n");
  std::ostringstream out;
  HostOptions options;
  options.answers = "Y";
  g_core.QuitFlag = 2;  // the pending message offers to end the program
  HeadlessHost host(in, out, options);
  // Status 1 marks the ended program. The output has neither "yes" nor "no" after the box, which
  // shows that the engine did not get its answer back.
  EXPECT_EQ(host.Run(TestEngine), 1);
  EXPECT_EQ(out.str(), "[box ZELMARO ERROR] Continue?\nZELMAROを終了してもよいですか？\n");
  EXPECT_EQ(g_core.QuitFlag, 1);
}

TEST_F(HostTest, ThePendingMessageAsksWhetherToReinitialise) {
  // The re-initialisation runs on the simulated probe (PrbInit) with the configuration
  // file of the folder.
  std::ofstream("ZLXQM32X.CFG") << "; every address is valid\n";
  // Message 800 asks, and only the answer Y leads to a probe initialisation; 809 announces a CPU
  // reset and causes none even with Y.
  struct Case {
    int16_t message;
    const char* answers;
    const char* box;
    int reinits;
  } cases[] = {
      {800, "Y", "[box System Error] ﾀｰｹﾞｯﾄCPUがﾊﾝｸﾞｱｯﾌﾟしました\nZELMAROを初期化してもよいですか？\n", 1},
      {800, "N", "[box System Error] ﾀｰｹﾞｯﾄCPUがﾊﾝｸﾞｱｯﾌﾟしました\nZELMAROを初期化してもよいですか？\n", 0},
      {809, "Y", "[box System Error] プログラムが正しく実行できませんでした\nCPUをリセットします\n", 0},
  };
  for (const Case& c : cases) {
    probetest::RecordCalls(true);
    // Cleared for each case, since the count below must cover this run alone.
    probetest::ClearCallLog();
    std::istringstream in("x\n");
    std::ostringstream out;
    HostOptions options;
    options.answers = c.answers;
    options.open_probe = true;
    g_output.pending_message = c.message;
    HeadlessHost host(in, out, options);
    EXPECT_EQ(host.Run(TestEngine), 0);
    // The box comes before the engine's first line, and the engine still handles that line
    // whatever the answer was.
    EXPECT_EQ(out.str(), std::string(c.box) + "[xX\n") << c.message;
    const std::vector<probetest::Call> log = probetest::CallLog();
    // Opening the probe at the start does not add an Init call, as the case with answer N expects
    // 0; the count therefore shows re-initialisations only.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const probetest::Call& call) { return call.fn == probetest::Fn::Init; }),
              c.reinits)
        << c.message;
    // The message is used up by the run, so it is not asked a second time.
    EXPECT_EQ(g_output.pending_message, 0);
  }
}

TEST_F(HostTest, AFailedProbeOpenNeverStartsTheEngine) {
  // The injected time-out must show up twice: as a box on the console and as a line on the
  // separate error stream.
  probetest::InjectFault(probetest::Fn::Open, kPrbErrTimeout);
  std::istringstream in("never\n");
  std::ostringstream out, err;
  HostOptions options;
  options.open_probe = true;
  HeadlessHost host(in, out, options, &err);
  EXPECT_EQ(host.Run(TestEngine), 1);
  EXPECT_EQ(out.str(), "[box ZELMARO ERROR] Probe does not answer (time-out)\nExit ZELMARO\n");
  EXPECT_EQ(err.str(), "zelmaro-cli: cannot open the probe: Probe does not answer (time-out)\n");
  EXPECT_EQ(g_core.switches, 0u);  // never resumed
  EXPECT_EQ(g_probe.ProbeHandle, 0u);
}

TEST_F(HostTest, TheBinaryRunsWithTheBuiltInEngine) {
  // Written to the current directory, which SetUp made the temporary folder; the child process
  // inherits it and finds the file there.
  std::ofstream("ZLXQM32X.CFG") << "; every address is valid\n";
  // The shell returns the status of the last command in a pipe, so the pclose check below judges
  // the program and not printf.
  std::string cmd = std::string("printf 'first\\nsecond\\n' | ") + ZL_CLI_PATH + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  // Looks only for the two words, so that prompts and other screen text around them do not matter.
  EXPECT_NE(text.find("first"), std::string::npos) << text;
  EXPECT_NE(text.find("second"), std::string::npos) << text;
}

}  // namespace
}  // namespace zl
