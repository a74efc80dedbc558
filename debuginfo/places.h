// Code places of optimised programs: where a source line runs and where a function starts,
// in each copy the compiler made of it (the out-of-line function and every copy inlined
// into a caller).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zl {

// The first statement row of a source line in each block holding rows of it (the
// out-of-line function, each inlined copy, a nested block within its parent's code; a
// unit's rows outside its functions count as one block, rows outside every unit each
// alone), in address order. The line is the smallest at or after `line` with a statement
// row. *found: that line, 0 when the module has none at or after it, kNoLine when there is
// no such module. The current module stays.
std::vector<uint32_t> LineCopies(std::string_view module, uint32_t line, uint32_t* found);

// The inlined copies of the function of that name (g_scopes.inlined indexes), in record order.
std::vector<uint32_t> InlinedCopiesNamed(std::string_view name);

// The inlined copies whose code holds the address (g_scopes.inlined indexes), outermost
// first; only copies whose call line the program gives count (others are their caller's
// code). *starting receives how many of the innermost start at the address (their entry,
// or a piece after code outside them): code that, stepping, is still the caller's, on the
// line of the call, which *call_line receives (0 when no copy starts there).
std::vector<uint32_t> InlinedCopiesAt(uint32_t address, uint32_t* starting, uint32_t* call_line);

// The compile unit (scope record number) holding the address; kNoUnit when none.
constexpr uint32_t kNoUnit = 0xFFFFFFFF;
uint32_t UnitRecordAt(uint32_t address);
// The unit whose record precedes record n (the unit it belongs to); kNoUnit when none.
uint32_t UnitRecordOf(uint32_t n);
// Whether the unit's source file is the file named: the name's last components compared
// with as many of the unit's, case ignored ("timer.c" and "sub2/util.c" name
// "/home/b/src/sub2/util.c").
bool UnitHasFileName(uint32_t unit, std::string_view file);

}  // namespace zl
