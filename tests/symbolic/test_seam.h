// A stand-in for the engine's numeric evaluator and symbol store in the symbolic
// tests: numbers in the input radix (a "0x" prefix forces hex), joined by + and -.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace zl::test {

struct TestSeam {
  int radix = 16;
  int16_t errorFlag = 0;
  uint32_t gp = 0;
  std::map<uint32_t, std::string> globals;            // value -> name
  std::map<uint32_t, std::string> statics;            // value -> name
  std::map<uint32_t, std::string> locals;             // value -> name (visible everywhere)
  std::map<unsigned, std::string> registerVariables;  // register -> name
};

// Installs a fresh TestSeam into gSymbolicSeam and resets the disassembler state.
TestSeam& InstallTestSeam();

// The evaluator alone (also used to check test data).
bool TestEvaluate(const char* text, uint32_t* value);

}  // namespace zl::test
