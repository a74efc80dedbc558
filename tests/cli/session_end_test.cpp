// How a zelmaro-cli session ends and what it leaves, with real processes: a session writing
// to a file that a signal ends in a G wait (what it printed is in the file, the target was
// stopped, its state file saved, the status 128 + the signal), and two sessions in one
// folder (the second says it leaves the state file to the first and does not save).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

const fs::path kSpin = fs::path(ZL_TEST_BINARY_DIR) / "tests/fixtures/run/spin.elf";
constexpr const char* kStateFile = "ZLXQM32X.DAT";
// The second session's notice (string 54 behind the file's name).
constexpr const char* kHeldElsewhere =
    "他のZELMAROがこのフォルダの状態ファイルを使用中のため、終了時に状態を保存しません : ZLXQM32X.DAT";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder with the configuration file and the endless fixture program.
fs::path Folder(const std::string& name) {
  fs::path work = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(ZL_TEST_SOURCE_DIR) / "resources/sample/ZLXQM32X.CFG", work);
  fs::copy_file(kSpin, work / "spin.elf");
  return work;
}

// A zelmaro-cli in work reading the lines from a pipe, its output to out_name (a file). The
// pipe stays open until Finish: the session waits for more input as long as it runs.
struct Session {
  pid_t pid = -1;
  int input = -1;
};
Session Start(const fs::path& work, const std::string& lines, const std::string& out_name) {
  int in[2];
  if (::pipe(in) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(work.c_str()) != 0) ::_exit(126);
    const int out = ::open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0 || ::dup2(in[0], STDIN_FILENO) < 0)
      ::_exit(126);
    ::close(in[1]);
    ::execl(ZL_CLI_PATH, ZL_CLI_PATH, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  if (::write(in[1], lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) ADD_FAILURE() << "input";
  return {pid, in[1]};
}

// The session's input ended (a session not signalled ends by itself then) and its status.
int Finish(Session& session) {
  if (session.input >= 0) ::close(session.input);
  session.input = -1;
  int status = 0;
  ::waitpid(session.pid, &status, 0);
  return status;
}

// Waits until the file holds text (a session waiting for its target's stop shows it); false
// when it does not come within a minute, however loaded the machine.
bool WaitForText(const fs::path& file, const std::string& text) {
  for (int i = 0; i < 6000; ++i) {
    if (ReadText(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// SIGTERM (a CI job's time-out), SIGHUP (the terminal gone) and SIGINT (Ctrl-C with the output
// going to a file) in a G wait: what was printed is there, the run was stopped and its stop
// shown, the state file holds the session's lines, and the status says which signal.
TEST(SessionEnd, ASignalInAGWaitKeepsTheOutputAndSavesTheState) {
  if (!fs::exists(kSpin)) GTEST_SKIP() << "fixtures not built (no cross tools)";
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    const fs::path work = Folder("zl-signal");
    const std::string mark = "PF 'mark " + std::to_string(sig) + "'";
    Session session = Start(work, mark + "\nL spin.elf\nG\nPF 'not reached'\n", "out.txt");
    const bool waiting = WaitForText(work / "out.txt", ">G\n");
    ::kill(session.pid, waiting ? sig : SIGKILL);
    const int status = Finish(session);
    const std::string out = ReadText(work / "out.txt");
    ASSERT_TRUE(waiting) << "nothing of the session reached its file while it waited:\n" << out;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << status << "\n" << out;
    EXPECT_NE(out.find("ZELMARO Version"), std::string::npos) << out;
    EXPECT_NE(out.find("mark " + std::to_string(sig) + "\n"), std::string::npos) << out;
    // The stop of the run: the code pane at the stop, the PC row marked.
    EXPECT_NE(out.find("\n[code]>"), std::string::npos) << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
    EXPECT_NE(ReadText(work / kStateFile).find(mark), std::string::npos) << "the state file lacks the session's lines";
    if (!HasFailure()) fs::remove_all(work);
  }
}

// A second session in the folder while the first waits for its target: it says at its start
// that it leaves the state file to the first and does not write it; the first saves its own
// at its end, and a session after both saves again.
TEST(SessionEnd, ASecondSessionInTheFolderLeavesTheStateFileToTheFirst) {
  if (!fs::exists(kSpin)) GTEST_SKIP() << "fixtures not built (no cross tools)";
  const fs::path work = Folder("zl-two-sessions");
  Session first = Start(work, "PF 'first'\nL spin.elf\nG\n", "first.txt");
  const bool waiting = WaitForText(work / "first.txt", ">G\n");
  if (!waiting) {
    ::kill(first.pid, SIGKILL);
    Finish(first);
  }
  ASSERT_TRUE(waiting) << ReadText(work / "first.txt");

  Session second_session = Start(work, "PF 'second'\n", "second.txt");
  const int second = Finish(second_session);
  const std::string second_out = ReadText(work / "second.txt");
  EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0) << second_out;
  EXPECT_NE(second_out.find(kHeldElsewhere), std::string::npos) << second_out;
  EXPECT_NE(second_out.find("second\n"), std::string::npos) << second_out;
  EXPECT_FALSE(fs::exists(work / kStateFile)) << "the second session wrote the state file";

  ::kill(first.pid, SIGTERM);
  Finish(first);
  std::string state = ReadText(work / kStateFile);
  EXPECT_NE(state.find("PF 'first'"), std::string::npos);
  EXPECT_EQ(state.find("PF 'second'"), std::string::npos);

  Session third_session = Start(work, "PF 'third'\n", "third.txt");
  const int third = Finish(third_session);
  const std::string third_out = ReadText(work / "third.txt");
  EXPECT_TRUE(WIFEXITED(third) && WEXITSTATUS(third) == 0) << third_out;
  EXPECT_EQ(third_out.find(kHeldElsewhere), std::string::npos) << third_out;
  state = ReadText(work / kStateFile);
  EXPECT_NE(state.find("PF 'first'"), std::string::npos);
  EXPECT_NE(state.find("PF 'third'"), std::string::npos);
  if (!HasFailure()) fs::remove_all(work);
}

}  // namespace
