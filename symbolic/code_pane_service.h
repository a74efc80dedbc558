// The symbolic subsystem's side of the code pane's port.
#pragma once

#include "engine/code_pane_port.h"

namespace zl {

// Exposes the code pane through the CodePanePort interface and holds no data members, so state
// shared between calls lives outside the object. Each method is marked override, so a signature
// changed in the port stops this class compiling until the declaration here and its definition
// follow.
class CodePaneService : public CodePanePort {
 public:
  void ShowCodeAtPc() override;
  void ShowCodeAtStop() override;
  void ShowLoadedProgram(bool found_source) override;
  void LeaveSourceLevel() override;
  int CodeViewMode() override;
  int SourceLevelMode() override;
  int CodeAction(CodeKey key, int arg) override;
  bool CursorText(std::string* out) override;
  bool CodeCursorCell(int16_t* col, int16_t* row) override;
  void RunToCursor() override;
  void RedrawBreakMarks() override;
  void ShowPlaceFromText() override;
  std::string Title() override;
  void ExchangeDisplaySettings(CodeDisplaySettings* record, bool restore) override;
  bool PcRange(bool module, PcCodeRange* out) override;
  void JumpFromListText(std::string_view text) override;
  uint32_t ViewLineText(int32_t index, std::string* text) override;
  void RefreshCodeAndCommand(int sender_kind) override;
};

}  // namespace zl
