#include "windows/break_window.h"

#include <QAction>
#include <QMouseEvent>

#include <array>

#include "shell/command_ids.h"
#include "windows/window_side.h"

#include "shell/engine_port.h"
#include "shell/services.h"
#include "windows/command_dialogs.h"
#include "windows/pump.h"

namespace zl::win {

namespace {

constexpr int kUserBreakpoints = 15;  // the engine refuses a 16th itself
constexpr size_t kStateColumn = 5;    // 'E' or 'D' on a breakpoint line

void Beep() { shell::Svc().Beep(); }

// The target must be stopped: otherwise the status bar says the command cannot be used now.
bool RequireTargetStopped() {
  if (!host::TargetRunning()) return true;
  host::ReportNotAvailable();
  return false;
}

// Ties each command to its handler and enabler, for both ExecuteCommand and EnableCommand. The
// size is written out: a new row must raise it.
constexpr std::array<shell::CommandRow<TBreakWindow>, 7> kCommands = {{
    {kCmdBreakAdd, &TBreakWindow::AddBreakpointCommand, &TBreakWindow::EnableAdd},
    {kCmdBreakToggle, &TBreakWindow::ToggleCommand, &TBreakWindow::EnableToggle},
    {kCmdBreakDelete, &TBreakWindow::DeleteCommand, &TBreakWindow::EnableDelete},
    {kCmdBreakDeleteAll, &TBreakWindow::DeleteAllCommand, &TBreakWindow::EnableDeleteAll},
    {kCmdBreakLoad, &TBreakWindow::LoadBreakpointSettings, &TBreakWindow::EnableLoad},
    {kCmdBreakSave, &TBreakWindow::SaveBreakpointSettings, &TBreakWindow::EnableSave},
    {kCmdHardwareBreak, &TBreakWindow::OpenHardwareBreakDialog, &TBreakWindow::EnableStopped},
}};

}  // namespace

// The cursor starts on row 1 because row 0 holds the heading.
TBreakWindow::TBreakWindow(QMdiArea* client, const QString& title) : TListWindow(client, title, kBreakWindow, 1) {
  SetPosition(0, 1);
}

// The row arithmetic rests on this entry count; the limit of 15 and the save check use
// SoftwareBreakpointCount instead.
uint32_t TBreakWindow::SoftwareLines() const {
  return static_cast<uint32_t>(host::BreakpointEntryCount());
}

bool TBreakWindow::Stopped() const { return !host::TargetRunning(); }

int TBreakWindow::GetLine(int row, int32_t index, std::string* text) {
  // Row 0 always shows the heading and is never highlighted.
  if (row == 0) {
    int attribute = TListWindow::GetLine(-2, 0, text);
    return attribute == kLineCursor ? kLineNormal : attribute;
  }
  return TListWindow::GetLine(row, index, text);
}

void TBreakWindow::Repaint() {
  // Request 7 with bit 0: the cursor goes to the last line.
  const GuiRequestBlock& r = host::Request();
  Refresh(false);
  if (r.CoreRequest == kReqRefreshBreak && (r.p1 & 1) && line_count() > 1) {
    const auto count = line_count();
    const auto window_rows = static_cast<uint32_t>(rows());
    if (count <= window_rows)
      SetPosition(0, static_cast<int>(count - 1));
    else
      SetPosition(count - window_rows, rows() - 1);
    Refresh(true);
  }
}

void TBreakWindow::RequestBreakAction(uint16_t flags) {
  if (!RequireTargetStopped()) return;
  if (line_count() <= static_cast<uint32_t>(header_rows())) {
    Beep();
    return;
  }
  const uint16_t word = (flags & 0x2000) ? flags : static_cast<uint16_t>(cursor_line() | flags);
  // The value and the sender are set before the key is posted, so they are in place when the key
  // is handled.
  host::SetInputValue(static_cast<int16_t>(word));
  host::SetInputSender(kBreakWindow);
  PostDebugKey(kBreakActionKey);
}

void TBreakWindow::SelectLine() {
  // Neither heading has an entry to toggle, so selecting one does nothing, without a beep.
  if (cursor_row() == 0 || cursor_line() == SoftwareLines() + 1) return;
  RequestBreakAction(kToggle);
}

void TBreakWindow::AddBreakpointCommand() {
  if (!RequireTargetStopped()) return;
  if (host::SoftwareBreakpointCount() >= kUserBreakpoints) {
    Beep();
    return;
  }
  // A cancelled dialog ends the command with nothing posted.
  if (!BreakPointDialog(this)) return;
  Refresh(false);
  RequestBreakAction(kRefreshToEnd);
}

void TBreakWindow::LoadBreakpointSettings() {
  if (!RequireTargetStopped()) return;
  if (!host::SavedBreakpointsExist()) {
    Beep();
    return;
  }
  host::RunGuiOperation("", kOpRestoreBreaks);
  Refresh(false);
  RequestBreakAction(kRefreshToEnd);
}

void TBreakWindow::SaveBreakpointSettings() {
  if (!RequireTargetStopped()) return;
  if (host::SoftwareBreakpointCount() == 0) {
    Beep();
    return;
  }
  host::RunGuiOperation("", kOpSaveBreaks);
}

void TBreakWindow::OpenHardwareBreakDialog() {
  if (!RequireTargetStopped()) return;
  const uint32_t n = SoftwareLines();
  const uint32_t line = cursor_line();
  const uint32_t channel_row = line > n + 1 ? line - n - 2 : 0;
  if (host::RunSettingsDialog(host::SettingsDialog::kHardwareBreak, channel_row) != 0) return;
  Refresh(false);
}

bool TBreakWindow::EvKeyDown(const shell::KeyStroke& key) {
  struct KeyRow {
    int key, command;
  };
  // The keys run their menu commands' handlers, which refuse what does not apply (a beep,
  // or the engine leaves a line without an entry unchanged).
  static constexpr KeyRow kKeys[] = {
      {shell::kKeyInsert, kCmdBreakAdd},      {shell::kKeyDelete, kCmdBreakDelete},
      {shell::kKeyF1 + 8, kCmdBreakToggle},   {shell::kKeyF1 + 2, kCmdBreakDeleteAll},
      {shell::kKeyF1 + 5, kCmdBreakLoad},     {shell::kKeyF1 + 3, kCmdBreakSave},
      {shell::kKeyF1 + 6, kCmdHardwareBreak},
  };
  // Shift does not stop a match; with Ctrl or Alt held the key goes to the base class.
  if ((key.shift & (kShiftCtrl | kShiftAlt)) == 0)
    for (const KeyRow& row : kKeys) {
      if (row.key != key.key) continue;
      ExecuteCommand(row.command);
      return true;
    }
  return TListWindow::EvKeyDown(key);
}

void TBreakWindow::mouseReleaseEvent(QMouseEvent* event) {
  // A click puts the cursor on the clicked line (never on the heading).
  if (event->button() == Qt::LeftButton && click_state() == kClickPressed) {
    const int row = static_cast<int>(event->position().y()) / line_height();
    // The last test rejects a click on the blank area below the final line.
    if (row > 0 && row < rows() && top_line() + static_cast<uint32_t>(row) < line_count()) {
      SetPosition(top_line(), row);
      Refresh(false);
    }
  }
  TListWindow::mouseReleaseEvent(event);
}

bool TBreakWindow::ExecuteCommand(int id) {
  if (shell::ExecuteFromTable<TBreakWindow>(kCommands, this, id)) return true;
  return TListWindow::ExecuteCommand(id);
}

bool TBreakWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  if (shell::EnableFromTable<TBreakWindow>(kCommands, this, id, state)) return true;
  return TListWindow::EnableCommand(id, state);
}

