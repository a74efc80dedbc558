// The actions on the code pane's cursor line and its keys: the cursor line's address, run to
// it, a breakpoint on it, the next source file and the sorted file list, moving the pane and
// the cursor, the disassembly text at the cursor.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include "debuginfo/modules.h"
#include "debuginfo/places.h"
#include "debuginfo/store.h"
#include "engine/args.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/keyboard.h"
#include "engine/input.h"
#include "engine/line_editor.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/screen.h"
#include "engine/ports.h"
#include "engine/settings.h"
#include "engine/source_files.h"
#include "symbolic/code_pane.h"
#include "symbolic/inspect.h"
#include "symbolic/variable_views.h"
#include "target/breakpoints.h"
#include "target/memory_layer.h"
#include "target/registers.h"
#include "target/run_commands.h"

namespace zl {

namespace {

CodePaneState& P() { return g_code_pane; }

void Beep() { Window().Beep(); }

int16_t LastRow() { return static_cast<int16_t>(CodeEndRow() - 1); }

uint32_t RowValue(int16_t row) { return static_cast<uint32_t>(P().CodeRowTable[static_cast<size_t>(row)]); }

// The module-name part that the chooser compares.
std::string_view SortKey(const std::string& name) {
  if (g_settings.startup.KeepModuleDirectories) return name;
  const size_t cut = name.find_last_of("\\/");
  return cut == std::string::npos ? std::string_view(name) : std::string_view(name).substr(cut + 1);
}

// Byte-wise with each byte signed, so that double-byte characters sort before ASCII.
int CompareSigned(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = static_cast<signed char>(a[i]), y = static_cast<signed char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void RedrawSourceFrom(uint32_t top) {
  std::string name = P().MainSourceFile;
  ShowSourceInCodePane(name, std::max<uint32_t>(1, top));
}

// Moves the pane by n rows (negative: back).
void ScrollPane(int n) {
  CodePaneState& p = P();
  const int rows = CodeEndRow() - CodeFirstRow();
  if (p.CodePaneShows == kModeSource) {
    const int64_t top = int64_t{static_cast<int32_t>(RowValue(CodeFirstRow()))} + n;
    RedrawSourceFrom(static_cast<uint32_t>(std::max<int64_t>(1, top)));
    return;
  }
  if (p.CodePaneShows != kModeDisassembly) return;
  if (n < 0) {
    const uint8_t before = StepBackCodeRows(-n);
    ShowDisassembly(before);
    return;
  }
  // Forward: start at row n (or the row after the pane), with the kind of the row before.
  const int16_t row = static_cast<int16_t>(CodeFirstRow() + std::min(n, rows));
  p.CodeAddress = RowValue(row);
  ShowDisassembly(p.CodeRowKind[static_cast<size_t>(row - 1)]);
}

void MoveCursorRow(int delta) {
  CodePaneState& p = P();
  HideCodeCursor();
  int row = p.cursor.row + delta;
  if (row < CodeFirstRow()) {
    ScrollPane(-1);
    row = CodeFirstRow();
  } else if (row > LastRow()) {
    ScrollPane(1);
    row = LastRow();
  }
  p.cursor.row = static_cast<int16_t>(row);
  ShowCodeCursor();
}

// The last page of the shown source file: its top line.
uint32_t LastPageTop() {
  const int rows = CodeEndRow() - CodeFirstRow();
  const uint32_t count = g_source_files.line_count;
  return count > static_cast<uint32_t>(rows) ? count - static_cast<uint32_t>(rows) + 1 : 1;
}

// The scroll thumb moved to v of 1,000. Source: that share of the file's lines (the last page
// at most). Disassembly: that share of the memory range holding the first row's address,
// a word boundary at least 48 bytes before the range's end.
int MoveToThumb(uint32_t v) {
  CodePaneState& p = P();
  v = std::min<uint32_t>(v, kScrollThumbEnd);
  if (p.CodePaneShows == kModeSource) {
    const auto line = static_cast<uint32_t>(uint64_t{g_source_files.line_count} * v / kScrollThumbEnd);
    RedrawSourceFrom(std::clamp<uint32_t>(line, 1, LastPageTop()));
    return 1;
  }
  if (p.CodePaneShows != kModeDisassembly) return 0;
  uint32_t start = 0, end = 0;
  if (!FindAddressRange(RowValue(CodeFirstRow()), &start, &end)) return 0;
  const uint64_t length = uint64_t{end} - start + 1;
  // A range of 1 MB or more is divided first so that the product cannot overflow.
  const uint64_t offset = length >= 0x100000 ? length / kScrollThumbEnd * v : length * v / kScrollThumbEnd;
  uint64_t address = start + offset;
  if (length >= 48) address = std::min<uint64_t>(address, uint64_t{end} + 1 - 48);
  p.CodeAddress = static_cast<uint32_t>(address) & ~3u;
  ShowDisassembly(kRowInstruction);
  return 1;
}

// The source view's cursor to a wanted column (text column + 5); the shift follows.
void MoveCursorColumn(int wanted) {
  CodePaneState& p = P();
  if (p.CodePaneShows != kModeSource) return;
  p.cursor.wanted = static_cast<int16_t>(std::clamp<int>(wanted, 5, static_cast<int>(kSourceLineCells) + 4));
  KeepCodeCursorVisible();
}

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The cursor to the start of the next word of its line (right), or of the word it stands in
// or the one before it (left): a word is a run of letters, digits and underscores.
int MoveCursorWord(bool right) {
  CodePaneState& p = P();
  if (p.CodePaneShows != kModeSource) return 0;
  std::optional<std::string_view> cached = GetCachedLine(RowValue(p.cursor.row));
  const std::string_view line = cached ? *cached : std::string_view();
  size_t at = static_cast<size_t>(std::max(0, p.cursor.wanted - 5));
  if (right) {
    if (at >= line.size()) return 0;
    while (at < line.size() && IsWordChar(line[at])) ++at;
    while (at < line.size() && !IsWordChar(line[at])) ++at;
  } else {
    if (at == 0) return 0;
    at = std::min(at, line.size());
    while (at > 0 && !IsWordChar(line[at - 1])) --at;
    while (at > 0 && IsWordChar(line[at - 1])) --at;
  }
  MoveCursorColumn(static_cast<int>(at) + 5);
  return 1;
}

}  // namespace

int CursorLineAddress(uint32_t* out, bool exact, bool beep) {
  CodePaneState& p = P();
  if (!g_keyboard.code_cursor) return 0;
  const int16_t row = p.cursor.row;
  if (row < CodeFirstRow() || row >= CodeEndRow()) return 0;
  if (p.CodePaneShows != kModeSource) {
    *out = RowValue(row);
    if (p.CodeRowKind[static_cast<size_t>(row)] == kRowInstruction) return 1;
    if (beep) Beep();
    return 0;
  }
  const uint32_t line = RowValue(row);
  uint32_t address = 0;
  uint32_t found = 0;
  bool second_range = false;
  {
    StoreCurrentGuard keep;
    found = LineToAddress(p.MainSourceFile, line, &address);
    second_range = g_store.current.second_line_record != 0;
  }
  if (found == 0 || found == kNoLine || (exact && found != line)) {
    if (beep) Beep();
    return 0;
  }
  if (!beep && second_range) return 0;
  *out = address;
  return 1;
}

void RunToCursorLine() {
  uint32_t address = 0;
  if (!CursorLineAddress(&address, true, true)) {
    ReportError(kStatusNoBreak, kReportStatus);
    return;
  }
  CloseSourceFiles();
  GoToAddress(address);
  P().CodeAddress = CodePc();
  if (P().CodeViewMode == kModeSource) {
    ShowCodeAtPcNow();
  } else {
    P().PcLine = kNoPcLine;
    ShowCodeAt({}, 0);
  }
  AnnounceCodePane();
  ReportStop(0);
}

void ToggleBreakpointAtCursor() {
  uint32_t address = 0;
  if (!CursorLineAddress(&address, true, true)) {
    ReportError(kStatusNoBreak, kReportStatus);
    return;
  }
  const int16_t row = P().cursor.row;
  // A source line is set and cleared at every copy (its function's and each inlined one).
  std::vector<uint32_t> copies{address};
  if (P().CodePaneShows == kModeSource) {
    uint32_t found = 0;
    std::vector<uint32_t> all = LineCopies(P().MainSourceFile, RowValue(row), &found);
    if (found == RowValue(row) && !all.empty()) copies = std::move(all);
  }
  auto any_set = [&] {
    return std::any_of(copies.begin(), copies.end(), [](uint32_t a) { return BreakpointEntryAt(a); });
  };
  bool added = false;
  if (any_set()) {
    bool kept = false;
    for (uint32_t a : copies) kept |= DeleteBreakpointAt(a) == kBreakKept;
    if (kept && any_set()) return;  // the probe kept one: reported, the row stays marked
  } else {
    ClearCommandError();
    // The Break window and the line's mark show what was set: nothing is printed over the prompt.
    if (P().CodePaneShows == kModeSource) AddBreakpoints(copies, 1, nullptr, MainModule(), RowValue(row), true);
    else AddBreakpoints(copies, 1, nullptr, kNoModule, 0, true);
    added = !g_breaks.last_set.empty();
    if (g_parse.CommandErrorFlag) {
      Beep();
      ClearCommandError();
    }
    if (!added) return;
  }
  HighlightRow(row, added ? kAttrBreakRow : kAttrNormal);
  if (P().CodePaneShows == kModeSource) {
    MarkRowPrefix(row);
    ShowCodeCursor();
  }
  if (address == CodePc()) HighlightRow(row, kAttrPcRow);
  PostGuiRequest(kReqRefreshBreak, added ? 1 : 0);
}

void ShowModuleSource(uint32_t module) {
  std::string name;
  {
    StoreCurrentGuard keep;
    if (module >= g_modules.count) return;
    name = ModuleName(ModuleAt(module));
  }
  if (name == P().MainSourceFile && P().CodeViewMode == kModeSource) return;
  ShowSourceFile(name, 0);
}

void ShowNextSourceFile() {
  if (P().CodeViewMode != kModeSource || g_modules.count == 0) return;
  bool by_extension = false;
  const int32_t n = FindModuleNumber(P().MainSourceFile, 0, &by_extension);
  const uint32_t next = n < 0 ? 0 : (static_cast<uint32_t>(n) + 1) % g_modules.count;
  ShowModuleSource(next);
}

void SortModuleOrder(const std::vector<std::string>& names, std::vector<uint16_t>& order,
                     const std::vector<int16_t>& ids) {
  const size_t n = order.size();
  size_t gap = n;
  for (;;) {
    gap = gap * 10000 / 13000;
    if (gap == 0) gap = 1;
    if (gap == 9) gap = 11;
    bool swapped = false;
    for (size_t i = 0; i + gap < n; ++i) {
      const uint16_t a = order[i], b = order[i + gap];
      const int c = CompareSigned(SortKey(names[a]), SortKey(names[b]));
      if (c > 0 || (c == 0 && ids[b] > ids[a])) {
        std::swap(order[i], order[i + gap]);
        swapped = true;
      }
    }
    if (gap == 1 && !swapped) break;
  }
}

void ChooseSourceFile() {
  if (g_modules.count == 0) return;
  const uint32_t n = std::min<uint32_t>(g_modules.count, 16384);
  std::vector<int16_t> ids(n);
  std::vector<uint16_t> order(n);
  std::vector<std::string> names(n);
  bool by_extension = false;
  const int32_t current = FindModuleNumber(P().MainSourceFile, 0, &by_extension);
  {
    StoreCurrentGuard keep;
    for (uint32_t i = 0; i < n; ++i) {
      ids[i] = static_cast<int16_t>(i);
      order[i] = static_cast<uint16_t>(i);
      names[i] = ModuleName(ModuleAt(i));
    }
  }
  SortModuleOrder(names, order, ids);
  uint16_t selection = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (static_cast<int32_t>(order[i]) == current) selection = static_cast<uint16_t>(i);
  g_gui_request.module_order = order.data();
  g_gui_request.module_ids = ids.data();
  // The window side leaves the chosen position in the selection half (0xFFFF: none).
  PostGuiRequest(kReqModuleDialog, n | (uint32_t{selection} << 16));
  const uint32_t answer = g_gui_request.p1 >> 16;
  g_gui_request.module_order = nullptr;
  g_gui_request.module_ids = nullptr;
  if (answer == 0xFFFF || answer >= n) return;
  if (answer != selection || P().CodeViewMode == kModeDisassembly) {
    ShowModuleSource(static_cast<uint32_t>(ids[order[answer]]));
    P().SourceLevelMode = 2;
    AnnounceCodePane();
  }
}

namespace {

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The matching bracket of the opener at `at` going right (nesting counted), or npos.
size_t MatchRight(std::string_view text, size_t at) {
  const char open = text[at], close = open == '(' ? ')' : ']';
  int depth = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] == open) ++depth;
    if (text[i] == close && --depth == 0) return i;
  }
  return std::string_view::npos;
}

