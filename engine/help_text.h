// HELP's text, derived from the installed built-in command table: one line per built-in
// command, or one command's syntax line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zl {

// An empty word: every built-in command with a help line, one line each, in table order.
// A word: the help line of the built-in command it names (any case). Unknown: empty.
// Lines are CP932 text separated by '\n'.
std::string BuiltinHelpText(std::string_view word);

// The help line of the built-in command whose help topic is `topic`; topic 0 (no command
// named) or an unknown topic: every command's line, as HELP alone prints them.
std::string BuiltinHelpTopicText(uint32_t topic);

}  // namespace zl
