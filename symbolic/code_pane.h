// The code pane: pane 1 of the console, shown by the current Code window. It shows either
// disassembly (rows of three kinds: a label, a source line, an instruction; one address can
// give all three, in that order) or a source file (a five-cell line-number area, the text
// from cell 5). This file holds its state, the drawing of its rows, the row marks (the PC
// row, the marked row, breakpoint rows, the cursor marks), the switch between the modes and
// the back list of the last 32 positions shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/screen.h"

namespace zl {

class LabelCursor;

constexpr int kCodeRowsMax = kScreenRows + 1;  // one entry per screen row and the one after
constexpr int kCodeHistoryEntries = 32;
constexpr uint16_t kNoPcLine = 0x8000;

enum CodeMode : uint16_t { kModeNone = 0, kModeDisassembly = 1, kModeSource = 2 };
enum CodeRowKind : uint8_t { kRowInstruction = 0, kRowLabel = 1, kRowSource = 2 };

// Cell attributes of code rows.
constexpr uint8_t kAttrMarkCells = 3;     // the line-number area of a source row
constexpr uint8_t kAttrCursorMark = 0x30; // the first four cells of the cursor row (source)
constexpr uint8_t kAttrNormal = 7;
constexpr uint8_t kAttrBreakRow = 15;
constexpr uint8_t kAttrMarkedRow = 32;
constexpr uint8_t kAttrPcRow = 96;

// The caret's columns on a disassembly row: the address, the word, the instruction text.
constexpr int16_t kDisasmAddressColumn = 0;
constexpr int16_t kDisasmWordColumn = 9;
constexpr int16_t kDisasmTextColumn = 21;

struct CodeCursor {
  int16_t col = 5;     // screen column
  int16_t row = 1;     // ScreenBuffer row
  int16_t wanted = 5;  // wanted column (text column + 5)
  int16_t shift = 0;   // horizontal shift, a multiple of 5
};

struct RememberedRow {
  int16_t row = 0;  // 0: none
  std::array<uint8_t, kScreenCols> saved{};
};

struct CodeHistoryEntry {
  uint16_t kind = 0xFFFF;  // 0xFFFF end; 0xFFFE disassembly; else the module of a source position
  uint32_t top = 0;        // top address or top line
  uint8_t first_kind = 0;  // the row kind before the first row
  int16_t pc_row = 0;
};
constexpr uint16_t kHistoryEnd = 0xFFFF;
constexpr uint16_t kHistoryDisassembly = 0xFFFE;

// What the find keeps between searches: per pane the options (the direction) and the
// column of the last hit; for the Command pane the hit line and the scroll-back as it stood;
// for the disassembly the hit's row, address and kind.
struct CodeFindState {
  uint32_t code_options = 0, command_options = 0;
  uint32_t code_hit_column = 0, command_hit_column = 0;
  bool command_hit = false;
  uint32_t command_hit_line = 0;
  struct RingMark {
    uint32_t oldest = 0, write = 0, view = 0;
    bool follow = true;
    bool operator==(const RingMark&) const = default;
  } command_ring;
  bool disasm_hit = false;
  uint32_t disasm_hit_address = 0;
  uint8_t disasm_hit_kind = 0;
  int16_t disasm_hit_row = 0;
  // The cells the last hit marked, with what they held before; a new hit gives them back.
  struct ShownHit {
    int16_t row = -1;  // -1: none
    int16_t first = 0, end = 0;
    bool arrows = false;  // ">>>" was printed over them, in this pane
    int16_t pane = 0;
    std::array<uint8_t, kScreenCols> chars{}, attributes{};
  } shown_hit;
};

struct CodePaneState {
  uint16_t CodeViewMode = kModeNone;
  uint16_t SourceLevelMode = 0;     // 2 at source level (T and P step by lines), 0 machine level
  uint32_t CodeAddress = 0;         // next address to draw; after a drawing the one after the pane
  std::array<int32_t, kCodeRowsMax> CodeRowTable{};  // per screen row: address or line
  std::array<uint8_t, kCodeRowsMax> CodeRowKind{};   // per screen row: kind of a disassembly row
  uint16_t CodePaneShows = 0;       // last drawn: 1 disassembly, 2 source
  std::string MainSourceFile;       // the file shown in source mode (a module name)
  uint16_t PcLine = kNoPcLine;      // the PC's line in MainSourceFile
  uint16_t LastSourceTopLine = 1;   // the top line when the pane last left source mode
  CodeCursor cursor;
  RememberedRow PcRow, MarkedRow;
  std::string CodePaneTitle;        // empty: "Code" (English) or its Japanese form
  int16_t ScrollAnswer = 0;         // bit 15: the window side scrolls; bit 0: the scroll happened
  std::array<CodeHistoryEntry, kCodeHistoryEntries> history{};
  int history_position = 0;
  std::array<uint32_t, 8> address_stack{};  // UPUSH/UPOP/UEND, newest last
  uint16_t address_stack_count = 0;
  uint32_t AssembleAddress = 0;     // where A assembles next
  CodeFindState find;
  std::string picked;               // the interactive pick's selection
  bool command_pane_redrawn = false;  // a geometry refresh has redrawn the Command pane
};
extern CodePaneState g_code_pane;
void ResetCodePaneState();

// Output goes to the code pane for the scope's life, drawn over the whole console width.
class CodePaneOutput {
 public:
  CodePaneOutput();
  ~CodePaneOutput();
  CodePaneOutput(const CodePaneOutput&) = delete;
  CodePaneOutput& operator=(const CodePaneOutput&) = delete;

