#include "engine/state_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>

#include "key_script.h"

namespace zl::test {
namespace {

class StateFileTest : public EngineTest {
 protected:
  static uint16_t U16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
  }
  // What a new process would not have: the groups the state file fills.
  static void Forget() {
    ResetLineEditorState();
    ResetStateFileState();
  }
  static int OpenFiles() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }
};

// History, saved strings and defines survive a save and a load; the layout is the one
// the file format gives, with a tail longer than 4,096 bytes read whole.
TEST_F(StateFileTest, RoundTripWithTheFileLayout) {
  for (const char* line : {"D 100", "E 200", "D 300"}) AddHistory(line);
  g_line_editor.saved[0] = "first";
  g_line_editor.saved[9] = "last";
  for (int i = 0; i < 6; ++i)
    g_state_file.define_texts[i] = "DEF" + std::to_string(i) + " " + std::string(1000, 'a' + i);
  ASSERT_TRUE(SaveStateFile());

  std::string bytes = ReadFile(kStateFileName);
  size_t tail = 5 + 1 + 8 + 4 + 1;  // "first", 8 empty strings, "last" (each with a NUL)
  for (int i = 0; i < 6; ++i) tail += g_state_file.define_texts[i].size() + 1;
  tail += 32 - 6;
  ASSERT_EQ(bytes.size(), 1406 + tail);
  EXPECT_GT(tail, 4096u);
  EXPECT_EQ(U16(bytes, 0), g_line_editor.history.write);
  EXPECT_EQ(U16(bytes, 2), g_line_editor.history.oldest);
  EXPECT_EQ(U16(bytes, 4), 1);
  EXPECT_EQ(bytes.substr(6, 18), std::string("D 100\0E 200\0D 300\0", 18));
  EXPECT_EQ(bytes.substr(1406, 19), std::string("first\0\0\0\0\0\0\0\0\0last\0", 19));
  EXPECT_EQ(bytes.substr(1406 + 19, 5), "DEF0 ");
  EXPECT_EQ(bytes.substr(bytes.size() - 28),
            std::string(1, 'f') + std::string(27, '\0'));  // its NUL and 26 unused entries

  HistoryRing ring = g_line_editor.history;
  Forget();
  LoadStateFile();
  EXPECT_EQ(HistoryEntries(), (std::vector<std::string>{"D 100", "E 200", "D 300"}));
  EXPECT_EQ(g_line_editor.history.write, ring.write);
  EXPECT_EQ(g_line_editor.saved[0], "first");
  EXPECT_EQ(g_line_editor.saved[1], "");
  EXPECT_EQ(g_line_editor.saved[9], "last");
  EXPECT_EQ(g_state_file.define_texts[5], "DEF5 " + std::string(1000, 'f'));
  EXPECT_EQ(g_state_file.define_texts[6], "");
}

TEST_F(StateFileTest, ShortFileIsDeletedAndChangesNothing) {
  AddHistory("kept");
  WriteFile(kStateFileName, std::string(1399, '\0'));
  LoadStateFile();
  EXPECT_FALSE(std::filesystem::exists(kStateFileName));
  EXPECT_EQ(HistoryEntries(), std::vector<std::string>{"kept"});
}

// Damaged files reset the history and the saved strings and leave nothing half-read.
TEST_F(StateFileTest, DamagedFilesResetHistoryAndSavedStrings) {
  AddHistory("D 1");
  g_line_editor.saved[3] = "s";
  ASSERT_TRUE(SaveStateFile());
  std::string good = ReadFile(kStateFileName);
  std::string bad_header = good;
  bad_header[0] = static_cast<char>(0x78);  // write position 1400 + ...
  bad_header[1] = static_cast<char>(0x05);
  const std::string cases[] = {
      good.substr(0, 1402),             // the ring cut short
      good.substr(0, 1406 + 5),         // a saved string runs past the end
      good.substr(0, good.size() - 1),  // the last define entry has no NUL
      bad_header,
  };
  for (const std::string& damaged : cases) {
    Forget();
    AddHistory("before");
    g_line_editor.saved[0] = "before";
    WriteFile(kStateFileName, damaged);
    LoadStateFile();
    EXPECT_TRUE(HistoryEntries().empty()) << damaged.size();
    for (const std::string& s : g_line_editor.saved) EXPECT_EQ(s, "") << damaged.size();
  }
}

// A save that cannot be written is reported; the old file and the state in memory stay.
TEST_F(StateFileTest, FailedSaveIsReportedAndTheStateKept) {
  AddHistory("first");
  ASSERT_TRUE(SaveStateFile());
  std::string old_file = ReadFile(kStateFileName);
  std::filesystem::permissions(
      ".", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  bool blocked =
      ::access(".", W_OK) != 0;  // root writes anyway: use a directory in the way instead
  if (!blocked) {
    std::filesystem::permissions(".", std::filesystem::perms::owner_all);
    std::filesystem::rename(kStateFileName, "saved.dat");
    std::filesystem::create_directory(kStateFileName);
  }
  AddHistory("second");
  EXPECT_FALSE(SaveStateFile());
  // The file cannot be created (message 39); outside the engine it is left for the window side.
  EXPECT_EQ(g_output.pending_message, 40);
  EXPECT_EQ(g_parse.CommandErrorFlag, 1);
  EXPECT_EQ(HistoryEntries(), (std::vector<std::string>{"first", "second"}));
  std::filesystem::permissions(".", std::filesystem::perms::owner_all);
  if (blocked) {
    EXPECT_EQ(ReadFile(kStateFileName), old_file);
  } else {
    std::filesystem::remove(kStateFileName);
  }
  EXPECT_TRUE(SaveStateFile());
  Forget();
  LoadStateFile();
  EXPECT_EQ(HistoryEntries(), (std::vector<std::string>{"first", "second"}));
}

// A state file that is there but cannot be read (here: no plain file; a pipe would make
// a blocking open wait) is reported by the result, keeps the state in memory and is left
// as it is by the save.
TEST_F(StateFileTest, UnreadableFileIsLeftAlone) {
  for (bool fifo : {false, true}) {
    ResetStateFileState();
    std::filesystem::remove_all(kStateFileName);
    if (fifo)
      ASSERT_EQ(::mkfifo(kStateFileName, 0644), 0);
    else
      std::filesystem::create_directory(kStateFileName);
    AddHistory("kept");
    EXPECT_FALSE(LoadStateFile()) << fifo;
    EXPECT_EQ(HistoryEntries(), std::vector<std::string>{"kept"});
    EXPECT_FALSE(SaveStateFile()) << fifo;
    EXPECT_EQ(g_parse.CommandErrorFlag, 0);
    EXPECT_EQ(std::filesystem::is_fifo(kStateFileName), fifo);
    EXPECT_EQ(std::filesystem::is_directory(kStateFileName), !fifo);
  }
  std::filesystem::remove_all(kStateFileName);
}

TEST_F(StateFileTest, MemoFileIsCreatedAndNotLeftOpen) {
  int before = OpenFiles();
  LoadStateFile();
  EXPECT_TRUE(std::filesystem::exists(kMemoFileName));
  EXPECT_FALSE(g_state_file.memo_unavailable);
  EXPECT_EQ(OpenFiles(), before);
}

}  // namespace
}  // namespace zl::test
