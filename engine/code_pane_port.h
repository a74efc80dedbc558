// The code pane's port: the engine's view of the program's code (pane 1 of the console)
// and the actions on its cursor line. The symbolic subsystem provides it; the engine and
// the layers below reach it through CodePane() (engine/ports.h).
//
// Each method's body (engine/ports.cpp) is the least implementation: what the engine does
// while no code pane is connected (nothing is shown, machine level, no cursor).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zl {

// CodeViewMode: nothing shown yet, disassembly, source.
constexpr int kCodeViewNone = 0;
constexpr int kCodeViewDisassembly = 1;
constexpr int kCodeViewSource = 2;

// Code-pane actions the key handlers ask for.
enum class CodeKey {
  kPageUp,
  kPageDown,
  kTop,
  kEnd,
  kLineUp,
  kLineDown,
  kKeepColumnVisible,
  kWordLeft,
  kWordRight,
  kCursorLeft,
  kCursorRight,
  kShowCursor,
  kHideCursor,
  kInspectAtCursor,
  kAddWatchAtCursor,
  kTakeCursorText,
  kCycleDisassemblyDisplay,
  kFind,
  kShowNextSourceFile,
  kSwitchView,
  kChooseSourceFile,
  kToggleBreakpoint,
  kHistoryBack,
  kHistoryForward,
  kCursorLineDown,
  kCursorLineUp,
  kCopyCursorText,
  kRestorePcRow,  // the PC row's attributes back to those of its text
  kClickCell,  // arg: ScreenBuffer row << 16 | column of a click into the pane
  kThumbTo,    // arg: the scroll thumb's place, 0 to 1,000
};

// The pane's display settings as a Code window keeps them while its twin shows the pane:
// what was shown and where, the code cursor and the modes.
struct CodeDisplaySettings {
  bool valid = false;             // set by the first save
  int32_t first_row_value = 0;    // address or line of the pane's first row
  uint8_t first_row_kind = 0;     // disassembly: the row kind before the first row
  int16_t cursor_col = 5, cursor_row = 1, cursor_wanted = 5, cursor_shift = 0;
  uint16_t source_level = 0;      // SourceLevelMode
  uint16_t view_mode = 0;         // CodeViewMode
  uint16_t shows = 0;             // what the pane last drew: 1 disassembly, 2 source
  uint16_t last_source_top = 1;   // the top line when the pane last left source mode
  std::string file;               // the source file shown (source mode)
  std::string title;              // the pane's title
};

// The code range holding the PC: a module (its file name) or a function (its name).
struct PcCodeRange {
  uint32_t start = 0;
  uint32_t length = 0;
  std::string name;
};


class CodePanePort {
 public:
  virtual ~CodePanePort() = default;

  // Shows the code at the PC: at start-up, after a register write of the PC, after a failed
  // load and after re-initialisation.
  virtual void ShowCodeAtPc();
  // The same at a stop of the target or a step: hosts without windows print the pane.
  virtual void ShowCodeAtStop();
  // After a program load: found_source tells whether the program brought line tables
  // (the pane goes to source mode and shows the first module's file from its start).
  virtual void ShowLoadedProgram(bool found_source);
  // After re-initialisation: machine level, the code at the PC.
  virtual void LeaveSourceLevel();
  virtual int CodeViewMode();     // 0 none, 1 disassembly, 2 source
  virtual int SourceLevelMode();  // 2 T and P step by source lines, 0 by instructions
  virtual int CodeAction(CodeKey key, int arg);  // 0 when the action had nothing to do
  virtual bool CursorText(std::string* out);     // expression or disassembly at the code cursor
  virtual bool CodeCursorCell(int16_t* col, int16_t* row);  // the caret in code-cursor mode
  virtual void RunToCursor();     // the run key "to the cursor line"
  // The window side's place in the pane, the text at the parse cursor: an address in
  // disassembly (message 108 outside memory), digits of a line in source (message 1).
  virtual void ShowPlaceFromText();
  // A breakpoint was set or removed: the pane is redrawn with its breakpoint marks.
  virtual void RedrawBreakMarks();
  // The pane's title (the function at its address, or the source file shown).
  virtual std::string Title();
  // A list window's jump to the place its line names (a back-trace line: the frame's
  // address; a "file:line" text in source mode: that line).
  virtual void JumpFromListText(std::string_view text);
  // Saves the pane's display settings into record (restore false) or gives them back and
  // redraws the pane from them (restore true; nothing while the record is not valid).
  virtual void ExchangeDisplaySettings(CodeDisplaySettings* record, bool restore);
  // The range of the module (module true) or function holding the PC; false when none.
  virtual bool PcRange(bool module, PcCodeRange* out);
  // The window side's line supply while it serves a find (request 4): 0 with line `index`
  // of what is searched (the scroll-back's lines counted from the oldest, the shown source
  // file's lines, the disassembly's next row), 0xFFFF at the end.
  virtual uint32_t ViewLineText(int32_t index, std::string* text);
  // The geometry refresh after a console window changed size (operation 11): the code pane,
  // and the Command pane when the Command window caused it (sender_kind 10) or did once.
  virtual void RefreshCodeAndCommand(int sender_kind);
};

}  // namespace zl
