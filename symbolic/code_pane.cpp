/*
 * Draws the code pane as rows of source lines or of disassembly, and moves it about: to a place,
 * to the PC, back by rows or through a history. Everything works on g_code_pane and g_screen. A
 * draw starts from the first entry of CodeRowTable, and each drawn row writes the address or line
 * of the row below it, so rows go from top to bottom. CodeAddress carries the start address into a
 * disassembly draw and comes out moved on. CodeViewMode is the mode asked for, CodePaneShows what
 * was last drawn, and the row table holds lines or addresses accordingly.
 */
#include "symbolic/code_pane.h"

#include <algorithm>
#include <optional>

#include "debuginfo/labels.h"
#include "debuginfo/modules.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "engine/args.h"
#include "engine/codec.h"
#include "engine/console_ops.h"
#include "engine/coroutine.h"
#include "engine/errors.h"
#include "engine/format_text.h"
#include "engine/gui_request.h"
#include "engine/keyboard.h"
#include "engine/line_editor.h"
#include "engine/view_port.h"
#include "engine/input.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/settings.h"
#include "engine/strings.h"
#include "engine/source_files.h"
#include "symbolic/disassembler.h"
#include "target/breakpoints.h"
#include "target/memory_layer.h"
#include "target/probe_link.h"
#include "target/registers.h"
#include "target/run_commands.h"

namespace zl {

CodePaneState g_code_pane;

void ResetCodePaneState() { g_code_pane = CodePaneState{}; }

// Selects the code pane for output as long as the object lives. Objects may nest: an inner one
// finds kCodePane already current and switches nothing, so the outermost one alone switches back.
CodePaneOutput::CodePaneOutput()
    : previous_(g_screen.CurrentPane), limit_(g_screen.right_limit), attribute_(g_screen.TextAttribute) {
  if (previous_ != kCodePane) {
    SwitchViewport(previous_, kCodePane);
    g_screen.CurrentPane = kCodePane;
  }
  g_screen.right_limit = g_screen.ConsoleColumns;
  g_screen.TextAttribute = kAttrNormal;
}

CodePaneOutput::~CodePaneOutput() {
  g_screen.TextAttribute = attribute_;
  g_screen.right_limit = limit_;
  if (previous_ != kCodePane) {
    SwitchViewport(kCodePane, previous_);
    g_screen.CurrentPane = previous_;
  }
}

namespace {

CodePaneState& P() { return g_code_pane; }

constexpr uint8_t kColourEscape = 0xFF;
constexpr uint8_t kAttributeReset = 0xFE;
constexpr int kStepBackCandidates = 200;

bool InEngine() { return g_core.CoreActive != 0; }


// Zero when the pane has no rows, so callers can divide it into halves or thirds without a
// negative result.
int16_t PaneRows() { return static_cast<int16_t>(std::max(0, CodeEndRow() - CodeFirstRow())); }

// The cells of a row that a highlight covers.
int16_t PaneWidth() { return std::clamp<int16_t>(g_screen.ConsoleColumns, 1, kScreenCols); }

bool HaveCells() { return !g_screen.cells.empty(); }

void MarkRowDirty(int16_t row) { MarkDirty(0, row, PaneWidth(), static_cast<int16_t>(row + 1)); }

// An enabled breakpoint on a source line of MainSourceFile: by its module and line, or
// (an entry without them) by the line that starts at its address.
bool BreakpointOnLine(uint16_t module, uint32_t line) {
  const BreakpointState& b = g_breaks;
  for (int i = 0; i < b.count && i < static_cast<int>(b.table.size()); ++i) {
    const BreakpointEntry& e = b.table[static_cast<size_t>(i)];
    // The temporary breakpoint's entry is left out, so its line is not coloured.
    if (!(e.flags & kBreakEnabled) || i == b.temporary) continue;
    if (e.module != kNoModule) {
      if (e.module == module && e.line == line) return true;
      // An entry with a module is decided by module and line alone; its address is not looked up.
      continue;
    }
    StoreCurrentGuard keep;
    std::optional<SourcePosition> at = AddressToLine(e.address);
    if (at && at->line == line && CompareTextNoCase(at->file, P().MainSourceFile) == 0) return true;
  }
  return false;
}


// Reads the attributes now on the screen, so it has to run before the highlight is painted.
void Remember(RememberedRow& r, int16_t row) {
  r.row = row;
  for (int16_t c = 0; c < PaneWidth(); ++c) r.saved[static_cast<size_t>(c)] = GetCellAttribute(c, row);
}

void Restore(RememberedRow& r, uint8_t highlight) {
  // Row 0 means nothing is remembered, which works because the pane's rows start at 1.
  if (r.row == 0 || !HaveCells()) return;
  const int16_t row = r.row;
  // In source mode the first four cells show whether the cursor is on the row. The cursor may have
  // moved since the row was saved, so their colour is worked out anew instead of taken from the
  // copy.
  if (P().CodeViewMode == kModeSource) {
    const bool cursor_row = g_keyboard.code_cursor && row == P().cursor.row;
    for (int c = 0; c < 4; ++c) r.saved[static_cast<size_t>(c)] = cursor_row ? kAttrCursorMark : kAttrMarkCells;
  }
  // Forgotten before the test below, so a row that was redrawn since is not tried again later.
  r.row = 0;
  if (GetCellAttribute(0, row) != highlight) return;  // redrawn since: nothing to give back
  for (int16_t c = 0; c < PaneWidth(); ++c) SetCellAttribute(c, row, r.saved[static_cast<size_t>(c)]);
  MarkRowDirty(row);
}

// An address without a name gives an empty title, for which CodePaneTitleText puts in the general
// one.
std::string CodeTitleOf(uint32_t address) {
  StoreCurrentGuard keep;
  AddressName name;
  if (!NameForAddress(address, &name)) return {};
  return NameText(name.name);
}

void PostCodeScroll() {
  // The code pane's scroll position: the first row's place in the code range or the file.
  const CodePaneState& p = P();
  uint32_t position = 0;
  if (p.CodePaneShows == kModeSource) {
    // At least 1, so that a file with no lines counted does not divide by zero.
    const uint32_t count = std::max<uint32_t>(1, g_source_files.line_count);
    position = std::min<uint32_t>(1000, static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(CodeFirstRow())]) * 1000 / count);
  } else {
    // The place inside the memory range holding the first row's address (0 outside every range).
    const auto address = static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(CodeFirstRow())]);
    uint32_t start = 0, end = 0;
    if (FindAddressRange(address, &start, &end)) {
      // The range's end is its last address, hence the + 1; in 64 bits a range over the whole
      // address space does not wrap to length 0.
      const uint64_t length = uint64_t{end} - start + 1, offset = address - start;
      // Short ranges multiply first to keep the precision: offset 0x400 in 0x1000 bytes gives 1024
      // * 1000 / 4096 = 250. From 0x100000 bytes on the length is divided first, where the
      // rounding hardly shows: offset 0x80000 in 0x100000 gives 524288 / 1048 = 500.
      position = static_cast<uint32_t>(std::min<uint64_t>(
          1000, length >= 0x100000 ? offset / (length / 1000) : offset * 1000 / length));
    }
  }
  PostCodeScrollPosition(position);
}

