#include "symbolic/code_pane_service.h"

#include "debuginfo/frames.h"
#include "debuginfo/labels.h"
#include "debuginfo/modules.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "symbolic/code_pane.h"

#include <optional>

namespace zl {

int CodePaneKey(CodeKey key, int arg);  // code_actions.cpp

void CodePaneService::ShowCodeAtPc() { ShowCodeAtPcNow(); }

void CodePaneService::ShowCodeAtStop() {
  ShowCodeAtPcNow();
  AnnounceCodePane();
}

// A load with line tables puts the pane into source mode and shows the program's first
// source file from its start; otherwise the pane goes back to its first mode at the PC.
void CodePaneService::ShowLoadedProgram(bool found_source) {
  CodePaneState& p = g_code_pane;
  ClearCodeHistory();
  if (found_source && g_modules.count > 0) SetCodeViewMode(kModeSource);
  if (p.CodeViewMode == kModeSource && g_modules.first_module >= 0) {
    std::string name;
    {
      StoreCurrentGuard keep;
      name = ModuleName(ModuleAt(static_cast<uint32_t>(g_modules.first_module)));
    }
    ShowSourceFile(name, 1);
    return;
  }
  p.CodeViewMode = kModeNone;
  p.SourceLevelMode = 0;
  p.CodeAddress = CodePc();
  ShowCodeAtPcNow();
}

void CodePaneService::LeaveSourceLevel() {
  g_code_pane.SourceLevelMode = 0;
  ShowCodeAtPcNow();
}

int CodePaneService::CodeViewMode() { return g_code_pane.CodeViewMode; }
int CodePaneService::SourceLevelMode() { return g_code_pane.SourceLevelMode; }
int CodePaneService::CodeAction(CodeKey key, int arg) { return CodePaneKey(key, arg); }

bool CodePaneService::CursorText(std::string* out) {
  if (g_code_pane.CodePaneShows == kModeSource) return PickExpressionAtCursor(out, 0) != 0;
  return GetCursorDisasmText(out);
}

bool CodePaneService::CodeCursorCell(int16_t* col, int16_t* row) {
  *col = g_code_pane.cursor.col;
  *row = g_code_pane.cursor.row;
  return true;
}

void CodePaneService::RunToCursor() { RunToCursorLine(); }
void CodePaneService::ClearHistory() { ClearCodeHistory(); }
void CodePaneService::RedrawBreakMarks() { RefreshCodeView(); }
void CodePaneService::ShowPlaceFromText() { ShowCodePlace(); }
std::string CodePaneService::Title() { return CodePaneTitleText(); }
void CodePaneService::JumpFromListText(std::string_view text) { JumpToListPlace(text); }

void CodePaneService::ExchangeDisplaySettings(CodeDisplaySettings* record, bool restore) {
  CodePaneState& p = g_code_pane;
  const size_t first = static_cast<size_t>(CodeFirstRow());
  if (!restore) {
    record->valid = true;
    record->first_row_value = p.CodeRowTable[first];
    record->first_row_kind = p.CodeRowKind[first - 1];
    record->cursor_col = p.cursor.col;
    record->cursor_row = p.cursor.row;
    record->cursor_wanted = p.cursor.wanted;
    record->cursor_shift = p.cursor.shift;
    record->source_level = p.SourceLevelMode;
    record->view_mode = p.CodeViewMode;
    record->shows = p.CodePaneShows;
    record->last_source_top = p.LastSourceTopLine;
    record->file = p.MainSourceFile;
    record->title = p.CodePaneTitle;
    return;
  }
  if (!record->valid) return;
  p.CodeRowTable[first] = record->first_row_value;
  p.CodeRowKind[first - 1] = record->first_row_kind;
  p.cursor = CodeCursor{record->cursor_col, record->cursor_row, record->cursor_wanted, record->cursor_shift};
  p.SourceLevelMode = record->source_level;
  p.CodeViewMode = record->view_mode;
  p.CodePaneShows = record->shows;
  // The PC's line is the PC's, in the file this window shows.
  p.PcLine = kNoPcLine;
  if (record->shows == kModeSource) {
    StoreCurrentGuard keep;
    std::optional<SourcePosition> at = AddressToSourceLine(CodePc());
    if (at && CompareTextNoCase(at->file, record->file) == 0) p.PcLine = static_cast<uint16_t>(at->line);
  }
  p.LastSourceTopLine = record->last_source_top;
  p.MainSourceFile = record->file;
  p.CodePaneTitle = record->title;
  // The rows belong to the other window until they are drawn again from these settings.
  p.PcRow.row = 0;
  p.MarkedRow.row = 0;
  // The cursor row stays inside the pane of this window's size.
  if (p.cursor.row < CodeFirstRow() || p.cursor.row >= CodeEndRow()) p.cursor.row = CodeFirstRow();
  RefreshCodeView();
}

bool CodePaneService::PcRange(bool module, PcCodeRange* out) {
  StoreCurrentGuard keep;
  const uint32_t pc = CodePc();
  // The function holding an address: its body's range and name; else the symbol below it,
  // up to the address.
  auto function_at = [](uint32_t address, PcCodeRange* range) {
    FunctionPlace f;
    AddressName n;
    if (FunctionAt(address, &f)) {
      *range = {f.start, f.length, NameText(f.name)};
      return true;
    }
    if (!NameForAddress(address, &n)) return false;
    *range = {n.start, address - n.start + 4, NameText(n.name)};
    return true;
  };
  if (!module) return function_at(pc, out);
  if (!AddressToLine(pc) || g_store.current.module < 0) return false;
  const ModuleRecord& m = ModuleAt(static_cast<uint32_t>(g_store.current.module));
  out->name = ModuleName(m);
  out->start = m.lowest;
  uint32_t end = m.highest;
  // The module's last line start lies inside its last function: the range ends with it.
  PcCodeRange last;
  if (function_at(m.highest, &last) && last.start + last.length > end) end = last.start + last.length;
  out->length = end - m.lowest;
  return true;
}

uint32_t CodePaneService::ViewLineText(int32_t index, std::string* text) { return GetViewLineText(index, text); }
void CodePaneService::RefreshCodeAndCommand(int sender_kind) { zl::RefreshCodeAndCommand(sender_kind); }

}  // namespace zl