// The matching opener of the closer at `at` going left, or npos.
size_t MatchLeft(std::string_view text, size_t at) {
  const char close = text[at], open = close == ')' ? '(' : '[';
  int depth = 0;
  for (size_t i = at + 1; i-- > 0;) {
    if (text[i] == close) ++depth;
    if (text[i] == open && --depth == 0) return i;
  }
  return std::string_view::npos;
}

// A constant index and its "]" from `at`: an optional sign, then decimal digits or 0x and
// hexadecimal digits.
bool ConstantIndexAt(std::string_view text, size_t at) {
  size_t i = at;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digits = i;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    i += 2;
    const size_t hex = i;
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == hex) return false;
  } else {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits) return false;
  }
  return i < text.size() && text[i] == ']';
}

// The selection inspected (form 0: an Inspect window) or viewed (0x8001: its head line in
// the command pane), through the action buffer as the inspect key does.
bool InspectPicked(std::string_view text, int form) {
  g_settings.StartupText.assign(text);
  return InspectAtCursor(static_cast<uint16_t>(0x8000 | form)) != 0;
}
// The selection as an expression watch, quietly: the pick reports a refusal itself.
bool WatchPicked(std::string_view text) { return AddWatch(2, text) == 0; }

constexpr int kInspectForm = 0;
constexpr int kViewForm = 0x8001;  // the inspect form that views the text

}  // namespace

