/*
 * Turns keys, characters and menu commands of the trace window into actions on its paged view or
 * on the engine. Keys and menu entries lead to the same command methods; those that change what is
 * shown first give the view the current row count, then act, then repaint everything. Commands
 * missing from the table here fall through to TListWindow. The find commands depend on the search
 * list shared with the find dialog.
 */
#include "windows/history_window.h"

#include "shell/engine_port.h"
#include "windows/command_dialogs.h"
#include "windows/find_dialog.h"
#include "windows/main_window.h"

namespace zl::win {

namespace {

constexpr shell::CommandRow<THistoryWindow> kCommands[] = {
    {kCmdFind, &THistoryWindow::FindStringCommand, &THistoryWindow::FindEnabler},
    {kCmdFindNext, &THistoryWindow::FindNextCommand, &THistoryWindow::FindNextEnabler},
    {kCmdHistoryView, &THistoryWindow::DisplayModeCommand, nullptr},
    {kCmdHistoryTimeTag, &THistoryWindow::TimeTagCommand, &THistoryWindow::TimeTagEnabler},
    {kCmdHistoryJump, &THistoryWindow::JumpCommand, &THistoryWindow::JumpEnabler},
    {kCmdHistorySampling, &THistoryWindow::SamplingCommand, &THistoryWindow::RunningEnabler},
    // The event and trace-mode settings have nothing to set on this probe: they succeed.
    {kCmdEventSettings, &THistoryWindow::SettingsCommand, &THistoryWindow::StoppedEnabler},
    {kCmdTraceModeSettings, &THistoryWindow::SettingsCommand, &THistoryWindow::StoppedEnabler},
};

}  // namespace

THistoryWindow::THistoryWindow(QMdiArea* client, const QString& title) : TListWindow(client, title, kHistoryWindow) {}

// The base window sees the key first, and what it takes is not looked at again here. False hands
// the key back to the caller.
bool THistoryWindow::EvKeyDown(const shell::KeyStroke& key) {
  if (TZLWindow::EvKeyDown(key)) return true;
  const bool ctrl = key.shift & zl::kShiftCtrl;
  if (key.chars.size() == 1 && (key.chars[0] == kCtrlF || key.chars[0] == kCtrlL)) {
    FindString(key.chars[0] == kCtrlL);
    return true;
  }
  // kKeyF1 + 3 is F4. Masking out Ctrl lets F4 and Ctrl+F4 through but no other modifier.
  if (key.key == shell::kKeyF1 + 3 && (key.shift & ~zl::kShiftCtrl) == 0) {
    FindString(ctrl);  // F4 finds, Ctrl+F4 finds the next
    return true;
  }
  // The keys below work only without modifiers.
  if (key.shift != 0) return false;
  switch (key.key) {
    case shell::kKeyDown: DownKey(); return true;
    case shell::kKeyUp: UpKey(); return true;
    case shell::kKeyPageDown: Refresh(PageDown()); return true;
    case shell::kKeyPageUp: Refresh(PageUp()); return true;
    case shell::kKeyF1 + 2: DisplayModeCommand(); return true;
    case shell::kKeyF1 + 5: JumpCommand(); return true;
    // F7 counts as used even when the target is stopped, though it then does nothing.
    case shell::kKeyF1 + 6:
      if (host::TargetRunning()) SamplingCommand();
      return true;
    default: return false;
  }
}

// Handles two-stroke commands: Ctrl+Q then Ctrl+R scrolls to the top, Ctrl+Q then Ctrl+C to the
// bottom. quick_ remembers the Ctrl+Q for just one character: another Ctrl+Q arms it again,
// anything else disarms it and is left to the caller unless it completes a command.
bool THistoryWindow::EvChar(uint8_t character) {
  const bool quick = quick_;
  quick_ = character == kCtrlQ;
  if (quick_) return true;
  if (!quick || (character != kCtrlR && character != kCtrlC)) return false;
  EvVScroll(character == kCtrlR ? kScrollTop : kScrollBottom, 0);
  return true;
}

bool THistoryWindow::ExecuteCommand(int id) {
  return shell::ExecuteFromTable<THistoryWindow>(kCommands, this, id) || TListWindow::ExecuteCommand(id);
}

bool THistoryWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  return shell::EnableFromTable<THistoryWindow>(kCommands, this, id, state) || TListWindow::EnableCommand(id, state);
}

// The row count is passed on first because the window may have been resized since the view last
// paged.
void THistoryWindow::Switch(ViewAction action) {
  view().Paged()->SetPageRows(rows());
  view().Act(0, action);
  RepaintAll();
}

void THistoryWindow::DisplayModeCommand() { Switch(kViewSwitchForm); }

void THistoryWindow::TimeTagCommand() { Switch(kViewSwitchTimeTag); }

void THistoryWindow::JumpCommand() {
  // With at most one line there is nothing to jump to, so the dialog is not opened. Leaving the
  // dialog without a frame changes nothing.
  if (view().LineCount() <= 1) return;
  int32_t frame = 0;
  if (!HistoryFrameDialog(this, &frame)) return;
  PagedView* page = view().Paged();
  page->SetPageRows(rows());
  page->JumpTo(frame);
  RepaintAll();
}

void THistoryWindow::SamplingCommand() { host::RunGuiOperation("", kOpTraceSampling); }

// Reports that the command is not available while the target runs; when it is stopped, nothing
// happens.
void THistoryWindow::SettingsCommand() {
  if (host::TargetRunning()) host::ReportNotAvailable();
}

void THistoryWindow::FindEnabler(shell::CommandEnabler& state) { state.Enable(host::TraceShown()); }

// The list is checked before front(), which must not be called on an empty list.
void THistoryWindow::FindNextEnabler(shell::CommandEnabler& state) {
  state.Enable(host::TraceShown() && !SearchStrings().isEmpty() && !SearchStrings().front().isEmpty());
}

void THistoryWindow::RunningEnabler(shell::CommandEnabler& state) { state.Enable(host::TargetRunning()); }
void THistoryWindow::StoppedEnabler(shell::CommandEnabler& state) { state.Enable(!host::TargetRunning()); }
void THistoryWindow::JumpEnabler(shell::CommandEnabler& state) { state.Enable(view().LineCount() != 1); }
void THistoryWindow::TimeTagEnabler(shell::CommandEnabler& state) {
  state.Enable((view().Actions(0) & kViewSwitchTimeTag) != 0);
}

// This text and the two after it need no window object, so the frame can fetch them whenever a
// menu opens.
QString THistoryWindow::DisplayModeText() {
  return shell::String(host::HistoryDisplayMode() == 1 ? kStringHistoryDisassembly : kStringHistoryDump);
}

QString THistoryWindow::TimeTagText() {
  return shell::String(host::TimeTagAbsolute() ? kStringTimeTagAbsolute : kStringTimeTagRelative);
}

QString THistoryWindow::SamplingText() {
  return shell::String(host::TraceShown() ? kStringHistoryGo : kStringHistoryStop);
}

}  // namespace zl::win
