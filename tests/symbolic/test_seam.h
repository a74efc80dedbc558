// Stand-ins for the symbol store and the target in the symbolic tests: the symbols and
// the r28 value the disassembler asks for, served through the symbol and target ports.
// Immediates are read by the real evaluator in g_parse.InputRadix.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace zl::test {

struct TestSeam {
  uint32_t gp = 0;
  std::map<uint32_t, std::string> globals;             // value -> name
  std::map<uint32_t, std::string> statics;             // value -> name
  std::map<uint32_t, std::string> locals;              // value -> name (visible everywhere)
  std::map<unsigned, std::string> register_variables;  // register -> name
};

// Resets every state group, connects a fresh TestSeam to the ports and returns it.
TestSeam& InstallTestSeam();

}  // namespace zl::test
