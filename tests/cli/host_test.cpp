#include "cli/host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/screen.h"
#include "engine/wait.h"
#include "wiring/state_registry.h"

namespace zl {
namespace {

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

// A small engine: "box" asks a question, other lines are printed back in brackets.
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
    } else {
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
    dir_ = std::filesystem::temp_directory_path() / ("zl_host_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path old_dir_, dir_;
};

TEST_F(HostTest, LinesGoInAndCommandPaneTextComesOutAsUtf8) {
  std::istringstream in("abc\r\n日本語\n\xB1\xB2\nbox\nbox\n");
  std::ostringstream out;
  HostOptions options;
  options.answers = "Y";
  HeadlessHost host(in, out, options);
  EXPECT_EQ(host.Run(TestEngine), 0);
  EXPECT_EQ(out.str(),
            "[abcX\n"
            "[日本語X\n"
            "[ｱｲX\n"
            "[box] Continue?\n"
            "yes\n"
            "[box] Continue?\n"
            "no\n");
  EXPECT_EQ(g_core.CoreStatus, kCoreParked);
}

TEST_F(HostTest, TheBinaryRunsWithTheBuiltInEngine) {
  std::string cmd = std::string("printf 'first\\nsecond\\n' | ") + ZL_CLI_PATH + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  EXPECT_NE(text.find("first"), std::string::npos) << text;
  EXPECT_NE(text.find("second"), std::string::npos) << text;
}

}  // namespace
}  // namespace zl
