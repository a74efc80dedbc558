// The places a breakpoint names: every copy of a source line, every entry of a function
// (its out-of-line start and each copy inlined into a caller), and a function of one
// compile unit named with its file ("timer.c:isr").
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/symbol_port.h"

namespace zl {

// The entries of the functions of that name, in address order. With a file: those of the
// compile units of that file (a source file that is no unit, a header: every function of
// the name). Without: the one in scope at the PC (a static of its unit, one inlined there, a
// global) with its inlined copies in that unit; when none is in scope, every static
// function of the name and every inlined copy. Empty when none (or when the name is a
// local variable at the PC).
std::vector<uint32_t> FunctionEntries(std::string_view name, std::string_view file = {});

// The address of the function of that name in the compile units of the file (as
// FunctionEntries finds them): its out-of-line start, else its first inlined copy.
bool FunctionOfFile(std::string_view name, std::string_view file, uint32_t* address);

// At p, a file name with its extension and any folders followed by one ":" (the
// "timer.c:isr" and "timer.c:12" forms): the colon, else null.
const char* FilePlaceColon(const char* p);

// The text at *cursor when it names places and ends the address argument (blanks, then ","
// or the end): a line place (".file:line", ".line", ".func", ".func+n", "file.c:line") gives
// every copy of the line, a function ("name", ".file:name", "file.c:name") every entry of
// it; *cursor is left behind it. false, with the cursor unmoved, for any other text (an
// expression) and for a line place or name that names nothing. A line place gives its
// module and line too.
bool BreakpointPlaces(const char** cursor, BreakpointPlaceSet* places);

}  // namespace zl
