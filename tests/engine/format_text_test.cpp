#include "engine/format_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace zl {
namespace {

struct Case {
  const char* format;
  std::vector<FormatValue> values;
  const char* expected;
};

std::string Format(const Case& c) { return FormatToString(c.format, c.values); }

TEST(FormatText, EngineRules) {
  const Case cases[] = {
      {"%-5d|", {42}, "42   |"},
      {"%05d", {42}, "00042"},
      {"%x", {255}, "FF"},               // lower-case x prints upper-case digits
      {"%08lx ", {0x1234}, "00001234 "},  // "l" has no effect
      {"%.2s", {"abcd"}, "ab"},
      {"%*d", {4, 7}, "   7"},           // width from a value
      {"%.*s|", {1, "xyz"}, "x|"},
      {"%.3d", {123456}, "123"},         // precision cuts numbers too
      {"%d", {0x80000000u}, "-2147483648"},
      {"%u", {0xFFFFFFFFu}, "4294967295"},
      {"%o", {8}, "10"},
      {"%c%c", {'o', 'k'}, "ok"},
      {"%q%d", {5}, "q5"},               // an unknown letter prints itself and takes no value
      {"100%%", {}, "100%"},
      {"%d %d", {1}, "1 0"},             // a missing value reads 0
      {"%s|", {}, "|"},                  // a missing text prints nothing
      {"%-05d|", {3}, "3    |"},         // "0" is not combined with "-"
      {"%05d", {-42}, "-0042"},          // the sign stays in front of the zeros
      {"%5s|", {"ab"}, "   ab|"},
      {"%-4c|", {'z'}, "z   |"},
      {"%*d|", {-3, 1}, "1|"},           // a negative width from a value is no width
      {"tail%", {}, "tail"},
      {"%ld", {-1}, "-1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c), c.expected) << c.format;
}

TEST(FormatText, ConversionCharacterAndTargetStrings) {
  static const char kMemory[] = "target\0rest";
  FormatOptions options;
  options.conversion = '&';
  options.target_strings = true;
  options.read_target_byte = [](uint32_t address, uint8_t* out) {
    if (address < 0x100 || address >= 0x100 + sizeof kMemory) return false;
    *out = static_cast<uint8_t>(kMemory[address - 0x100]);
    return true;
  };
  std::vector<FormatValue> values{5, 0x100, 0x100};
  EXPECT_EQ(FormatToString("%d&d:&s:&.3s", values, options), "%d5:target:tar");
  // An unreadable address ends the text.
  std::vector<FormatValue> bad{0x50};
  EXPECT_EQ(FormatToString("[&s]", bad, options), "[]");
}

TEST(FormatText, HugeWidthsAreBounded) {
  std::string s = FormatToString("%*d", {0x7FFFFFFF, 1});
  EXPECT_EQ(s.size(), static_cast<size_t>(kMaxFieldWidth));
  EXPECT_EQ(FormatToString("%99999999d", {1}).size(), static_cast<size_t>(kMaxFieldWidth));
}

// On the conversions both printers share (no precision on numbers, upper-case hex, no
// zero flag on negatives), the engine's printer agrees with the C library's.
TEST(FormatText, AgreesWithSnprintfOnSharedSubset) {
  const char* formats[] = {"%d", "%5d", "%-5d|", "%05d", "%u", "%12u", "%X", "%08X", "%-8X|", "%o", "%6o", "%c"};
  const int32_t values[] = {0, 1, 7, 42, 255, 4096, 65535, 123456789, 0x7FFFFFFF, -1, -42, INT32_MIN};
  for (const char* f : formats) {
    for (int32_t v : values) {
      std::string fs = f;
      if ((fs == "%05d") && v < 0) continue;  // shared only for non-negative numbers
      if (fs == "%c" && (v < 32 || v > 126)) continue;
      char expected[64];
      if (fs.find('d') != std::string::npos || fs == "%c")
        std::snprintf(expected, sizeof expected, f, v);
      else
        std::snprintf(expected, sizeof expected, f, static_cast<unsigned>(v));
      EXPECT_EQ(FormatToString(f, {v}), expected) << f << " " << v;
    }
  }
  const char* texts[] = {"", "a", "hello", "0123456789"};
  const char* text_formats[] = {"%s", "%8s", "%-8s|", "%.3s", "%8.2s", "%-6.4s|"};
  for (const char* f : text_formats)
    for (const char* t : texts) {
      char expected[64];
      std::snprintf(expected, sizeof expected, f, t);
      EXPECT_EQ(FormatToString(f, {t}), expected) << f << " " << t;
    }
}

}  // namespace
}  // namespace zl
