// Target floating-point values and their text, as the dump, the enter command, the value
// printers and the register views show them: single precision travels as its 32-bit
// image, double precision as two 32-bit words in the target's order.
#pragma once

#include <cstdint>
#include <string>

namespace zl {

// The 32-bit image of a single-precision value, widened; and narrowed back (round to nearest).
double FloatToDouble(uint32_t image);
uint32_t DoubleToFloat(double value);

// "%#W.Pe" with W = precision + 6 ("%#12.6e" for single, "%#21.15e" for double), except
// that the exponent always has three digits: a two-digit exponent gets a leading 0 after
// its sign before the text is padded to W.
std::string FormatFloatText(double value, int precision);
constexpr int kSinglePrecisionDigits = 6;
constexpr int kDoublePrecisionDigits = 15;

// A double in target memory: the low word at the lower address on a little-endian target,
// at the higher one on a big-endian target. The writes are verified.
double ReadTargetDouble(uint32_t address);
void WriteTargetDouble(uint32_t address, double value);

}  // namespace zl
