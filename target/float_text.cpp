#include "target/float_text.h"

#include <cstdio>

namespace zl {

std::string FormatFloatText(double value, int precision) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%#.*e", precision, value);
  std::string text(buf);
  // The C library writes at least two exponent digits: one more zero after the sign makes
  // three (inf and nan have no exponent). The width is applied afterwards.
  const size_t e = text.find('e');
  if (e != std::string::npos && text.size() - e == 4) text.insert(e + 2, "0");
  const size_t width = precision == 6 ? 12 : 21;
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace zl
