/*
 * Three list windows over engine data: registers, stack words and back-trace frames. Keys and
 * command ids meet in the same handlers: EvKeyDown calls them directly, while ExecuteCommand finds
 * them in a table that also names the enabler of each command. Apart from the 64-bit switch, a
 * handler first makes sure that the target is stopped, since a key reaches it without passing an
 * enabler. It then hands an action for the cursor line to the view, or flips one bit of a display
 * word held in the engine, and redraws. Showing a back-trace frame takes a longer path through the
 * Code window, a posted key and the timer's shared state.
 */
#include "windows/register_windows.h"

#include <QAction>

#include "shell/engine_port.h"
#include "shell/services.h"
#include "windows/code_window.h"
#include "windows/project_file.h"
#include "windows/pump.h"
#include "windows/window_side.h"

namespace zl::win {

namespace {

// The function keys the windows act on (F1 to F12 follow in order).
constexpr int kF3 = shell::kKeyF1 + 2, kF6 = shell::kKeyF1 + 5, kF7 = shell::kKeyF1 + 6, kF9 = shell::kKeyF1 + 8;
constexpr uint32_t kCpuRegisterLines = 33;  // R0 to R31 and PC: the lines zero, + and - serve

// Commands that need a stopped target say so while it runs.
bool RequireTargetStopped() {
  // On false the user has already been told, so callers simply return with nothing changed.
  if (!host::TargetRunning()) return true;
  host::ReportNotAvailable();
  return false;
}

// Covers the whole canvas but does not count the lines again; a switch that adds or removes lines
// goes through Refresh instead.
void RepaintWindow(TListWindow* window) { window->Paint(QRect(QPoint(0, 0), window->canvas().size())); }

}  // namespace

// ---- Register ----

constexpr shell::CommandRow<TRegWindow> kRegCommands[] = {
    {kCmdRegChange, &TRegWindow::ChangeCommand, &TRegWindow::EnableChange},
    {kCmdRegZero, &TRegWindow::ZeroCommand, &TRegWindow::EnableStep},
    {kCmdRegIncrement, &TRegWindow::IncrementCommand, &TRegWindow::EnableStep},
    {kCmdRegDecrement, &TRegWindow::DecrementCommand, &TRegWindow::EnableStep},
    {kCmdRegDecimal, &TRegWindow::ToggleShown<kViewDecimal>, &TRegWindow::EnableShown<kViewDecimal>},
    {kCmdRegMemory, &TRegWindow::ToggleShown<kViewPointer>, &TRegWindow::EnableShown<kViewPointer>},
    {kCmdRegSymbol, &TRegWindow::ToggleShown<kViewSymbol>, &TRegWindow::EnableShown<kViewSymbol>},
    {kCmdRegCp0, &TRegWindow::ToggleSection<kViewCp0>, &TRegWindow::EnableSection<kViewCp0>},
    {kCmdRegTlb, &TRegWindow::ToggleSection<kViewTlb>, &TRegWindow::EnableSection<kViewTlb>},
    {kCmdReg64Bit, &TRegWindow::ToggleSection<kView64Bit>, &TRegWindow::EnableSection<kView64Bit>},
    {kCmdRegFpuDouble, &TRegWindow::ToggleSection<kViewFpuDouble>, &TRegWindow::EnablePrecision},
    {kCmdRegFpu, &TRegWindow::ToggleSection<kViewFpu>, &TRegWindow::EnableNever},
};

TRegWindow::TRegWindow(QMdiArea* client, const QString& title) : TListWindow(client, title, kRegisterWindow) {}

// Keeps the cursor row's text while it is drawn, so that EnableChange can judge the line without
// fetching it again. Past the last line, or while a message is pending, the kept text is empty:
// what came back then is not taken for a register, and the change command stays disabled.
int TRegWindow::GetLine(int row, int32_t index, std::string* text) {
  int attribute = TListWindow::GetLine(row, index, text);
  if (row == cursor_row()) cursor_text_ = attribute == kNoMoreLines || host::PendingMessage() ? std::string() : *text;
  return attribute;
}

bool TRegWindow::EvKeyDown(const shell::KeyStroke& key) {
  switch (key.key) {
    case kF3: ZeroCommand(); return true;
    case kF6: ToggleShown<kViewSymbol>(); return true;
    case kF7: ToggleShown<kViewPointer>(); return true;
    case kF9: ToggleShown<kViewDecimal>(); return true;
    default: return TListWindow::EvKeyDown(key);
  }
}

// The table comes first; an id it does not handle falls through to the list window's own commands.
// EnableCommand walks the same table, so a new row serves both.
bool TRegWindow::ExecuteCommand(int id) {
  return shell::ExecuteFromTable<TRegWindow>(kRegCommands, this, id) || TListWindow::ExecuteCommand(id);
}

bool TRegWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  return shell::EnableFromTable<TRegWindow>(kRegCommands, this, id, state) || TListWindow::EnableCommand(id, state);
}