 private:
  int16_t previous_, limit_, attribute_;
};

// Rows of the pane: the first ScreenBuffer row and the end row (exclusive).
int16_t CodeFirstRow();
// The module number of MainSourceFile (0xFFFF none).
uint16_t MainModule();
int16_t CodeEndRow();

// ---- drawing ----
// Shows the code of a place (file empty: disassembly at CodeAddress); the PC row is marked,
// the position is pushed on the back list and the data windows are refreshed.
void ShowCodeAt(std::string_view file, uint32_t line);
// The pane shows a source file that was not found (numbered empty rows): inside the engine
// the status bar names it and how to give the source search path; the Command pane says it
// once per file.
void NoteMissingSource();
void RedrawDisassembly();
void DrawCodeLine(int16_t row);
// The row's text built into `out` without drawing: address and kind from the caller.
void CaptureCodeLine(uint32_t address, uint8_t kind_before, std::string* out, uint8_t* kind);
int ShowSourceLines(std::string_view file, uint32_t line, bool reset_column);
int ShowSourceInCodePane(std::string_view file, uint32_t line);
uint32_t DrawSourceLine(int16_t row);
void ShowDisassembly(uint8_t kind_before);
uint8_t StepBackCodeRows(int n);
void SetCodePaneTitle(std::string_view text);
std::string CodePaneTitleText();
void SaveSourceView();
void RestoreSourceView();
void ShowCodeCursor();
void HideCodeCursor();

// ---- state and marks ----
void MarkDirty(int16_t left, int16_t top, int16_t right, int16_t bottom);
void ClearToLineEnd(int16_t col, int16_t row);
void HighlightRow(int16_t row, uint8_t attribute);
void RestorePcRow();
void RestoreMarkedRow();
void MarkRowPrefix(int16_t row);
void SetCursorLineMark(bool on);
void SetCodeViewMode(uint16_t mode);
void ToggleSourceAsm(uint16_t mode, bool keep_cursor);
// Source mode, the file from a line; 1 when the line cannot be read.
int ShowSourceFile(std::string_view file, uint32_t line);
int CompareTextNoCase(std::string_view a, std::string_view b);  // 0 equal ignoring case
void RefreshCodeView();
// The horizontal cursor check of the source view: the shift follows the wanted column so
// that the cursor stays inside the Code window (the rows are redrawn when it changes).
void KeepCodeCursorVisible();
// The geometry refresh after a console window changed size: the code pane, then the
// Command pane from the scroll-back when the Command window caused it (or did once).
void RefreshCodeAndCommand(int sender_kind);
void ClearCodeHistory();
void PushCodeHistory();
int MoveInCodeHistory(int direction);

// ---- disassembly lines ----
// The text of the instruction at address: "???" when it cannot be read.
std::string DisassembleAt(uint32_t address);
// The instruction word at an address; false when it cannot be read (outside the configured
// memory, or the probe refused), with nothing reported and the access-error word kept.
bool ReadCodeWord(uint32_t address, uint32_t* word);
// "AAAAAAAA WWWWWWWW    text" for the instruction at CodeAddress, which moves on by 4
// ("AAAAAAAA ????????    ???" for a word that cannot be read); printed unless build_only.
std::string FormatDisasmLine(bool build_only);
// A global symbol starts at the address: a new output line with its name and ':'.
// A cursor carried along a listing skips the searches where no label can start.
bool PrintCodeLabel(uint32_t address, LabelCursor* cursor = nullptr);

// ---- the PC and the cursor line ----
uint32_t CodePc();
// Shows the code at the PC (source when the pane works at source level and the PC has a
// line, else disassembly).
void ShowCodeAtPcNow();
// A module's source line centred in source mode (a plug-in's request); an address from the
// pane's top row in disassembly (U and a plug-in's request).
void ShowSourceLineCentred(std::string_view module, uint32_t line);
void ShowAddressInDisassembly(uint32_t address);
// The cursor line's address: 1 with it, or 0.
int CursorLineAddress(uint32_t* out, bool exact, bool beep);
void RunToCursorLine();
void ToggleBreakpointAtCursor();
void ShowNextSourceFile();
void ShowModuleSource(uint32_t module);
void ChooseSourceFile();
// The comb sort of the module chooser: the order of modules by name.
void SortModuleOrder(const std::vector<std::string>& names, std::vector<uint16_t>& order,
                     const std::vector<int16_t>& ids);
bool GetCursorDisasmText(std::string* out);
// The find (kind 0 find, 1 find next) in the code pane with the code cursor on, else in the
// Command pane's scroll-back, together with the window side (request 4).
void FindInCodeView(int kind);
// The window side's line supply during a find: 0 and the line, or kFindNoMoreLines.
uint32_t GetViewLineText(int32_t index, std::string* text);
// The expression at a column of a source line's text (modes 0 and 1 of the pick): 1 with
// it, else 0. At the code cursor: the cursor row's line from the line cache.
int PickExpression(std::string_view text, size_t col, int mode, std::string* out);
int PickExpressionAtCursor(std::string* out, int mode);

// The code commands.
void ShowCodeCommand();     // U (UX when the word is followed by X)
void ViewSourceCommand();   // V
void PushCodeCommand();     // UPUSH
void PopCodeCommand();      // UPOP
void CodeStackEndCommand(); // UEND
void AssembleCommand();     // A

// The window side's place (the text at the parse cursor): an address in disassembly, a
// line of the shown file in source mode.
void ShowCodePlace();
// The jump from a list window's line: in source mode a text that does not begin with a blank
// names "file:line" (or "file line"); otherwise the colon of the address column (column 19,
// as in a back-trace line " file:line : address name") is followed by the address shown in
// disassembly.
void JumpToListPlace(std::string_view text);

// Hosts without windows print the pane after a stop and the code commands.
void AnnounceCodePane();

}  // namespace zl
