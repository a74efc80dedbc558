// The program's built-in commands: one row per command (wiring/builtin_commands.cpp).
#pragma once

#include <span>

#include "engine/builtin_table.h"

namespace zl {

std::span<const BuiltinCommand> ProgramBuiltinCommands();

}  // namespace zl