void TRegWindow::SelectLine() { ChangeCommand(); }

// The view decides whether the cursor line accepts the action, because F3 and Enter arrive here on
// any line. A nonzero result means it was refused: the user hears a beep and nothing is repainted.
void TRegWindow::Act(ViewAction action) {
  if (!RequireTargetStopped()) return;
  if (view().Act(cursor_line(), action) != 0) {
    shell::Svc().Beep();
    return;
  }
  // The register's line and the lines that show its value elsewhere.
  RepaintWindow(this);
}

void TRegWindow::ChangeCommand() { Act(kViewChange); }
void TRegWindow::ZeroCommand() { Act(kViewZero); }
void TRegWindow::IncrementCommand() { Act(kViewIncrement); }
void TRegWindow::DecrementCommand() { Act(kViewDecrement); }

// XOR flips Bit and leaves the other switches alone: with Bit 0x800, a word of 0x801 becomes
// 0x001, and the next call restores 0x801.
template <uint16_t Bit>
void TRegWindow::ToggleShown() {
  if (!RequireTargetStopped()) return;
  host::SetRegisterViewFlags(host::RegisterViewFlags() ^ Bit);
  RepaintWindow(this);
}

template <uint16_t Bit>
void TRegWindow::ToggleSection() {
  // The 64-bit switch is the one section bit that may also change while the target runs.
  if (Bit != kView64Bit && !RequireTargetStopped()) return;
  host::SetRegisterViewFlags(host::RegisterViewFlags() ^ Bit);
  Refresh(true);
}

// An empty cursor text marks a line without a changeable register. The text dates from the last
// drawing of the cursor row.
void TRegWindow::EnableChange(shell::CommandEnabler& state) {
  state.Enable(!host::TargetRunning() && !cursor_text_.empty());
}

void TRegWindow::EnableStep(shell::CommandEnabler& state) {
  state.Enable(!host::TargetRunning() && cursor_line() < kCpuRegisterLines);
}

// Uses the same condition as changing a register, so these switches are also disabled on an empty
// line; the check mark follows the engine's word.
template <uint16_t Bit>
void TRegWindow::EnableShown(shell::CommandEnabler& state) {
  EnableChange(state);
  state.SetCheck((host::RegisterViewFlags() & Bit) != 0);
}

template <uint16_t Bit>
void TRegWindow::EnableSection(shell::CommandEnabler& state) {
  state.Enable(!host::TargetRunning());
  state.SetCheck((host::RegisterViewFlags() & Bit) != 0);
}

void TRegWindow::EnableNever(shell::CommandEnabler& state) {
  state.Enable(false);
  state.SetCheck(false);
}

// The entry stays disabled and unchecked, and only its text carries information: with doubles
// shown it offers single precision, otherwise double.
void TRegWindow::EnablePrecision(shell::CommandEnabler& state) {
  EnableNever(state);
  const bool double_shown = (host::RegisterViewFlags() & kViewFpuDouble) != 0;
  // Enablers may run when no command set exists; the text is then left alone.
  if (g_windows.Commands)
    g_windows.Commands->Action(kCmdRegFpuDouble)->setText(shell::String(double_shown ? kStringFpuSingle : kStringFpuDouble));
}

// ---- Stack ----

constexpr shell::CommandRow<TStackWindow> kStackCommands[] = {
    {kCmdStackSymbol, &TStackWindow::Toggle<kStackViewSymbol>, &TStackWindow::EnableToggle<kStackViewSymbol>},
    {kCmdStackAddress, &TStackWindow::Toggle<kStackViewAddress>, &TStackWindow::EnableToggle<kStackViewAddress>},
};

TStackWindow::TStackWindow(QMdiArea* client, const QString& title) : TListWindow(client, title, kStackWindow) {}

bool TStackWindow::EvKeyDown(const shell::KeyStroke& key) {
  switch (key.key) {
    case kF6: Toggle<kStackViewSymbol>(); return true;
    case kF7: Toggle<kStackViewAddress>(); return true;
    default: return TListWindow::EvKeyDown(key);
  }
}

bool TStackWindow::ExecuteCommand(int id) {
  return shell::ExecuteFromTable<TStackWindow>(kStackCommands, this, id) || TListWindow::ExecuteCommand(id);
}

