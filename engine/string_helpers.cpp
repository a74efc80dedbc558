/*
 * Compares, upper-cases, splits and matches CP932 text held as plain bytes. Apart from
 * CompareText, which goes byte by byte, the functions step over a lead byte together with its
 * trail byte, because a trail byte can have the value of a letter or of "\". A lead byte that ends
 * the text counts as a single character.
 */
#include "engine/string_helpers.h"

#include <cstring>

#include "engine/cp932.h"

namespace zl {

int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Unsigned bytes make CP932 lead bytes sort after ASCII.
    int d = static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]);
    if (d) return d;
  }
  if (a.size() == b.size()) return 0;
  // The first extra byte decides, as in strcmp: "AB" against "ABC" gives -67.
  return a.size() < b.size() ? -static_cast<uint8_t>(b[n]) : static_cast<uint8_t>(a[n]);
}

// Only text is folded, so name must already be upper-case. The result is the matched length, 0 for
// no match or an empty name.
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

// The result is a view into path and is empty when path ends in a separator.
std::string_view FileNamePart(std::string_view path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(path[i]);
    if (IsLeadByte(c) && i + 1 < path.size()) {
      ++i;
    } else if (c == '/' || c == ':' || c == '\\') {
      start = i + 1;
    }
  }
  return path.substr(start);
}

int MatchWildcard(std::string_view pattern, std::string_view name, bool ignore_case) {
  auto width = [](std::string_view s, size_t i) -> size_t {
    return IsLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
  };
  auto same = [&](size_t p, size_t n) {
    size_t w = width(pattern, p);
    if (w != width(name, n)) return false;
    if (w == 2) return pattern.substr(p, 2) == name.substr(n, 2);
    return ignore_case ? UpperAscii(pattern[p]) == UpperAscii(name[n]) : pattern[p] == name[n];
  };
  constexpr size_t kNone = std::string_view::npos;
  size_t p = 0, n = 0, star = kNone, mark = 0;
  bool wild = false;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '?') {
      wild = true;
      ++p;
      n += width(name, n);
    } else if (p < pattern.size() && pattern[p] == '*') {
      wild = true;
      star = ++p;
      mark = n;
    } else if (p < pattern.size() && same(p, n)) {
      n += width(name, n);
      p += width(pattern, p);
    } else if (star != kNone) {
      // Backtracks to the latest "*" and lets it take one more character. With "*.C" and "A.B.C",
      // the "." at 1 matches but "C" fails on "B"; mark then moves on to 3, where ".C" fits, and
      // the result is 2.
      p = star;
      mark += width(name, mark);
      n = mark;
    } else {
      return 0;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    wild = true;
    ++p;
  }
  if (p != pattern.size()) return 0;
  // 1 means an exact match, 2 a match that used a wildcard, even a "*" that took nothing.
  return wild ? 2 : 1;
}

}  // namespace zl
