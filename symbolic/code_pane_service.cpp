#include "symbolic/code_pane_service.h"

#include "debuginfo/modules.h"
#include "debuginfo/store.h"
#include "symbolic/code_pane.h"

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
uint32_t CodePaneService::ViewLineText(int32_t index, std::string* text) { return GetViewLineText(index, text); }
void CodePaneService::RefreshCodeAndCommand(int sender_kind) { zl::RefreshCodeAndCommand(sender_kind); }

}  // namespace zl
