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
  // Another session holds the folder's state file (StateFileLock): this one reads it but
  // never writes it, and its start-up says so.
  bool held_elsewhere = false;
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
// Another session holds the folder's state file.
bool StateFileHeldElsewhere();

// The lock on the folder's state file while it lives: one session of a folder at a time
// writes the state file. When another process holds it, the state file is marked held
// elsewhere (read at start-up, never written by this session); a folder that cannot be
// locked at all (a file system without locks) keeps the state file as before. The lock is
// the folder's own (no file is made for it) and goes with the process.
class StateFileLock {
 public:
  StateFileLock();
  ~StateFileLock();
  StateFileLock(const StateFileLock&) = delete;
  StateFileLock& operator=(const StateFileLock&) = delete;

 private:
  int fd_ = -1;
};

void ResetStateFileState();

}  // namespace zl
