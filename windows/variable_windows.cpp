/*
 * Runs the Watch and Local windows, where keys, clicks and menu commands act on the variable line
 * under the cursor. The shared base class asks the view which actions that line offers and has the
 * view carry them out; each window adds its own keys and a command table, tried before the base
 * class. Commands check that the target is stopped before acting, and the Enable methods test for
 * the same without a message. Work reaches the engine through the view, a direct host call, or a
 * debug key posted after its text has been put in place.
 */
#include "windows/variable_windows.h"

#include <QApplication>
#include <QMdiArea>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <array>

#include "shell/command_ids.h"
#include "shell/engine_port.h"
#include "shell/mdi_child.h"
#include "shell/services.h"
#include "windows/command_dialogs.h"
#include "windows/pump.h"
#include "windows/window_side.h"

namespace zl::win {

namespace {

void Beep() { shell::Svc().Beep(); }

// The target must be stopped: otherwise the status bar says the command cannot be used now.
bool RequireTargetStopped() {
  if (!host::TargetRunning()) return true;
  host::ReportNotAvailable();
  return false;
}

// A watch's head line carries its number in its first two characters; a member line has a
// blank second character.
bool HeadLine(const std::string& text) { return text.size() > 1 && text[1] != ' '; }

// Ties each command id to its handler and its enabling test; ExecuteCommand and EnableCommand both
// look here first. The array size must match the rows: too small does not compile, too large
// leaves zeroed rows at the end.
constexpr std::array<shell::CommandRow<TWatchWindow>, 6> kWatchCommands = {{
    {kCmdInspectFromCode, &TWatchWindow::InspectCommand, &TWatchWindow::EnableInspect},
    {kCmdWatchFromCode, &TWatchWindow::WatchCommand, &TWatchWindow::EnableWatch},
    {kCmdWatchExpand, &TWatchWindow::ExpandCommand, &TWatchWindow::EnableExpand},
    {kCmdWatchAdd, &TWatchWindow::AddWatchCommand, &TWatchWindow::EnableAdd},
    {kCmdWatchDelete, &TWatchWindow::DeleteWatchCommand, &TWatchWindow::EnableDelete},
    {kCmdWatchDeleteAll, &TWatchWindow::DeleteAllCommand, &TWatchWindow::EnableDeleteAll},
}};

constexpr std::array<shell::CommandRow<TLocalWindow>, 4> kLocalCommands = {{
    {kCmdInspectFromCode, &TLocalWindow::InspectCommand, &TLocalWindow::EnableInspect},
    {kCmdWatchFromCode, &TLocalWindow::WatchCommand, &TLocalWindow::EnableWatch},
    {kCmdLocalExpand, &TLocalWindow::ExpandCommand, &TLocalWindow::EnableExpand},
    {kCmdLocalOffset, &TLocalWindow::OffsetCommand, &TLocalWindow::EnableOffset},
}};

}  // namespace

// ---- what both windows share ----

TVariableWindow::TVariableWindow(QMdiArea* client, const QString& title, WindowKind kind)
    : TListWindow(client, title, kind) {}

// The silent test, for the Enable methods; RequireTargetStopped also reports to the user and
// belongs in the commands.
bool TVariableWindow::Stopped() const { return !host::TargetRunning(); }

// The range check comes first, so the view is not asked about a line past the end, as in an empty
// list.
bool TVariableWindow::CursorOffers(uint32_t action) const {
  return cursor_line() < line_count() && (view().Actions(cursor_line()) & action) != 0;
}

// Returns true when the key is used up. Tab and the window's own keys work with Shift held too,
// since only Ctrl and Alt are excluded. Own keys go through the virtual ExecuteCommand and so
// reach the derived window's table.
bool TVariableWindow::EvKeyDown(const shell::KeyStroke& key) {
  if (click_state() == kClickPressed) return true;  // a mouse selection is in progress
  if ((key.shift & (kShiftCtrl | kShiftAlt)) == 0) {
    if (key.key == shell::kKeyTab) {
      InspectCommand();
      return true;
    }
    for (const KeyRow& row : OwnKeys()) {
      if (row.key != key.key) continue;
      ExecuteCommand(row.command);
      return true;
    }
  }
  // Ctrl with a letter arrives as a control character: W is 0x57, and its low five bits give 0x17.
  // The test stands outside the block above because Ctrl is down.
  if (key.chars == "\x17") {  // Ctrl+W
    WatchCommand();
    return true;
  }
  return TListWindow::EvKeyDown(key);
}

void TVariableWindow::mouseReleaseEvent(QMouseEvent* event) {
  // A click puts the cursor on the clicked line.
  if (event->button() == Qt::LeftButton && click_state() == kClickPressed) {
    const int row = static_cast<int>(event->position().y()) / line_height();
    if (row >= 0 && row < rows() && top_line() + static_cast<uint32_t>(row) < line_count()) {
      SetPosition(top_line(), row);
      Refresh(false);
    }
  }
  TListWindow::mouseReleaseEvent(event);
}

void TVariableWindow::SelectLine() {
  if (!RequireTargetStopped()) return;
  if (cursor_line() >= line_count()) return;
  // Act answers 0 when the action was carried out; otherwise nothing has changed and no redraw is
  // needed.
  if (view().Act(cursor_line(), kViewToggle) == 0) Refresh(true);
}

void TVariableWindow::WatchCommand() {
  if (!RequireTargetStopped()) return;
  // A line that cannot be watched at all only beeps; an expression the evaluator turns down gets a
  // message instead.
  if (!CursorOffers(kViewWatch)) {
    Beep();
    return;
  }
  // The line's expression goes to the evaluator as it stands; a refusal says why in the
  // status bar.
  if (view().Act(cursor_line(), kViewWatch) != 0) {
    host::ReportWatchRefused();
    return;
  }
  // This command also runs from the Local window, so refreshing only the window it was given in
  // would not be enough.
  RefreshDataWindows();
}

void TVariableWindow::InspectCommand() {
  if (!RequireTargetStopped()) return;
  // The line's expression goes to the action buffer; the engine inspects it there.
  if (!CursorOffers(kViewInspect) || view().Act(cursor_line(), kViewInspect) != 0) {
    Beep();
    return;
  }
  // Must follow Act, which supplies the expression this key works on.
  PostDebugKey(kInspectTextKey);
}

void TVariableWindow::EnableExpand(shell::CommandEnabler& state) {
  state.Enable(Stopped() && CursorOffers(kViewToggle));
}

void TVariableWindow::EnableWatch(shell::CommandEnabler& state) {
  state.Enable(Stopped() && CursorOffers(kViewWatch));
}

void TVariableWindow::EnableInspect(shell::CommandEnabler& state) {
  state.Enable(Stopped() && CursorOffers(kViewInspect));
}

// ---- the Watch window ----

TWatchWindow::TWatchWindow(QMdiArea* client, const QString& title) : TVariableWindow(client, title, kWatchWindow) {}

// The table is static because the returned span only points at it. Function keys count from F1, so
// + 5 is F6, + 6 is F7 and + 2 is F3.
std::span<const TVariableWindow::KeyRow> TWatchWindow::OwnKeys() const {
  static constexpr KeyRow kKeys[] = {
      {shell::kKeyF1 + 5, kCmdInspectFromCode}, {shell::kKeyF1 + 6, kCmdWatchFromCode},
      {shell::kKeyInsert, kCmdWatchAdd},        {shell::kKeyDelete, kCmdWatchDelete},
      {shell::kKeyF1 + 2, kCmdWatchDeleteAll},
  };
  return kKeys;
}

// Brings the window into view with the cursor on its last line, without taking the activation or
// the keyboard from the user.
void TWatchWindow::ShowAdded() {
  shell::MdiChild* sub = sub_window();
  QMdiArea* area = sub->mdiArea();
  if (sub->isMinimized() && area) {
    // Brought back from its icon, which activates it: the active window and the keyboard
    // go back at once, and no activation is seen.
    QMdiSubWindow* active = area->activeSubWindow();
    // Noted before the window is restored, as activation may move the focus.
    QWidget* focus = QApplication::focusWidget();
    {
      // Holds back the area's signals, such as subWindowActivated, until this block closes; both
      // the restoring and the switch back must stay inside it.
      const QSignalBlocker quiet(area);
      sub->showNormal();
      if (active && area->activeSubWindow() != active) area->setActiveSubWindow(active);
    }
    if (focus) focus->setFocus();
  }
  sub->raise();
  // Refreshed before line_count() is read, so that the position is worked out from the current
  // lines.
  Refresh(false);
  if (line_count() > 0) {
    const auto window_rows = static_cast<uint32_t>(rows());
    if (line_count() <= window_rows)
      SetPosition(0, static_cast<int>(line_count() - 1));
    else
      SetPosition(line_count() - window_rows, rows() - 1);
  }
  Refresh(false);
}

// Counts head lines only, so an expanded watch with three member lines still counts as one against
// kWatchLimit.
size_t TWatchWindow::Watches() const {
  size_t count = 0;
  ViewLine line;
  for (uint32_t i = 0; i < line_count(); ++i)
    if (view().Line(i, &line) && HeadLine(line.text)) ++count;
  return count;
}

void TWatchWindow::AddWatchCommand() {
  if (!RequireTargetStopped()) return;
  if (Watches() >= kWatchLimit) {
    Beep();
    return;
  }
  // Left by return when the dialog is cancelled or the text is empty, and by break once the engine
  // accepts the expression.
  for (;;) {
    QString text;
    if (!InsWatchString(this, false, &text) || text.isEmpty()) return;
    // Comes before the new text is submitted, so that the check at the end of the loop concerns
    // this attempt.
    host::TakeErrorWord();
    host::SetActionText(shell::ToCp932(text));
    PostDebugKey(kAddWatchTextKey);
    // Gives the engine a turn to handle the posted key; ErrorWord() read before this would say
    // nothing about the new text. Without a current Code window the Command window stands in.
    RunCoreSlice(g_windows.CurrentCodeWindow ? g_windows.CurrentCodeWindow : g_windows.CommandWindow);
    if (host::ErrorWord() == 0) break;  // taken; otherwise the dialog asks again
  }
  Refresh(true);
}

void TWatchWindow::DeleteWatchCommand() {
  if (!RequireTargetStopped()) return;
  // Stays empty when the cursor is past the last line; HeadLine then fails and the command beeps.
  std::string text;
  if (cursor_line() < line_count()) {
    ViewLine line;
    view().Line(cursor_line(), &line);
    text = line.text;
  }
  // A member line is refused, since only a whole watch can be deleted. Passing HeadLine also
  // guarantees the two characters taken below.
  if (!HeadLine(text) || Watches() == 0) {
    Beep();
    return;
  }
  // The watch is named by its number alone: a line beginning with 12 passes "12".
  host::RunGuiOperation(text.substr(0, 2), kOpDeleteWatch);
  RefreshDataWindows();
  Refresh(true);
}

void TWatchWindow::DeleteAllCommand() {
  if (!RequireTargetStopped()) return;
  if (Watches() == 0) {
    Beep();
    return;
  }
  // The asterisk takes the place of a watch number and covers them all.
  host::RunGuiOperation("*", kOpDeleteWatch);
  Refresh(true);
}

void TWatchWindow::EnableAdd(shell::CommandEnabler& state) { state.Enable(Stopped() && Watches() < kWatchLimit); }

// Asks the view, whereas DeleteWatchCommand judges by the line's text; a change to which lines can
// be deleted concerns both.
void TWatchWindow::EnableDelete(shell::CommandEnabler& state) {
  state.Enable(Stopped() && CursorOffers(kViewDelete));
}

void TWatchWindow::EnableDeleteAll(shell::CommandEnabler& state) { state.Enable(Stopped() && Watches() > 0); }

// An id missing from the table goes on to the base class, so the shared commands need no row here.
bool TWatchWindow::ExecuteCommand(int id) {
  if (shell::ExecuteFromTable<TWatchWindow>(kWatchCommands, this, id)) return true;
  return TVariableWindow::ExecuteCommand(id);
}

bool TWatchWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  if (shell::EnableFromTable<TWatchWindow>(kWatchCommands, this, id, state)) return true;
  return TVariableWindow::EnableCommand(id, state);
}

