#include "engine/string_helpers.h"

#include <cstring>

#include "engine/cp932.h"

namespace zl {

int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int d = static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]);
    if (d) return d;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -static_cast<uint8_t>(b[n]) : static_cast<uint8_t>(a[n]);
}

size_t PrefixLength(std::string_view name, std::string_view text) {
  if (name.empty() || name.size() > text.size()) return 0;
  for (size_t i = 0; i < name.size(); ++i) {
    bool pair = IsLeadByte(static_cast<uint8_t>(name[i])) && i + 1 < name.size();
    if (pair) {
      if (name[i] != text[i] || name[i + 1] != text[i + 1]) return 0;
      ++i;
      continue;
    }
    if (name[i] != UpperAscii(text[i])) return 0;
  }
  return name.size();
}

std::string UpperCaseText(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsLeadByte(static_cast<uint8_t>(out[i])) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    out[i] = UpperAscii(out[i]);
  }
  return out;
}

}  // namespace zl
