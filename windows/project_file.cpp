/*
 * Parses and writes the project file's text; nothing here touches the disk. FindSection locates a
 * section's body, ParseKeySection splits a body into lines and hands known keys to
 * ParseLayoutValue, which reads numbers through ScanIntList into the records or the project state.
 * The way back runs from KeySectionBody through FormatWindowLine to ReplaceSection, which splices
 * a body into the old text. The parsers work on views into the caller's text, so that text must
 * outlive them, and a malformed value ends its line early without an error.
 */
#include "windows/project_file.h"

#include <algorithm>
#include <limits>

#include "shell/engine_port.h"

namespace zl::win {

ProjectState g_project;

void ResetProjectState() { g_project = ProjectState{}; }

namespace {

constexpr char kEndMark = 0x1A;
constexpr std::string_view kCrLf = "\r\n";

// Indexed by ProjectSection, so the order here must match the enum's numbers.
constexpr std::array<std::string_view, kProjectSections> kHeaders = {
    "%SYS", "%USR1", "%USR2", "%USR3", "%BRK", "%OPT", "%DIR", "%PRJ", "%TRC", "%END",
};

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// The position behind the line end at or after pos (the text's size when there is none).
size_t NextLineStart(std::string_view text, size_t pos) {
  while (pos < text.size() && !IsLineEnd(text[pos])) ++pos;
  // CR LF is taken as one line end, while a lone CR or a lone LF also counts; two tests in this
  // order cover the three forms.
  if (pos < text.size() && text[pos] == '\r') ++pos;
  if (pos < text.size() && text[pos] == '\n') ++pos;
  return pos;
}

// Whether the line at pos is the header line of a section: the header, blanks, the line end.
bool IsHeaderLine(std::string_view text, size_t pos, std::string_view header) {
  if (text.substr(pos, header.size()) != header) return false;
  // What follows the header decides: "%SYS  " is a header line, "%SYSX" and "%SYS=1" are not.
  for (size_t i = pos + header.size(); i < text.size(); ++i) {
    char c = text[i];
    if (IsLineEnd(c) || c == kEndMark) return true;
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

bool IsAnyHeaderLine(std::string_view text, size_t pos) {
  if (pos >= text.size() || text[pos] != '%') return false;
  for (std::string_view header : kHeaders)
    if (IsHeaderLine(text, pos, header)) return true;
  return false;
}

// Reads one optional "-" and decimal digits; false without digits or beyond 32 bits.
bool ScanNumber(std::string_view& c, int32_t* value) {
  bool negative = !c.empty() && c.front() == '-';
  if (negative) c.remove_prefix(1);
  int64_t n = 0;
  size_t digits = 0;
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  while (!c.empty() && c.front() >= '0' && c.front() <= '9') {
    // Capped one above the limit, so a long run of digits stays too large without overflowing the
    // 64-bit sum, and the cursor still moves past the whole run.
    n = std::min<int64_t>(n * 10 + (c.front() - '0'), kLimit + 1);
    c.remove_prefix(1);
    ++digits;
  }
  // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
  if (digits == 0 || n > (negative ? kLimit : kLimit - 1)) return false;
  *value = static_cast<int32_t>(negative ? -n : n);
  return true;
}

// At most count characters of UTF-8 text.
std::string FirstCharacters(const std::string& utf8, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls in
    // front of a character's first byte and never splits one.
    if ((static_cast<uint8_t>(utf8[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) return utf8.substr(0, i);
  }
  return utf8;
}

void AppendInt(std::string& out, int32_t value) {
  out += std::to_string(value);
}

void AppendList(std::string& out, std::initializer_list<int32_t> values) {
  out += '[';
  bool first = true;
  for (int32_t v : values) {
    if (!first) out += ',';
    first = false;
    AppendInt(out, v);
  }
  out += ']';
}

}  // namespace

// The number is not checked: section must lie between 0 and kProjectSections - 1.
std::string_view SectionHeader(int section) {
  return kHeaders[static_cast<size_t>(section)];
}

// Walks from line start to line start, so a header text in the middle of a line is passed over,
// and the first matching section wins. For "%SYS", CR LF, "A=1", CR LF, "%USR1" the span is header
// 0, body 6, end 11.
std::optional<SectionSpan> FindSection(std::string_view text, int section) {
  std::string_view header = SectionHeader(section);
  for (size_t pos = 0; pos < text.size(); pos = NextLineStart(text, pos)) {
    if (!IsHeaderLine(text, pos, header)) continue;
    SectionSpan span;
    span.header = pos;
    span.body = NextLineStart(text, pos);
    span.end = text.size();
    for (size_t next = span.body; next < text.size(); next = NextLineStart(text, next))
      if (IsAnyHeaderLine(text, next)) {
        span.end = next;
        break;
      }
    return span;
  }
  return std::nullopt;
}

int ScanIntList(std::string_view& cursor, std::array<int32_t, 9>& values) {
  if (!cursor.empty() && cursor.front() == ',') cursor.remove_prefix(1);
  // A bare number counts as a list of one, so callers test for 1 in both cases. A failed scan may
  // already have moved the cursor and changed part of values.
  if (cursor.empty() || cursor.front() != '[') return ScanNumber(cursor, &values[0]) ? 1 : -1;
  cursor.remove_prefix(1);
  for (int count = 0;; ++count) {
    // Reached with count 9 when a comma follows the ninth value: the list is too long, and the
    // array has no slot for a tenth.
    if (count == static_cast<int>(values.size())) return -2;
    if (!ScanNumber(cursor, &values[static_cast<size_t>(count)])) return -1;
    if (!cursor.empty() && cursor.front() == ']') {
      cursor.remove_prefix(1);
      return count + 1;
    }
    if (cursor.empty() || cursor.front() != ',') return -2;
    cursor.remove_prefix(1);
  }
}

void ParseLayoutValue(const LayoutKey& key, std::string_view text, bool trace_available, LayoutRecords& records,
                      ProjectState& state) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  if (key.needs_trace && !trace_available) return;
  std::array<int32_t, 9> v{};
  auto low_byte = [](int32_t value) { return static_cast<uint8_t>(value & 0xFF); };
  if (key.line == KeyLine::kWindow) {
    if (key.record >= records.size()) return;
    WindowLayoutRecord& r = records[key.record];
    // A wrong count returns before the fields of this step are stored, so the record keeps its
    // earlier values from here on.
    if (ScanIntList(text, v) != 4) return;
    // Places and sizes beyond any screen are cut, so that widths and heights stay numbers.
    r.left = std::clamp(v[0], -kCoordinateLimit, kCoordinateLimit);
    r.top = std::clamp(v[1], -kCoordinateLimit, kCoordinateLimit);
    r.right = std::clamp(v[2], -kCoordinateLimit, kCoordinateLimit);
    r.bottom = std::clamp(v[3], -kCoordinateLimit, kCoordinateLimit);
    if (ScanIntList(text, v) != 1) return;
    r.show_state = low_byte(v[0]);
    if (ScanIntList(text, v) != 1) return;
    r.creation_order = low_byte(v[0]);
    if (ScanIntList(text, v) != 3) return;
    // A colour above 0x7FFFFFFF stands in the file as a negative number; the cast brings back the
    // same 32 bits, -1 becoming 0xFFFFFFFF.
    for (size_t i = 0; i < 3; ++i) r.colour[i] = static_cast<uint32_t>(v[i]);
    if (ScanIntList(text, v) != 1) return;
    r.kept_size = low_byte(v[0]);
    if (ScanIntList(text, v) != 9) return;
    // The height may be negative, but the width and weight are cut at 0.
    r.font_height = std::clamp(v[0], -kFontSizeLimit, kFontSizeLimit);
    r.font_width = std::clamp(v[1], 0, kFontSizeLimit);
    r.font_weight = std::clamp(v[2], 0, kFontWeightLimit);
    r.italic = low_byte(v[3]);
    r.out_precision = low_byte(v[4]);
    r.clip_precision = low_byte(v[5]);
    r.quality = low_byte(v[6]);
    r.pitch_family = low_byte(v[7]);
    r.charset = low_byte(v[8]);
    // The face is optional: without the comma the record keeps the one it had. It runs to the
    // line's end, so it may itself contain commas.
    if (!text.empty() && text.front() == ',') {
      text.remove_prefix(1);
      size_t end = 0;
      while (end < text.size() && !IsLineEnd(text[end]) && text[end] != kEndMark) ++end;
      r.face = FirstCharacters(host::FileTextToUtf8(text.substr(0, end)), kFaceCharacters);
    }
    return;
  }
  switch (key.line) {
    case KeyLine::kToolBar:
      // The flags come first and the command ids follow until one fails to scan or kToolBarSlots
      // are filled. "=5,10,-1,20" gives the flags 5 and the entries 10, -1 and 20.
      if (ScanIntList(text, v) != 1) return;
      state.BarFlags = low_byte(v[0]);
      state.ToolBarDefinition.clear();
      while (state.ToolBarDefinition.size() < kToolBarSlots && ScanIntList(text, v) == 1)
        state.ToolBarDefinition.push_back(v[0]);
      return;
    case KeyLine::kStatusBar:
      if (ScanIntList(text, v) == 1) state.StatusBarShown = v[0];
      return;
    case KeyLine::kResizeStatus:
      if (ScanIntList(text, v) != 2) return;
      state.ResizeMode = v[0];
      state.HintFlag = v[1];
      return;
    case KeyLine::kOptWinStatus:
      if (ScanIntList(text, v) != 5) return;
      state.RegisterViewFlags = v[0];
      state.BacktraceViewFlags = v[1];
      state.StackViewFlags = v[2];
      state.LocalViewFlags = v[3];
      state.DecimalRadixFlag = v[4];
      return;
    case KeyLine::kWindow:
      return;
  }
}

void ParseKeySection(std::string_view body, const LayoutKeyTexts& keys, bool startup_keys, bool trace_available,
                     LayoutRecords& records, ProjectState& state) {
  // Without an end mark find returns npos, and substr then keeps the whole body.
  body = body.substr(0, body.find(kEndMark));
  for (size_t pos = 0; pos < body.size();) {
    size_t next = NextLineStart(body, pos);
    std::string_view line = body.substr(pos, next - pos);
    while (!line.empty() && IsLineEnd(line.back())) line.remove_suffix(1);
    pos = next;
    // Any line beginning with "%" stops the reading, even when it is not one of the known headers.
    if (!line.empty() && line.front() == '%') return;
    // The first key the line begins with takes it.
    for (const LayoutKey& key : keys) {
      if (key.line != KeyLine::kWindow && !startup_keys) continue;
      // Just the beginning of the line is compared, so a key that is the start of another one must
      // stand behind it in the list, or it would take the other's lines.
      if (key.text.empty() || line.substr(0, key.text.size()) != key.text) continue;
      ParseLayoutValue(key, line.substr(key.text.size()), trace_available, records, state);
      break;
    }
  }
}

// Writes the fields in the order ParseLayoutValue reads them; a change to one side needs the same
// change in the other, or the reader stops at the first count that differs.
std::string FormatWindowLine(std::string_view key, const WindowLayoutRecord& r) {
  std::string out(key);
  out += '=';
  AppendList(out, {r.left, r.top, r.right, r.bottom});
  out += ',';
  AppendInt(out, r.show_state);
  out += ',';
  AppendInt(out, r.creation_order);
  out += ',';
  // Colours go out as the 32-bit signed numbers they were read as.
  AppendList(out,
             {static_cast<int32_t>(r.colour[0]), static_cast<int32_t>(r.colour[1]), static_cast<int32_t>(r.colour[2])});
  out += ',';
  AppendInt(out, r.kept_size);
  out += ',';
  AppendList(out, {r.font_height, r.font_width, r.font_weight, r.italic, r.out_precision, r.clip_precision, r.quality,
                   r.pitch_family, r.charset});
  out += ',';
  out += r.face;
  out += kCrLf;
  return out;
}

std::string KeySectionBody(int section, const LayoutKeyTexts& keys, const LayoutRecords& records,
                           const ProjectState& state) {
  std::string out;
  for (const LayoutKey& key : keys) {
    if (key.line == KeyLine::kWindow) {
      // A key whose record number lies outside the table writes no line at all.
      if (key.record < records.size()) out += FormatWindowLine(key.text, records[key.record]);
      continue;
    }
    // The bar and option lines belong to %SYS; a user layout gets window lines alone.
    if (section != kSectionSys) continue;
    out += key.text + "=";
    switch (key.line) {
      case KeyLine::kToolBar:
        AppendInt(out, state.BarFlags);
        for (int32_t id : state.ToolBarDefinition) {
          out += ',';
          AppendInt(out, id);
        }
        break;
      case KeyLine::kStatusBar:
        AppendInt(out, state.StatusBarShown);
        break;
      case KeyLine::kResizeStatus:
        AppendList(out, {state.ResizeMode, state.HintFlag});
        break;
      case KeyLine::kOptWinStatus:
        AppendList(out, {state.RegisterViewFlags, state.BacktraceViewFlags, state.StackViewFlags, state.LocalViewFlags,
                         state.DecimalRadixFlag});
        break;
      case KeyLine::kWindow:
        break;
    }
    out += kCrLf;
  }
  return out;
}

std::string_view WithoutEndMark(std::string_view file) {
  while (!file.empty() && file.back() == kEndMark) file.remove_suffix(1);
  return file;
}

// Works on the text without its end mark and puts exactly one back at the end. An empty file given
// %SYS with the body "A=1", CR LF first gets a "%END" line; the new section goes in front of it at
// position 0, and the 0x1A byte closes the result.
std::string ReplaceSection(std::string_view file, int section, std::string_view body) {
  std::string repaired;
  std::string_view text = WithoutEndMark(file);
  if (!FindSection(text, kSectionEnd)) {
    repaired = text;
    if (!repaired.empty() && !IsLineEnd(repaired.back())) repaired += kCrLf;
    repaired += SectionHeader(kSectionEnd);
    repaired += kCrLf;
    // The view is taken after the last append, since an append may move the string's buffer and
    // leave an earlier view dangling.
    text = repaired;
  }
  size_t start = 0, end = 0;
  if (std::optional<SectionSpan> span = FindSection(text, section)) {
    start = span->header;
    end = span->end;
  } else {
    // With start and end equal nothing is cut out; the new section is inserted before "%END",
    // which the repair above guarantees to be found.
    start = end = FindSection(text, kSectionEnd)->header;
  }
  std::string out(text.substr(0, start));
  out += SectionHeader(section);
  out += kCrLf;
  out += body;
  // The next header must stand at the start of a line.
  if (!body.empty() && !IsLineEnd(body.back()) && end < text.size()) out += kCrLf;
  out += text.substr(end);
  out += kEndMark;
  return out;
}

}  // namespace zl::win