// ---- the Local window ----

TLocalWindow::TLocalWindow(QMdiArea* client, const QString& title) : TVariableWindow(client, title, kLocalWindow) {}

std::span<const TVariableWindow::KeyRow> TLocalWindow::OwnKeys() const {
  static constexpr KeyRow kKeys[] = {
      {shell::kKeyF1 + 5, kCmdInspectFromCode},
      {shell::kKeyF1 + 6, kCmdWatchFromCode},
      {shell::kKeyF1 + 8, kCmdLocalOffset},
  };
  return kKeys;
}

void TLocalWindow::OffsetCommand() {
  if (!RequireTargetStopped()) return;
  // Flips this one bit and keeps the other view flags, so a second call restores the former
  // display.
  host::SetLocalViewFlags(host::LocalViewFlags() ^ kLocalViewLocations);
  Refresh(false);
}

void TLocalWindow::EnableOffset(shell::CommandEnabler& state) {
  state.Enable(Stopped() && line_count() > 0);
  // Set whether or not the command is enabled, so the check mark shows the current display even
  // while the target runs.
  state.SetCheck((host::LocalViewFlags() & kLocalViewLocations) != 0);
}

bool TLocalWindow::ExecuteCommand(int id) {
  if (shell::ExecuteFromTable<TLocalWindow>(kLocalCommands, this, id)) return true;
  return TVariableWindow::ExecuteCommand(id);
}

bool TLocalWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  if (shell::EnableFromTable<TLocalWindow>(kLocalCommands, this, id, state)) return true;
  return TVariableWindow::EnableCommand(id, state);
}

}  // namespace zl::win
