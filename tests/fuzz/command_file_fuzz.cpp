// A command file run with "<": its text is read as typed lines and each line is run
// (definitions, the macro language's loops and blocks, built-in commands, nested "<"
// files and output logs).
#include "tests/fuzz/fuzz_support.h"

using namespace zl::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterCleanWorkDir();
  WriteFile("fuzz.cmd", std::string_view(reinterpret_cast<const char*>(data), size));
  RunEngineSession({"", Typed("<fuzz.cmd\r")});
  return 0;
}
