#include "engine/pseudo_keys.h"

#include <algorithm>
#include <array>

#include "engine/coroutine.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/line_editor.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "engine/state_file.h"

namespace zl {

namespace {

constexpr int kViewSource = 2;
constexpr int kKeyInspectAtCursor = 11;  // the key handler of the inspect key

bool SentByCodeWindow() {
  int16_t sender = CoreInputEvent.sender;
  return sender == kCodeWindow || sender == kCode1Window;
}

// The code pane's actions are answered by the code pane; 0 when it had nothing to do.
int Code(CodeKey key, int arg = 0) { return CodePane().CodeAction(key, arg); }

// A scroll of the pane that has the keyboard: the code pane in code-cursor mode, else the
// Command window's scroll-back. Returns whether the view moved.
bool Scroll(CodeKey code_key, void (*scrollback)()) {
  if (g_keyboard.code_cursor) return Code(code_key) != 0;
  const ScrollbackRing& r = g_screen.ring;
  uint32_t view = r.view;
  bool follow = r.follow_end;
  scrollback();
  return r.view != view || r.follow_end != follow;
}

// Line up and down answer the window side's line-scroll handshake.
void AnswerScroll(bool moved) {
  if (g_window_input.ScrollAnswer & kPseudoKeyBit) g_window_input.ScrollAnswer |= moved ? 1 : 0;
}

void PageDown() { Scroll(CodeKey::kPageDown, ScrollbackPageDown); }
void PageUp() { Scroll(CodeKey::kPageUp, ScrollbackPageUp); }
void LineDown() { AnswerScroll(Scroll(CodeKey::kLineDown, ScrollbackLineDown)); }
void LineUp() { AnswerScroll(Scroll(CodeKey::kLineUp, ScrollbackLineUp)); }
void Top() { Scroll(CodeKey::kTop, ScrollbackToTop); }
void End() { Scroll(CodeKey::kEnd, ScrollbackToEnd); }
void ThumbTrack() {}

// The thumb moved to a value from 0 to 1,000: the code pane's place (a source line, or an
// address in a memory range) or the scroll-back's line.
void ThumbMoved() {
  if (g_keyboard.code_cursor) {
    Code(CodeKey::kThumbTo, static_cast<uint16_t>(CoreInputEvent.value));
    return;
  }
  uint32_t v = std::min<uint32_t>(static_cast<uint16_t>(CoreInputEvent.value), kScrollThumbEnd);
  uint32_t rows = static_cast<uint32_t>(CommandRowsAboveInput());
  // The line at the bottom of the view, at least a page from the oldest line.
  uint32_t bottom = std::max<uint32_t>(static_cast<uint32_t>(uint64_t{g_screen.ring.lines} * v / kScrollThumbEnd), rows);
  ScrollbackToLine(bottom - rows);
}

void RecomputeThumbs() {
  // The code pane's thumb comes with the code pane.
  g_screen.ring.thumb = -1;
  UpdateConsoleScrollThumb();
}

// A click on a console cell: the pane clicked gets the keyboard; in the code pane the click
// toggles a breakpoint in a row's mark cells or moves the code cursor there.
void Click() {
  if (g_window_input.click_row >= g_screen.SplitRow) {
    LeaveCodeCursorMode();
    return;
  }
  if (!g_keyboard.code_cursor) ToggleCodeCursor();
  CodePane().CodeAction(CodeKey::kClickCell, (g_window_input.click_row << 16) | (g_window_input.click_col & 0xFFFF));
}

// The Code windows' view-mode command: source view while stepping by instructions,
// disassembly while stepping by source lines; and the source-file choice.
void ToSourceView() {
  if (CodePane().SourceLevelMode() != 2) CodePane().CodeAction(CodeKey::kSwitchView, 0);
}
void ToDisassemblyView() {
  if (CodePane().SourceLevelMode() == 2) CodePane().CodeAction(CodeKey::kSwitchView, 0);
}
void ChooseSourceFile() { CodePane().CodeAction(CodeKey::kChooseSourceFile, 0); }
// The code cursor's row mark during a Code window's mouse selection (code-cursor mode only).
void CursorMarkOn() { Code(CodeKey::kShowCursor); }
void CursorMarkOff() { Code(CodeKey::kHideCursor); }

// A double click on the code cursor's own cell in the source view inspects the expression there.
void DoubleClick() {
  if (CodePane().CodeViewMode() != kViewSource || !g_keyboard.code_cursor) return;
  int16_t col = -1, row = -1;
  if (!CodePane().CodeCursorCell(&col, &row)) return;
  if (col == g_window_input.click_col && row == g_window_input.click_row) CallKeyHandler(kKeyInspectAtCursor);
}

// Inspect the text a window put in the action buffer.
void InspectActionText() { CodePane().CodeAction(CodeKey::kInspectAtCursor, 0x8000); }

// Echo of a command from a window: the text of the action buffer replaces the Command pane's
// input row, then a new prompt.
void Echo() {
  SelectCommandPane();
  int16_t row = g_screen.cur.row;
  LocateCursor(0, row);
  for (int16_t c = 0; c < g_screen.ConsoleColumns; ++c) TerminalPutChar(' ');
  LocateCursor(0, row);
  ScrollbackCutCurrentLine();
  OutString(g_settings.StartupText);
  OutChar('\n');
  OutChar(static_cast<uint8_t>(g_settings.PromptChar));
}

// The exit: save the engine state, close the key log and park.
void Exit() {
  SaveStateFile();
  CloseKeyLog();
  CoreIdle();
}

// A list window's jump: the place its line names, from the action buffer.
void JumpFromList() { CodePane().JumpFromListText(g_settings.StartupText); }

struct PseudoKeyRow {
  uint16_t code;
  bool scroll;  // a scroll key: the sender's pane gets the keyboard, then the window side a turn
  void (*action)();
};

// The Break window's action word, taken out of the value word.
void BreakAction() {
  const auto word = static_cast<uint16_t>(CoreInputEvent.value);
  CoreInputEvent.value = 0;
  Target().BreakWindowAction(word);
}

// A window's watch: the text of the action buffer becomes a watch; a refusal goes to the
// status bar.
void WatchAction() {
  if (Symbols().AddWatchText(g_settings.StartupText)) ReportError(kStatusNoWatch, kReportStatus);
}

// One row per pseudo-key; codes without a row do nothing.
constexpr std::array<PseudoKeyRow, 22> kPseudoKeyTable = {{
    {kPageDownKey, true, PageDown},
    {kLineDownKey, true, LineDown},
    {kPageUpKey, true, PageUp},
    {kLineUpKey, true, LineUp},
    {kTopKey, true, Top},
    {kEndKey, true, End},
    {kThumbMovedKey, true, ThumbMoved},
    {kThumbTrackKey, true, ThumbTrack},
    {kRecomputeThumbsKey, false, RecomputeThumbs},
    {kClickKey, false, Click},
    {kDoubleClickKey, false, DoubleClick},
    {kInspectTextKey, false, InspectActionText},
    {kAddWatchTextKey, false, WatchAction},
    {kViewTextKey, false, Echo},
    {kToSourceKey, false, ToSourceView},
    {kToDisassemblyKey, false, ToDisassemblyView},
    {kChooseModuleKey, false, ChooseSourceFile},
    {kCursorMarkOnKey, false, CursorMarkOn},
    {kCursorMarkOffKey, false, CursorMarkOff},
    {kBreakActionKey, false, BreakAction},
    {kJumpFromListKey, false, JumpFromList},
    {kExitPseudoKey, false, Exit},
}};

}  // namespace

void DispatchConsoleCode() {
  uint16_t code = g_key_record.special;
  for (const PseudoKeyRow& row : kPseudoKeyTable) {
    if (row.code != code) continue;
    if (row.scroll) {
      Code(CodeKey::kHideCursor);
      g_keyboard.code_cursor = SentByCodeWindow();
      YieldToGui();
    }
    row.action();
    return;
  }
}

void CoreIdle() {
  g_gui_request.CoreRequest = kReqClose;
  FinishEngine();
}

}  // namespace zl
