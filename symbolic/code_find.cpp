// The find of the code pane and the Command pane: the engine fills request 4 with where the
// search starts, the window side asks for the text and fetches the lines through
// GetViewLineText (the scroll-back's lines, the shown source file's lines, or disassembly
// rows drawn on from the pane's own row tables past its end and past the top of memory),
// and the engine shows the hit.
#include <algorithm>
#include <optional>

#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/keyboard.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/source_files.h"
#include "symbolic/code_pane.h"

namespace zl {

namespace {

CodePaneState& P() { return g_code_pane; }
FindRequest& F() { return g_gui_request.find; }

constexpr uint8_t kAttrHit = kAttrMarkedRow;
constexpr uint8_t kColourEscape = 0xFF;
constexpr uint8_t kAttributeReset = 0xFE;
constexpr size_t kViewLineChars = 1023;
// The disassembly search ends at the first page it cannot read.
constexpr uint32_t kFindPageBytes = 4096;

// The ring's state a command-pane hit was found in: the next search goes on behind the
// hit only while nothing was printed or scrolled since.
CodeFindState::RingMark CurrentRingMark() {
  const ScrollbackRing& r = g_screen.ring;
  return {r.oldest, r.write, r.view, r.follow_end};
}

// The cells the text's bytes from `from` up to `to` take on the screen, with TAB stops
// every 8 cells counted from `base`; colour escapes take none.
int CellsBefore(std::string_view text, size_t to, int base) {
  int col = base;
  for (size_t i = 0; i < to && i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == kAttributeReset) continue;
    if (c == kColourEscape) {
      if (i + 1 < text.size() && text[i + 1] >= 1 && text[i + 1] <= 7) ++i;
      continue;
    }
    if (c == '\t') {
      col += 8 - (col - base) % 8;
      continue;
    }
    ++col;
  }
  return col;
}

// Prints `text` from a cell with the given attributes, the output position kept.
void PrintCells(int16_t col, int16_t row, std::string_view text, const uint8_t* attributes) {
  ScreenState& s = g_screen;
  const Viewport saved = s.cur;
  const int16_t attribute = s.TextAttribute;
  LocateCursor(col, row);
  for (size_t i = 0; i < text.size(); ++i) {
    s.TextAttribute = attributes[i];
    TerminalPutChar(static_cast<uint8_t>(text[i]));
  }
  s.TextAttribute = attribute;
  s.cur = saved;
}

// The last hit's cells get back what they held, unless something has drawn over them since.
void RestoreShownHit() {
  CodeFindState::ShownHit& h = P().find.shown_hit;
  const int16_t row = h.row;
  h.row = -1;
  ScreenState& s = g_screen;
  if (row < 0 || row >= kScreenRows || s.cells.empty() || h.end > s.ConsoleColumns) return;
  for (int16_t c = h.first; c < h.end; ++c) {
    if (GetCellAttribute(c, row) != kAttrHit) return;
    if (h.arrows && GetCellChar(c, row) != '>') return;
  }
  const size_t count = static_cast<size_t>(h.end - h.first);
  if (h.arrows) {
    if (s.CurrentPane != h.pane) return;
    const std::string text(reinterpret_cast<const char*>(h.chars.data()), count);
    PrintCells(h.first, row, text, h.attributes.data());
    return;
  }
  for (size_t i = 0; i < count; ++i)
    SetCellAttribute(static_cast<int16_t>(h.first + static_cast<int>(i)), row, h.attributes[i]);
  MarkDirty(h.first, row, h.end, static_cast<int16_t>(row + 1));
}

// Marks the hit's cells on a row, or ">>>" near the window's right edge when the hit starts
// at or beyond it; what the cells held is kept for the next hit.
void ShowHitCells(int16_t row, int first, int end, int window_columns) {
  ScreenState& s = g_screen;
  if (s.cells.empty() || row < 0 || row >= kScreenRows) return;
  const int last = std::clamp(window_columns, 4, static_cast<int>(s.ConsoleColumns)) - 1;
  const bool arrows = first >= last;
  if (arrows) {
    first = last + 1 - 3;
    end = last + 1;
  } else {
    end = std::min(std::max(end, first + 1), static_cast<int>(s.ConsoleColumns));
  }
  CodeFindState::ShownHit& h = P().find.shown_hit;
  h.row = row;
  h.first = static_cast<int16_t>(first);
  h.end = static_cast<int16_t>(end);
  h.arrows = arrows;
  h.pane = s.CurrentPane;
  for (int c = first; c < end; ++c) {
    h.chars[static_cast<size_t>(c - first)] = GetCellChar(static_cast<int16_t>(c), row);
    h.attributes[static_cast<size_t>(c - first)] = GetCellAttribute(static_cast<int16_t>(c), row);
  }
  if (arrows) {
    const uint8_t hit[3] = {kAttrHit, kAttrHit, kAttrHit};
    PrintCells(static_cast<int16_t>(first), row, ">>>", hit);
    return;
  }
  for (int c = first; c < end; ++c) SetCellAttribute(static_cast<int16_t>(c), row, kAttrHit);
  MarkDirty(static_cast<int16_t>(first), row, static_cast<int16_t>(end), static_cast<int16_t>(row + 1));
}

uint32_t RowValue(int16_t row) { return static_cast<uint32_t>(P().CodeRowTable[static_cast<size_t>(row)]); }

void FillDisassemblyRequest(FindRequest& f, int kind) {
  CodePaneState& p = P();
  CodeFindState& k = p.find;
  const int16_t row = p.cursor.row;
  f.mode = kFindDisassembly;
  f.options = static_cast<uint32_t>(kind) | (kind ? k.code_options : 0) | kFindOptionForwardOnly;
  f.row_count = static_cast<uint32_t>(CodeEndRow());
  for (size_t i = 0; i <= static_cast<size_t>(CodeEndRow()) && i < f.addresses.size(); ++i) {
    f.addresses[i] = static_cast<uint32_t>(p.CodeRowTable[i]);
    f.kinds[i] = p.CodeRowKind[i];
  }
  f.start_line = static_cast<uint32_t>(row);
  f.table_row = static_cast<uint32_t>(row);
  f.start_column = k.code_hit_column;
  // A search that starts before the end of the program's code ends there; it ends at the
  // first page it cannot read, past the page it starts in.
  const CodeRange& code = g_symbols.code_range;
  const uint32_t code_end = AddressRangeEnd(code.start, code.length);
  if (RowValue(row) < code_end) f.code_end = code_end;
  f.readable_page = RowValue(row) & ~(kFindPageBytes - 1);
  const bool same = k.disasm_hit && k.disasm_hit_row == row && k.disasm_hit_address == RowValue(row) &&
                    k.disasm_hit_kind == p.CodeRowKind[static_cast<size_t>(row)];
  f.continue_line = same ? static_cast<uint32_t>(row) + 1 : 0;
}

void FillSourceRequest(FindRequest& f, int kind) {
  CodePaneState& p = P();
  f.mode = kFindSource;
  f.options = static_cast<uint32_t>(kind) | (kind ? p.find.code_options : 0);
  const uint32_t line = RowValue(p.cursor.row);
  f.start_line = line;
  f.start_column = static_cast<uint32_t>(std::max(0, p.cursor.col + p.cursor.shift - 5));
  f.continue_line = line + 1;
}

void FillScrollbackRequest(FindRequest& f, int kind) {
  CodeFindState& k = P().find;
  const ScrollbackRing& r = g_screen.ring;
  f.mode = kFindScrollback;
  f.options = static_cast<uint32_t>(kind) | (kind ? k.command_options : 0);
  f.first_call = 1;
  const bool same = k.command_hit && k.command_ring == CurrentRingMark() && k.command_hit_line < r.lines;
  if (same) {
    f.start_line = k.command_hit_line;
    f.start_column = k.command_hit_column;
    f.continue_line = k.command_hit_line + 1;
  } else {
    // A first search runs from the newest line upwards.
    f.options |= kFindOptionUpwards;
    f.start_line = r.lines ? r.lines - 1 : 0;
    f.start_column = 0;
    f.continue_line = 0;
  }
}

void ShowScrollbackHit(const FindRequest& f) {
  CodeFindState& k = P().find;
  const ScrollbackRing& r = g_screen.ring;
  k.command_hit = true;
  k.command_hit_line = f.hit_line;
  k.command_hit_column = f.hit_column;
  const uint32_t rows = static_cast<uint32_t>(std::max<int16_t>(1, CommandRowsAboveInput()));
  uint32_t top = ScrollbackLinesAboveView();
  if (f.hit_line < top || f.hit_line >= top + rows) {
    // The hit about half a pane above the bottom.
    uint64_t bottom = uint64_t{f.hit_line} + std::max<uint32_t>(1, rows / 2);
    bottom = std::min<uint64_t>(bottom, r.lines);
    bottom = std::max<uint64_t>(bottom, rows - 1);
    ScrollbackToLine(static_cast<uint32_t>(bottom > rows ? bottom - rows : 0));
    top = ScrollbackLinesAboveView();
  }
  k.command_ring = CurrentRingMark();
  const Viewport& v = g_screen.CurrentPane == kCommandPane ? g_screen.cur : g_screen.ViewportTable[kCommandPane];
  const uint32_t available = std::min<uint32_t>(rows, r.lines - std::min(r.lines, top));
  if (f.hit_line < top || f.hit_line - top >= available) return;
  const int16_t row = static_cast<int16_t>(v.row - static_cast<int>(available) + static_cast<int>(f.hit_line - top));
  const std::string text = ScrollbackLineText(ScrollbackSeekLines(static_cast<int>(f.hit_line), r.oldest));
  ShowHitCells(row, CellsBefore(text, f.hit_column, 0), CellsBefore(text, f.hit_end, 0), g_screen.CommandWindowColumns);
}

void ShowSourceHit(const FindRequest& f) {
  CodePaneState& p = P();
  const int rows = CodeEndRow() - CodeFirstRow();
  const int64_t wanted_top = int64_t{f.hit_line} - rows / 2;
  const uint32_t top = wanted_top < 1 ? 1 : static_cast<uint32_t>(wanted_top);
  HideCodeCursor();
  p.cursor.row = static_cast<int16_t>(CodeFirstRow() + static_cast<int>(f.hit_line - top));
  p.cursor.wanted = static_cast<int16_t>(std::min<uint32_t>(f.hit_column, kSourceLineCells) + 5);
  const std::string name = p.MainSourceFile;
  ShowSourceInCodePane(name, top);
  KeepCodeCursorVisible();
  const int16_t first = static_cast<int16_t>(static_cast<int>(f.hit_column) - p.cursor.shift + 5);
  const int16_t end = static_cast<int16_t>(static_cast<int>(f.hit_end) - p.cursor.shift + 5);
  CodePaneOutput out;
  ShowHitCells(p.cursor.row, std::max<int>(5, first), end, g_screen.ConsoleColumns);
}

void ShowDisassemblyHit(const FindRequest& f) {
  CodePaneState& p = P();
  CodeFindState& k = p.find;
  const int16_t first_row = CodeFirstRow();
  const int rows = CodeEndRow() - first_row;
  // The hit is the last row fetched.
  const int hit = static_cast<int>(f.table_row) - 1;
  if (hit < first_row) return;
  int top = first_row;
  if (f.slides != 0) top = std::max<int>(first_row, hit - rows / 2);
  p.CodeAddress = f.addresses[static_cast<size_t>(top)];
  const uint8_t before = f.kinds[static_cast<size_t>(top - 1)];
  HideCodeCursor();
  p.cursor.row = static_cast<int16_t>(first_row + (hit - top));
  ShowDisassembly(before);
  const std::string text = [&] {
    std::string line;
    uint8_t kind = 0;
    CaptureCodeLine(f.addresses[static_cast<size_t>(hit)], f.kinds[static_cast<size_t>(hit - 1)], &line, &kind);
    return line;
  }();
  k.disasm_hit = true;
  k.disasm_hit_row = p.cursor.row;
  k.disasm_hit_address = RowValue(p.cursor.row);
  k.disasm_hit_kind = p.CodeRowKind[static_cast<size_t>(p.cursor.row)];
  CodePaneOutput out;
  ShowHitCells(p.cursor.row, CellsBefore(text, f.hit_column, 5) - 5,
               CellsBefore(text, f.hit_end, 5) - 5, g_screen.CodeWindowColumns);
}

}  // namespace