int PickExpression(std::string_view text, size_t col, int mode, std::string* out) {
  if (col >= text.size()) return 0;
  const char c = text[col];
  if (IsIdentChar(c) || (mode == 0 && (c == '[' || c == ']'))) {
    size_t start = col;
    if (c == ']') {
      start = MatchLeft(text, col);
      if (start == std::string_view::npos) return 0;
    }
    bool raised = false;  // a constant index "[" was passed going left
    while (start > 0) {
      const char p = text[start - 1];
      if (IsIdentChar(p) || p == '.') {
        --start;
      } else if (p == '>' && start >= 2 && text[start - 2] == '-') {
        start -= 2;
      } else if (p == ']') {
        const size_t open = MatchLeft(text, start - 1);
        if (open == std::string_view::npos) return 0;
        start = open;
      } else if (p == '[' && ConstantIndexAt(text, start)) {
        if (raised) return 0;
        raised = true;
        --start;
      } else {
        break;
      }
    }
    size_t end = col + 1;
    if (c == '[') {
      const size_t close = MatchRight(text, col);
      end = close == std::string_view::npos ? text.size() : close + 1;
    } else if (c != ']') {
      // The identifier, then one bracket met on the way up to its matching "]".
      while (end < text.size() && IsIdentChar(text[end])) ++end;
      if (end < text.size() && text[end] == '[') {
        const size_t close = MatchRight(text, end);
        end = close == std::string_view::npos ? text.size() : close + 1;
      }
    }
    if (raised && end < text.size() && text[end] == ']') ++end;
    *out = std::string(text.substr(start, end - start));
    return 1;
  }
  const bool bracket = c == '[' || c == ']';
  if (c != '(' && c != ')' && !(mode == 1 && bracket)) return 0;
  size_t first = col, last = col;
  if (c == '(' || c == '[') {
    const size_t close = MatchRight(text, col);
    last = close == std::string_view::npos ? text.size() - 1 : close;
  } else {
    first = MatchLeft(text, col);
    if (first == std::string_view::npos) return 0;
  }
  // Parentheses are part of the text, brackets are not.
  if (bracket) {
    ++first;
    if (text[last] == ']') --last;
    if (last + 1 <= first) return 0;  // nothing between them
  }
  *out = std::string(text.substr(first, last + 1 - first));
  return 1;
}

