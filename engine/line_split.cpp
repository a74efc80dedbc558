/*
 * Cuts a command line into arguments, fills %0 to %9 into a macro body line and recognises lines
 * that open a block. The splitter walks the line once, and its helpers advance the same index, so
 * a quoted or bracketed run carries its commas along. Nothing is kept between calls: results go
 * into the caller's object, which is cleared first.
 */
#include "engine/line_split.h"

#include <cctype>

#include "engine/cp932.h"
#include "engine/string_helpers.h"

namespace zl {

namespace {

void CutTrailingBlanks(std::string* s) {
  while (!s->empty() && static_cast<uint8_t>(s->back()) <= 32) s->pop_back();
}

// Copies one character at line[*i] (a double-byte character whole); returns its first
// byte, or 0 for a double-byte character.
uint8_t CopyChar(std::string_view line, size_t* i, std::string* arg) {
  uint8_t c = static_cast<uint8_t>(line[*i]);
  // The 0 returned for a pair keeps its second byte from being taken for syntax, since in CP932
  // that byte can have the code of [ or ]. A lead byte that ends the line is copied as a single
  // character.
  if (IsLeadByte(c) && *i + 1 < line.size()) {
    *arg += line.substr(*i, 2);
    *i += 2;
    return 0;
  }
  *arg += static_cast<char>(c);
  ++*i;
  return c;
}

// Copies a bracketed run starting at line[i] == '['; returns false when it does not close.
bool CopyBracketRun(std::string_view line, size_t* i, std::string* arg) {
  int depth = 0;
  while (*i < line.size()) {
    uint8_t c = CopyChar(line, i, arg);
    // [a[b]c] takes the depth through 1, 2, 1 and 0, so only the outer bracket ends the run.
    if (c == '[') ++depth;
    else if (c == ']' && --depth == 0) return true;
  }
  return false;
}

}  // namespace

SplitResult SplitArguments(std::string_view line, ArgumentVector* out) {
  *out = ArgumentVector{};
  size_t i = 0;
  while (i < line.size() && IsBlank(static_cast<uint8_t>(line[i]))) ++i;
  line = line.substr(i);
  if (line.empty()) return SplitResult::kOk;
  out->has_arg0 = true;
  // These lines stay whole in argument 0 with a count of 0, so commas after a * split nothing.
  if (line[0] == '*' || line == ",") {
    out->args[0] = std::string(line);
    return SplitResult::kOk;
  }
  auto fail = [out] {
    out->count = 0;
    return SplitResult::kFormatError;
  };
  i = 0;
  int n = 0;
  while (n < kMaxArguments) {
    std::string& arg = out->args[n];
    bool closed_run = false;  // a bracketed run ended: only blanks may follow
    if (n > 0 && i < line.size() && line[i] == '\'') {
      arg += '\'';
      ++i;
      bool closed = false;
      while (i < line.size() && !closed) closed = CopyChar(line, &i, &arg) == '\'';
      if (!closed) return fail();
    }
    while (i < line.size() && line[i] != ',') {
      uint8_t c = static_cast<uint8_t>(line[i]);
      if (closed_run && !IsBlank(c)) return fail();
      // Argument 0 may hold bracket runs anywhere, so "D [a,b],c" gives "D [a,b]" and "c". A later
      // argument takes one only at its start; elsewhere [ is plain text.
      if (c == '[' && (n == 0 || arg.empty())) {
        if (!CopyBracketRun(line, &i, &arg)) return fail();
        closed_run = n > 0;  // a later argument ends with its brackets
        continue;
      }
      CopyChar(line, &i, &arg);
    }
    CutTrailingBlanks(&arg);
    ++n;
    if (i >= line.size()) break;
    ++i;  // the comma
    // An empty argument is accepted before a comma but not at the end: "A,,B" gives three
    // arguments, "A," fails.
    if (i >= line.size()) return fail();  // a comma at the end of the line
    while (i < line.size() && IsBlank(static_cast<uint8_t>(line[i]))) ++i;
    if (i >= line.size()) return fail();
  }
  out->count = n;
  return SplitResult::kOk;
}

bool ExpandMacroText(std::string_view line, const std::array<std::string, 10>& args, std::string* out) {
  out->clear();
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '%' && i + 1 < line.size()) {
      char d = line[++i];
      if (d >= '0' && d <= '9') {
        std::string_view a = args[d - '0'];
        // [a,b] goes in as a,b and a lone [ as nothing. Inserted text is not scanned again, so %1
        // inside an argument stays as it is.
        if (!a.empty() && a.front() == '[') a = a.substr(1, a.size() >= 2 ? a.size() - 2 : 0);
        *out += a;
      } else {
        *out += d;
      }
    } else {
      *out += c;
    }
    if (out->size() > kLineChars) return false;
  }
  return true;
}

bool IsBlockOpenerText(std::string_view arg0) {
  if (!arg0.empty() && arg0[0] == '{') return true;
  static constexpr std::string_view kOpeners[] = {"WHILE{", "DO{", "IF{", "}ELSEIF{", "FOR{", "}ELSE{", "REPEAT{"};
  for (std::string_view w : kOpeners) {
    if (arg0.size() < w.size()) continue;
    bool match = true;
    for (size_t k = 0; k < w.size() && match; ++k)
      match = std::toupper(static_cast<unsigned char>(arg0[k])) == w[k];
    if (match) return true;
  }
  return false;
}

}  // namespace zl
