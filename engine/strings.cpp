/*
 * Turns lines of number, tab and UTF-8 text into CP932 texts that are looked up by number, all
 * held in one shared state. The first look-up parses the built-in data unless a table is already
 * in place, and a reset brings that back. A parse builds its result aside and puts it in place
 * only after its last line, so a failed one leaves the current table as it was.
 */
#include "engine/strings.h"

#include <map>
#include <cstdio>
#include <string>

#include "engine/codec.h"

namespace zl {

extern const unsigned char kStringTableData[];
extern const unsigned long kStringTableDataSize;

namespace {

struct StringTableState {
  std::map<int, std::string> table;  // CP932 texts by number
  bool loaded = false;               // the built-in table (or a parsed one) is in place
};
StringTableState g_strings;

std::map<int, std::string>& Table() { return g_strings.table; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Converts one entry's text: Unicode runs to CP932, escapes to their bytes.
bool DecodeEntry(std::string_view text, std::string* out) {
  std::string run;
  // Characters gather in run and are converted together, so a multi-byte UTF-8 character is not
  // split between two conversions.
  auto flush = [&] {
    *out += Utf8ToCp932(run);
    run.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      run += text[i];
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case 'n': run += '\n'; break;
      case 'r': run += '\r'; break;
      case 't': run += '\t'; break;
      case 's': run += ' '; break;
      case '\\': run += '\\'; break;
      case 'x': {
        int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        // The run goes out first to keep the order; the byte itself skips the conversion, so \x82
        // adds 8 << 4 | 2 = 0x82 as it stands.
        flush();
        *out += static_cast<char>(hi << 4 | lo);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  flush();
  return true;
}

void LoadBuiltIn() {
  if (g_strings.loaded) return;
  std::string error;
  std::string_view data(reinterpret_cast<const char*>(kStringTableData), kStringTableDataSize);
  if (!ParseStringTable(data, &error)) {
    std::fprintf(stderr, "zelmaro: built-in %s\n", error.c_str());
    // A failed load counts as done too: the message is not repeated at each look-up, and the table
    // stays empty.
    g_strings.loaded = true;
  }
}

}  // namespace

bool ParseStringTable(std::string_view utf8, std::string* error) {
  std::map<int, std::string> parsed;
  int line_no = 0;
  while (!utf8.empty()) {
    size_t nl = utf8.find('\n');
    std::string_view line = utf8.substr(0, nl);
    utf8 = nl == std::string_view::npos ? std::string_view() : utf8.substr(nl + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    int id = 0;
    // One to five digits keep id at 99999 or below, well within an int.
    bool ok = tab != std::string_view::npos && tab > 0 && tab <= 5;
    for (size_t i = 0; ok && i < tab; ++i) {
      if (line[i] < '0' || line[i] > '9') ok = false;
      else id = id * 10 + (line[i] - '0');
    }
    std::string text;
    if (ok) ok = DecodeEntry(line.substr(tab + 1), &text);
    // A repeated number leaves ok true, which picks the message; 007 repeats 7.
    if (!ok || parsed.count(id)) {
      if (error) *error = "string table line " + std::to_string(line_no) + (ok ? ": duplicate number" : ": malformed");
      return false;
    }
    parsed.emplace(id, std::move(text));
  }
  Table() = std::move(parsed);
  g_strings.loaded = true;
  return true;
}

// The view points into the table's string, so it ends with the next successful parse or reset.
std::string_view StringText(int id) {
  LoadBuiltIn();
  auto it = Table().find(id);
  return it == Table().end() ? std::string_view() : std::string_view(it->second);
}

void ResetStringTableState() { g_strings = StringTableState{}; }


}  // namespace zl
