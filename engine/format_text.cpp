/*
 * Expands a printf-like format over a list of values, with the conversion character chosen by the
 * caller. FormatInto is the one parser: it copies literal runs and, for each conversion, reads
 * flags, width, precision and letter in that order, builds the text, then cuts and pads it.
 * Letters and "*" counts draw on the same index into the values, so their order in the format
 * decides which value each one gets. FormatText hands the result to a sink byte by byte, while
 * FormatToString appends whole pieces to a string.
 */
#include "engine/format_text.h"

#include <algorithm>

namespace zl {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// The digits of v in base (2 to 16), written backwards to end there: their text.
std::string_view UnsignedText(uint32_t v, uint32_t base, char* end) {
  char* p = end;
  // The body runs before the test, so 0 still yields the one digit "0".
  do {
    *--p = kDigits[v % base];
    v /= base;
  } while (v);
  return std::string_view(p, static_cast<size_t>(end - p));
}

// Reads a width or precision: digits or "*" (the next value, read as signed).
int ReadCount(std::string_view f, size_t* i, std::span<const FormatValue> values, size_t* next, bool* given) {
  *given = false;
  if (*i < f.size() && f[*i] == '*') {
    ++*i;
    *given = true;
    int32_t v = *next < values.size() ? static_cast<int32_t>(values[*next].number) : 0;
    // Moves on even when the values have run out, in which case the count is 0.
    ++*next;
    return v;
  }
  int64_t v = 0;
  while (*i < f.size() && f[*i] >= '0' && f[*i] <= '9') {
    *given = true;
    // Capping at every digit keeps a long run of digits from overflowing, yet all of them are
    // consumed.
    v = std::min<int64_t>(v * 10 + (f[*i] - '0'), kMaxFieldWidth);
    ++*i;
  }
  return static_cast<int>(v);
}

// FormatText into any sink that takes a run of characters at once (put(data, size)):
// literal text, each converted value and each padding go out in one piece.
template <class Put>
void FormatInto(Put&& put, std::string_view f, std::span<const FormatValue> values, const FormatOptions& options) {
  static constexpr char kBlanks[] = "                                ";
  static constexpr char kZeros[] = "00000000000000000000000000000000";
  auto pad = [&](int n, bool zeros) {
    // Goes out in chunks of up to 32, so 40 becomes 32 and 8. A zero or negative n writes nothing,
    // which callers rely on when the text is wider than its field.
    for (; n > 0; n -= 32) put(zeros ? kZeros : kBlanks, static_cast<size_t>(std::min(n, 32)));
  };
  size_t next = 0;
  auto take = [&]() -> const FormatValue* {
    static const FormatValue kMissing;
    // A conversion without a value left gets a default FormatValue instead of reading past the
    // span.
    return next < values.size() ? &values[next++] : (++next, &kMissing);
  };
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != options.conversion) {
      const size_t end = std::min(f.find(options.conversion, i), f.size());
      put(f.data() + i, end - i);
      // One short of the next conversion character, since the loop's own increment follows.
      i = end - 1;
      continue;
    }
    ++i;
    bool left = false, zero = false, given = false;
    if (i < f.size() && f[i] == '-') left = true, ++i;
    // After a "-" the zero is consumed but has no effect: left-aligned fields are filled with
    // blanks.
    if (i < f.size() && f[i] == '0') zero = !left, ++i;
    int width = ReadCount(f, &i, values, &next, &given);
    // A negative width from "*" becomes 0; it does not switch to left alignment.
    width = std::clamp(width, 0, kMaxFieldWidth);
    int precision = kDefaultPrecision;
    if (i < f.size() && f[i] == '.') {
      ++i;
      int p = ReadCount(f, &i, values, &next, &given);
      // A negative precision counts as none given, but a bare "." reads as 0 and leaves the text
      // empty.
      precision = p < 0 ? kDefaultPrecision : std::min(p, kDefaultPrecision);
    }
    if (i < f.size() && f[i] == 'l') ++i;
    // A format that ends inside a conversion prints nothing for it.
    if (i >= f.size()) break;
    char letter = f[i];
    char digits[40];
    char* const digits_end = digits + sizeof digits;
    std::string storage;
    std::string_view text;
    bool number = true;
    switch (letter) {
      case 'd': {
        uint32_t v = take()->number;
        bool negative = static_cast<int32_t>(v) < 0;
        // Negating as unsigned also covers the lowest value: 0x80000000 stays 0x80000000 and
        // prints as 2147483648 behind the sign.
        char* start = digits_end - UnsignedText(negative ? 0u - v : v, 10, digits_end).size();
        if (negative) *--start = '-';
        text = std::string_view(start, static_cast<size_t>(digits_end - start));
        break;
      }
      case 'u': text = UnsignedText(take()->number, 10, digits_end); break;
      case 'x':
      case 'X': text = UnsignedText(take()->number, 16, digits_end); break;
      case 'o': text = UnsignedText(take()->number, 8, digits_end); break;
      case 'c':
        digits[0] = static_cast<char>(take()->number & 0xFF);
        text = std::string_view(digits, 1);
        number = false;
        break;
      case 's': {
        const FormatValue* v = take();
        number = false;
        if (options.target_strings) {
          uint32_t address = v->number;
          uint8_t b = 0;
          // The precision is tested first, so no target byte beyond it is read. A failed read ends
          // the string just as a zero byte does, keeping what was read so far.
          while (static_cast<int>(storage.size()) < precision && options.read_target_byte &&
                 options.read_target_byte(address++, &b) && b != 0)
            storage += static_cast<char>(b);
          text = storage;
        } else if (v->text) {
          size_t n = 0;
          // With a length of npos the text ends at its first NUL; with a real length, NULs inside
          // it are kept.
          size_t limit = std::min<size_t>(v->length, static_cast<size_t>(precision));
          while (n < limit && (v->length != std::string_view::npos || v->text[n] != 0)) ++n;
          text = std::string_view(v->text, n);
        }
        break;
      }
      default:
        // An unknown letter prints itself and takes no value.
        put(&f[i], 1);
        // A doubled conversion character thus prints once, and any width before an unknown letter
        // is dropped.
        continue;
    }
    // The precision cuts numbers as well, keeping the front: 12345 with a precision of 3 prints
    // 123.
    if (static_cast<int>(text.size()) > precision) text = text.substr(0, static_cast<size_t>(precision));
    const int padding = width - static_cast<int>(text.size());
    if (left) {
      put(text.data(), text.size());
      pad(padding, false);
      continue;
    }
    // For -42 in a zero-filled width of 6, padding is already 3, counted with the sign; "-", "000"
    // and "42" then make -00042. Strings and characters keep a leading "-" behind the zeros.
    if (zero && number && !text.empty() && text[0] == '-') {
      put("-", 1);  // the sign goes before the zeros
      text.remove_prefix(1);
    }
    pad(padding, zero);
    put(text.data(), text.size());
  }
}

}  // namespace

void FormatText(const FormatSink& sink, std::string_view format, std::span<const FormatValue> values,
                const FormatOptions& options) {
  FormatInto(
      [&](const char* data, size_t n) {
        for (size_t k = 0; k < n; ++k) sink(static_cast<uint8_t>(data[k]));
      },
      format, values, options);
}

std::string FormatToString(std::string_view format, std::span<const FormatValue> values,
                           const FormatOptions& options) {
  std::string out;
  FormatInto([&](const char* data, size_t n) { out.append(data, n); }, format, values, options);
  return out;
}

}  // namespace zl