// The row whose instruction row shows the address (0 none).
int16_t RowShowingAddress(uint32_t address) {
  const CodePaneState& p = P();
  for (int16_t r = CodeFirstRow(); r < CodeEndRow(); ++r) {
    // Label and source rows carry the address of the instruction below them. With 0x100 as label,
    // source and instruction followed by 0x104, only the third row passes: its kind fits and the
    // next entry differs.
    if (static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(r)]) == address &&
        p.CodeRowKind[static_cast<size_t>(r)] == kRowInstruction &&
        static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(r) + 1]) != address)
      return r;
  }
  return 0;
}

// Gives 0 when the line is not on show, which cannot be mistaken for a row since the first one is
// 1.
int16_t RowShowingLine(uint32_t line) {
  const CodePaneState& p = P();
  for (int16_t r = CodeFirstRow(); r < CodeEndRow(); ++r)
    if (static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(r)]) == line) return r;
  return 0;
}

// The text of a disassembly row whose address and kind before are given; its kind out.
std::string BuildCodeRow(uint32_t address, uint8_t before, uint8_t* kind, bool for_screen) {
  StoreCurrentGuard keep;
  // One address takes up to three rows, in the order label, source line, instruction, and the kind
  // of the row above tells how far that has got. After an instruction a new address begins and may
  // have a label; after a label the source line is tried; after a source line only the instruction
  // is left.
  if (before == kRowInstruction) {
    if (std::optional<std::string> label = AddressLabelText(address, false)) {
      *kind = kRowLabel;
      return *label + ":";
    }
  }
  if (before != kRowSource) {
    if (std::optional<SourcePosition> at = AddressToLine(address)) {
      *kind = kRowSource;
      // A line the reader cannot give keeps its number.
      if (for_screen) {
        // On the screen path the source text is printed here, and the empty result tells
        // DrawCodeLine that nothing is left to print.
        if (!GetSourceLine(at->file, at->line, SourceLineMode::kCodePane)) OutString(FormatToString("%04u|", {at->line}));
        OutChar(kAttributeReset);
        return {};
      }
      const bool read = GetSourceLine(at->file, at->line, SourceLineMode::kExecuteBuffer) != 0;
      return FormatToString("%04u|", {at->line}) + (read ? g_parse.ExecuteBuffer : "");
    }
  }
  *kind = kRowInstruction;
  // FormatDisasmLine takes its address from CodeAddress and moves it on by 4. The label and source
  // rows above leave it alone, so the row after them stays at the same address.
  P().CodeAddress = address;
  return FormatDisasmLine(true);
}

}  // namespace

// Gives 0xFFFF both when no source file is set and when no module is found for it.
uint16_t MainModule() {
  if (P().MainSourceFile.empty()) return 0xFFFF;
  bool by_extension = false;
  int32_t n = FindModuleNumber(P().MainSourceFile, 0, &by_extension);
  return n < 0 ? 0xFFFF : static_cast<uint16_t>(n);
}

int16_t CodeFirstRow() { return 1; }
// The first row behind the pane, not its last row. The upper limit of kScreenRows - 1 matters
// because the row tables are also written at this index, for the row that would follow the last
// one.
int16_t CodeEndRow() { return std::clamp<int16_t>(static_cast<int16_t>(g_screen.SplitRow - 1), 1, kScreenRows - 1); }

// The low two bits are cleared because rows are found by comparing addresses exactly: a PC of
// 0x1002 has to match the row of 0x1000.
uint32_t CodePc() { return GetTargetPc() & ~3u; }

void AnnounceCodePane() { Window().CodePaneShown(); }

// ---- disassembly lines ----

bool ReadCodeWord(uint32_t address, uint32_t* word) {
  // The error word is cleared first, so that a nonzero value afterwards comes from this read, and
  // then gets its old value back, so that drawing unreadable memory does not change what a command
  // has recorded.
  const int16_t kept = g_memory.AccessErrorWord;
  g_memory.AccessErrorWord = 0;
  SavedCommandError keep_error;
  *word = ReadTargetWord(address);
  // A lost connection counts as unreadable too, even when the read itself set no error word.
  const bool readable = g_memory.AccessErrorWord == 0 && !g_probe.LostConnectionMark;
  g_memory.AccessErrorWord = kept;
  return readable;
}

namespace {

// The text of the word read at address ("???" when it could not be read).
std::string DisassembleRead(uint32_t address, bool readable, uint32_t word) {
  // The disassembler gets the word through gDisasm and only the address as an argument, so this
  // has to be set before the call.
  gDisasm.instructionWord = word;
  if (!readable) return "???";
  std::string text;
  DisassembleInstruction(address, text);
  return text;
}

}  // namespace