void FindInCodeView(int kind) {
  CodePaneState& p = P();
  const bool in_code = g_keyboard.code_cursor && p.CodePaneShows != kModeNone;
  if (in_code && p.CodePaneShows == kModeDisassembly && RefuseWhileRunning()) return;
  FindRequest& f = F();
  f = FindRequest{};
  if (!in_code) FillScrollbackRequest(f, kind);
  else if (p.CodePaneShows == kModeSource) FillSourceRequest(f, kind);
  else FillDisassemblyRequest(f, kind);
  if (kind) f.mode |= kFindAgain;
  const Viewport kept = g_screen.cur;
  PostGuiRequest(kReqFind);
  if (!f.found) return;
  RestoreShownHit();
  if (f.mode & kFindScrollback) {
    p.find.command_options = f.options & kFindOptionUpwards;
    ShowScrollbackHit(f);
  } else if (f.mode & kFindSource) {
    p.find.code_options = f.options & kFindOptionUpwards;
    p.find.code_hit_column = f.hit_column;
    ShowSourceHit(f);
  } else {
    p.find.code_options = 0;
    p.find.code_hit_column = f.hit_column;
    ShowDisassemblyHit(f);
  }
  g_screen.TextAttribute = kAttrNormal;
  if (!in_code) g_screen.cur = kept;
  if (in_code) AnnounceCodePane();
}

