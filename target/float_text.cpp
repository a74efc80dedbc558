/*
 * Converts floating-point values between bit images, text and target memory. Doubles cross target
 * memory as two words whose order follows g_memory.TargetByteOrder, and reading and writing must
 * choose it alike.
 */
#include "target/float_text.h"

#include <bit>
#include <cstdio>

#include "target/memory_layer.h"

namespace zl {

double FloatToDouble(uint32_t image) { return std::bit_cast<float>(image); }

uint32_t DoubleToFloat(double value) { return std::bit_cast<uint32_t>(static_cast<float>(value)); }

std::string FormatFloatText(double value, int precision) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%#.*e", precision, value);
  std::string text = buf;
  // Infinity and NaN have no "e", so they skip the exponent step and are only padded.
  const size_t e = text.find('e');
  if (e != std::string::npos && e + 4 == text.size()) text.insert(e + 2, 1, '0');  // "e+05" -> "e+005"
  // With precision 6 the width is 12: 1.0 becomes "1.000000e+000", 13 characters, and gets no
  // blanks, while "inf" gets nine.
  const size_t width = static_cast<size_t>(precision) + 6;
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

double ReadTargetDouble(uint32_t address) {
  const bool little = g_memory.TargetByteOrder != 0;
  const uint64_t low = ReadTargetWord(little ? address : address + 4);
  const uint64_t high = ReadTargetWord(little ? address + 4 : address);
  return std::bit_cast<double>(high << 32 | low);
}

void WriteTargetDouble(uint32_t address, double value) {
  // Both halves or neither: a double that runs out of memory leaves the half that fits as it was.
  if (!CheckUnitRange(address, 8)) return;
  // On a big-endian target 1.0 puts 0x3FF00000 at address and 0 at address + 4.
  const bool little = g_memory.TargetByteOrder != 0;
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  WriteTargetWordVerified(little ? address : address + 4, static_cast<uint32_t>(bits));
  WriteTargetWordVerified(little ? address + 4 : address, static_cast<uint32_t>(bits >> 32));
}

}  // namespace zl