std::string DisassembleAt(uint32_t address) {
  uint32_t word = 0;
  const bool readable = ReadCodeWord(address, &word);
  return DisassembleRead(address, readable, word);
}

namespace {

// Eight digits with leading zeros, filled from the right: 0x1F gives 0000001F. The fixed width
// keeps the columns of the disassembly in line.
void AppendHex8(std::string& out, uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[8];
  for (int i = 7; i >= 0; --i, value >>= 4) digits[i] = kDigits[value & 15];
  out.append(digits, sizeof digits);
}

}  // namespace

// Formats the instruction at CodeAddress and moves CodeAddress on by 4, also when the word could
// not be read, so a listing gets past a gap. With build_only the TAB before the operands stays in
// the text; otherwise the line is printed with the TAB spread out, while the returned text still
// holds it.
std::string FormatDisasmLine(bool build_only) {
  const uint32_t address = P().CodeAddress;
  uint32_t word = 0;
  const bool readable = ReadCodeWord(address, &word);
  // "AAAAAAAA WWWWWWWW    " and the instruction: a word the target did not give is no
  // value, the column says so, as the value printer does.
  std::string line;
  line.reserve(80);
  AppendHex8(line, address);
  line += ' ';
  if (readable)
    AppendHex8(line, word);
  else
    line.append(8, '?');
  line.append(4, ' ');
  // The address, the word and the spaces take 8 + 1 + 8 + 4 = 21 characters. Tab stops count from
  // here, not from the start of the line.
  const size_t head = line.size();
  gDisasm.instructionWord = word;
  if (readable)
    DisassembleInstruction(address, line);
  else
    line += "???";
  P().CodeAddress = address + 4;
  if (!build_only) {
    // The console shows the operands at the next tab stop of the instruction's text.
    const size_t tab = line.find('\t', head);
    if (tab == std::string::npos) {
      OutString(line);
    } else {
      static std::string shown;
      shown.assign(line, 0, tab);
      // At least one space goes in before the test. A 3-character mnemonic is filled to 8, and one
      // of exactly 8 to 16, so it never runs into its operands.
      do shown += ' ';
      while ((shown.size() - head) % 8 != 0);
      shown.append(line, tab + 1);
      OutString(shown);
    }
  }
  return line;
}

// The line break goes out before the label and none follows the colon, so the caller's next output
// has to bring its own. An address without a label prints nothing.
bool PrintCodeLabel(uint32_t address, LabelCursor* cursor) {
  StoreCurrentGuard keep;
  std::optional<std::string> label = cursor ? cursor->LabelAt(address) : AddressLabelText(address, false);
  if (!label) return false;
  OutChar('\n');
  OutString(*label);
  OutChar(':');
  return true;
}

// ---- marks and dirty cells ----

void MarkDirty(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  // The right and bottom edges lie just outside the rectangle, while AddDirtyCell takes cells
  // inside it, hence the - 1 in the calls below. An empty rectangle marks nothing.
  if (right <= left || bottom <= top) return;
  const int16_t end = CodeEndRow();
  // A rectangle that reaches over the end of the code pane is marked as two, one on each side.
  // With the end at 20, rows 18 up to 23 become 18 to 19 and 20 to 22.
  if (top < end && end < bottom) {
    AddDirtyCell(left, top);
    AddDirtyCell(static_cast<int16_t>(right - 1), static_cast<int16_t>(end - 1));
    AddDirtyCell(left, end);
    AddDirtyCell(static_cast<int16_t>(right - 1), static_cast<int16_t>(bottom - 1));
    return;
  }
  AddDirtyCell(left, top);
  AddDirtyCell(static_cast<int16_t>(right - 1), static_cast<int16_t>(bottom - 1));
}

void ClearToLineEnd(int16_t col, int16_t row) {
  // While output is captured the text does not go to the screen, so its cells must stay as they
  // are.
  if (g_output.capture || col >= g_screen.ConsoleColumns || !HaveCells()) return;
  col = std::max<int16_t>(col, 0);
  MarkDirty(col, row, g_screen.ConsoleColumns, static_cast<int16_t>(row + 1));
  const int16_t width = std::min<int16_t>(g_screen.right_limit, g_screen.ConsoleColumns);
  for (int16_t c = col; c < width; ++c) {
    // Placed anew for each cell, so the loop does not depend on where printing a character leaves
    // the position.
    LocateCursor(c, row);
    const int16_t attribute = g_screen.TextAttribute;
    g_screen.TextAttribute = kAttrNormal;
    TerminalPutChar(' ');
    g_screen.TextAttribute = attribute;
  }
  // The position goes back to where the blanks began, as if nothing had been printed.
  LocateCursor(col, row);
}

// Paints a whole row. For the PC row and the marked row the old attributes are remembered first,
// so that Restore can give them back; a breakpoint's colour is not remembered and goes away when
// the row is drawn again.
void HighlightRow(int16_t row, uint8_t attribute) {
  if (!HaveCells() || row < CodeFirstRow() || row >= CodeEndRow()) return;
  if (attribute == kAttrPcRow) Remember(P().PcRow, row);
  if (attribute == kAttrMarkedRow) Remember(P().MarkedRow, row);
  for (int16_t c = 0; c < PaneWidth(); ++c) SetCellAttribute(c, row, attribute);
  MarkRowDirty(row);
}

void RestorePcRow() { Restore(P().PcRow, kAttrPcRow); }
void RestoreMarkedRow() { Restore(P().MarkedRow, kAttrMarkedRow); }

// Gives the line number and the bar behind it, five cells as in 0012|, their own colour back after
// a highlight over the whole row.
void MarkRowPrefix(int16_t row) {
  if (!HaveCells()) return;
  for (int16_t c = 0; c < 5; ++c) SetCellAttribute(c, row, kAttrMarkCells);
  MarkDirty(0, row, 5, static_cast<int16_t>(row + 1));
}