uint32_t GetViewLineText(int32_t index, std::string* text) {
  FindRequest& f = F();
  text->clear();
  if (f.mode & kFindSource) {
    if (index < 1) return kFindNoMoreLines;
    StoreCurrentGuard keep;
    SavedCommandError error;
    std::optional<std::string> line;
    const std::string name = P().MainSourceFile;
    if (!RunAbortable([&] { line = ReadSourceLineText(name, static_cast<uint32_t>(index)); }) || !line)
      return kFindNoMoreLines;
    *text = std::move(*line);
    return 0;
  }
  if (f.mode & kFindDisassembly) {
    const uint32_t was_wrapped = f.wrapped;
    if (was_wrapped) return kFindNoMoreLines;
    if (f.row_count < 2 || f.row_count >= f.addresses.size()) return kFindNoMoreLines;
    if (f.table_row >= f.row_count) {
      // Past the pane: the tables slide up by one row.
      std::copy(f.addresses.begin() + 1, f.addresses.begin() + f.row_count + 1, f.addresses.begin());
      std::copy(f.kinds.begin() + 1, f.kinds.begin() + f.row_count + 1, f.kinds.begin());
      f.table_row = f.row_count - 1;
      ++f.slides;
    }
    const size_t row = f.table_row;
    const uint32_t address = f.addresses[row];
    if (f.code_end != 0 && address >= f.code_end) return kFindNoMoreLines;
    const uint32_t page = address & ~(kFindPageBytes - 1);
    if (page != f.readable_page) {
      uint32_t word = 0;
      if (!ReadCodeWord(address, &word)) return kFindNoMoreLines;
      f.readable_page = page;
    }
    uint8_t kind = kRowInstruction;
    if (g_output.pending_message == 0) {
      std::string line;
      if (RunAbortable([&] { CaptureCodeLine(address, f.kinds[row - 1], &line, &kind); })) *text = std::move(line);
    }
    f.kinds[row] = kind;
    const uint32_t next = kind == kRowInstruction ? address + 4 : address;
    f.addresses[row + 1] = next;
    if (next < address) f.wrapped = kFindNoMoreLines;
    ++f.table_row;
    return 0;
  }
  // The scroll-back, by line index from the oldest line; the kept position makes the next
  // or previous line one step.
  const ScrollbackRing& r = g_screen.ring;
  if (index < 0 || static_cast<uint32_t>(index) >= r.lines || r.buf.empty()) return kFindNoMoreLines;
  const uint32_t wanted = static_cast<uint32_t>(index);
  uint32_t position = 0;
  if (!f.first_call && wanted == f.fetched_index + 1)
    position = ScrollbackSeekLines(1, f.scrollback_position);
  else if (!f.first_call && wanted + 1 == f.fetched_index)
    position = ScrollbackSeekLines(-1, f.scrollback_position);
  else if (!f.first_call && wanted == f.fetched_index)
    position = f.scrollback_position;
  else
    position = ScrollbackSeekLines(static_cast<int>(wanted), r.oldest);
  f.first_call = 0;
  f.fetched_index = wanted;
  f.scrollback_position = position;
  *text = ScrollbackLineText(position).substr(0, kViewLineChars);
  return 0;
}

}  // namespace zl
