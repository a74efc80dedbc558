// The engine's formatted printer. Formats come from the program and from the user
// (PRINTF), so the values are a counted array: a conversion past its end reads 0, and
// no C varargs are involved.
//
// Grammar of a conversion (after the conversion character, "%" or "&"):
//   [-] [0] [width | *] [. precision | .*] [l] letter
// "-" left-justifies (blank padding), "0" pads with zeros (not with "-"), "*" takes the
// next value. The precision limits the characters printed, for numbers as for texts
// (default 32767). Letters: d u x X o c s; "x" prints upper-case digits like "X"; any
// other letter prints itself and takes no value.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zl {

// One value: a 32-bit number, or a text for "s".
struct FormatValue {
  uint32_t number = 0;
  const char* text = nullptr;  // for "s"; a NUL-terminated text unless length is given
  size_t length = std::string_view::npos;

  FormatValue() = default;
  FormatValue(uint32_t v) : number(v) {}
  FormatValue(int32_t v) : number(static_cast<uint32_t>(v)) {}
  FormatValue(uint16_t v) : number(v) {}
  FormatValue(int16_t v) : number(static_cast<uint32_t>(static_cast<int32_t>(v))) {}
  FormatValue(uint8_t v) : number(v) {}
  FormatValue(char v) : number(static_cast<uint8_t>(v)) {}
  FormatValue(long v) : number(static_cast<uint32_t>(v)) {}
  FormatValue(unsigned long v) : number(static_cast<uint32_t>(v)) {}
  FormatValue(long long v) : number(static_cast<uint32_t>(v)) {}
  FormatValue(unsigned long long v) : number(static_cast<uint32_t>(v)) {}
  FormatValue(const char* s) : text(s) {}
  FormatValue(std::string_view s) : text(s.data()), length(s.size()) {}
  FormatValue(const std::string& s) : text(s.data()), length(s.size()) {}
};

using FormatSink = std::function<void(uint8_t)>;

struct FormatOptions {
  char conversion = '%';  // "&" while PRINTF prints
  // When set, "s" takes its value as a target address and prints the target's bytes up
  // to a zero byte (bounded by the precision); false from the reader ends the text.
  bool (*read_target_byte)(uint32_t address, uint8_t* out) = nullptr;
  bool target_strings = false;
};

constexpr int kDefaultPrecision = 32767;
constexpr int kMaxFieldWidth = 32767;

void FormatText(const FormatSink& sink, std::string_view format, std::span<const FormatValue> values,
                const FormatOptions& options = {});
std::string FormatToString(std::string_view format, std::span<const FormatValue> values,
                           const FormatOptions& options = {});
inline std::string FormatToString(std::string_view format, std::initializer_list<FormatValue> values) {
  return FormatToString(format, std::span<const FormatValue>(values.begin(), values.size()));
}

}  // namespace zl