void SetCursorLineMark(bool on) {
  const CodePaneState& p = P();
  if (!g_keyboard.code_cursor || p.CodeViewMode == kModeDisassembly || !HaveCells()) return;
  const int16_t row = p.cursor.row;
  if (row < CodeFirstRow() || row >= CodeEndRow()) return;
  // Cell 0 stands for the four digits. Only the plain and the cursor colour are exchanged, so a
  // number lying under another highlight, such as the PC row's, is left alone.
  const uint8_t first = GetCellAttribute(0, row);
  if (on && first == kAttrMarkCells)
    for (int16_t c = 0; c < 4; ++c) SetCellAttribute(c, row, kAttrCursorMark);
  if (!on && first == kAttrCursorMark)
    for (int16_t c = 0; c < 4; ++c) SetCellAttribute(c, row, kAttrMarkCells);
  MarkDirty(0, row, 4, static_cast<int16_t>(row + 1));
}

void ShowCodeCursor() {
  // HideCodeCursor makes the same test, so while this bit is set the mark is neither put on nor
  // taken off here.
  if (P().ScrollAnswer & 0x8000) return;
  if (CoreInputEvent.special != 0) return;  // a special key or pseudo-key waits
  SetCursorLineMark(true);
}

void HideCodeCursor() {
  if (P().ScrollAnswer & 0x8000) return;
  SetCursorLineMark(false);
}

// ---- drawing ----

void SetCodePaneTitle(std::string_view text) {
  std::string& title = P().CodePaneTitle;
  title.clear();
  // Ends at a NUL or once 255 bytes are kept. Escape bytes that are dropped do not count towards
  // the 255.
  for (size_t i = 0; i < text.size() && text[i] != '\0' && title.size() < 255; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == kColourEscape) {
      // A colour code behind the escape is not text.
      if (i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) < 0x20) ++i;
      continue;
    }
    if (c == kAttributeReset) continue;
    title += static_cast<char>(c);
  }
}

std::string CodePaneTitleText() {
  if (!P().CodePaneTitle.empty()) return P().CodePaneTitle;
  return g_settings.startup.UiLanguage ? Utf8ToCp932("コード") : "Code";
}

// Draws one row from its own table address and the kind of the row above, then records its own
// kind and the address of the row below. Both inputs must be valid, so a full draw runs downwards
// from a first row that the caller has set.
void DrawCodeLine(int16_t row) {
  CodePaneState& p = P();
  const int16_t saved = g_parse.CommandErrorFlag;
  LocateCursor(0, row);
  const uint32_t address = static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(row)]);
  const uint8_t before = p.CodeRowKind[static_cast<size_t>(row - 1)];
  uint8_t kind = kRowInstruction;
  p.CodeAddress = address;
  std::string text = BuildCodeRow(address, before, &kind, true);
  if (kind == kRowInstruction) P().CodeAddress = address + 4;
  if (!text.empty()) OutString(text);
  // The text ended at the current column; the rest of the row may still show what was there
  // before.
  ClearToLineEnd(g_screen.cur.col, row);
  p.CodeRowKind[static_cast<size_t>(row)] = kind;
  if (kind == kRowInstruction) {
    // The breakpoint's colour goes on before the PC's. HighlightRow then remembers the
    // breakpoint's colour as the old one, and RestorePcRow brings it back when the PC moves on.
    if (EnabledBreakpointAt(address)) HighlightRow(row, kAttrBreakRow);
    if (address == CodePc()) HighlightRow(row, kAttrPcRow);
  }
  // After a label or source row at 0x100 this is 0x100 again, after the instruction 0x104.
  p.CodeRowTable[static_cast<size_t>(row) + 1] = static_cast<int32_t>(p.CodeAddress);
  if (!g_keyboard.replay) SetCommandError(saved);
}

// Builds the same text as DrawCodeLine without touching the screen or the row tables. CodeAddress
// is put back because an instruction row moves it on.
void CaptureCodeLine(uint32_t address, uint8_t kind_before, std::string* out, uint8_t* kind) {
  SavedCommandError keep;
  const uint32_t kept = P().CodeAddress;
  *out = BuildCodeRow(address, kind_before, kind, false);
  P().CodeAddress = kept;
}

// Draws from CodeAddress into whatever pane is current, so the caller must hold a CodePaneOutput,
// as ShowCodeAt does. ShowDisassembly opens one itself.
void RedrawDisassembly() {
  CodePaneState& p = P();
  g_screen.code_pane_disassembly = true;
  p.CodeRowTable[static_cast<size_t>(CodeFirstRow())] = static_cast<int32_t>(p.CodeAddress);
  // This also sets the entry above the first row, so the pane begins with the label of its first
  // address if there is one.
  std::fill(p.CodeRowKind.begin(), p.CodeRowKind.end(), kRowInstruction);
  for (int16_t r = CodeFirstRow(); r < CodeEndRow(); ++r) DrawCodeLine(r);
  p.CodePaneShows = kModeDisassembly;
  SetCodePaneTitle(CodeTitleOf(static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(CodeFirstRow())])));
  PostCodeScroll();
}

// Draws from CodeAddress. The argument chooses which row of that address comes first:
// kRowInstruction begins with its label, kRowLabel with its source line, kRowSource with the
// instruction itself. StepBackCodeRows and the history supply it.
void ShowDisassembly(uint8_t kind_before) {
  CodePaneState& p = P();
  SavedCommandError keep;
  CodePaneOutput out;
  g_screen.code_pane_disassembly = true;
  auto draw = [&] {
    p.CodeRowTable[static_cast<size_t>(CodeFirstRow())] = static_cast<int32_t>(p.CodeAddress);
    p.CodeRowKind[static_cast<size_t>(CodeFirstRow() - 1)] = kind_before;
    for (int16_t r = CodeFirstRow(); r < CodeEndRow(); ++r) DrawCodeLine(r);
    SetCodePaneTitle(CodeTitleOf(static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(CodeFirstRow())])));
    PostCodeScroll();
  };
  if (!InEngine()) {
    // Called by the window side: an error ends the drawing here, the rows not yet drawn
    // keep their old contents.
    if (!RunAbortable(draw)) {
      p.CodePaneShows = kModeDisassembly;
      ClearLostConnection();
      return;
    }
  } else {
    draw();
  }
  p.CodePaneShows = kModeDisassembly;
  ClearLostConnection();
}

