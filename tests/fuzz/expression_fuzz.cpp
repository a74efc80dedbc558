// The expression evaluator over a loaded program: the values fixture is loaded with L,
// then each line of the input is evaluated by ? (C without side effects), VAL (with
// assignment, which writes the simulated target) and H (numeric mode), and the define
// table is set from the first line, so that defines are expanded in the others. An input
// whose first line is "L name" loads that program of the loader's inputs (tests/fuzz/loader,
// among them programs whose debugging information lies) instead, and goes on from its
// second line.
#include <string>

#include "tests/fuzz/fuzz_support.h"

using namespace zl::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterCleanWorkDir();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string program = std::string(ZL_VALUE_FIXTURES) + "/gcc-el.elf";
  if (input.starts_with("L ")) {
    size_t end = input.find_first_of("\r\n");
    std::string name(input.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2));
    if (!name.empty() && name.find_first_of("/\\") == std::string::npos) program = std::string(ZL_LOADER_INPUTS) + "/" + name;
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  std::string commands = "L " + program + "\r\n";
  size_t lines = 0;
  while (!input.empty() && lines < 16) {
    size_t end = input.find_first_of("\r\n");
    std::string line(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (lines++ == 0) commands += "DEF " + line + "\r\n";
    commands += "? " + line + "\r\nVAL " + line + "\r\nH " + line + "\r\n";
  }
  commands += "DEF\r\nDEF *\r\n";
  WriteFile("expr.cmd", commands);
  RunEngineSession({"-XG", Typed("<expr.cmd\r")});
  return 0;
}
