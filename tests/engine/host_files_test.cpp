// Host files by handle, the current directory, and memory blocks whose allocation fails.
#include "engine/host_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/codec.h"
#include "tests/engine/engine_harness.h"

namespace zl {
namespace {

namespace fs = std::filesystem;

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetEngineState();
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("zl_host_files_" + std::to_string(::getpid()));
    // A directory left behind by an earlier process with the same id is cleared first, so the open
    // that must fail on a missing name starts from an empty directory.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The current directory test leaves the process deep inside dir_, so the old directory is
    // restored before the tree is removed.
    fs::current_path(old_);
    fs::remove_all(dir_);
    test::ResetEngineState();
  }
  fs::path old_, dir_;
};

TEST_F(HostFilesTest, FilesOfAnySizeGoThroughHandles) {
  const std::string name = Utf8ToCp932("データ.bin");  // names come from the engine as CP932
  EXPECT_EQ(OpenFile(name, kOpenRead), kNoHostFile);  // must exist
  HostFile f = CreateFileAlways(name);
  ASSERT_NE(f, kNoHostFile);
  std::vector<uint8_t> data(200000);  // more than a 16-bit count
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  // A count cut to 16 bits would come back as 3392 here, since 200000 - 3 * 65536 = 3392.
  EXPECT_EQ(WriteFileBytes(f, data.data(), data.size()), static_cast<int64_t>(data.size()));
  EXPECT_EQ(SeekFile(f, -10, kSeekEnd), static_cast<int64_t>(data.size() - 10));
  EXPECT_EQ(SeekFile(f, 0, kSeekBegin), 0);
  std::vector<uint8_t> back(data.size() + 5);
  // Asking for 200005 bytes when 200000 are left gives a short count, not an error; a further read
  // at the end gives 0.
  EXPECT_EQ(ReadFileBytes(f, back.data(), back.size()), static_cast<int64_t>(data.size()));
  back.resize(data.size());
  EXPECT_EQ(back, data);
  EXPECT_EQ(ReadFileBytes(f, back.data(), 1), 0);  // at the end
  EXPECT_EQ(CloseFileHandle(f), 0);
  EXPECT_TRUE(fs::exists(dir_ / "データ.bin"));

  // Opening for writing keeps the contents; creating again truncates.
  f = OpenFile(name, kOpenWrite);
  ASSERT_NE(f, kNoHostFile);
  EXPECT_EQ(WriteFileBytes(f, "AB", 2), 2);
  EXPECT_EQ(CloseFileHandle(f), 0);
  EXPECT_EQ(fs::file_size(dir_ / "データ.bin"), data.size());
  EXPECT_EQ(CloseFileHandle(CreateFileAlways(name)), 0);
  EXPECT_EQ(fs::file_size(dir_ / "データ.bin"), 0u);
  EXPECT_EQ(DeleteFileByName(name), 0);
  EXPECT_EQ(DeleteFileByName(name), -1);
  EXPECT_EQ(CloseFileHandle(kNoHostFile), -1);
}

TEST_F(HostFilesTest, TheCurrentDirectoryIsNotCutShort) {
  fs::path deep = dir_;
  // Twelve parts of 30 letters, each with a separator, add 372 bytes to the length of dir_.
  for (int i = 0; i < 12; ++i) deep /= std::string(30, static_cast<char>('a' + i));  // well over 256 bytes
  fs::create_directories(deep);
  ASSERT_EQ(SetCurrentDir(Utf8ToCp932(deep.string())), 0);
  EXPECT_EQ(Cp932ToUtf8(GetCurrentDir()), deep.string());
  EXPECT_EQ(SetCurrentDir("no/such/dir"), -1);
  // A change that fails leaves the current directory as it was.
  EXPECT_EQ(Cp932ToUtf8(GetCurrentDir()), deep.string());
}

TEST_F(HostFilesTest, AFailedAllocationEndsTheCommandWithAMessage) {
  GlobalBlock small = AllocGlobal(32000);
  ASSERT_TRUE(small);
  EXPECT_EQ(small[31999], 0);
  bool returned = false;
  auto run = test::RunInEngine([&] {
    // The request is for 2^40 bytes. When it fails, the abort leaves this body inside AllocGlobal,
    // so the flag below stays false and the message is found in run.boxes.
    GlobalBlock huge = AllocGlobal(size_t{1} << 40);
    returned = true;
  });
  EXPECT_TRUE(run.aborted);
  EXPECT_FALSE(returned);
  EXPECT_EQ(run.boxes, std::vector<std::string>{"WINDOWS ERROR Memory full"});
}

}  // namespace
}  // namespace zl