// Draws the line number found in the row's table entry and enters the next number for the row
// below.
uint32_t DrawSourceLine(int16_t row) {
  CodePaneState& p = P();
  LocateCursor(0, row);
  const uint32_t n = static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(row)]);
  GetSourceLine(p.MainSourceFile, n, SourceLineMode::kCodePane, p.cursor.shift);
  ClearToLineEnd(g_screen.cur.col, row);
  if (BreakpointOnLine(MainModule(), n)) {
    HighlightRow(row, kAttrBreakRow);
    MarkRowPrefix(row);
    // MarkRowPrefix has just recoloured the number cells, so the cursor's mark is put on again in
    // case this is its row.
    ShowCodeCursor();
  }
  // Painted last, so the remembered colours include a breakpoint's and RestorePcRow can give them
  // back.
  if (n == p.PcLine) HighlightRow(row, kAttrPcRow);
  p.CodeRowTable[static_cast<size_t>(row) + 1] = static_cast<int32_t>(n + 1);
  return n + 1;
}

// Keeps the top line and the cursor in the module's record, one view for each module. A file
// without a module record keeps nothing.
void SaveSourceView() {
  CodePaneState& p = P();
  if (p.MainSourceFile.empty()) return;
  StoreCurrentGuard keep;
  if (ModuleRecord* m = FindModule(p.MainSourceFile)) {
    m->pane_position = static_cast<uint32_t>(std::max(1, p.CodeRowTable[static_cast<size_t>(CodeFirstRow())]));
    m->pane_rows[0] = static_cast<uint16_t>(p.cursor.col);
    m->pane_rows[1] = static_cast<uint16_t>(p.cursor.row);
    m->pane_rows[2] = static_cast<uint16_t>(p.cursor.wanted);
    m->pane_rows[3] = static_cast<uint16_t>(p.cursor.shift);
  }
}

// Sets the top line and cursor without drawing. Without a module record the present values stay.
void RestoreSourceView() {
  CodePaneState& p = P();
  ModuleRecord* m = FindModule(p.MainSourceFile);
  if (!m) return;
  p.CodeRowTable[static_cast<size_t>(CodeFirstRow())] = static_cast<int32_t>(std::max<uint32_t>(1, m->pane_position));
  p.cursor.col = static_cast<int16_t>(m->pane_rows[0]);
  p.cursor.row = static_cast<int16_t>(m->pane_rows[1]);
  p.cursor.wanted = static_cast<int16_t>(m->pane_rows[2]);
  p.cursor.shift = static_cast<int16_t>(m->pane_rows[3]);
  // The pane may have fewer rows now than when the view was saved. The inner max keeps the upper
  // limit from falling below the lower one when the pane is empty.
  p.cursor.row = std::clamp<int16_t>(p.cursor.row, CodeFirstRow(), std::max<int16_t>(CodeFirstRow(), CodeEndRow() - 1));
}

int ShowSourceLines(std::string_view file, uint32_t line, bool reset_column) {
  CodePaneState& p = P();
  if (file != p.MainSourceFile) {
    // The old view has to be saved before MainSourceFile changes, because the module is looked up
    // by that name. It is saved only when source is on show, since otherwise the row table holds
    // addresses.
    if (p.CodePaneShows == kModeSource) {
      HideCodeCursor();
      SaveSourceView();
    }
    p.MainSourceFile = std::string(file);
    RestoreSourceView();
  }
  // The reader's test: the line can be read.
  {
    SavedCommandError keep;
    if (line != 0 && !GetSourceLine(p.MainSourceFile, line, SourceLineMode::kExecuteBuffer)) {
      // A line that a file does not have is refused with the old rows left in place. A file that
      // was not found is drawn all the same, and NoteMissingSource reports it afterwards.
      if (!g_source_files.not_found) return 1;
    }
  }
  if (reset_column) {
    // Text begins in cell 5, behind the four digits and the bar.
    p.cursor.wanted = 5;
    p.cursor.col = 5;
    p.cursor.shift = 0;
  }
  SetCodePaneTitle(p.MainSourceFile);
  if (line != 0) p.CodeRowTable[static_cast<size_t>(CodeFirstRow())] = static_cast<int32_t>(line);
  if (p.CodeRowTable[static_cast<size_t>(CodeFirstRow())] < 1) p.CodeRowTable[static_cast<size_t>(CodeFirstRow())] = 1;
  g_screen.code_pane_disassembly = false;
  for (int16_t r = CodeFirstRow(); r < CodeEndRow(); ++r) DrawSourceLine(r);
  ShowCodeCursor();
  // Has to be set before the next call, which does nothing unless source is on show.
  p.CodePaneShows = kModeSource;
  KeepCodeCursorVisible();
  PostCodeScroll();
  return 0;
}

