// Connects the debug-information store to the engine's hooks: start-up allocation, the sort
// after each command, symbol definitions, symbol completion, the evaluator's name look-up and
// the disassembler's labels and register-variable names.
#pragma once

namespace zl {

void InstallDebugInfoSeams();

}  // namespace zl
