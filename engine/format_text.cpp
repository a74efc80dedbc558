#include "engine/format_text.h"

#include <algorithm>

namespace zl {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

std::string Unsigned(uint32_t v, uint32_t base) {
  char buf[40];
  int n = 0;
  do {
    buf[n++] = kDigits[v % base];
    v /= base;
  } while (v);
  std::string out;
  while (n) out += buf[--n];
  return out;
}

// Reads a width or precision: digits or "*" (the next value, read as signed).
int ReadCount(std::string_view f, size_t* i, std::span<const FormatValue> values, size_t* next, bool* given) {
  *given = false;
  if (*i < f.size() && f[*i] == '*') {
    ++*i;
    *given = true;
    int32_t v = *next < values.size() ? static_cast<int32_t>(values[*next].number) : 0;
    ++*next;
    return v;
  }
  int64_t v = 0;
  while (*i < f.size() && f[*i] >= '0' && f[*i] <= '9') {
    *given = true;
    v = std::min<int64_t>(v * 10 + (f[*i] - '0'), kMaxFieldWidth);
    ++*i;
  }
  return static_cast<int>(v);
}

}  // namespace

void FormatText(const FormatSink& sink, std::string_view f, std::span<const FormatValue> values,
                const FormatOptions& options) {
  size_t next = 0;
  auto take = [&]() -> const FormatValue* {
    static const FormatValue kMissing;
    return next < values.size() ? &values[next++] : (++next, &kMissing);
  };
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != options.conversion) {
      sink(static_cast<uint8_t>(f[i]));
      continue;
    }
    ++i;
    bool left = false, zero = false, given = false;
    if (i < f.size() && f[i] == '-') left = true, ++i;
    if (i < f.size() && f[i] == '0') zero = !left, ++i;
    int width = ReadCount(f, &i, values, &next, &given);
    width = std::clamp(width, 0, kMaxFieldWidth);
    int precision = kDefaultPrecision;
    if (i < f.size() && f[i] == '.') {
      ++i;
      int p = ReadCount(f, &i, values, &next, &given);
      precision = p < 0 ? kDefaultPrecision : std::min(p, kDefaultPrecision);
    }
    if (i < f.size() && f[i] == 'l') ++i;
    if (i >= f.size()) break;
    char letter = f[i];
    std::string text;
    bool number = true;
    switch (letter) {
      case 'd': {
        uint32_t v = take()->number;
        bool negative = static_cast<int32_t>(v) < 0;
        text = Unsigned(negative ? 0u - v : v, 10);
        if (negative) text.insert(text.begin(), '-');
        break;
      }
      case 'u': text = Unsigned(take()->number, 10); break;
      case 'x':
      case 'X': text = Unsigned(take()->number, 16); break;
      case 'o': text = Unsigned(take()->number, 8); break;
      case 'c':
        text.assign(1, static_cast<char>(take()->number & 0xFF));
        number = false;
        break;
      case 's': {
        const FormatValue* v = take();
        number = false;
        if (options.target_strings) {
          uint32_t address = v->number;
          uint8_t b = 0;
          while (static_cast<int>(text.size()) < precision && options.read_target_byte &&
                 options.read_target_byte(address++, &b) && b != 0)
            text += static_cast<char>(b);
        } else if (v->text) {
          size_t n = 0;
          size_t limit = std::min<size_t>(v->length, static_cast<size_t>(precision));
          while (n < limit && (v->length != std::string_view::npos || v->text[n] != 0)) ++n;
          text.assign(v->text, n);
        }
        break;
      }
      default:
        // An unknown letter prints itself and takes no value.
        sink(static_cast<uint8_t>(letter));
        continue;
    }
    if (static_cast<int>(text.size()) > precision) text.resize(precision);
    int pad = width - static_cast<int>(text.size());
    if (left) {
      for (char c : text) sink(static_cast<uint8_t>(c));
      for (; pad > 0; --pad) sink(' ');
      continue;
    }
    size_t start = 0;
    if (zero && number && !text.empty() && text[0] == '-') {
      sink('-');  // the sign goes before the zeros
      start = 1;
    }
    for (; pad > 0; --pad) sink(zero ? '0' : ' ');
    for (size_t k = start; k < text.size(); ++k) sink(static_cast<uint8_t>(text[k]));
  }
}

std::string FormatToString(std::string_view format, std::span<const FormatValue> values,
                           const FormatOptions& options) {
  std::string out;
  FormatText([&](uint8_t c) { out += static_cast<char>(c); }, format, values, options);
  return out;
}

}  // namespace zl
