/*
 * Reads command arguments from one shared cursor into ExecuteBuffer. SetParseText loads the text,
 * and each reader moves ParseCursor on, so handlers must call them in the order of the arguments.
 * EvalArgument finds where an argument ends, cuts it off with a NUL and passes it to the symbol
 * evaluator; the other integer readers wrap it. A failure stays in CommandErrorFlag and turns
 * later value reads into 0.
 */
#include "engine/args.h"

#include <charconv>
#include <cstring>
#include <string>

#include "engine/ports.h"
#include "engine/string_helpers.h"

namespace zl {

ParseState g_parse;

void ResetParseState() { g_parse = ParseState{}; }

void NoteCommandError(int16_t code) {
  if (!g_parse.CommandErrorFlag) g_parse.CommandErrorFlag = code;
}
void SetCommandError(int16_t code) { g_parse.CommandErrorFlag = code; }
void ClearCommandError() { g_parse.CommandErrorFlag = 0; }

namespace {
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool IsNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<uint8_t>(c) >= 0x80;
}
// Shares a word with the bracket depth, so a single test of nest for nonzero covers both an open
// quote and an open bracket.
constexpr uint16_t kInsideQuote = 0x8000;
}  // namespace

// Null text gives an empty line. The text must not overlap ExecuteBuffer, as memcpy does not allow
// that.
char* SetParseText(const char* text) {
  size_t n = text ? std::min(std::strlen(text), kExecuteBufferBytes - 1) : 0;
  if (n) std::memcpy(g_parse.ExecuteBuffer, text, n);
  g_parse.ExecuteBuffer[n] = '\0';
  g_parse.ParseCursor = g_parse.ExecuteBuffer;
  return g_parse.ParseCursor;
}

char* SkipBlanks() {
  char*& p = g_parse.ParseCursor;
  while (IsBlank(static_cast<uint8_t>(*p))) ++p;
  return p;
}

const char* TemplateArgumentsEnd(const char* name, const char* less) {
  // Without a name, or with one that starts with a digit as in "1<2", the "<" is a comparison.
  if (name >= less || (*name >= '0' && *name <= '9')) return nullptr;
  int angles = 0, brackets = 0;
  for (const char* q = less; static_cast<uint8_t>(*q) > 32; ++q) {
    switch (*q) {
      case '<': ++angles; break;
      case '(':
      case '[': ++brackets; break;
      case ')':
      case ']':
        if (--brackets < 0) return nullptr;
        break;
      case '>':
        // In "a<b<c>>" the first ">" lowers the count from 2 to 1 and the second is the match.
        if (--angles == 0) return brackets == 0 ? q : nullptr;
        break;
      default: break;
    }
  }
  return nullptr;
}

uint32_t EvalArgument() {
  if (g_parse.CommandErrorFlag) return 0;
  char* start = SkipBlanks();
  uint16_t& nest = g_parse.nesting;
  nest = 0;
  char* p = start;
  for (;; ++p) {
    char c = *p;
    if (c == 0) {
      if (nest) NoteCommandError();  // an open quote or bracket
      break;
    }
    if (c == '<' && !(nest & kInsideQuote)) {
      // A name's template argument list is passed over whole.
      const char* name = p;
      while (name > start && (IsNameByte(name[-1]) || name[-1] == ':')) --name;
      // Otherwise the comma in "a<b,c>" would end the argument. The jump lands on the ">", and the
      // loop's ++p moves past it.
      if (const char* end = TemplateArgumentsEnd(name, p)) {
        p += end - p;
        continue;
      }
    }
    if (c == '\'') {
      if (!(nest & kInsideQuote)) nest |= kInsideQuote;
      else if (p[-1] != '\\') nest &= ~kInsideQuote;
      continue;
    }
    if (nest & kInsideQuote) continue;
    if (c == '(' || c == '[') {
      ++nest;
      continue;
    }
    if (c == ')' || c == ']') {
      // A closing bracket with none open is passed over here and left to the evaluator.
      if (nest) --nest;
      continue;
    }
    if (nest) continue;
    if (c == '\t' || c == ' ' || c == ',' || c == ';') break;
    if (c == '/') {
      char u = Upper(p[1]);
      // Only an option letter followed by the end or a comma stops the scan, so "a/d+1" stays a
      // division.
      if ((u == 'D' || u == 'H' || u == 'N' || u == 'O') && (p[2] == 0 || p[2] == ',')) break;
    }
    if (c == ':' && g_parse.ColonEndsArgument) break;
  }
  if (g_parse.CommandErrorFlag) {
    g_parse.ParseCursor = p;
    return 0;
  }
  // The argument is evaluated as a text of its own; the character behind it is put back
  // even when the evaluation aborts.
  struct PutBack {
    char* at;
    char saved;
    ~PutBack() { *at = saved; }
  } put_back{p, *p};
  *p = '\0';
  const char* cursor = start;
  uint32_t value = Symbols().EvaluateNumber(&cursor);
  // The cursor follows the evaluator, which may stop before p; rebuilding it from start gives a
  // writable pointer.
  g_parse.ParseCursor = start + (cursor - start);
  return value;
}

