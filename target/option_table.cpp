/*
 * Reads a command line against an option table, and holds the value readers and formatters the
 * dialog uses too. ParseOptionTable loops over the text at g_parse.ParseCursor: a ',' moves on to
 * a later positional row, a keyword applies its row through ApplyKeywordRow, and other text goes
 * as a bare value to ReadOptionRowValue. The helpers work by moving that one cursor, and number
 * readers report failure through CommandErrorFlag, which therefore has to be clear before a value
 * is read. Settings are written as each item is accepted; the OK row's callback runs only after
 * the whole line has been.
 */
#include "target/option_table.h"

#include <cstring>
#include <optional>

#include "engine/args.h"
#include "engine/output.h"

namespace zl {

OptionParseState g_option_parse;

void ResetOptionParseState() { g_option_parse = OptionParseState{}; }

// The flag bits are masked off first: 0x1016 is kind 22 with kOptContinue and gives an unchecked
// row one byte wide. A number outside the list falls through to kInvalid, which ApplyKeywordRow
// refuses.
OptionKindInfo KindInfo(uint16_t kind_word) {
  using K = OptionKind;
  using C = OptionClass;
  switch (static_cast<K>(kind_word & kOptKindMask)) {
    case K::kPlaceholder: return {C::kNone, 0};
    case K::kMasked8: return {C::kMasked, 1};
    case K::kMasked16: return {C::kMasked, 2};
    case K::kMasked32: return {C::kMasked, 4};
    case K::kMasked64: return {C::kMasked, 8};
    case K::kHex8: return {C::kHex, 1};
    case K::kHex16: return {C::kHex, 2};
    case K::kHex32: return {C::kHex, 4};
    case K::kHex64: return {C::kHex, 8};
    case K::kDecimal8: return {C::kDecimal, 1};
    case K::kDecimal16: return {C::kDecimal, 2};
    case K::kDecimal32: return {C::kDecimal, 4};
    case K::kFloat: return {C::kFloat, 8};
    case K::kBits8: return {C::kBits, 1};
    case K::kBits16: return {C::kBits, 2};
    case K::kBits32: return {C::kBits, 4};
    case K::kRadio8: return {C::kRadio, 1};
    case K::kRadio16: return {C::kRadio, 2};
    case K::kRadio32: return {C::kRadio, 4};
    case K::kCombo8: return {C::kCombo, 1};
    case K::kCombo16: return {C::kCombo, 2};
    case K::kCombo32: return {C::kCombo, 4};
    case K::kUnchecked8: return {C::kUnchecked, 1};
    case K::kUnchecked16: return {C::kUnchecked, 2};
    case K::kUnchecked32: return {C::kUnchecked, 4};
    case K::kPositional32: return {C::kPositional, 4};
    case K::kButton: return {C::kButton, 0};
    case K::kCheckCallback: return {C::kCheckCallback, 0};
    case K::kComboCallback: return {C::kComboCallback, 0};
    case K::kGroupEnd: return {C::kGroupEnd, 0};
  }
  return {C::kInvalid, 0};
}

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Eight bytes are handled apart because shifting a 64-bit value by 64 is undefined. One byte gives
// 0xFF.
uint64_t WidthMask(int bytes) { return bytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1; }

// Writes nothing without a target. A width other than 1 or 2 writes 4 bytes, 8 included, so the
// high half of a word pair needs a store of its own.
void StoreWord(void* target, int bytes, uint64_t value) {
  if (!target) return;
  switch (bytes) {
    case 1: *static_cast<uint8_t*>(target) = static_cast<uint8_t>(value); break;
    case 2: *static_cast<uint16_t*>(target) = static_cast<uint16_t>(value); break;
    default: *static_cast<uint32_t*>(target) = static_cast<uint32_t>(value); break;
  }
}

uint64_t LoadWord(const void* target, int bytes) {
  if (!target) return 0;
  switch (bytes) {
    case 1: return *static_cast<const uint8_t*>(target);
    case 2: return *static_cast<const uint16_t*>(target);
    default: return *static_cast<const uint32_t*>(target);
  }
}

// The token at the cursor: up to a blank or control character, ',' or ';'. The cursor
// moves behind it.
std::string_view TakeToken() {
  char* start = SkipBlanks();
  char* p = start;
  while (static_cast<uint8_t>(*p) > ' ' && *p != ',' && *p != ';') ++p;
  // The returned view points into the line itself and is valid only as long as that buffer. It is
  // empty when the cursor stood at a delimiter.
  g_parse.ParseCursor = p;
  return std::string_view(start, static_cast<size_t>(p - start));
}

void SetError() {
  NoteCommandError();
}

bool AtTokenEnd() {
  const uint8_t c = static_cast<uint8_t>(*g_parse.ParseCursor);
  return c <= ' ' || c == ',' || c == ';';
}

// A number argument that must end its token; in radix 16 when the dialog reads it back.
uint32_t ReadNumber(bool hex) {
  const int16_t saved = g_parse.InputRadix;
  if (hex) g_parse.InputRadix = 16;
  // A destructor does the restoring, so the radix also comes back when ArgValue is left by
  // unwinding.
  struct Restore {
    int16_t radix;
    ~Restore() { g_parse.InputRadix = radix; }
  } restore{saved};
  const uint32_t v = ArgValue();
  if (!AtTokenEnd()) SetError();
  return v;
}

bool ApplyRowAbove(std::span<OptionRecord> rows, size_t r);

// Applies row r reached by its keyword (or by the continuation of the row before);
// returns false when the command is refused, with *go_on set when the next row follows.
bool ApplyKeywordRow(std::span<OptionRecord> rows, size_t r, bool* go_on) {
  OptionRecord& row = rows[r];
  const OptionKindInfo info = KindInfo(row.kind);
  const bool negated = g_option_parse.negated;
  *go_on = false;
  if (row.kind & kOptAlwaysDisabled) return false;
  switch (info.cls) {
    case OptionClass::kNone:
    case OptionClass::kGroupEnd:
    case OptionClass::kInvalid:
      return false;  // a row not offered
    case OptionClass::kMasked:
    case OptionClass::kHex:
    case OptionClass::kDecimal:
    case OptionClass::kFloat:
    case OptionClass::kPositional: {
      // A value has no opposite, so a '!' before such a keyword refuses the line.
      if (negated) return false;
      // The value follows the keyword, after blanks and one '=' (or ':').
      char* p = SkipBlanks();
      if (*p == '=' || *p == ':') g_parse.ParseCursor = p + 1;
      if (!ReadOptionRowValue(rows, r, false)) return false;
      break;
    }
    case OptionClass::kBits: {
      const uint64_t v = LoadWord(row.target, info.bytes);
      StoreWord(row.target, info.bytes, negated ? v & ~uint64_t{row.constant} : v | row.constant);
      break;
    }
    case OptionClass::kRadio:
    case OptionClass::kCombo:
      if (negated) return false;
      StoreWord(row.target, info.bytes, row.constant);
      break;
    case OptionClass::kUnchecked:
      // Without '!' nothing is stored here; kOptContinue then lets the next row supply the value.
      // With '!' the constant is the value, so the next row is not taken.
      if (negated) StoreWord(row.target, info.bytes, row.constant);
      break;
    case OptionClass::kButton:
    case OptionClass::kCheckCallback:
    case OptionClass::kComboCallback: {
      // The null dialog marks the command line. g_option_parse.negated still holds at this point,
      // so the callback can tell whether a '!' came before its keyword.
      const uint32_t result = CallOptionRow(rows, r, nullptr, kActionApply);
      if (result == 0) return false;
      if (result == kOptionGoOn) *go_on = true;
      break;
    }
  }
  if ((row.kind & kOptContinue) && !negated) *go_on = true;
  return true;
}

// The first row from `from` with no keyword that takes a bare value. A row flagged
// positional ends the search; so does a row that takes no value on the command line
// (always disabled), which refuses it.
std::optional<size_t> FindValueRow(std::span<OptionRecord> rows, size_t from) {
  for (size_t r = from; r < rows.size(); ++r) {
    const OptionRecord& row = rows[r];
    const bool takes = !row.HasKeyword() && IsValueClass(KindInfo(row.kind).cls);
    if (takes) {
      if (row.kind & kOptAlwaysDisabled) return std::nullopt;
      return r;
    }
    // Tested after the value check, so a positional row that itself takes a bare value is still
    // found.
    if (row.kind & kOptPositional) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<size_t> NextPositional(std::span<OptionRecord> rows, size_t from) {
  for (size_t r = from; r < rows.size(); ++r)
    if (rows[r].kind & kOptPositional) return r;
  return std::nullopt;
}

// The first match in table order wins, and MatchOptionKeyword has then already moved the cursor
// behind the keyword.
std::optional<size_t> FindKeywordRow(std::span<OptionRecord> rows, size_t from) {
  for (size_t r = from; r < rows.size(); ++r)
    if (rows[r].HasKeyword() && MatchOptionKeyword(rows[r].keyword) == 0) return r;
  return std::nullopt;
}

// Lets a value bring in the option it belongs to: if the row above is a bits row with constant 2,
// giving the value also sets that bit. The first row has nothing above it, and a row above with
// neither a constant to store nor a callback counts as applied.
bool ApplyRowAbove(std::span<OptionRecord> rows, size_t r) {
  if (r == 0) return true;
  OptionRecord& above = rows[r - 1];
  const OptionKindInfo info = KindInfo(above.kind);
  switch (info.cls) {
    case OptionClass::kBits:
      StoreWord(above.target, info.bytes, LoadWord(above.target, info.bytes) | above.constant);
      return true;
    case OptionClass::kRadio:
    case OptionClass::kCombo:
    case OptionClass::kUnchecked:
      StoreWord(above.target, info.bytes, above.constant);
      return true;
    case OptionClass::kButton:
    case OptionClass::kCheckCallback:
    case OptionClass::kComboCallback:
      return CallOptionRow(rows, r - 1, nullptr, kActionApply) != 0;
    default:
      return true;
  }
}

}  // namespace

bool ReadHexPair(std::string_view text, uint32_t* low, uint32_t* high) {
  // With at most 16 digits the shifts below lose none. 123456789 gives low 0x23456789 and high 1.
  if (text.empty() || text.size() > 16) return false;
  uint64_t v = 0;
  for (char c : text) {
    const char u = Upper(c);
    int d;
    if (u >= '0' && u <= '9') d = u - '0';
    else if (u >= 'A' && u <= 'F') d = u - 'A' + 10;
    else return false;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  *low = static_cast<uint32_t>(v);
  *high = static_cast<uint32_t>(v >> 32);
  return true;
}

int MatchOptionKeyword(const char* keyword) {
  if (!keyword || !*keyword) return 1;
  // p is a copy: unless the keyword matches, neither the comma nor the text is consumed.
  char* p = g_parse.ParseCursor;
  if (*p == ',') ++p;
  const size_t n = std::strlen(keyword);
  for (size_t i = 0; i < n; ++i)
    if (Upper(p[i]) != Upper(keyword[i])) return 1;
  const uint8_t next = static_cast<uint8_t>(p[n]);
  // This test keeps a keyword AB from matching the start of ABC. The empty keyword was turned away
  // above, so keyword[n - 1] exists.
  const bool ends = next <= ' ' || next == ',' || next == '=' || (next == ':' && Upper(keyword[n - 1]) == 'P');
  if (!ends) return 1;
  g_parse.ParseCursor = p + n;
  return 0;
}

bool ReadMaskedValue(std::string_view text, int bits, MaskedValue* out) {
  const uint64_t all = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  if (text.size() >= 2 && Upper(text[0]) == 'P' && text[1] == ':') {
    // The view need not end in a zero, while the parser reads up to one, so the expression is
    // copied and the cursor lent to the copy for the call.
    std::string expression(text.substr(2));
    char* saved = g_parse.ParseCursor;
    g_parse.ParseCursor = expression.data();
    const uint32_t v = ArgExpression();
    const bool whole = *g_parse.ParseCursor == '\0';
    g_parse.ParseCursor = saved;
    if (g_parse.CommandErrorFlag || !whole || (bits < 32 && v > all)) return false;
    *out = {v, all};
    return true;
  }
  const bool binary = !text.empty() && text[0] == '@';
  if (binary) text.remove_prefix(1);
  const int step = binary ? 1 : 4;
  // Counts the characters written, leading zeros included: 16 bits take up to 4 hex digits or 16
  // binary ones. This also keeps the shifts below within 64 bits.
  if (text.empty() || text.size() * step > static_cast<size_t>(bits)) return false;
  uint64_t value = 0, mask = 0;
  // Decides what the unwritten high digits mean. For 16 bits, 1X gives value 0x0010 and mask
  // 0x00F0, so they are don't-care; 1F gives mask 0xFFFF, so they count as zeros.
  bool any_x = false;
  for (char c : text) {
    const char u = Upper(c);
    uint64_t digit;
    if (u == 'X') {
      any_x = true;
      digit = 0;
      value <<= step;
      mask <<= step;
      continue;
    }
    if (binary) {
      if (u != '0' && u != '1') return false;
      digit = static_cast<uint64_t>(u - '0');
    } else if (u >= '0' && u <= '9') {
      digit = static_cast<uint64_t>(u - '0');
    } else if (u >= 'A' && u <= 'F') {
      digit = static_cast<uint64_t>(u - 'A' + 10);
    } else {
      return false;
    }
    value = value << step | digit;
    mask = mask << step | ((uint64_t{1} << step) - 1);
  }
  *out = {value & all, any_x ? mask & all : all};
  return true;
}

bool ReadMaskedValue16(std::string_view text, uint16_t* value, uint16_t* mask) {
  MaskedValue m;
  if (!ReadMaskedValue(text, 16, &m)) return false;
  *value = static_cast<uint16_t>(m.value);
  *mask = static_cast<uint16_t>(m.mask);
  return true;
}

bool ReadMaskedValue32(std::string_view text, uint32_t* value, uint32_t* mask) {
  MaskedValue m;
  if (!ReadMaskedValue(text, 32, &m)) return false;
  *value = static_cast<uint32_t>(m.value);
  *mask = static_cast<uint32_t>(m.mask);
  return true;
}

std::string FormatMaskedValue(uint64_t value, uint64_t mask, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  bool whole_nibbles = true;
  for (int i = 0; i < digits; ++i) {
    const uint64_t m = mask >> (4 * i) & 0xF;
    // One nibble that is neither 0 nor F forces the binary form for the whole value: value 2 with
    // mask 3 in one digit gives @XX10.
    if (m != 0 && m != 0xF) whole_nibbles = false;
  }
  std::string out;
  if (whole_nibbles) {
    for (int i = digits - 1; i >= 0; --i)
      out += (mask >> (4 * i) & 0xF) ? kHex[value >> (4 * i) & 0xF] : 'X';
    return out;
  }
  out = "@";
  for (int i = digits * 4 - 1; i >= 0; --i) out += (mask >> i & 1) ? static_cast<char>('0' + (value >> i & 1)) : 'X';
  return out;
}

int OptionHexDigits(const OptionRecord& row) {
  const int bytes = KindInfo(row.kind).bytes;
  if (row.Kind() == OptionKind::kHex8) return 2;
  // The count also limits input: ReadOptionRowValue refuses a number above 0xFF for a 32-bit hex
  // kind whose constant is 2.
  if (row.constant == 2 || (row.constant == 4 && bytes == 4)) return static_cast<int>(row.constant);
  return bytes * 2;
}

void StoreOptionSetting(const OptionRecord& row, uint64_t value) {
  StoreWord(row.target, KindInfo(row.kind).bytes, value);
}

uint64_t LoadOptionSetting(const OptionRecord& row) { return LoadWord(row.target, KindInfo(row.kind).bytes); }

uint32_t CallOptionRow(std::span<OptionRecord> rows, size_t r, OptionDialog* dialog, int action) {
  const OptionRecord& row = rows[r];
  if (!row.callback) return 0;
  // The id packs both numbers: row 3 with control 10 gives 0x0003000A, so the row index has to fit
  // in 16 bits.
  return row.callback(dialog, static_cast<uint32_t>(r) << 16 | row.control, action, row.constant);
}

// CommandErrorFlag must be clear on entry, because the number kinds take it as their result. A
// value is stored only after it has passed its checks, and a failure leaves the flag set for the
// caller.
bool ReadOptionRowValue(std::span<OptionRecord> rows, size_t r, bool dialog) {
  OptionRecord& row = rows[r];
  const OptionKindInfo info = KindInfo(row.kind);
  bool ok = true;
  switch (info.cls) {
    case OptionClass::kMasked: {
      MaskedValue m;
      ok = ReadMaskedValue(TakeToken(), info.bytes * 8, &m);
      if (!ok) break;
      if (info.bytes == 8) {
        auto* v = static_cast<uint32_t*>(row.target);
        auto* k = static_cast<uint32_t*>(row.extra);
        if (v) v[0] = static_cast<uint32_t>(m.value), v[1] = static_cast<uint32_t>(m.value >> 32);
        if (k) k[0] = static_cast<uint32_t>(m.mask), k[1] = static_cast<uint32_t>(m.mask >> 32);
      } else {
        StoreWord(row.target, info.bytes, m.value);
        StoreWord(row.extra, info.bytes, m.mask);
      }
      break;
    }
    case OptionClass::kHex:
    case OptionClass::kPositional: {
      if (info.bytes == 8) {
        uint32_t low = 0, high = 0;
        ok = ReadHexPair(TakeToken(), &low, &high);
        if (!ok) break;
        StoreWord(row.target, 4, low);
        StoreWord(row.extra, 4, high);
        break;
      }
      SkipBlanks();
      if (*g_parse.ParseCursor == '\0') {
        ok = false;
        break;
      }
      const uint32_t v = ReadNumber(dialog);
      // Half the digit count is the width in bytes: 2 digits give a limit of 0xFF, 8 give
      // 0xFFFFFFFF.
      const uint64_t limit = info.cls == OptionClass::kHex ? WidthMask(OptionHexDigits(row) / 2) : 0xFFFFFFFF;
      ok = !g_parse.CommandErrorFlag && v <= limit;
      if (ok) StoreWord(row.target, info.bytes, v);
      break;
    }
    case OptionClass::kDecimal: {
      SkipBlanks();
      if (*g_parse.ParseCursor == '\0') {
        ok = false;
        break;
      }
      const uint32_t v = ArgDecimal();
      if (!AtTokenEnd()) SetError();
      // Too large a number is refused, not cut: 300 for an 8-bit setting would otherwise be stored
      // as 44.
      ok = !g_parse.CommandErrorFlag && v <= WidthMask(info.bytes);
      if (ok) StoreWord(row.target, info.bytes, v);
      break;
    }
    case OptionClass::kFloat: {
      double d = 0;
      ParseFloatArgument(&d);
      ok = !g_parse.CommandErrorFlag;
      if (!ok) break;
      uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      StoreWord(row.target, 4, static_cast<uint32_t>(bits));
      StoreWord(row.extra, 4, static_cast<uint32_t>(bits >> 32));
      break;
    }
    default:
      ok = false;
  }
  if (!ok) {
    SetError();
    return false;
  }
  // The value is already stored here, so a refusal by the row above leaves it changed.
  if ((row.kind & kOptAppliesAbove) && !ApplyRowAbove(rows, r)) {
    SetError();
    return false;
  }
  return true;
}

int ParseOptionTable(std::span<OptionRecord> rows) {
  ClearCommandError();
  g_option_parse.negated = false;
  size_t index = 0;  // the positional index: keywords are tried from here
  size_t group = 0;  // bare values go to the first keyword-less value row from here
  bool refused = false;
  for (;;) {
    char* p = SkipBlanks();
    if (*p == '\0') break;
    if (*p == ',') {
      g_parse.ParseCursor = p + 1;
      // Moves both starts behind the next positional row. When none is left, keywords are searched
      // from the top again, while bare values go on from where they were.
      if (auto next = NextPositional(rows, index)) {
        index = *next + 1;
        group = index;
      } else {
        index = 0;
      }
      continue;
    }
    // Keywords come before bare values, so in a table with a keyword ADD that text selects its row
    // and is not read as a hex number.
    if (auto hit = FindKeywordRow(rows, index)) {
      size_t r = *hit;
      bool go_on = true;
      while (go_on) {
        if (!ApplyKeywordRow(rows, r, &go_on)) {
          refused = true;
          break;
        }
        // A '!' applies to the keyword's own row, not to the rows that follow on from it.
        g_option_parse.negated = false;
        if (++r >= rows.size()) break;
      }
      g_option_parse.negated = false;
      if (refused) break;
      continue;
    }
    if (*p == '!') {
      g_option_parse.negated = true;
      g_parse.ParseCursor = p + 1;
      continue;
    }
    auto target = FindValueRow(rows, group);
    if (!target || !ReadOptionRowValue(rows, *target, false)) {
      refused = true;
      break;
    }
    // The next bare value goes to a later row: with two value rows, 10 20 fills the first and then
    // the second.
    group = *target + 1;
    // Keywords above this row no longer match from here on, until a ',' finds no further
    // positional row and starts over at the top.
    if (rows[*target].Kind() == OptionKind::kPositional32) index = *target + 1;
    g_option_parse.negated = false;
  }
  g_option_parse.negated = false;
  if (refused) {
    ClearCommandError();  // the message below sets it
    ReportCommandError(kOptionDataError);
    return 0;
  }
  // The settings are complete before the command is carried out. The first OK row of a callback
  // class decides the result, and kOptionGoOn counts as accepted here. Without such a row, storing
  // the settings was the whole command.
  for (size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].control == kOkControl && IsCallbackClass(KindInfo(rows[r].kind).cls))
      return CallOptionRow(rows, r, nullptr, kActionApply) != 0 ? 1 : 0;
  }
  return 1;
}

}  // namespace zl