void TBreakWindow::EnableAdd(shell::CommandEnabler& state) {
  state.Enable(Stopped() && host::SoftwareBreakpointCount() < kUserBreakpoints);
}

// Toggle and delete: grey on the hardware heading; on a channel line when the channel is
// set; elsewhere when the list holds more than its heading and the target is stopped.
void TBreakWindow::EnableRow(shell::CommandEnabler& state) {
  const uint32_t n = SoftwareLines();
  const uint32_t line = cursor_line();
  if (line == n + 1) state.Enable(false);
  else if (line > n + 1) state.Enable(Stopped() && host::HardwareBreakRowSet(static_cast<int>(line - n - 2)));
  else state.Enable(Stopped() && line_count() > static_cast<uint32_t>(header_rows()));
}

void TBreakWindow::EnableToggle(shell::CommandEnabler& state) {
  EnableRow(state);
  // The item says what the toggle does: disable an enabled breakpoint, else enable.
  std::string text;
  GetLine(-2, static_cast<int32_t>(cursor_line()), &text);
  // Channel lines lie past SoftwareLines, so they get the enable text whatever they show. The size
  // test guards the index into a short line.
  const bool enabled = cursor_line() <= SoftwareLines() && text.size() > kStateColumn && text[kStateColumn] == 'E';
  if (g_windows.Commands)
    g_windows.Commands->Action(kCmdBreakToggle)->setText(shell::String(enabled ? kStringBreakDisable : kStringBreakEnable));
}

void TBreakWindow::EnableDelete(shell::CommandEnabler& state) { EnableRow(state); }

void TBreakWindow::EnableDeleteAll(shell::CommandEnabler& state) {
  if (host::SoftwareBreakpointCount() > 0) state.Enable(Stopped());
  else state.Enable(Stopped() && cursor_line() != 0 && host::HardwareBreakRowSet(-1));
}

void TBreakWindow::EnableLoad(shell::CommandEnabler& state) { state.Enable(Stopped() && host::SavedBreakpointsExist()); }

void TBreakWindow::EnableStopped(shell::CommandEnabler& state) { state.Enable(Stopped()); }

void TBreakWindow::EnableSave(shell::CommandEnabler& state) {
  state.Enable(Stopped() && host::SoftwareBreakpointCount() > 0);
}

}  // namespace zl::win
