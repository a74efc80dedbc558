// Random command lines from the engine's own vocabulary, with "!" recalls, command files
// and start-up options whose values are out of range: the program must neither crash nor
// trip the sanitizers, and must still answer at the end. (Loop words are left out: a
// random condition may loop for ever, as a typed one may.) A command file that includes
// itself runs until the break key stops it.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Random lines, some of which run the command file `include` (none when empty); with close,
// the blocks left open are closed and the last line shows that the engine still answers.
std::string RandomLines(unsigned seed, int count, const std::string& include, bool close) {
  static const std::vector<std::string> words = {
      "{", "}", "IF{", "}ELSE{", "}ELSEIF{", "}WHILE", "REPEAT{", "KILL", "MLIST",
      "BREAK", ".", "SALL", "LALL", "PF", "PRINTF", "*", "LIST", "BEL", "HOME", "LOCATE", "CLS", ">", ">>", "<",
      "N", "PRMPT", "VER", "TIME", "MEM", "HELP", "%0", "%1", "'", "[", "]", ",", "&", "=", "&d", "&s", "&*d",
      "\\", "\xE6\x97\xA5\xE6\x9C\xAC", "\x82", "(", ")", "<<", "$", "@", "!", "!!", "!P", "!<"};
  std::mt19937 rng(seed);
  std::string out;
  for (int i = 0; i < count; ++i) {
    unsigned special = rng() % 50;
    if (special == 0 && !include.empty()) {
      out += "<" + include + "\n";
      continue;
    }
    if (special == 1) {  // a recall, by a prefix that may or may not match
      std::string word = words[rng() % words.size()];
      out += "!" + (rng() % 4 == 0 ? std::string("!") : word.substr(0, 1 + rng() % 2)) + "\n";
      continue;
    }
    int n = static_cast<int>(rng() % 8);
    std::string line;
    const char* seps[] = {" ", ",", ""};
    const char* sep = seps[rng() % 3];
    for (int k = 0; k < n; ++k) {
      if (k) line += sep;
      unsigned r = rng() % 10;
      if (r < 5) {
        line += words[rng() % words.size()];
      } else if (r < 8) {
        line += std::to_string(rng() % 100000);
      } else {
        for (unsigned j = 0, len = 1 + rng() % 8; j < len; ++j) line += static_cast<char>(32 + rng() % 95);
      }
    }
    // Words that wait for time or keys, end the program (EXIT, and Q which runs it) or hide
    // the output stay out.
    size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && (line[first] == 'Q' || line[first] == 'q')) continue;
    std::string upper;
    for (char c : line) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("EXIT") != std::string::npos || upper.find("WAIT") != std::string::npos ||
        upper.find("KEYIN") != std::string::npos || upper.find("NLIST") != std::string::npos)
      continue;
    out += line + "\n";
  }
  if (!close) return out;
  // Close whatever the lines left open, then show that the engine still answers.
  for (int i = 0; i < 20; ++i) out += "}\n";
  out += "PF 'still here'\n";
  return out;
}

// Start-up options whose numbers are out of range, wrap, or are no numbers at all.
std::string RandomOptions(unsigned seed) {
  static const std::vector<std::string> words = {"-B", "-B,", "-G", "-G;", "-B0,", "-TAB", "-PRB", "-XC,", "-E"};
  static const std::vector<std::string> numbers = {"-1", "0", "4294967295", "99999999999", "3276801",
                                                   "4090", "$FFFFFFFF", "1,-1", ";;", "x"};
  std::mt19937 rng(seed);
  std::string out;
  for (unsigned i = 0, n = 1 + rng() % 3; i < n; ++i)
    out += words[rng() % words.size()] + numbers[rng() % numbers.size()] + " ";
  return out;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An empty folder with the configuration file that the program starts with.
fs::path FreshWorkDir(const std::string& name) {
  fs::path work = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(ZL_TEST_SOURCE_DIR) / "resources/sample/ZLXQM32X.CFG", work);
  return work;
}

class RobustnessTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(RobustnessTest, RandomLinesDoNotCrash) {
  fs::path work = FreshWorkDir("zl-robust");
  // The input runs a.mcr, which runs b.mcr, which runs none.
  std::ofstream(work / "input.txt", std::ios::binary) << RandomLines(GetParam(), 1500, "a.mcr", true);
  std::ofstream(work / "a.mcr", std::ios::binary) << RandomLines(GetParam() + 100, 200, "b.mcr", false);
  std::ofstream(work / "b.mcr", std::ios::binary) << RandomLines(GetParam() + 200, 200, "", false);
  std::string options = RandomOptions(GetParam());
  std::string cmd = "cd '" + work.string() + "' && '" + ZL_CLI_PATH + "' --input input.txt '" + options +
                    "' > out.txt 2> err.txt";
  int status = std::system(cmd.c_str());
  std::string err = ReadText(work / "err.txt");
  std::string out = ReadText(work / "out.txt");
  SCOPED_TRACE("options: " + options);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
  EXPECT_EQ(err.find("ERROR:"), std::string::npos) << err;
  EXPECT_NE(out.find("still here\n"), std::string::npos) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
  if (!HasFailure()) fs::remove_all(work);
}

// A command file that loops runs until the break key (Ctrl-C, which the program gives the
// engine as ESC while its output goes to a terminal) stops it; the next line then runs. The
// key is pressed again for each piece of output until the program has gone on. The engine
// looks for keys between pieces of work a few times a second, and the loop writes thousands
// of lines meanwhile: a program that has not gone on after many megabytes never stops.
TEST(RobustnessBreakTest, LoopingCommandFileStopsAtTheBreakKey) {
  fs::path work = FreshWorkDir("zl-robust-break");
  std::ofstream(work / "self.mcr", std::ios::binary) << "WHILE{ 1\nPF 'again'\n}\n";
  std::ofstream(work / "input.txt", std::ios::binary) << "<self.mcr\nPF 'still here'\n";
  int terminal = -1;
  pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(work.c_str()) != 0) ::_exit(126);
    ::execl(ZL_CLI_PATH, ZL_CLI_PATH, "--input", "input.txt", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  constexpr size_t kOutputLimit = size_t{64} << 20;
  std::string out;
  int breaks = 0;
  bool looping = false, gone_on = false;
  char buf[4096];
  for (ssize_t n; (n = ::read(terminal, buf, sizeof buf)) > 0;) {  // EIO once the program has ended
    const size_t from = out.size() > 16 ? out.size() - 16 : 0;  // a word may span two pieces
    for (ssize_t i = 0; i < n; ++i)
      if (buf[i] != '\r') out += buf[i];
    gone_on = gone_on || out.find("still here\n", from) != std::string::npos;
    looping = looping || out.find("again\n", from) != std::string::npos;
    if (!gone_on && looping) {
      ++breaks;
      // A program that does not stop at all is ended, and the test fails.
      ::kill(pid, out.size() < kOutputLimit ? SIGINT : SIGKILL);
    }
  }
  ::close(terminal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GE(breaks, 1);
  EXPECT_NE(out.find("still here\n"), std::string::npos) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
  if (!HasFailure()) fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RobustnessTest, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
