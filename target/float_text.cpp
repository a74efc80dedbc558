#include "target/float_text.h"

#include <cstdio>

namespace zl {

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

}  // namespace zl
