/*
 * Keeps a table of "name definition" strings in the state file's data and substitutes the names in
 * expression text. Used entries are packed from index 0 and the first empty one ends the table, so
 * searching, counting and listing stop there and a removal must close its gap. DefineCommand is
 * the writer; ExpandDefines only reads.
 */
#include "symbolic/defines.h"

#include "engine/args.h"
#include "engine/cp932.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/state_file.h"

namespace zl {

namespace {

constexpr size_t kExpandedLimit = 1023;

bool IdentByte(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view EntryName(const std::string& entry) {
  return std::string_view(entry).substr(0, entry.find(' '));
}

// An entry without a blank gives an empty definition, which makes its name vanish from the
// expanded text.
std::string_view EntryDefinition(const std::string& entry) {
  size_t blank = entry.find(' ');
  return blank == std::string::npos ? std::string_view() : std::string_view(entry).substr(blank + 1);
}

int FindEntry(std::string_view name) {
  for (int i = 0; i < kDefineCount && !g_state_file.define_texts[i].empty(); ++i)
    if (EntryName(g_state_file.define_texts[i]) == name) return i;
  return -1;
}

int UsedEntries() {
  int n = 0;
  while (n < kDefineCount && !g_state_file.define_texts[n].empty()) ++n;
  return n;
}

}  // namespace

std::string ExpandDefines(std::string_view text) {
  if (g_state_file.define_texts[0].empty()) return std::string(text);
  std::string out;
  size_t i = 0;
  while (i < text.size() && out.size() < kExpandedLimit) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    // Digits start a word too, so 0xA is looked up as a whole and a define named A leaves it
    // alone.
    if (IdentByte(c) || IsLeadByte(c)) {
      size_t start = i;
      while (i < text.size()) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        if (IsLeadByte(b) && i + 1 < text.size())
          i += 2;
        else if (IdentByte(b))
          ++i;
        else
          break;
      }
      // Without this step the cursor would stay put and the loop would append empty words forever.
      if (i == start) i = start + 1;  // a lead byte that ends the text
      std::string_view word = text.substr(start, i - start);
      int entry = FindEntry(word);
      out += entry >= 0 ? EntryDefinition(g_state_file.define_texts[entry]) : word;
      continue;
    }
    out += static_cast<char>(c);
    ++i;
  }
  // The loop tests the length only between words, so one long definition can overshoot the limit.
  if (out.size() > kExpandedLimit) out.resize(kExpandedLimit);
  return out;
}

void DefineCommand() {
  const char* p = SkipBlanks();
  auto& table = g_state_file.define_texts;
  if (*p == 0) {
    for (int i = 0; i < kDefineCount && !table[i].empty(); ++i) {
      OutString("\n#define ");
      OutString(table[i]);
    }
    return;
  }
  if (*p == '*') {
    for (std::string& entry : table) entry.clear();
    return;
  }
  const char* start = p;
  while (static_cast<uint8_t>(*p) > ' ' && *p != ',') ++p;
  std::string name(start, static_cast<size_t>(p - start));
  // One comma or blank ends the name, then further blanks go: "N, 5" and "N 5" both store "N 5".
  if (*p == ',' || *p == ' ' || *p == '\t') ++p;
  while (*p == ' ' || *p == '\t') ++p;
  std::string_view rest(p);
  size_t comment = rest.find("/*");
  // An argument that is only a name and a comment ends up empty here and therefore removes the
  // entry.
  if (comment != std::string_view::npos) rest = rest.substr(0, comment);
  while (!rest.empty() && static_cast<uint8_t>(rest.back()) <= ' ') rest.remove_suffix(1);
  int entry = FindEntry(name);
  if (rest.empty()) {
    if (entry < 0) {
      ReportCommandError(kMsgBadData);
      return;
    }
    // Removing B from A, B, C moves C into its slot; the last slot is cleared separately because a
    // moved-from string has no guaranteed content.
    for (int i = entry; i + 1 < kDefineCount; ++i) table[i] = std::move(table[i + 1]);
    table[kDefineCount - 1].clear();
    return;
  }
  std::string text = name + " " + std::string(rest);
  if (entry >= 0) {
    table[entry] = text;
    return;
  }
  // The count is also the index of the first free slot.
  int used = UsedEntries();
  if (used >= kDefineCount) {
    // A full table keeps its definitions: the new one is refused.
    ReportCommandError(kMsgDefineTableFull);
    return;
  }
  table[used] = text;
}

}  // namespace zl