namespace {

// Keys of the menu-key reader: its numbers of Ctrl+S and Ctrl+D, the function keys.
constexpr int kMenuShrink = 6, kMenuExtend = 7;
constexpr int kMenuF1 = 11, kMenuF5 = 15, kMenuF6 = 16, kMenuF7 = 17, kMenuF8 = 18, kMenuF9 = 19, kMenuF10 = 20;

// The interactive pick: a selection of cells on the cursor row, grown and shrunk by keys,
// then inspected, viewed, watched, kept as a saved string or handed back.
int InteractivePick(std::string* out) {
  CodePaneState& p = P();
  out->clear();
  if (p.CodePaneShows != kModeSource || !g_keyboard.code_cursor || g_screen.cells.empty()) return 0;
  const int16_t row = p.cursor.row;
  if (row < CodeFirstRow() || row >= CodeEndRow()) return 0;
  std::optional<std::string_view> cached = GetCachedLine(RowValue(row));
  const int first_text = p.cursor.col + p.cursor.shift - 5;
  if (!cached || first_text < 0 || static_cast<size_t>(first_text) >= cached->size()) return 0;
  const std::string line(*cached);
  const int16_t col = p.cursor.col;
  const int width = std::min<int>(g_screen.CodeWindowColumns, g_screen.ConsoleColumns);
  std::array<uint8_t, kScreenCols> saved{};
  for (int16_t c = 0; c < g_screen.ConsoleColumns; ++c) saved[static_cast<size_t>(c)] = GetCellAttribute(c, row);
  const uint8_t shown = saved[static_cast<size_t>(col)] == kAttrPcRow ? kAttrNormal : kAttrPcRow;
  int length = 1;
  auto show = [&] {
    for (int16_t c = col; c < g_screen.ConsoleColumns; ++c)
      SetCellAttribute(c, row, c < col + length ? shown : saved[static_cast<size_t>(c)]);
    MarkDirty(col, row, g_screen.ConsoleColumns, static_cast<int16_t>(row + 1));
  };
  auto selection = [&] { return line.substr(static_cast<size_t>(first_text), static_cast<size_t>(length)); };
  auto keep_as = [&](int n) { g_line_editor.saved[static_cast<size_t>(n)] = selection(); };
  bool entered = false;
  for (bool done = false; !done;) {
    show();
    uint8_t c = 0;
    const int key = GetMenuKey(&c);
    const char upper = static_cast<char>(std::toupper(c));
    if (key == kMenuShrink) {
      length = std::max(1, length - 1);
    } else if (key == kMenuExtend) {
      if (static_cast<size_t>(first_text + length) < line.size() && col + length < width) ++length;
    } else if (key == kMenuF6 || (key == 0 && (c == '\t' || upper == 'I'))) {
      if (InspectPicked(selection(), kInspectForm)) {
        keep_as(0);
        done = true;
      } else {
        ReportError(kStatusNotAvailable, kReportStatus);
      }
    } else if (key == kMenuF8 || (key == 0 && (c == kCtrlV || upper == 'V'))) {
      if (InspectPicked(selection(), kViewForm)) {
        keep_as(0);
        done = true;
      } else {
        ReportError(kStatusNotAvailable, kReportStatus);
      }
    } else if (key == kMenuF7 || (key == 0 && (c == kCtrlW || upper == 'W'))) {
      if (WatchPicked(selection())) {
        keep_as(0);
        done = true;
      } else {
        ReportError(kStatusNoWatch, kReportStatus);  // the pick goes on
      }
    } else if (key == kMenuF9 || (key == 0 && (c == '\r' || c == kCtrlG || upper == 'G'))) {
      *out = selection();
      entered = done = true;
    } else if (key == 0 && c == kEsc) {
      done = true;
    } else if ((key >= kMenuF1 && key <= kMenuF5) || key == kMenuF10) {
      keep_as(key - kMenuF1);
      done = true;
    }
  }
  p.picked = selection();
  for (int16_t c = 0; c < g_screen.ConsoleColumns; ++c) SetCellAttribute(c, row, saved[static_cast<size_t>(c)]);
  MarkDirty(0, row, g_screen.ConsoleColumns, static_cast<int16_t>(row + 1));
  if (width < g_screen.ConsoleColumns) DrawPaneTitle(false);
  if (!entered) out->clear();
  return entered ? 1 : 0;
}

}  // namespace

