// The #define table of C expressions: DEF and #DEFINE edit it, ExpandDefines replaces its
// names in an expression before the evaluator reads it. The texts ("name definition")
// live in the state file's group (engine/state_file.h), which saves them at exit.
#pragma once

#include <string>
#include <string_view>

namespace zl {

// The text with each identifier that a define names replaced by its definition (once,
// not rescanned); cut at 1023 characters. Unchanged when the table is empty.
std::string ExpandDefines(std::string_view text);

// DEF, #DEFINE: no argument lists the table, "*" empties it, "name definition" adds or
// replaces, "name" alone removes.
void DefineCommand();

}  // namespace zl
