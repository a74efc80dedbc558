#include "engine/screen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/coroutine.h"
#include "engine/cp932.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/line_editor.h"
#include "engine/messages.h"
#include "engine/ports.h"
#include "engine/strings.h"
#include "engine/wait.h"

namespace zl {

ScreenState g_screen;

namespace {

ScreenState& S() { return g_screen; }

uint8_t* Cell(int16_t col, int16_t row) { return &S().cells[row * kRowBytes + col * 2]; }

bool RowInPane(int16_t row) { return row >= S().cur.first && row < S().cur.end; }

void WriteCell(int16_t col, int16_t row, uint8_t c, uint8_t attribute) {
  if (S().cells.empty() || row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return;
  uint8_t* p = Cell(col, row);
  p[0] = c;
  p[1] = attribute;
}

uint8_t CurrentAttribute() { return static_cast<uint8_t>(S().TextAttribute < 0 ? 7 : S().TextAttribute); }

// Attribute set by the colour escape 0xFF followed by code 1..7.
constexpr uint8_t kEscapeAttributes[8] = {0, 0x20, 0x30, 0x60, 0x70, 0x02, 0x03, 0x06};

void PutPrintable(uint8_t c) {
  ScreenState& s = S();
  Viewport& v = s.cur;
  if (s.dbcs_pending) {
    s.dbcs_pending = false;
    if (RowInPane(v.row)) {
      if (v.col + 1 < s.right_limit) {
        AddDirtyCell(static_cast<int16_t>(v.col + 1), v.row);
        WriteCell(v.col, v.row, s.lead_byte, CurrentAttribute());
        WriteCell(static_cast<int16_t>(v.col + 1), v.row, c, CurrentAttribute());
      } else if (v.col < s.right_limit) {
        WriteCell(v.col, v.row, ' ', CurrentAttribute());
      }
    }
    v.col = static_cast<int16_t>(v.col + 2);
    return;
  }
  if (v.col >= s.ConsoleColumns) {
    ++v.col;
    return;
  }
  if (s.dbcs_output && IsLeadByte(c)) {
    if (v.col == s.ConsoleColumns - 1) {
      // A double-byte character never starts in the last column.
      if (RowInPane(v.row) && v.col < s.right_limit) WriteCell(v.col, v.row, ' ', CurrentAttribute());
      ++v.col;
      return;
    }
    s.dbcs_pending = true;
    s.lead_byte = c;
    return;
  }
  if (RowInPane(v.row) && v.col < s.right_limit) WriteCell(v.col, v.row, c, CurrentAttribute());
  ++v.col;
}

// A row of blank cells (attribute 7).
const std::array<uint8_t, kRowBytes>& BlankCells() {
  static const std::array<uint8_t, kRowBytes> row = [] {
    std::array<uint8_t, kRowBytes> r{};
    for (size_t i = 0; i < r.size(); i += 2) r[i] = ' ', r[i + 1] = 7;
    return r;
  }();
  return row;
}

}  // namespace

void AllocScreenBuffers() {
  S().cells.assign(kScreenBytes, 0);
  S().ring.buf.assign(kScrollbackBytes, 0);
  S().ring = ScrollbackRing{std::move(S().ring.buf)};
}

void ResetScreenState() {
  g_screen = ScreenState{};
  AllocScreenBuffers();
  SetConsoleLayout(40, 40 * 10 / 13);
}

void SetConsoleLayout(int16_t last_row, int16_t split_row) {
  ScreenState& s = S();
  s.ConsoleLastRow = std::min<int16_t>(last_row, kScreenRows - 1);
  s.SplitRow = split_row;
  s.CommandRows = static_cast<int16_t>(s.ConsoleLastRow - split_row);
  // Keep the current pane's words in the table while the rows change.
  s.ViewportTable[s.CurrentPane] = s.cur;
  Viewport& cmd = s.ViewportTable[kCommandPane];
  cmd.first = split_row;
  cmd.end = s.ConsoleLastRow;
  cmd.row = std::clamp<int16_t>(cmd.row, cmd.first, static_cast<int16_t>(cmd.end - 1));
  Viewport& code = s.ViewportTable[kCodePane];
  code.first = 1;
  code.end = static_cast<int16_t>(split_row - 1);
  code.row = std::clamp<int16_t>(code.row, code.first, std::max<int16_t>(code.first, code.end - 1));
  Viewport& one = s.ViewportTable[kOneLinePane];
  one.first = static_cast<int16_t>(split_row - 1);
  one.end = split_row;
  one.row = one.first;
  Viewport& temp = s.ViewportTable[kTempPane];
  temp.first = 0;
  temp.end = 1;
  temp.row = 0;
  s.cur = s.ViewportTable[s.CurrentPane];
  s.title_column = static_cast<int16_t>(s.ConsoleColumns - 20);
}

void SwitchViewport(int16_t from, int16_t to) {
  ScreenState& s = S();
  s.ViewportTable[from] = s.cur;
  s.cur = s.ViewportTable[to];
  s.dbcs_pending = false;
}

void SelectCommandPane() {
  SwitchViewport(S().CurrentPane, kCommandPane);
  S().CurrentPane = kCommandPane;
}

void PushViewport(int16_t attribute, int pop) {
  ScreenState& s = S();
  if (pop == 0) {
    // Levels past the stack's depth are counted but not switched, so pops stay balanced.
    if (s.pane_depth < kPaneStackLevels) {
      s.pane_stack[s.pane_depth] = {s.CurrentPane, s.right_limit, s.TextAttribute};
      s.TextAttribute = attribute;
      s.right_limit = s.ConsoleColumns;
      SwitchViewport(s.CurrentPane, kTempPane);
      s.CurrentPane = kTempPane;
    }
    ++s.pane_depth;
    return;
  }
  if (s.pane_depth <= 0) return;
  --s.pane_depth;
  if (s.pane_depth >= kPaneStackLevels) return;
  const PaneLevel& level = s.pane_stack[s.pane_depth];
  SwitchViewport(kTempPane, level.pane);
  s.CurrentPane = level.pane;
  s.right_limit = level.right_limit;
  s.TextAttribute = level.attribute;
}

void LocateCursor(int16_t col, int16_t row) {
  S().cur.col = col;
  S().cur.row = row;
  S().dbcs_pending = false;
}

void TerminalPutChar(uint8_t c) {
  ScreenState& s = S();
  Viewport& v = s.cur;
  if (v.col < s.ConsoleColumns) AddDirtyCell(v.col, v.row);
  if (s.TextAttribute == -1) {
    if (c >= 1 && c <= 7) {
      s.TextAttribute = s.colour_override ? s.saved_attribute : kEscapeAttributes[c];
      return;
    }
    s.TextAttribute = s.colour_override ? s.saved_attribute : 3;
    PutPrintable(c);
    return;
  }
  switch (c) {
    case '\b':
      if (v.col == 0 || v.col > s.ConsoleColumns) return;
      --v.col;
      if (RowInPane(v.row) && v.col < s.ConsoleColumns) {
        AddDirtyCell(v.col, v.row);
        WriteCell(v.col, v.row, ' ', 7);
      }
      return;
    case '\t': {
      int base = (s.CurrentPane == kCodePane && s.code_pane_disassembly) ? 5 : 0;
      do {
        TerminalPutChar(' ');
      } while (((v.col - base) % 8 + 8) % 8 != 0 && v.col < s.ConsoleColumns);
      return;
    }
    case '\n':
      if (s.CurrentPane == kOneLinePane) return;
      if (v.row + 1 >= v.end) {
        v.row = static_cast<int16_t>(v.end - 1);
        ScrollCodeView(0);
      } else {
        ++v.row;
      }
      [[fallthrough]];
    case '\r':
      v.col = 0;
      s.dbcs_pending = false;
      return;
    case 0xFE:
      if (!s.colour_override) s.TextAttribute = 7;
      return;
    case 0xFF:
      s.saved_attribute = s.TextAttribute;
      s.TextAttribute = -1;
      return;
    default:
      PutPrintable(c);
  }
}

void ConsoleOut(uint8_t c) {
  if (S().CurrentPane != kCommandPane || g_core.CoreActive) {
    // Output (and the echo of a typed key) while the Command pane is scrolled back brings
    // the view back to the end first, so that the new text follows the last lines.
    if (S().CurrentPane == kCommandPane && !S().ring.follow_end && !S().ring.buf.empty()) ScrollbackToEnd();
    TerminalPutChar(c);
    if (S().CurrentPane == kCommandPane) {
      AppendScrollback(c);
      Window().CommandPaneByte(c);
    }
  }
}

size_t ConsoleOutRun(std::string_view text) {
  ScreenState& s = S();
  if (s.CurrentPane != kCommandPane || !g_core.CoreActive || s.TextAttribute == -1 || s.dbcs_pending) return 0;
  size_t n = 0;
  while (n < text.size() && static_cast<uint8_t>(text[n]) >= 0x20 && static_cast<uint8_t>(text[n]) <= 0x7E) ++n;
  if (n == 0) return 0;
  // As ConsoleOut: a scrolled-back view comes back to the end first.
  if (!s.ring.follow_end && !s.ring.buf.empty()) ScrollbackToEnd();
  // What TerminalPutChar does for each: the cells of the pane up to the right limit, the
  // dirty cells up to the last column, the column counted on past it.
  Viewport& v = s.cur;
  const int16_t first = v.col;
  const int16_t end = static_cast<int16_t>(std::min<size_t>(first + n, s.ConsoleColumns));
  if (first < end) {
    AddDirtyCell(first, v.row);
    AddDirtyCell(static_cast<int16_t>(end - 1), v.row);
    const int16_t cells_end = std::min<int16_t>({end, s.right_limit, kScreenCols});
    if (RowInPane(v.row) && !s.cells.empty() && v.row >= 0 && v.row < kScreenRows) {
      const uint8_t attribute = CurrentAttribute();
      const int16_t from = std::max<int16_t>(first, 0);
      uint8_t* cell = Cell(from, v.row);
      for (int16_t col = from; col < cells_end; ++col, cell += 2) {
        cell[0] = static_cast<uint8_t>(text[col - first]);
        cell[1] = attribute;
      }
    }
  }
  // The scroll-back takes a byte while the column behind it is inside the console.
  const size_t kept = first + 1 < s.ConsoleColumns ? std::min<size_t>(n, s.ConsoleColumns - 1 - first) : 0;
  v.col = static_cast<int16_t>(first + n);
  AppendScrollbackRun(text.substr(0, kept));
  Window().CommandPaneText(text.substr(0, n));
  return n;
}

void AddDirtyCell(int16_t col, int16_t row) {
  ScreenState& s = S();
  // Rows above the code pane's end row (the split row - 1) are the Code window's.
  DirtyRectangle& r = s.DirtyRect[row < s.SplitRow - 1 ? kDirtyCode : kDirtyCommand];
  if (r.clean()) {
    r = {col, static_cast<int16_t>(col + 1), row, static_cast<int16_t>(row + 1)};
    return;
  }
  r.top = std::min(r.top, row);
  r.left = std::min(r.left, col);
  if (row >= r.bottom) r.bottom = static_cast<int16_t>(row + 1);
  if (col >= r.right) r.right = static_cast<int16_t>(col + 1);
}

void ScrollCodeView(int direction) {
  ScreenState& s = S();
  Viewport& v = s.cur;
  if (v.end - v.first < 1 || s.cells.empty()) return;
  bool code = v.first < s.SplitRow - 1;
  int16_t offset = code ? 1 : s.SplitRow;
  int16_t from = direction == 0 ? v.first + 1 : v.first;
  int16_t to = direction == 0 ? v.first : v.first + 1;
  bool post = true;
  if (++s.scrolls_since_wait > kScrollsPostedEachWait) {  // the clock is read only in a long output
    const uint64_t now = GetTickCountMs();
    post = now - s.scroll_request_ms >= kScrollRequestMs;
    if (post) s.scroll_request_ms = now;
  }
  if (post) {
    g_gui_request.scroll = {code, static_cast<int16_t>(from - offset), static_cast<int16_t>(to - offset),
                            static_cast<int16_t>(v.end - v.first - 1)};
    PostGuiRequest(kReqScrollConsole);
  }
  int width = std::clamp<int>(s.right_limit, 0, kScreenCols) * 2;
  if (!post && width > 0) {  // the window side moves no pixels: it repaints the pane
    AddDirtyCell(0, v.first);
    AddDirtyCell(static_cast<int16_t>(width / 2 - 1), static_cast<int16_t>(v.end - 1));
  }
  auto blank = [&](int16_t row) {
    if (row >= 0 && row < kScreenRows) std::memcpy(Cell(0, row), BlankCells().data(), static_cast<size_t>(width));
  };
  if (direction == 0) {
    // Whole rows lie one after another: the pane moves up in one piece.
    if (width == kRowBytes && v.end - v.first > 1)
      std::memmove(Cell(0, v.first), Cell(0, static_cast<int16_t>(v.first + 1)),
                   static_cast<size_t>(v.end - v.first - 1) * kRowBytes);
    else
      for (int16_t r = v.first; r + 1 < v.end; ++r) std::memmove(Cell(0, r), Cell(0, r + 1), width);
    blank(static_cast<int16_t>(v.end - 1));
  } else {
    for (int16_t r = static_cast<int16_t>(v.end - 1); r > v.first; --r) std::memmove(Cell(0, r), Cell(0, r - 1), width);
    blank(v.first);
  }
}

void ClearScreenRows(int n) {
  n = std::clamp(n, 0, kScreenRows);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < kScreenCols; ++c) WriteCell(static_cast<int16_t>(c), static_cast<int16_t>(r), ' ', 7);
}

uint8_t GetCellChar(int16_t col, int16_t row) {
  if (S().cells.empty() || row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return 0;
  return Cell(col, row)[0];
}

uint8_t GetCellAttribute(int16_t col, int16_t row) {
  if (S().cells.empty() || row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return 0;
  return Cell(col, row)[1];
}

void SetCellAttribute(int16_t col, int16_t row, uint8_t attribute) {
  if (S().cells.empty() || row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return;
  Cell(col, row)[1] = attribute;
}

std::string RowText(int16_t row) {
  std::string out;
  if (S().cells.empty() || row < 0 || row >= kScreenRows) return out;
  for (int c = 0; c < kScreenCols; ++c) {
    uint8_t ch = Cell(static_cast<int16_t>(c), row)[0];
    out += static_cast<char>(ch ? ch : ' ');
  }
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

// ---- scroll-back ring ----

namespace {

uint32_t Wrap(int64_t p) {
  return static_cast<uint32_t>(((p % kScrollbackBytes) + kScrollbackBytes) % kScrollbackBytes);
}

void DropOldestLine() {
  ScrollbackRing& r = S().ring;
  uint32_t p = r.oldest;
  // Past the first LF after it, in the ring's order; one byte only when the write position
  // follows the oldest byte, which is no LF. A ring without an LF is searched round to
  // where the search began.
  if (r.buf[p] != '\n' && Wrap(p + 1) == r.write) {
    p = Wrap(p + 1);
  } else {
    const uint8_t* base = r.buf.data();
    const void* lf = std::memchr(base + p, '\n', kScrollbackBytes - p);
    if (!lf) lf = std::memchr(base, '\n', p);
    if (lf) {
      p = Wrap(static_cast<const uint8_t*>(lf) - base + 1);
      if (r.lines) --r.lines;
    }
  }
  bool view_dropped = !r.follow_end && Wrap(static_cast<int64_t>(r.view) - r.oldest) < Wrap(static_cast<int64_t>(p) - r.oldest);
  r.oldest = p;
  if (view_dropped) r.view = r.oldest;
}

const Viewport& CommandViewport() {
  const ScreenState& s = S();
  return s.CurrentPane == kCommandPane ? s.cur : s.ViewportTable[kCommandPane];
}

int16_t CommandPaneColumn() { return CommandViewport().col; }

uint32_t EndTop() { return ScrollbackSeekLines(-CommandRowsAboveInput(), S().ring.last_line); }

void BlankRow(int16_t row) {
  for (int16_t c = 0; c < S().ConsoleColumns; ++c) WriteCell(c, row, ' ', 7);
  AddDirtyCell(0, row);
  AddDirtyCell(static_cast<int16_t>(S().ConsoleColumns - 1), row);
}

void RedrawFromView() {
  ScreenState& s = S();
  int16_t saved = s.CurrentPane;
  if (saved != kCommandPane) SwitchViewport(saved, kCommandPane);
  s.CurrentPane = kCommandPane;
  uint32_t p = s.ring.follow_end ? EndTop() : s.ring.view;
  int16_t first = s.cur.first;
  int16_t input = s.cur.row;
  // The whole lines from the view up to the current line; when they do not fill the rows
  // above the input row, they stand right above it and blank rows fill the top.
  int available = 0;
  for (uint32_t q = p; q != s.ring.last_line && available < input - first; q = ScrollbackSeekLines(1, q))
    ++available;
  int16_t row = first;
  for (; row < input - available; ++row) BlankRow(row);
  for (; row < input; ++row) p = DrawScrollbackLine(row, p);
  if (saved != kCommandPane) {
    SwitchViewport(kCommandPane, saved);
    s.CurrentPane = saved;
  }
  Window().ScrollbackMoved();
}

}  // namespace

void AppendScrollback(uint8_t c) {
  ScrollbackRing& r = S().ring;
  if (r.buf.empty() || CommandPaneColumn() >= S().ConsoleColumns) return;
  if (c == '\b') {
    if (r.write == r.oldest) return;  // never before the oldest line's start
    r.write = Wrap(static_cast<int64_t>(r.write) - 1);
    if (r.buf[r.write] == '\n') {
      if (r.lines) --r.lines;
      // The last line now starts after the previous LF.
      uint32_t p = r.write;
      while (p != r.oldest && r.buf[Wrap(static_cast<int64_t>(p) - 1)] != '\n') p = Wrap(static_cast<int64_t>(p) - 1);
      r.last_line = p;
    }
    return;
  }
  r.buf[r.write] = c;
  r.write = Wrap(r.write + 1);
  if (r.write == r.oldest) DropOldestLine();
  if (c == '\n') {
    ++r.lines;
    r.last_line = r.write;
    r.follow_end = true;
    Window().ScrollbackMoved();
  }
}

void AppendScrollbackRun(std::string_view run) {
  ScrollbackRing& r = S().ring;
  if (r.buf.empty()) return;
  // As AppendScrollback byte by byte: a piece up to the buffer's end or up to the oldest
  // line's start, which a full ring then drops.
  while (!run.empty()) {
    const uint32_t to_oldest = r.oldest > r.write ? r.oldest - r.write : kScrollbackBytes - r.write + r.oldest;
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>({run.size(), kScrollbackBytes - r.write, to_oldest}));
    std::memcpy(&r.buf[r.write], run.data(), n);
    run.remove_prefix(n);
    r.write = Wrap(r.write + n);
    if (r.write == r.oldest) DropOldestLine();
  }
}

uint32_t ScrollbackSeekLines(int n, uint32_t position) {
  const ScrollbackRing& r = S().ring;
  if (r.buf.empty()) return position;
  uint32_t p = position;
  if (n < 0) {
    for (int k = 0; k < -n && p != r.oldest; ++k) {
      p = Wrap(static_cast<int64_t>(p) - 1);  // onto the LF that ends the line above
      while (p != r.oldest && r.buf[Wrap(static_cast<int64_t>(p) - 1)] != '\n') p = Wrap(static_cast<int64_t>(p) - 1);
    }
  } else {
    for (int k = 0; k < n; ++k) {
      uint32_t q = p;
      while (q != r.write && r.buf[q] != '\n') q = Wrap(q + 1);
      if (q == r.write) break;  // the last, unfinished line: stay
      p = Wrap(q + 1);
    }
  }
  return p;
}

bool ScrollbackLineAt(int32_t index, std::string* text) {
  const ScrollbackRing& r = g_screen.ring;
  if (index < 0 || static_cast<uint32_t>(index) >= r.lines || r.buf.empty()) return false;
  *text = ScrollbackLineText(ScrollbackSeekLines(index, r.oldest));
  return true;
}

std::string ScrollbackLineText(uint32_t position) {
  const ScrollbackRing& r = S().ring;
  std::string out;
  for (uint32_t p = position; p != r.write && r.buf[p] != '\n'; p = Wrap(p + 1)) out += static_cast<char>(r.buf[p]);
  return out;
}

uint32_t DrawScrollbackLine(int16_t row, uint32_t position) {
  ScreenState& s = S();
  const ScrollbackRing& r = s.ring;
  std::string text = ScrollbackLineText(position);
  uint32_t next = Wrap(position + text.size());
  if (next != r.write) next = Wrap(next + 1);
  if (s.page_copy) {
    for (uint8_t b : text) {
      if (s.page_copy->size() >= 1023) break;
      if (b < 0xFE) *s.page_copy += static_cast<char>(b);
    }
    if (s.page_copy->size() < 1023) *s.page_copy += '\n';
    return next;
  }
  Viewport saved = s.cur;
  int16_t attribute = s.TextAttribute;
  LocateCursor(0, row);
  // A CR inside the line returns to column 0, so that text overwritten in place (a progress
  // count) is drawn as it was shown; the blanks follow the furthest column written.
  int16_t reached = 0;
  for (uint8_t b : text) {
    if (b == '\n') continue;
    if (b == '\r') reached = std::max(reached, s.cur.col);
    TerminalPutChar(b);
  }
  s.cur.col = std::max(reached, s.cur.col);
  while (s.cur.col < s.ConsoleColumns) TerminalPutChar(' ');
  s.cur = saved;
  s.TextAttribute = attribute;
  s.dbcs_pending = false;
  return next;
}

void ScrollbackPageUp() {
  ScrollbackRing& r = S().ring;
  uint32_t top = r.follow_end ? EndTop() : r.view;
  r.view = ScrollbackSeekLines(-std::max<int>(1, CommandRowsAboveInput()), top);
  r.follow_end = false;
  RedrawFromView();
}

void ScrollbackLineUp() {
  ScrollbackRing& r = S().ring;
  uint32_t top = r.follow_end ? EndTop() : r.view;
  r.view = ScrollbackSeekLines(-1, top);
  r.follow_end = false;
  RedrawFromView();
}

namespace {
void MoveDown(int n) {
  ScrollbackRing& r = S().ring;
  if (r.follow_end) return;
  uint32_t end_top = EndTop();
  // Lines between the view and the end's top: stop there and follow the end again.
  uint32_t p = r.view;
  for (int k = 0; k < n && p != end_top; ++k) p = ScrollbackSeekLines(1, p);
  r.view = p;
  if (p == end_top) r.follow_end = true;
  RedrawFromView();
}
}  // namespace

void ScrollbackPageDown() { MoveDown(std::max<int>(1, CommandRowsAboveInput())); }
void ScrollbackLineDown() { MoveDown(1); }

void ScrollbackToTop() {
  ScrollbackRing& r = S().ring;
  if (r.buf.empty()) return;
  r.view = r.oldest;
  r.follow_end = r.oldest == EndTop();
  RedrawFromView();
}

void ScrollbackToEnd() {
  S().ring.follow_end = true;
  RedrawFromView();
}

void ScrollbackToLine(uint32_t n) {
  ScrollbackRing& r = S().ring;
  if (r.buf.empty()) return;
  r.view = r.oldest;
  r.follow_end = false;
  MoveDown(static_cast<int>(std::min<uint32_t>(n, r.lines)));
}

int16_t CommandRowsAboveInput() {
  return static_cast<int16_t>(std::max(0, CommandViewport().row - CommandViewport().first));
}

void ScrollbackCutCurrentLine() {
  ScrollbackRing& r = S().ring;
  if (!r.buf.empty()) r.write = r.last_line;
}

void RefitConsoleLayout(int16_t last_row, int16_t split_row) {
  ScreenState& s = S();
  auto command = [&]() -> Viewport& { return s.CurrentPane == kCommandPane ? s.cur : s.ViewportTable[kCommandPane]; };
  std::array<uint8_t, kRowBytes> input{};
  int16_t old_row = command().row;
  bool have_cells = !s.cells.empty() && old_row >= 0 && old_row < kScreenRows;
  if (have_cells) std::memcpy(input.data(), Cell(0, old_row), kRowBytes);
  SetConsoleLayout(last_row, split_row);
  Viewport& cmd = command();
  int16_t last = static_cast<int16_t>(cmd.end - 1);
  if (!have_cells || last < cmd.first) return;
  std::memcpy(Cell(0, last), input.data(), kRowBytes);
  AddDirtyCell(0, last);
  AddDirtyCell(static_cast<int16_t>(s.ConsoleColumns - 1), last);
  cmd.row = last;
  RedrawFromView();
}

void RedrawCommandPane(bool keep_position) {
  ScreenState& s = S();
  if (s.CurrentPane != kCommandPane || s.cells.empty() || s.ring.buf.empty()) return;
  Viewport& v = s.cur;
  const int16_t last = static_cast<int16_t>(v.end - 1);
  if (last < v.first || last >= kScreenRows) return;
  if (v.row != last && v.row >= 0 && v.row < kScreenRows) {
    // The input row goes to the pane's last row.
    std::memcpy(Cell(0, last), Cell(0, v.row), kRowBytes);
    AddDirtyCell(0, last);
    AddDirtyCell(static_cast<int16_t>(s.ConsoleColumns - 1), last);
    v.row = last;
  }
  if (!keep_position) {
    s.ring.view = s.ring.oldest;
    s.ring.follow_end = s.ring.oldest == EndTop();
  }
  RedrawFromView();
}

void UpdateConsoleScrollThumb() {
  ScrollbackRing& r = S().ring;
  uint32_t rows = static_cast<uint32_t>(CommandRowsAboveInput());
  int16_t thumb = 0;
  if (r.lines > rows) {
    uint64_t bottom = uint64_t{ScrollbackLinesAboveView()} + rows;
    thumb = static_cast<int16_t>(std::min<uint64_t>(bottom * kScrollThumbEnd / r.lines, kScrollThumbEnd));
  }
  // An unchanged position is not sent again (at the end it would be, at every line printed);
  // outside the engine there is no window side to send it to.
  if (thumb == r.thumb || !g_core.CoreActive) return;
  r.thumb = thumb;
  PostGuiRequest(kReqScrollBar, 1, static_cast<uint32_t>(thumb));
}

void InsertLineAboveInput(std::string_view text) {
  ScrollbackRing& r = S().ring;
  if (r.buf.empty()) return;
  const std::string last = ScrollbackLineText(r.last_line);
  r.write = r.last_line;
  for (char c : text)
    if (c != '\n' && c != '\r') AppendScrollback(static_cast<uint8_t>(c));
  AppendScrollback('\n');
  for (char c : last) AppendScrollback(static_cast<uint8_t>(c));
  RedrawFromView();
}

uint32_t ScrollbackLinesAboveView() {
  const ScrollbackRing& r = S().ring;
  uint32_t top = r.follow_end ? EndTop() : r.view;
  uint32_t n = 0;
  for (uint32_t p = r.oldest; p != top && p != r.write; p = Wrap(p + 1))
    if (r.buf[p] == '\n') ++n;
  return n;
}

// ---- the right-hand panel's title ----

void DrawPaneTitle(bool layout_changed) {
  ScreenState& s = S();
  if (s.cells.empty()) return;
  int16_t col0 = s.title_column;
  if (col0 < 0 || col0 >= kScreenCols) return;
  auto clear_row = [&](int16_t row) {
    for (int16_t c = col0; c < s.ConsoleColumns; ++c) {
      WriteCell(c, row, ' ', 0x30);
      AddDirtyCell(c, row);
    }
  };
  if (layout_changed) {
    for (int16_t row = 0; row <= s.ConsoleLastRow; ++row) {
      WriteCell(col0, row, ' ', 0x30);
      AddDirtyCell(col0, row);
    }
    clear_row(0);
    if (s.second_panel) clear_row(13);
  }
  int view = s.panel_view;
  if (view >= 0 && view <= 3 && !Symbols().PanelShowsLocals()) view |= 1;
  std::string_view title = MessageText((view >= 0 && view <= 3) ? kMsgPanelFirstView + view : kMsgPanelRegister);
  if (title.empty()) return;
  int len = static_cast<int>(title.size());
  int width = s.ConsoleColumns - col0;
  int start = col0 + std::max(0, (width - len) / 2);
  for (int i = 0; i < len && start + i < s.ConsoleColumns; ++i) {
    WriteCell(static_cast<int16_t>(start + i), 0, static_cast<uint8_t>(title[i]), 0x30);
    AddDirtyCell(static_cast<int16_t>(start + i), 0);
  }
}

void SetConsoleWindowSize(bool command, int rows, int columns) {
  constexpr int kLastRow = kScreenRows - 1;
  ScreenState& s = g_screen;
  int split = s.SplitRow;
  int command_rows = s.CommandRows;
  if (command) {
    s.CommandWindowColumns = static_cast<int16_t>(columns);
    command_rows = rows;
  } else {
    s.CodeWindowColumns = static_cast<int16_t>(columns);
    split = rows + 2;
  }
  // The window that changed keeps its rows; the other one's share is cut.
  if (split + command_rows > kLastRow) {
    if (command)
      split = kLastRow - command_rows;
    else
      command_rows = kLastRow - split;
  }
  // The Command pane is refitted (its input row on its new last row); the engine's geometry
  // refresh then redraws the code pane and, once the Command window has asked for it, the
  // Command pane, and places the caret.
  RunAbortable([&] {
    RefitConsoleLayout(static_cast<int16_t>(split + command_rows), static_cast<int16_t>(split));
    // The input row moved: a shown caret moves with it.
    if (g_screen.CaretCell.col != -1) PlaceCaret();
  });
  g_window_input.layout_changed = true;
}

void ClearDirty(int index) { g_screen.DirtyRect[static_cast<size_t>(index)].bottom = 0; }
void ResetCaretColumn() { g_screen.CaretCell.col = 0; }

}  // namespace zl
