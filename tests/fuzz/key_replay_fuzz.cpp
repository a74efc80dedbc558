// The key replay file of -KEY: its lines are typed into the engine, its directives set
// the timing and give key records of any kind; the engine runs what they type.
#include "tests/fuzz/fuzz_support.h"

using namespace zl::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterCleanWorkDir();
  WriteFile("fuzz.key", std::string_view(reinterpret_cast<const char*>(data), size));
  RunEngineSession({"-KEYfuzz.key", {}});
  return 0;
}