// Works out the cursor's cell and the sideways shift from cursor.wanted, which does not depend on
// the shift. The cell is updated each time; the rows are drawn again only when the shift changes.
void KeepCodeCursorVisible() {
  CodePaneState& p = P();
  if (p.CodePaneShows != kModeSource) return;
  // Cells 5 to the window's last column show the text from the shift on.
  const int width = std::clamp<int>(g_screen.CodeWindowColumns, 7, std::max<int>(7, g_screen.ConsoleColumns));
  const int visible = width - 5;
  const int text = std::clamp<int>(p.cursor.wanted - 5, 0, static_cast<int>(kSourceLineCells));
  int shift = p.cursor.shift;
  // The shift moves in steps of 5, rounded down to the left and up to the right. With 80 visible
  // cells, text column 100 and shift 0, it becomes (100 - 79 + 4) / 5 * 5 = 25 and the cursor
  // lands in cell 80. Column 12 under shift 25 gives shift 10 and cell 7.
  if (text < shift) shift = text / 5 * 5;
  if (text > shift + visible - 1) shift = (text - (visible - 1) + 4) / 5 * 5;
  p.cursor.col = static_cast<int16_t>(text - shift + 5);
  if (shift == p.cursor.shift) return;
  p.cursor.shift = static_cast<int16_t>(shift);
  if (!HaveCells()) return;
  CodePaneOutput out;
  HideCodeCursor();
  for (int16_t r = CodeFirstRow(); r < CodeEndRow(); ++r) DrawSourceLine(r);
  ShowCodeCursor();
}

int ShowSourceInCodePane(std::string_view file, uint32_t line) {
  CodePaneOutput out;
  std::string name(file);  // file may be MainSourceFile itself
  return ShowSourceLines(name, line, false);
}

// Finds the row n rows above the first one, puts its address in CodeAddress and returns the kind
// to pass to ShowDisassembly. Nothing is drawn here.
uint8_t StepBackCodeRows(int n) {
  CodePaneState& p = P();
  const uint32_t a = static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(CodeFirstRow())]);
  const uint8_t k = p.CodeRowKind[static_cast<size_t>(CodeFirstRow())];
  StoreCurrentGuard keep;
  if (n <= 0) {
    p.CodeAddress = a;
    return p.CodeRowKind[static_cast<size_t>(CodeFirstRow() - 1)];
  }
  // The pane may begin in the middle of an address, so the source line and label hidden above its
  // first row count first. With an instruction at 0x100 that has both, n = 3 uses two steps here
  // and the last one reaches the instruction at 0xFC.
  if (k == kRowInstruction && AddressToLine(a)) {
    if (--n == 0) {
      p.CodeAddress = a;
      return 1;
    }
  }
  if ((k == kRowInstruction || k == kRowSource) && AddressLabelText(a, false)) {
    if (--n == 0) {
      p.CodeAddress = a;
      return 0;
    }
  }
  // The candidates of the addresses before a, in drawing order; at most 200 rows, and never
  // below address 0.
  struct Candidate {
    uint32_t address;
    uint8_t value;  // 0 label, 1 source, 2 instruction
  };
  std::vector<Candidate> rows;
  // Each address gives at least its instruction row, so n addresses are enough. Near the bottom of
  // memory the span is cut: for n = 3 and a = 8 it is 8 instead of 12.
  const uint32_t span = static_cast<uint32_t>(std::min<int64_t>(int64_t{n} * 4, a));
  for (uint32_t addr = a - span; addr < a; addr += 4) {
    if (AddressLabelText(addr, false)) rows.push_back({addr, 0});
    if (AddressToLine(addr)) rows.push_back({addr, 1});
    rows.push_back({addr, 2});
    if (addr + 4 < addr) break;
  }
  // The oldest rows are dropped, so the ones nearest to the pane remain.
  if (rows.size() > kStepBackCandidates) rows.erase(rows.begin(), rows.end() - kStepBackCandidates);
  if (rows.empty()) {
    // Nothing before the first row (address 0): stay where the pane starts.
    p.CodeAddress = a;
    return p.CodeRowKind[static_cast<size_t>(CodeFirstRow() - 1)];
  }
  // When there are fewer rows than asked for, the step ends at the earliest one.
  const size_t back = std::min<size_t>(static_cast<size_t>(n), rows.size());
  const Candidate& c = rows[rows.size() - back];
  p.CodeAddress = c.address;
  // The first row is drawn as that candidate: the kind before it says which.
  return c.value == 0 ? kRowInstruction : c.value == 1 ? kRowLabel : kRowSource;
}

// ---- modes ----

void SetCodeViewMode(uint16_t mode) {
  // Changes the mode without drawing. Leaving source saves the top line and the cursor first,
  // because the disassembly will fill the row table with addresses. Coming back from disassembly
  // puts a line number in the first entry, so a caller that needs an address from the table must
  // read it beforehand.
  CodePaneState& p = P();
  if (mode == p.CodeViewMode) return;
  if (p.CodeViewMode == kModeSource) {
    p.LastSourceTopLine = static_cast<uint16_t>(std::max(1, p.CodeRowTable[static_cast<size_t>(CodeFirstRow())]));
    SaveSourceView();
  } else if (mode == kModeSource && p.CodeViewMode == kModeDisassembly) {
    RestoreSourceView();
  }
  p.CodeViewMode = mode;
  p.SourceLevelMode = mode == kModeSource ? 2 : 0;
}

// Tells only equal (0) from different (1) and gives no order. Case is ignored for the letters A to
// Z alone.
int CompareTextNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return 1;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return 1;
  }
  return 0;
}

int ShowSourceFile(std::string_view file, uint32_t line) {
  CodePaneState& p = P();
  std::string name(file);
  SetCodeViewMode(kModeSource);
  // Set anew before drawing, because DrawSourceLine marks the row that matches it. It stays empty
  // unless the PC lies in this very file.
  p.PcLine = kNoPcLine;
  {
    StoreCurrentGuard keep;
    if (std::optional<SourcePosition> at = AddressToLine(CodePc()))
      if (CompareTextNoCase(at->file, name) == 0) p.PcLine = static_cast<uint16_t>(at->line);
  }
  return ShowSourceInCodePane(name, line);
}

