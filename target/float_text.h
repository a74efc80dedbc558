// Floating-point values as text, as the memory, value and register views show them.
#pragma once

#include <string>

namespace zl {

// "%#12.6e" for precision 6 (single), "%#21.15e" for 15 (double), always with a
// three-digit exponent.
std::string FormatFloatText(double value, int precision);

}  // namespace zl
