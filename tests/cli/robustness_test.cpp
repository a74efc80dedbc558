// Random command lines from the engine's own vocabulary: the program must neither crash
// nor trip the sanitizers, and must still answer at the end. (Loop words are left out: a
// random condition may loop for ever, as a typed one may.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string RandomLines(unsigned seed, int count) {
  static const std::vector<std::string> words = {
      "{", "}", "IF{", "}ELSE{", "}ELSEIF{", "}WHILE", "REPEAT{", "KILL", "MLIST",
      "BREAK", ".", "SALL", "LALL", "PF", "PRINTF", "*", "LIST", "BEL", "HOME", "LOCATE", "CLS", ">", ">>", "<",
      "N", "PRMPT", "VER", "TIME", "MEM", "HELP", "%0", "%1", "'", "[", "]", ",", "&", "=", "&d", "&s", "&*d",
      "\\", "\xE6\x97\xA5\xE6\x9C\xAC", "\x82", "(", ")", "<<", "$", "@"};
  std::mt19937 rng(seed);
  std::string out;
  for (int i = 0; i < count; ++i) {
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
  // Close whatever the lines left open, then show that the engine still answers.
  for (int i = 0; i < 20; ++i) out += "}\n";
  out += "PF 'still here'\n";
  return out;
}

class RobustnessTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(RobustnessTest, RandomLinesDoNotCrash) {
  fs::path work = fs::temp_directory_path() / ("zl-robust-" + std::to_string(::getpid()));
  if (!HasFailure()) fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(ZL_TEST_SOURCE_DIR) / "resources/sample/ZLXQM32X.CFG", work,
           fs::copy_options::overwrite_existing);
  std::ofstream(work / "input.txt", std::ios::binary) << RandomLines(GetParam(), 1500);
  std::string cmd = "cd '" + work.string() + "' && '" + ZL_CLI_PATH + "' --input input.txt > out.txt 2> err.txt";
  int status = std::system(cmd.c_str());
  std::ifstream err_file(work / "err.txt");
  std::string err((std::istreambuf_iterator<char>(err_file)), {});
  std::ifstream out_file(work / "out.txt");
  std::string out((std::istreambuf_iterator<char>(out_file)), {});
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
  EXPECT_EQ(err.find("ERROR:"), std::string::npos) << err;
  EXPECT_NE(out.find("still here\n"), std::string::npos) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
  if (!HasFailure()) fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RobustnessTest, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