bool TStackWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  return shell::EnableFromTable<TStackWindow>(kStackCommands, this, id, state) ||
         TListWindow::EnableCommand(id, state);
}

template <uint16_t Bit>
void TStackWindow::Toggle() {
  if (!RequireTargetStopped()) return;
  host::SetStackViewFlags(host::StackViewFlags() ^ Bit);
  RepaintWindow(this);
}

template <uint16_t Bit>
void TStackWindow::EnableToggle(shell::CommandEnabler& state) {
  state.Enable(!host::TargetRunning());
  state.SetCheck((host::StackViewFlags() & Bit) != 0);
}

// ---- Back-trace ----

constexpr shell::CommandRow<TBtraceWindow> kBtraceCommands[] = {
    {kCmdInspectFromCode, &TBtraceWindow::InspectCommand, &TBtraceWindow::EnableInspect},
    {kCmdBtSource, &TBtraceWindow::Toggle<kBacktraceViewSource>, &TBtraceWindow::EnableToggle<kBacktraceViewSource>},
    {kCmdBtAddress, &TBtraceWindow::Toggle<kBacktraceViewAddress>,
     &TBtraceWindow::EnableToggle<kBacktraceViewAddress>},
};

TBtraceWindow::TBtraceWindow(QMdiArea* client, const QString& title) : TListWindow(client, title, kBacktraceWindow) {}

bool TBtraceWindow::EvKeyDown(const shell::KeyStroke& key) {
  switch (key.key) {
    case kF6:
    case shell::kKeyTab:
      // Leaving the switch hands the key to the list window. The test covers F6 as well, so
      // Ctrl+F6 does not inspect either.
      if (key.shift & zl::kShiftCtrl) break;  // Ctrl+Tab chooses the next window
      InspectCommand();
      return true;
    case kF7: Toggle<kBacktraceViewAddress>(); return true;
    case kF9: Toggle<kBacktraceViewSource>(); return true;
    default: break;
  }
  return TListWindow::EvKeyDown(key);
}

bool TBtraceWindow::ExecuteCommand(int id) {
  return shell::ExecuteFromTable<TBtraceWindow>(kBtraceCommands, this, id) || TListWindow::ExecuteCommand(id);
}

bool TBtraceWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  return shell::EnableFromTable<TBtraceWindow>(kBtraceCommands, this, id, state) ||
         TListWindow::EnableCommand(id, state);
}

void TBtraceWindow::SelectLine() { InspectCommand(); }

// The base class handles the focus first, then the lines are brought up to date, as the target may
// have moved while another window was active.
void TBtraceWindow::focusInEvent(QFocusEvent* event) {
  TListWindow::focusInEvent(event);
  // Rebuilding the back-trace must not run beside a busy engine command.
  WaitCoreStopped();
  // Asked again after the wait, which is limited in time and may end with the target running; the
  // old lines then stay.
  if (!host::TargetRunning()) Refresh(false);
}

// Shows the cursor line's frame in the code pane and arranges the way back. Each early return
// comes before the focus moves, so a running target, an empty list or a refusal by the view leaves
// this window active.
void TBtraceWindow::InspectCommand() {
  if (!RequireTargetStopped() || line_count() == 0) return;
  // The frame's whole line goes to the action text.
  if (view().Act(cursor_line(), kViewShowFrame) != 0) return;
  // The frame's code goes to the Code window that shows the code pane.
  if (TCODEWindow* code = CurrentCodeWindow()) ActivateChildWindow(code->kind());
  // The key is only posted: the engine runs at the timer's next message, by which time
  // PendingReactivation below is set. That field holds the window kind plus 1, because 0 means
  // that no window is waiting.
  PostDebugKey(kJumpFromListKey);
  // The timer gives the focus back once the engine has shown the frame.
  g_timer.PendingReactivation = static_cast<uint16_t>(kBacktraceWindow + 1);
}

template <uint16_t Bit>
void TBtraceWindow::Toggle() {
  if (!RequireTargetStopped()) return;
  host::SetBacktraceViewFlags(host::BacktraceViewFlags() ^ Bit);
  RepaintWindow(this);
}

template <uint16_t Bit>
void TBtraceWindow::EnableToggle(shell::CommandEnabler& state) {
  state.Enable(!host::TargetRunning());
  state.SetCheck((host::BacktraceViewFlags() & Bit) != 0);
}

// InspectCommand tests the same two conditions itself, for the keys and the double click.
void TBtraceWindow::EnableInspect(shell::CommandEnabler& state) {
  state.Enable(!host::TargetRunning() && line_count() != 0);
}

}  // namespace zl::win
