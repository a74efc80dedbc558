// The engine state file ZLXQM32X.DAT: start-up reads it, the history and saved-string
// keys use what it gave, the exit writes it back. What the engine wrote must read back
// and write again byte for byte.
#include <cstdio>
#include <cstdlib>

#include "engine/line_editor.h"
#include "engine/state_file.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zl;
using namespace zl::fuzz;

namespace {

// Recall older and newer entries, take one from the history list, clear the line, edit
// the newest entry ("!!") and run it, then type the ten saved strings.
std::vector<InputEvent> HistoryKeys() {
  std::vector<InputEvent> keys = {
      Special(kKeyUp, kShiftShift),     Special(kKeyUp, kShiftShift),
      Special(kKeyUp, kShiftShift),     Special(kKeyDown, kShiftShift),
      Special(kKeyF1 + 1, kShiftShift),  // Shift+F2: the history list
      Key('U' & 0x1F, kShiftCtrl),       // Ctrl-U: clear the line
  };
  for (InputEvent key : Typed("!!\r\r")) keys.push_back(key);
  for (uint16_t n = 0; n < 10; ++n) keys.push_back(Special(kKeyF1 + n, kShiftShift | kShiftCtrl));
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterCleanWorkDir();
  WriteFile(kStateFileName, std::string_view(reinterpret_cast<const char*>(data), size));
  RunEngineSession({"", HistoryKeys()});

  std::string written = ReadFile(kStateFileName);
  ResetLineEditorState();
  ResetStateFileState();
  LoadStateFile();
  SaveStateFile();
  if (ReadFile(kStateFileName) != written) {
    std::fprintf(stderr, "zlfuzz: the state file the engine wrote does not read back the same\n");
    std::abort();
  }
  return 0;
}