void ToggleSourceAsm(uint16_t mode, bool keep_cursor) {
  CodePaneState& p = P();
  if (mode == p.CodeViewMode) return;
  const bool cursor_on = g_keyboard.code_cursor;
  if (p.CodeViewMode == kModeSource) {
    // The PC is the place to show unless the cursor's line below has an address of its own.
    p.CodeAddress = CodePc();
    if (keep_cursor && cursor_on) {
      uint32_t address = 0;
      const uint32_t line = static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(p.cursor.row)]);
      const uint32_t found = LineToAddress(p.MainSourceFile, line, &address);
      if (found != 0 && found != kNoLine) {
        p.CodeAddress = address;
        p.cursor.row = CodeFirstRow();
      }
    }
    SetCodeViewMode(kModeDisassembly);
    ShowDisassembly(kRowInstruction);
    return;
  }
  if (keep_cursor) {
    // Read before the mode changes, since SetCodeViewMode overwrites the table's first entry with
    // a line.
    const uint32_t address = static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(p.cursor.row)]);
    std::optional<SourcePosition> at;
    {
      StoreCurrentGuard keep;
      at = AddressToLine(address);
    }
    if (cursor_on && at) {
      p.cursor.row = CodeFirstRow();
      SetCodeViewMode(kModeSource);
      ShowSourceInCodePane(at->file, at->line);
    } else {
      // With no cursor or no source line for its address, the file comes back at the top line it
      // had when source was left.
      std::string name = p.MainSourceFile;
      ShowSourceFile(name, p.LastSourceTopLine);
    }
    return;
  }
  std::optional<SourcePosition> at;
  {
    StoreCurrentGuard keep;
    at = AddressToLine(CodePc());
  }
  if (at) {
    // ShowCodeAt takes the PC's line from here and does not work it out itself, so it is set
    // before the call.
    p.PcLine = static_cast<uint16_t>(at->line);
    SetCodeViewMode(kModeSource);
    ShowCodeAt(at->file, at->line);
  } else {
    std::string name = p.MainSourceFile;
    ShowSourceFile(name, p.LastSourceTopLine);
  }
}

void RefreshCodeView() {
  if (g_screen.CurrentPane != kCommandPane) return;
  CodePaneState& p = P();
  ConsoleLayoutHook();
  if (p.CodePaneShows == kModeSource) {
    std::string name = p.MainSourceFile;
    ShowSourceInCodePane(name, static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(CodeFirstRow())]));
  } else if (p.CodePaneShows == kModeDisassembly) {
    // The same address with the same kind above it, so a pane that began with a source line or an
    // instruction does not jump back to the label.
    p.CodeAddress = static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(CodeFirstRow())]);
    ShowDisassembly(p.CodeRowKind[static_cast<size_t>(CodeFirstRow() - 1)]);
  }
}

void RefreshCodeAndCommand(int sender_kind) {
  RefreshCodeView();
  // Once set, the flag makes later calls redraw the Command pane as well, whatever the sender's
  // kind.
  if (sender_kind == kCommandWindow || P().command_pane_redrawn) {
    RedrawCommandPane(true);
    P().command_pane_redrawn = true;
  }
  PlaceCaret();
}

// ---- showing a place ----

void ShowCodeAt(std::string_view file_in, uint32_t line) {
  CodePaneState& p = P();
  if (g_screen.CurrentPane == kTempPane || !HaveCells()) return;
  std::string file(file_in);
  {
    SavedCommandError keep;
    {
      CodePaneOutput out;
      int top = std::max<int>(1, static_cast<int>(line) - PaneRows() / 3);
      // Only one PC row is remembered, so the old one must get its colours back before another is
      // highlighted.
      RestorePcRow();
      const bool with_file = !file.empty();
      // Inside the engine the window side may show the code in the other Code window.
      auto ask_other_window = [&](uint32_t first, uint16_t mode, uint16_t level) {
        if (!InEngine()) return;
        const uint32_t answer = PostGuiRequest(kReqAskOtherCodeWindow, first,
                                               static_cast<uint32_t>(g_run_commands.ShowCodeHint), CodePc());
        if (answer == 0) return;
        const uint32_t kept = p.CodeAddress;
        // The PC's line is the one shown now, not the one the twin's own file would give.
        const uint16_t pc_line = p.PcLine;
        // The request is posted with the Command pane current, and the code pane is selected again
        // afterwards for the drawing that follows.
        SwitchViewport(kCodePane, kCommandPane);
        g_screen.CurrentPane = kCommandPane;
        PostGuiRequest(kReqSwitchCodeWindow);
        SwitchViewport(kCommandPane, kCodePane);
        g_screen.CurrentPane = kCodePane;
        RestorePcRow();
        // The window switch may leave other values in the pane's state, so the address, PC line
        // and mode of this call are set again.
        p.CodeAddress = kept;
        p.PcLine = pc_line;
        p.CodeViewMode = mode;
        p.SourceLevelMode = level;
        // Worked out again because the pane may have another number of rows after the switch.
        top = std::max<int>(1, static_cast<int>(line) - PaneRows() / 3);
      };
      switch (p.CodeViewMode) {
        case kModeNone:
          if (p.SourceLevelMode == 2 && with_file) {
            p.CodeViewMode = kModeSource;
            ShowSourceLines(file, static_cast<uint32_t>(top), true);
          } else {
            p.CodeViewMode = kModeDisassembly;
            p.SourceLevelMode = 0;
            RedrawDisassembly();
          }
          break;
        case kModeDisassembly: {
          ask_other_window(0, kModeDisassembly, 0);
          if (p.SourceLevelMode == 2 && with_file) {
            p.CodeViewMode = kModeSource;
            ShowSourceLines(file, static_cast<uint32_t>(top), true);
          } else if (int16_t row = RowShowingAddress(CodePc()); row != 0 && p.CodePaneShows == kModeDisassembly) {
            // The PC is already on show, so only its highlight moves and the rows stay.
            // CodeAddress is left at the address behind the last row, as after a full draw.
            const uint32_t kept = static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(CodeEndRow())]);
            HighlightRow(row, kAttrPcRow);
            p.CodeAddress = kept;
          } else {
            RedrawDisassembly();
          }
          break;
        }
        default: {
          ask_other_window(with_file && file != p.MainSourceFile ? 1 : 0, kModeSource, 2);
          // No file means the place has no source line, so a pane in source mode goes over to
          // disassembly from CodeAddress.
          if (!with_file) {
            p.CodeViewMode = kModeDisassembly;
            p.SourceLevelMode = 0;
            RedrawDisassembly();
          } else if (int16_t row = RowShowingLine(p.PcLine);
                     file == p.MainSourceFile && p.CodePaneShows == kModeSource && row != 0) {
            HighlightRow(row, kAttrPcRow);
          } else {
            ShowSourceLines(file, static_cast<uint32_t>(top), true);
          }
          break;
        }
      }
      PushCodeHistory();
    }
    // Runs after the CodePaneOutput has ended, so the pane that was current before is selected
    // again and the notice can be printed in the Command pane.
    NoteMissingSource();
    if (InEngine()) PostGuiRequest(kReqRefreshData);
  }
}

