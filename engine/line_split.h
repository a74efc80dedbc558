// Splitting a command line into its comma-separated arguments, and the expansion of
// %0..%9 in macro body lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zl {

constexpr int kMaxArguments = 40;
constexpr size_t kLineChars = 1023;  // characters of a command line (a NUL follows)

struct ArgumentVector {
  std::array<std::string, kMaxArguments> args;  // argument texts (CP932), trailing blanks cut
  int count = 0;                                // arguments split (0 for an unsplit line)
  bool has_arg0 = false;                        // argument 0 exists (the line is not empty)
  size_t arg0_offset = 0;                       // argument 0 starts here once the command word is found
  std::string_view Arg0() const { return std::string_view(args[0]).substr(std::min(arg0_offset, args[0].size())); }
};

enum class SplitResult { kOk, kFormatError };

// Splits a line as the command executor does. On a format error (an unclosed quote or
// bracket, a comma at the end, text after a closing bracket) the count is 0.
SplitResult SplitArguments(std::string_view line, ArgumentVector* out);

// Expands one macro body line: "%d" becomes the text of argument d (an argument in
// brackets loses them), "%" and another character gives that character. Returns false
// when the result would pass kLineChars.
bool ExpandMacroText(std::string_view line, const std::array<std::string, 10>& args, std::string* out);

// True for a line that opens a block: "{" first, or WHILE{, DO{, IF{, }ELSEIF{, FOR{,
// }ELSE{ or REPEAT{ in any case.
bool IsBlockOpenerText(std::string_view arg0);

}  // namespace zl