int PickExpressionAtCursor(std::string* out, int mode) {
  if (mode == 2) return InteractivePick(out);
  const CodePaneState& p = P();
  if (p.CodePaneShows != kModeSource || !g_keyboard.code_cursor) return 0;
  const int16_t row = p.cursor.row;
  if (row < CodeFirstRow() || row >= CodeEndRow()) return 0;
  std::optional<std::string_view> line = GetCachedLine(RowValue(row));
  const int column = p.cursor.col + p.cursor.shift - 5;
  if (!line || column < 0) return 0;
  std::string text;
  if (!PickExpression(*line, static_cast<size_t>(column), mode, &text)) return 0;
  *out = std::move(text);
  return 1;
}

bool GetCursorDisasmText(std::string* out) {
  CodePaneState& p = P();
  const int16_t row = p.cursor.row;
  if (p.CodePaneShows != kModeDisassembly || row < CodeFirstRow() || row >= CodeEndRow() ||
      p.CodeRowKind[static_cast<size_t>(row)] != kRowInstruction) {
    Beep();
    return false;
  }
  const uint32_t kept = p.CodeAddress;
  p.CodeAddress = RowValue(row);
  const std::string line = FormatDisasmLine(true);
  p.CodeAddress = kept;
  const size_t col = static_cast<size_t>(std::max<int16_t>(0, p.cursor.col));
  if (col >= line.size() || line[col] == '?') {
    Beep();
    return false;
  }
  size_t end = line.find_first_of(" \t", col);
  *out = line.substr(col, end == std::string::npos ? std::string::npos : end - col);
  if (col >= 20 && end != std::string::npos) {
    out->push_back(' ');
    bool in_symbol = false;
    for (size_t i = end; i < line.size() && line[i] != ';'; ++i) {
      const uint8_t c = static_cast<uint8_t>(line[i]);
      if (c == 0xFF) in_symbol = true;
      else if (c == 0xFE) in_symbol = false;
      else if (!in_symbol && c != ' ' && c != '\t') out->push_back(static_cast<char>(c));
    }
  }
  return true;
}