void NoteMissingSource() {
  const CodePaneState& p = P();
  const SourceFileState& s = g_source_files;
  if (!InEngine() || p.CodePaneShows != kModeSource || !s.not_found || s.file != p.MainSourceFile) return;
  const std::string text = FormatToString(StringText(kStringStatusBase + kStatusSourceMissing), {p.MainSourceFile});
  // The notice is printed once for a file, and only in the Command pane; the message text and the
  // report below follow on every call.
  if (FirstNoticeOfMissingFile(p.MainSourceFile) && g_screen.CurrentPane == kCommandPane) {
    OutString("\n ");
    OutString(text);
  }
  SetMessageText(text);
  ReportError(0, kReportTextNotice);
}

// Source is tried only when the source level or the view asks for it. A PC without a source line
// ends in disassembly, because ShowCodeAt gets an empty file name.
void ShowCodeAtPcNow() {
  CodePaneState& p = P();
  const uint32_t pc = CodePc();
  std::optional<SourcePosition> at;
  if (p.SourceLevelMode == 2 || p.CodeViewMode == kModeSource) {
    StoreCurrentGuard keep;
    at = AddressToSourceLine(pc);
  }
  if (at) {
    p.PcLine = static_cast<uint16_t>(at->line);
    ShowCodeAt(at->file, at->line);
    return;
  }
  p.PcLine = kNoPcLine;
  // Disassembly at the PC, unless the PC's row is already on show.
  if (!(p.CodeViewMode == kModeDisassembly && p.CodePaneShows == kModeDisassembly && RowShowingAddress(pc)))
    p.CodeAddress = pc;
  ShowCodeAt({}, 0);
}

void ShowSourceLineCentred(std::string_view module, uint32_t line) {
  const int top = std::max<int>(1, static_cast<int>(line) - PaneRows() / 2);
  ShowSourceFile(module, static_cast<uint32_t>(top));
}

void ShowAddressInDisassembly(uint32_t address) {
  P().CodeAddress = address;
  SetCodeViewMode(kModeDisassembly);
  // With this kind above it, the first row is the address's label if it has one.
  ShowDisassembly(kRowInstruction);
}

// ---- the back list ----

void ClearCodeHistory() {
  P().history_position = 0;
  P().history.fill(CodeHistoryEntry{});
}

// Enters the view now on show as entry 0, moves the others down by one and loses the oldest.
// ShowCodeAt calls it after drawing, when the top row and PC row are final.
void PushCodeHistory() {
  CodePaneState& p = P();
  // The copy runs from the end because the ranges overlap; from the front it would repeat the
  // first entry all through the list.
  std::move_backward(p.history.begin(), p.history.end() - 1, p.history.end());
  CodeHistoryEntry& e = p.history[0];
  e.kind = p.CodeViewMode == kModeSource ? MainModule() : kHistoryDisassembly;
  // kHistoryEnd marks where the list stops, so an entry in use must not carry it.
  if (e.kind == kHistoryEnd) e.kind = kHistoryDisassembly;
  e.top = static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(CodeFirstRow())]);
  e.first_kind = p.CodeRowKind[static_cast<size_t>(CodeFirstRow() - 1)];
  e.pc_row = p.PcRow.row;
  p.history_position = 0;
}

// Direction 0 goes to the next older view, any other value to the next newer one. Returns 0 and
// changes nothing when there is no such entry.
int MoveInCodeHistory(int direction) {
  CodePaneState& p = P();
  const int to = direction == 0 ? p.history_position + 1 : p.history_position - 1;
  if (to < 0 || to >= kCodeHistoryEntries) return 0;
  if (p.history[0].kind == kHistoryEnd || p.history[static_cast<size_t>(to)].kind == kHistoryEnd) return 0;
  p.history_position = to;
  const CodeHistoryEntry e = p.history[static_cast<size_t>(to)];
  // Done before the new view is drawn, while the remembered row still belongs to the rows on the
  // screen.
  RestoreMarkedRow();
  if (e.kind == kHistoryDisassembly) {
    p.CodeAddress = e.top;
    SetCodeViewMode(kModeDisassembly);
    p.SourceLevelMode = 0;
    ShowDisassembly(e.first_kind);
  } else {
    std::string name;
    {
      StoreCurrentGuard keep;
      if (e.kind < g_modules.count) name = ModuleName(ModuleAt(e.kind));
    }
    SetCodeViewMode(kModeSource);
    p.SourceLevelMode = 2;
    ShowSourceInCodePane(name, e.top);
  }
  // An older view marks the row where the PC was at that time. Entry 0, the latest view, gets no
  // such mark.
  if (to != 0 && e.pc_row != 0) HighlightRow(e.pc_row, kAttrMarkedRow);
  return 1;
}

}  // namespace zl
