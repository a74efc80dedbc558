// The program's numbered strings, kept as UTF-8 in resources/strings.txt and held as
// CP932 once loaded. Engine message n is string n + 1.
#pragma once

#include <string_view>

namespace zl {

// The CP932 text of a string; empty when the table has no such string.
std::string_view StringText(int id);
inline std::string_view MessageText(int n) { return StringText(n + 1); }

// Parses a table in the resource format (used at start-up on the built-in table, and by tests).
// Returns false with a message naming the line when the text is malformed.
bool ParseStringTable(std::string_view utf8, std::string* error);

// Drops a table parsed meanwhile: the built-in table is loaded again at the next look-up.
void ResetStringTableState();

}  // namespace zl
