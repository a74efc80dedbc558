#include "target/float_text.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "target/memory_layer.h"

namespace zl {

double FloatToDouble(uint32_t image) {
  float f;
  std::memcpy(&f, &image, sizeof f);
  return f;
}

uint32_t DoubleToFloat(double value) {
  const float f = static_cast<float>(value);
  uint32_t image;
  std::memcpy(&image, &f, sizeof image);
  return image;
}

uint64_t DoubleBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double DoubleFromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string FormatFloatText(double value, int precision) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%#.*e", precision, value);
  std::string text = buf;
  const size_t e = text.find('e');
  if (e != std::string::npos && e + 4 == text.size()) text.insert(e + 2, 1, '0');  // "e+05" -> "e+005"
  const size_t width = static_cast<size_t>(precision) + 6;
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

bool ParseDouble(std::string_view text, double* value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *value = v;
  return true;
}

double ReadTargetDouble(uint32_t address) {
  const bool little = g_memory.TargetByteOrder != 0;
  const uint64_t low = ReadTargetWord(little ? address : address + 4);
  const uint64_t high = ReadTargetWord(little ? address + 4 : address);
  return DoubleFromBits(high << 32 | low);
}

void WriteTargetDouble(uint32_t address, double value) {
  const bool little = g_memory.TargetByteOrder != 0;
  const uint64_t bits = DoubleBits(value);
  WriteTargetWordVerified(little ? address : address + 4, static_cast<uint32_t>(bits));
  WriteTargetWordVerified(little ? address + 4 : address, static_cast<uint32_t>(bits >> 32));
}

}  // namespace zl
