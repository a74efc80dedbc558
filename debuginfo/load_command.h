// Program loading: the L command (LP: the program only), the resolution of the file name,
// the sequence of one load (what is reset before it and done after it) and the dispatch
// to the format reader. The previous program name is the start-up settings'
// StartupProgramName; LoadProgramAtStart is the flag that loads it once without asking.
#pragma once

#include <cstdint>
#include <string>

namespace zl {

struct LoadState {
  bool program_only = false;  // the command word ended with P: the store is kept
  bool echo = false;          // typed, not started by a window operation: "Load name" is printed
  int result = 0;             // 0 success; otherwise the load failed (or was cancelled)
  bool refused = false;       // a reader refused a part it does not read (message 44 shown)
  bool untouched = false;     // the file was not opened or not recognised: nothing was cleared
  uint32_t fitting_b = 0;     // after a full store: the -B value that holds the program (0 none)
  bool fits_no_b = false;     // after a full store: not even the largest store holds the program
  bool source_available = false;  // the loaded program has modules (run control reads it)
  uint32_t main_symbol = 0;       // record number + 1 of main, else of _main; 0 none (run control)
};
extern LoadState g_load;

void ResetLoadState();

// L [name] / LP [name] (built-in code 0xAF).
void LoadCommand();
// Resolves the name at the ParseCursor, loads it with progress and sets CommandErrorFlag.
// Also the engine's operation runner's load operation (which asks for the progress dialog).
void LoadProgramFile();
// One load of a resolved file (a host path): 0 success.
int LoadProgram(const std::string& host_path);
// Opens the streams, recognises the format and runs its reader: a LoadResult.
int ReadObjectFile(const std::string& host_path, bool with_debug);

}  // namespace zl
