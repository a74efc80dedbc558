/*
 * Walks the built-in word table to join the help lines of its commands, or to pick the one line
 * that a word or a topic number selects.
 */
#include "engine/help_text.h"

#include "engine/builtin_table.h"
#include "engine/string_helpers.h"

namespace zl {

std::string BuiltinHelpText(std::string_view word) {
  std::string text;
  const BuiltinCommand* last = nullptr;
  for (const BuiltinWord& w : BuiltinWords()) {
    const BuiltinCommand* c = w.command;
    if (!c->help || c == last) continue;  // a row with several words is listed once
    if (word.empty()) {
      // Remembers only the row listed last, so words sharing a command are merged only when
      // adjacent. A lookup leaves it null and thus compares every word.
      last = c;
      if (!text.empty()) text += '\n';
      text += c->help;
    } else if (UpperCaseText(w.name) == UpperCaseText(word)) {
      return c->help;
    }
  }
  return text;
}

std::string BuiltinHelpTopicText(uint32_t topic) {
  if (topic != 0) {
    for (const BuiltinWord& w : BuiltinWords()) {
      const BuiltinCommand* c = w.command;
      if (c->help && c->code >= 0x80 && HelpId(c->code) == topic) return c->help;
    }
  }
  return BuiltinHelpText({});
}

}  // namespace zl