// A click on a cell of the pane (ScreenBuffer row and column): in the mark cells of a row
// (the line-number area in source, the address in disassembly) it toggles that row's
// breakpoint and the cursor stays; elsewhere the code cursor moves to the row, in source
// also to the column.
void ClickCodeCell(int16_t row, int16_t col) {
  CodePaneState& p = P();
  if (row < CodeFirstRow() || row > LastRow() || p.CodePaneShows == kModeNone) return;
  const bool source = p.CodePaneShows == kModeSource;
  HideCodeCursor();
  if (col < (source ? 6 : 8)) {
    const CodeCursor kept = p.cursor;
    p.cursor.row = row;
    ToggleBreakpointAtCursor();
    HideCodeCursor();
    p.cursor = kept;
  } else {
    p.cursor.row = row;
    if (source) {
      p.cursor.col = std::min<int16_t>(static_cast<int16_t>(g_screen.ConsoleColumns - 1), std::max<int16_t>(5, col));
      p.cursor.wanted = p.cursor.col;
    }
  }
  ShowCodeCursor();
}

// The keys of the code pane.
int CodePaneKey(CodeKey key, int arg) {
  CodePaneState& p = P();
  const int rows = CodeEndRow() - CodeFirstRow();
  switch (key) {
    case CodeKey::kPageUp: ScrollPane(-rows); return 1;
    case CodeKey::kPageDown: ScrollPane(rows); return 1;
    case CodeKey::kLineUp: MoveCursorRow(-1); return 1;
    case CodeKey::kLineDown: MoveCursorRow(1); return 1;
    case CodeKey::kCursorLineUp: MoveCursorRow(-1); return 1;
    case CodeKey::kCursorLineDown: MoveCursorRow(1); return 1;
    case CodeKey::kTop:
      if (p.CodePaneShows == kModeSource) RedrawSourceFrom(1);
      return 1;
    case CodeKey::kEnd:
      if (p.CodePaneShows == kModeSource) RedrawSourceFrom(LastPageTop());
      return 1;
    case CodeKey::kThumbTo: return MoveToThumb(static_cast<uint32_t>(arg));
    case CodeKey::kCursorLeft: MoveCursorColumn(p.cursor.wanted - 1); return 1;
    case CodeKey::kCursorRight: MoveCursorColumn(p.cursor.wanted + 1); return 1;
    case CodeKey::kWordLeft: return MoveCursorWord(false);
    case CodeKey::kWordRight: return MoveCursorWord(true);
    case CodeKey::kKeepColumnVisible: KeepCodeCursorVisible(); return 1;
    case CodeKey::kCycleDisassemblyDisplay:
      if (p.CodePaneShows != kModeDisassembly) return 0;
      // The caret's column on a disassembly row: the address, the word, the instruction.
      p.cursor.col = static_cast<int16_t>(p.cursor.col == kDisasmAddressColumn  ? kDisasmWordColumn
                                          : p.cursor.col == kDisasmWordColumn   ? kDisasmTextColumn
                                                                                : kDisasmAddressColumn);
      return 1;
    case CodeKey::kFind: FindInCodeView(arg); return 1;
    case CodeKey::kShowCursor: ShowCodeCursor(); return 1;
    case CodeKey::kHideCursor: HideCodeCursor(); return 1;
    case CodeKey::kSwitchView:
      ToggleSourceAsm(p.CodeViewMode == kModeSource ? kModeDisassembly : kModeSource, arg == 0);
      return 1;
    case CodeKey::kToggleBreakpoint: ToggleBreakpointAtCursor(); return 1;
    case CodeKey::kHistoryBack: return MoveInCodeHistory(0);
    case CodeKey::kHistoryForward: return MoveInCodeHistory(1);
    case CodeKey::kShowNextSourceFile: ShowNextSourceFile(); return 1;
    case CodeKey::kChooseSourceFile: ChooseSourceFile(); return 1;
    case CodeKey::kInspectAtCursor: return InspectAtCursor(static_cast<uint16_t>(arg));
    case CodeKey::kRestorePcRow: RestorePcRow(); return 1;
    case CodeKey::kClickCell:
      ClickCodeCell(static_cast<int16_t>(arg >> 16), static_cast<int16_t>(arg & 0xFFFF));
      return 1;
    case CodeKey::kAddWatchAtCursor: WatchAtCursor(); return 1;
    case CodeKey::kTakeCursorText: {
      // The interactive pick; what it hands back becomes the pending input.
      std::string picked;
      if (!PickExpressionAtCursor(&picked, 2)) return 0;
      PendingInputString.Set(picked);
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace zl
