// Floating-point values as text, as the dump, the enter command, the value printers and
// the register views show them.
#pragma once

#include <string>

namespace zl {

// "%#W.Pe" with W = precision + 6 ("%#12.6e" for single, "%#21.15e" for double), except
// that the exponent always has three digits: a two-digit exponent gets a leading 0 after
// its sign before the text is padded to W.
std::string FormatFloatText(double value, int precision);
constexpr int kSinglePrecisionDigits = 6;
constexpr int kDoublePrecisionDigits = 15;

}  // namespace zl