uint32_t NextArgAddress() {
  if (g_parse.CommandErrorFlag) return 0;
  // Blanks before the comma are not skipped. Of two commas only the first is consumed, and the
  // empty argument between them is what gets evaluated.
  if (*g_parse.ParseCursor == ',') ++g_parse.ParseCursor;
  return ArgAddress();
}

uint32_t NextArgValue() {
  if (g_parse.CommandErrorFlag) return 0;
  if (*g_parse.ParseCursor == ',') ++g_parse.ParseCursor;
  return ArgValue();
}

uint32_t ArgDecimal() {
  if (g_parse.CommandErrorFlag) return 0;
  char c = *SkipBlanks();
  if (c == '!' || c == '$' || c == '@') return EvalArgument();
  int16_t saved = g_parse.InputRadix;
  g_parse.InputRadix = 10;
  // The destructor restores the radix on every way out, including an aborted evaluation. With
  // radix 16 in force, "10" still reads as 10 here.
  struct Restore {
    int16_t radix;
    ~Restore() { g_parse.InputRadix = radix; }
  } restore{saved};
  return EvalArgument();
}

int16_t ParseSizeLetter() {
  if (g_parse.CommandErrorFlag) return 0;
  char u = Upper(*g_parse.ParseCursor);
  if (u == 'B' || u == 'D' || u == 'L' || u == 'Q' || u == 'S' || u == 'W') {
    ++g_parse.ParseCursor;
    g_parse.SizeLetter = u;
  } else {
    g_parse.SizeLetter = 'B';
  }
  return g_parse.SizeLetter;
}

// Only text is upper-cased, so word must be given in capitals. "LIST" matches "listing" and
// returns the position of "ing"; text that ends early fails on its NUL.
const char* MatchPrefix(const char* word, const char* text) {
  if (!word || !text) return nullptr;
  for (; *word; ++word, ++text)
    if (Upper(*text) != *word) return nullptr;
  return text;
}

char* MatchPrefix(const char* word, char* text) {
  return const_cast<char*>(MatchPrefix(word, static_cast<const char*>(text)));
}

int MatchKeyword(const char* word) {
  // A pending error counts as no match, so the result is 1 here and not the 0 other readers give.
  if (g_parse.CommandErrorFlag) return 1;
  char* behind = MatchPrefix(word, g_parse.ParseCursor);
  if (!behind) return 1;
  g_parse.ParseCursor = behind;
  return 0;
}

int AtArgumentsEnd() {
  char c = *g_parse.ParseCursor;
  return c == 0 || c == '.';
}

int AtDotOrEnd() { return AtArgumentsEnd(); }

double ParseFloatArgument(double* out) {
  if (out) *out = 0;
  if (g_parse.CommandErrorFlag) return 0;
  SkipBlanks();
  char*& p = g_parse.ParseCursor;
  // std::from_chars does not accept a leading plus sign.
  if (*p == '+') ++p;
  char* start = p;
  while (*p && *p != ' ' && *p != '\t' && *p != ',' && *p != ')') {
    char u = Upper(*p);
    // This filter also keeps out "inf" and "nan", which std::from_chars would accept.
    if (!IsDigit(u) && u != 'E' && u != '+' && u != '-' && u != '.') {
      NoteCommandError();
      return 0;
    }
    ++p;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(start, p, value);
  // "1.5-2" passes the filter, but conversion stops at the minus, so end differs from p. An empty
  // argument fails through ec.
  if (ec != std::errc() || end != p) {
    NoteCommandError();
    return 0;
  }
  if (out) *out = value;
  return value;
}

}  // namespace zl
