// The engine state file ZLXQM32X.DAT in the current directory: the history ring, the ten
// saved strings and the #define texts, written at exit and read back at start-up.
//
// Layout (little-endian): u16 history write position, u16 oldest entry, u16 non-empty
// flag, the 1,400 ring bytes, ten NUL-ended saved strings, then the #define texts in
// table order, each NUL-ended, up to the first unused entry, and one NUL for each
// remaining entry up to 32.
#pragma once

#include <array>
#include <string>

namespace zl {

constexpr int kDefineCount = 32;
constexpr const char* kStateFileName = "ZLXQM32X.DAT";
constexpr const char* kMemoFileName = "Memo.ZL";

struct StateFileState {
  // The #define table's texts ("name definition"), in table order; "" = unused. Read
  // from the state file at start-up, written back at exit.
  std::array<std::string, kDefineCount> define_texts;
  // Set at start-up when Memo.ZL can neither be read nor created (the memo window is
  // then unavailable).
  bool memo_unavailable = false;
  // The state file exists but could not be read at start-up: it is left as it is.
  bool left_alone = false;
  // The last save failed (the folder cannot be written); the hosts say so at their end.
  bool save_failed = false;
  // LoadStateFile has run: the state in memory is the session's, which a save may write.
  bool loaded = false;
};
extern StateFileState g_state_file;

// Reads the state file. A missing file changes nothing; one shorter than 1,400 bytes is
// deleted; a damaged one resets the history and the saved strings. False when the file
// exists but cannot be read (no permission, not a plain file): it is then left alone,
// also by SaveStateFile.
bool LoadStateFile();
// Writes the state file beside the old one and moves it over. On failure the old file
// and the state in memory stay, the failure is reported (with report set) as a command
// error (message 39 when the file cannot be created, 40 when it cannot be written) and
// false is returned. A file left alone at start-up is not written (false, no report).
bool SaveStateFile(bool report = true);
// LoadStateFile has run (the engine has started).
bool StateFileLoaded();

void ResetStateFileState();

}  // namespace zl
