// The output log and the command file: what reaches the disk and what the editor reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/command_file.h"
#include "engine/output_log.h"
#include "wiring/state_registry.h"

namespace zl {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zl-files-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    ResetAllState();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static void Log(const std::string& cp932) {
    for (unsigned char c : cp932) ASSERT_TRUE(LogChar(c));
  }
  std::filesystem::path dir_;
};

TEST_F(FilesTest, LogWritesCrLfUtf8AndTheEndMark) {
  ASSERT_TRUE(OpenOutputLog(Path("t.log"), LogOpenMode::kCreate));
  Log("a\tb\x01\r\n\x93\xFA\x96\x7B\xB1\n");
  CloseOutputLog(true);
  EXPECT_EQ(Read(Path("t.log")), "a\tb\r\n日本ｱ\r\n\x1A");
}

TEST_F(FilesTest, BackspaceTakesBackCharactersButNeverBeforeTheStart) {
  ASSERT_TRUE(OpenOutputLog(Path("t.log"), LogOpenMode::kCreate));
  Log("\b\bab\bc");
  Log("\x93\xFA\b\bd");  // a double-byte character is erased with two BS, as on the screen
  CloseOutputLog(false);
  EXPECT_EQ(Read(Path("t.log")), "acd");
}

TEST_F(FilesTest, AppendContinuesOverTheEndMarkOnly) {
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {"one\r\n\x1A", "one\r\ntwo\r\n"},
      {"one\r\n", "one\r\ntwo\r\n"},  // an aborted log has no end mark: nothing is lost
      {"", "two\r\n"},
  };
  for (const Case& c : cases) {
    Write(Path("a.log"), c.before);
    ASSERT_TRUE(OpenOutputLog(Path("a.log"), LogOpenMode::kAppend));
    Log("\b\btwo\n");  // BS cannot reach into the earlier text
    CloseOutputLog(false);
    EXPECT_EQ(Read(Path("a.log")), c.after);
  }
  ASSERT_TRUE(OpenOutputLog(Path("new.log"), LogOpenMode::kAppend));
  Log("x");
  CloseOutputLog(true);
  EXPECT_EQ(Read(Path("new.log")), "x\x1A");
}

TEST_F(FilesTest, OpeningANewLogClosesTheOldOneWithItsMark) {
  ASSERT_TRUE(OpenOutputLog(Path("1.log"), LogOpenMode::kCreate));
  Log("1");
  ASSERT_TRUE(OpenOutputLog(Path("2.log"), LogOpenMode::kCreate));
  Log("2");
  CloseOutputLog(true);
  EXPECT_EQ(Read(Path("1.log")), "1\x1A");
  EXPECT_EQ(Read(Path("2.log")), "2\x1A");
  EXPECT_FALSE(OpenOutputLog(Path("no/such/dir/x.log"), LogOpenMode::kCreate));
  EXPECT_FALSE(IsOutputLogOpen());
}

std::string ReadAll() {
  std::string out;
  for (int guard = 0; guard < 10000 && IsCommandFileOpen(); ++guard) {
    int c = ReadCommandFileChar();
    if (c >= 0) out += static_cast<char>(c);
  }
  return out;
}

TEST_F(FilesTest, CommandFileLineEndsAndEndOfText) {
  Write(Path("c.mcr"), "a\r\nb\nc\rd\x1Aignored");
  ASSERT_TRUE(OpenCommandFile(Path("c.mcr")));
  EXPECT_EQ(ReadAll(), "a\rb\rc\rd\r");  // the end of the text ends its last line
  EXPECT_FALSE(IsCommandFileOpen());
}

// A file opened while another is read is read first, to its end; its last line, without a
// line end, is not run together with the outer file's next line.
TEST_F(FilesTest, CommandFilesNest) {
  Write(Path("outer.mcr"), "1\n2\n");
  Write(Path("inner.mcr"), "x\ny");
  ASSERT_TRUE(OpenCommandFile(Path("outer.mcr")));
  EXPECT_EQ(ReadCommandFileChar(), '1');
  ASSERT_TRUE(OpenCommandFile(Path("inner.mcr")));
  EXPECT_EQ(CommandFileDepth(), 2u);
  EXPECT_EQ(ReadAll(), "x\ry\r\r2\r");
  CloseCommandFiles();
  ASSERT_TRUE(OpenCommandFile(Path("outer.mcr")));
  ASSERT_TRUE(OpenCommandFile(Path("inner.mcr")));
  CloseCommandFiles();  // ESC and an abort close them all
  EXPECT_FALSE(IsCommandFileOpen());
}

TEST_F(FilesTest, CommandFileTextIsUtf8WhenValidElseCp932) {
  Write(Path("u.mcr"), "PF '日本'\n");
  ASSERT_TRUE(OpenCommandFile(Path("u.mcr")));
  EXPECT_EQ(ReadAll(), "PF '\x93\xFA\x96\x7B'\r");
  Write(Path("s.mcr"), "PF '\x93\xFA'\n");
  ASSERT_TRUE(OpenCommandFile(Path("s.mcr")));
  EXPECT_EQ(ReadAll(), "PF '\x93\xFA'\r");
  EXPECT_FALSE(OpenCommandFile(Path("missing.mcr")));
}

}  // namespace
}  // namespace zl
