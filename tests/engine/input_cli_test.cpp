// Whole-program tests of keyboard input, the line editor and the state file through
// zelmaro-cli that need more than one run or exact line-end bytes (the single-run cases
// are in tests/cli/cases/input.case).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class InputCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::temp_directory_path() /
        ("zl_cli_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::copy(std::filesystem::path(ZL_TEST_SOURCE_DIR) / "resources/sample/ZLXQM32X.CFG", dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs zelmaro-cli in the test directory with the given standard input and options.
  std::string Cli(const std::string& input, const std::string& options = "") {
    Write("stdin.txt", input);
    std::string command = "cd '" + dir_.string() + "' && '" + ZL_CLI_PATH + "' --input stdin.txt " +
                          options + " >stdout.txt 2>stderr.txt";
    int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << Read("stderr.txt");
    return Read("stdout.txt");
  }

  std::filesystem::path dir_;
};

const char kVersion[] = "ZELMARO Version 0.1.0\nZLPROBE MIPS32 4Kc simulator 1.00\n";
const std::string kBanner = std::string("\n") + kVersion;

TEST_F(InputCliTest, HistorySurvivesExitAndRestart) {
  EXPECT_EQ(Cli("* D 100\n* E 5\n"), kBanner + ">* D 100\n>* E 5\n>\n");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "ZLXQM32X.DAT"));
  // "!* D" shows the newest line beginning so for editing; the empty line then runs it.
  EXPECT_EQ(Cli("!* D\n\n!!\n\n"), kBanner + ">* D 100\n>* D 100\n>\n");
}

TEST_F(InputCliTest, KeyReplayAcceptsEveryLineEnd) {
  Write("keys.txt", "*TM_MAX 1\nVER\nPF 1\r\n* A\r* B");
  EXPECT_EQ(Cli("* C\n", "-KEYkeys.txt"),
            kBanner + ">VER\n" + kVersion + ">PF 1\n1\n>* A\n>* B\n>* C\n>\n");
}

TEST_F(InputCliTest, ShortStateFileIsDeletedAtStart) {
  Write("ZLXQM32X.DAT", std::string(1399, 'x'));
  // The history is empty: "!!" leaves an empty line; the exit saves a whole new file.
  EXPECT_EQ(Cli("!!\n"), kBanner + ">\n");
  EXPECT_EQ(Read("ZLXQM32X.DAT").size(), 1406u + 10 + 32);
}

}  // namespace
