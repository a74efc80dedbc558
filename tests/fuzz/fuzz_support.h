// Support shared by the fuzz targets: a private working directory for the files a
// target writes and the engine creates, and a bounded run of the whole engine.
//
// Every target defines LLVMFuzzerTestOneInput. The libFuzzer build (ZL_FUZZ) links it
// with the fuzzer's own main; the normal build links it with replay_main.cpp, which
// feeds it each file of the target's corpus folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"
#include "engine/window_port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace zl::fuzz {

// Makes the process's working directory (once, under $TMPDIR), makes it the current
// directory and empties it, so that each input starts without files of the one before.
// Returns its absolute path.
const std::string& EnterCleanWorkDir();

void WriteFile(const std::string& name, std::string_view bytes);
// The file's bytes; "" when it cannot be read.
std::string ReadFile(const std::string& name);

// A window side for targets that run a reader outside the engine: boxes are answered at
// once (0), without a word on the error stream.
struct SilentWindow : WindowPort {
  uint32_t ShowMessageBox(std::string_view, std::string_view, BoxKind) override { return 0; }
};

inline InputEvent Key(uint8_t character, int16_t shift = 0) {
  return InputEvent{character, 0, shift, 0, 0};
}
inline InputEvent Special(uint16_t special, int16_t shift = 0) {
  return InputEvent{0, special, shift, 0, 0};
}
std::vector<InputEvent> Typed(std::string_view text);

// One run of the engine as zelmaro-cli runs it, over the simulated target.
struct EngineSession {
  std::string options;           // the engine's start-up options (e.g. "-KEYfile")
  std::vector<InputEvent> keys;  // handed one per key wait
};

// Runs the engine from start-up until it parks, wired as zelmaro-cli wires it (the probe
// opened before the engine starts), in the current directory: a ZLXQM32X.CFG is copied
// there from the sample set-up unless one is there already. Message boxes are answered No; a list
// hands its last item back. Once the keys are used up and the engine waits with nothing
// left to read (no "<" file, no key replay), or once a budget of resumes or of printed
// text is spent whatever the engine is doing, the host closes the program as the window
// side does; the key replay's tick waits are skipped from then on, so that it reaches its
// end. An engine that does not park within a further budget is a fault: the run aborts.
// With ZLFUZZ_ECHO set in the environment, what the engine prints goes to stderr (CP932).
void RunEngineSession(const EngineSession& session);

}  // namespace zl::fuzz
