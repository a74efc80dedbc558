/*
 * Shares the engine's single code pane between two windows. SetCurrentCodeWindow hands the pane
 * over: it stores the old window's pane state and rows, moves g_windows.CurrentCodeWindow to the
 * new window and then loads or redraws that window's code. Painting and line reading branch on
 * is_current(), taking live rows from the base class or the saved copy. Many menu commands and the
 * plain mouse clicks end in RunPseudoKey, which posts a key and runs the engine. The free
 * functions at the end serve the engine's requests on whichever window is current.
 */
#include "windows/code_window.h"

#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "shell/mdi_child.h"
#include "windows/command_dialogs.h"
#include "windows/console_paint.h"
#include "windows/pump.h"
#include "windows/variable_windows.h"

namespace zl::win {

namespace {

constexpr uint16_t kDebugStep = 1;
constexpr uint16_t kDebugTrace = 2;
constexpr uint16_t kRunStopHint = 0x1000;

bool CodeWindowActive() {
  return g_windows.ActiveWindowKind == kCodeWindow || g_windows.ActiveWindowKind == kCode1Window;
}

// Both ExecuteCommand and EnableCommand read this table, so one row gives a command its handler
// and its enabling rule together.
constexpr shell::CommandRow<TCODEWindow> kCommands[] = {
    {kCmdViewMode, &TCODEWindow::ToggleSourceDisasmCommand, &TCODEWindow::SourceCommandEnabler},
    {kCmdModuleList, &TCODEWindow::ModuleDialogCommand, &TCODEWindow::SourceCommandEnabler},
    {kCmdCodeLine, &TCODEWindow::GotoLineCommand, &TCODEWindow::GotoLineEnabler},
    {kCmdCodeTop, &TCODEWindow::GotoTopCommand, &TCODEWindow::SourceModeEnabler},
    {kCmdCodeEnd, &TCODEWindow::GotoEndCommand, &TCODEWindow::SourceModeEnabler},
    {kCmdCodePc, &TCODEWindow::GotoPcCommand, &TCODEWindow::StoppedEnabler},
    {kCmdLockFile, &TCODEWindow::LockSourceFileCommand, &TCODEWindow::LockFileEnabler},
    {kCmdLockFunction, &TCODEWindow::LockFunctionCommand, &TCODEWindow::LockFunctionEnabler},
    {kCmdFlipMode, &TCODEWindow::FlipModeCommand, &TCODEWindow::FlipModeEnabler},
    {kCmdWatchFromCode, &TCODEWindow::WatchFromCodeCommand, &TCODEWindow::WatchFromCodeEnabler},
    {kCmdInspectFromCode, &TCODEWindow::InspectFromCodeCommand, &TCODEWindow::InspectFromCodeEnabler},
};

// The refused command's report; true when the target runs.
bool RequireTargetStopped() {
  // Callers return at once on true; on false nothing is reported and they go on.
  if (!host::TargetRunning()) return false;
  host::ReportNotAvailable();
  return true;
}

WindowKind KindOfTitle(const QString& title) {
  return title == QStringLiteral("コード") || title == QStringLiteral("Code") ? kCodeWindow : kCode1Window;
}

}  // namespace

// The order of the tests matters. An iconic twin is refused before anything else, an iconic
// current window then gives way to its open twin even without a lock, and only after that does the
// lock mode count.
bool UseOtherCodeWindow(const CodeWindowChoice& c) {
  if (c.twin_iconic) return false;
  if (c.current_iconic) return true;
  if (c.lock == kLockNone) return false;
  if (c.lock == kLockFlip) {
    // In flip mode the stop of a run stays in the current window even when the file differs;
    // otherwise a different file or a nonzero hint moves the code over.
    if (c.hint == kRunStopHint) return false;
    return c.file_differs || c.hint != 0;
  }
  // Unsigned subtraction tests both ends at once. With start 0x1000 and length 0x100, pc 0x10FF
  // gives 0xFF and is inside, 0x1100 gives 0x100 and is outside, and 0x0FFF wraps to 0xFFFFFFFF,
  // also outside.
  bool inside = c.pc - c.start < c.length;
  bool other_side = (c.lock & kLockOtherSide) != 0;
  // The locking window keeps code inside the range and its twin keeps the rest. So the locking
  // window sends code away when inside is false, and the twin, whose mode has kLockOtherSide, when
  // inside is true.
  return inside == other_side;
}

// Null while no window is current, so callers test the result before using it.
TCODEWindow* CurrentCodeWindow() { return dynamic_cast<TCODEWindow*>(g_windows.CurrentCodeWindow); }

// ---- the window ----

TCODEWindow::TCODEWindow(QMdiArea* client, const QString& title) : TMainWindow(client, title, KindOfTitle(title)) {
  // A first Code window titled in English switches the user interface to English.
  if (title == QStringLiteral("Code")) host::SetEnglishTexts();
  // The title without the second window's "-1", which UpdateCodeWindowTitle adds.
  base_title_ = title;
  if (kind() == kCode1Window && base_title_.endsWith(QStringLiteral("-1"))) base_title_.chop(2);
  set_grid(10, 10);
}

// The twin and g_windows hold plain pointers to this window, so both are cleared here; otherwise
// the next switch or repaint would follow a pointer to a destroyed window.
TCODEWindow::~TCODEWindow() {
  if (twin_ && twin_->twin_ == this) twin_->twin_ = nullptr;
  if (g_windows.CurrentCodeWindow == this) g_windows.CurrentCodeWindow = nullptr;
  // The primary window's timer ends with it.
  if (kind() == kCodeWindow) StopCodeTimerOf(this);
}

bool TCODEWindow::is_current() const { return g_windows.CurrentCodeWindow == this; }

void TCODEWindow::Run() {
  RunCoreSlice(this);
  // The keys go where the engine expects them: without the code cursor, to the command line.
  if (!host::CodeCursorActive() && g_windows.ActiveWindowKind != kCommandWindow && g_windows.CommandWindow)
    ActivateChildWindow(kCommandWindow);
}

void TCODEWindow::Repaint() {
  RefreshWindow(this);
  if (twin_) RefreshWindow(twin_);
}

void TCODEWindow::SaveRows() {
  SavedRows rows = SaveConsoleRows(this, 0, this->rows(), columns());
  saved_text_ = std::move(rows.text);
  saved_attr_ = std::move(rows.attr);
  // Paint and FormatLine use this count as the row stride of the saved bytes. It must be kept with
  // them, because the window's own columns() can change after the copy was taken.
  saved_columns_ = columns();
  saved_rows_ = this->rows();
}

void TCODEWindow::EvSize(int size_type, QSize size) {
  bool minimising = size_type == kSizeMinimized;
  TCODEWindow* previous = nullptr;
  bool switched = false;
  // The engine's geometry is the current window's: this one is current for its size change.
  if (!minimising && !is_current() && rows() >= 1) {
    previous = CurrentCodeWindow();
    SetCurrentCodeWindow(this);
    switched = true;
  }
  TMainWindow::EvSize(size_type, size);
  if (!minimising) {
    // The pane is drawn again for the new geometry.
    if (is_current() && !iconic() && !host::Busy() && host::Request().CoreRequest == kReqNone)
      host::RunGuiOperation("", kOpRedrawCode);
    // Gives the pane back to the window that had it. When there was none, this window stays
    // current.
    if (switched && previous) SetCurrentCodeWindow(previous);
  }
  TCODEWindow* current = CurrentCodeWindow();
  // This only raises the open twin above the iconic current window; it does not make the twin
  // current.
  if (current && current->iconic() && current->twin_ && !current->twin_->iconic())
    current->twin_->sub_window()->raise();
}

void TCODEWindow::Paint(const QRect& area) {
  if (is_current() || iconic() || canvas().isNull()) {
    TMainWindow::Paint(area);
    return;
  }
  // The window that is not current shows the rows it kept.
  QPainter painter(&canvas());
  FillBackground(painter, area);
  int width = saved_columns_;
  // After a resize the copy and the window can differ in height. Only rows present in both are
  // drawn, and the remaining ones keep the background filled above.
  for (int r = 0; r < std::min(saved_rows_, rows()); ++r) {
    const uint8_t* text = saved_text_.data() + static_cast<size_t>(r * width);
    const uint8_t* attr = saved_attr_.data() + static_cast<size_t>(r * width);
    int start = 0;
    // Cells of equal attribute are drawn as one run. The loop goes one past the last column so
    // that the final run is closed too: attributes A A B with width 3 draw cells 0-1 at c = 2 and
    // cell 2 at c = 3. Testing c == width first keeps attr[width] from being read.
    for (int c = 1; c <= width; ++c)
      if (c == width || attr[c] != attr[start]) {
        DrawAttributeRun(this, painter, start, c, r, attr[start], text + start);
        start = c;
      }
  }
}

// For the window that is not current, the line comes from the saved copy into the shared g_line.
// Trailing bytes up to 0x20 are cut, so blanks, control codes and zeros at the end do not count. A
// blank row, or one outside the copy, gives an empty text and length 0.
int TCODEWindow::FormatLine(int row) {
  if (is_current()) return TMainWindow::FormatLine(row);
  int length = 0;
  if (row >= 0 && row < saved_rows_) {
    const size_t at = static_cast<size_t>(row * saved_columns_);
    int end = saved_columns_;
    while (end > 0 && saved_text_[at + static_cast<size_t>(end - 1)] <= 0x20) --end;
    length = std::min(end, kLineBufferBytes);
    std::copy_n(saved_text_.begin() + static_cast<ptrdiff_t>(at), length, g_line.text.begin());
    std::copy_n(saved_attr_.begin() + static_cast<ptrdiff_t>(at), length, g_line.attr.begin());
  }
  g_line.text[static_cast<size_t>(length)] = 0;
  return length;
}

void TCODEWindow::focusInEvent(QFocusEvent* event) {
  // Focus normally brings the pane along. While bit 0x8000 of the pending message is set, the
  // window takes the focus but the current Code window stays as it is.
  if (!(host::PendingMessage() & 0x8000)) SetCurrentCodeWindow(this);
  TMainWindow::focusInEvent(event);
}

// ---- the mouse ----

bool TCODEWindow::DebugClick(const QMouseEvent& event) const {
  // g_selection is shared by the windows, so a selection belonging to any of them turns the Shift
  // click off.
  return (event.modifiers() & Qt::ShiftModifier) && CodeWindowActive() && g_selection.SelectionWindow == nullptr;
}

void TCODEWindow::ClickAt(QPoint at) {
  // Columns count from 0 and rows from 1: with cells of 8 by 16 pixels, the point (20, 40) is
  // column 2, row 3. The cell is remembered for mouseDoubleClickEvent and must reach the engine
  // before the click key runs it.
  click_cell_ = QPoint(at.x() / char_width(), at.y() / line_height() + 1);
  host::SetClickCell(click_cell_.x(), click_cell_.y());
  RunPseudoKey(kClickKey);
}

void TCODEWindow::mousePressEvent(QMouseEvent* event) {
  if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton) && DebugClick(*event)) {
    // The left button traces and the right one steps. The base class does not see this press.
    PostDebugKey(event->button() == Qt::LeftButton ? kDebugTrace : kDebugStep);
    return;
  }
  TMainWindow::mousePressEvent(event);
}

void TCODEWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && click_state() == kClickPressed) ClickAt(event->position().toPoint());
  TMainWindow::mouseReleaseEvent(event);
}

void TCODEWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (DebugClick(*event)) {
    PostDebugKey(event->button() == Qt::LeftButton ? kDebugTrace : kDebugStep);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  QPoint at = event->position().toPoint();
  QPoint cell(at.x() / char_width(), at.y() / line_height() + 1);
  // A double click on another cell than the last click clicks there first.
  if (cell != click_cell_) {
    set_click_state(kClickNone);
    g_selection.SelectionWindow = nullptr;
    ClickAt(at);
  }
  RunPseudoKey(kDoubleClickKey);
  // Qt sends another release after a double click. With the state back at kClickNone,
  // mouseReleaseEvent does not turn that release into a further click.
  set_click_state(kClickNone);
  g_selection.SelectionWindow = nullptr;
}

// Key, shift state and sender must all be in place before Run, which lets the engine work on them.
// The shift state is set to 0 so that kShiftCtrl left by FromCodeCursor does not colour a later
// pseudo-key.
void TCODEWindow::RunPseudoKey(uint16_t code) {
  host::PostSpecialKey(code);
  host::SetKeyShift(0);
  host::SetInputSender(kind());
  Run();
}

// ---- requests ----

bool TCODEWindow::AnswerOtherWindow(uint32_t file_differs, uint32_t hint, uint32_t pc) const {
  CodeWindowChoice choice;
  choice.lock = lock_mode_;
  choice.current_iconic = iconic();
  // A missing twin counts as an iconic one, so the answer is false and the code stays in this
  // window.
  choice.twin_iconic = !twin_ || twin_->iconic();
  choice.file_differs = file_differs != 0;
  choice.hint = static_cast<uint16_t>(hint);
  choice.pc = pc;
  choice.start = lock_start_;
  choice.length = lock_length_;
  return UseOtherCodeWindow(choice);
}

void TCODEWindow::ForgetLocks() {
  lock_mode_ = kLockNone;
  lock_suffix_.clear();
  UpdateCodeWindowTitle(this);
  if (!twin_) return;
  twin_->lock_mode_ = kLockNone;
  twin_->lock_suffix_.clear();
  // Pane state saved before the locks were dropped must not come back. With valid false,
  // SetCurrentCodeWindow skips loading it when the twin next becomes current.
  twin_->saved_.valid = false;
  UpdateCodeWindowTitle(twin_);
  RefreshWindow(twin_);
}

// ---- the commands ----

bool TCODEWindow::ExecuteCommand(int id) {
  // Once the table has taken an id the main window is not asked; other ids fall through to it.
  return shell::ExecuteFromTable<TCODEWindow>(kCommands, this, id) || TMainWindow::ExecuteCommand(id);
}

bool TCODEWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  return shell::EnableFromTable<TCODEWindow>(kCommands, this, id, state) || TMainWindow::EnableCommand(id, state);
}

void TCODEWindow::ToggleSourceDisasmCommand() {
  if (RequireTargetStopped()) return;
  RunPseudoKey(host::CodePaneSourceMode() ? kToDisassemblyKey : kToSourceKey);
}

void TCODEWindow::ModuleDialogCommand() {
  if (RequireTargetStopped()) return;
  RunPseudoKey(kChooseModuleKey);
}

void TCODEWindow::GotoLineCommand() {
  host::DropRequest();
  if (CodeLineDialog(this, host::CodePaneSourceMode())) RefreshWindow(this);
}

void TCODEWindow::GotoTopCommand() { RunPseudoKey(kTopKey); }
void TCODEWindow::GotoEndCommand() { RunPseudoKey(kEndKey); }

void TCODEWindow::GotoPcCommand() {
  if (RequireTargetStopped()) return;
  host::RunGuiOperation("", kOpShowPc);
  RefreshWindow(this);
}

void TCODEWindow::FromCodeCursor(bool inspect) {
  if (RequireTargetStopped()) return;
  // A report left from before is not this command's refusal.
  host::TakeErrorWord();
  // The key is posted by hand because RunPseudoKey would clear the shift state, and this character
  // has to arrive together with kShiftCtrl.
  host::PostCharacter(inspect ? kCtrlI : kCtrlW);
  host::PostSpecialKey(0);
  host::SetKeyShift(kShiftCtrl);
  host::SetInputSender(kind());
  // The engine's refusal opens the dialog instead of beeping; the quiet report is this
  // command's only.
  host::QuietNextReport(true);
  Run();
  host::QuietNextReport(false);
  // Each refusal leaves an error word, which brings up the dialog. The typed text is set before
  // the pseudo-key runs the engine; if that is refused as well, the loop asks again. Cancelling or
  // an empty text ends it. Quiet reporting is already off here, so it does not cover refusals of
  // typed text.
  while (host::TakeErrorWord() != 0) {
    QString text;
    if (!InsWatchString(this, inspect, &text) || text.isEmpty()) return;
    host::SetActionText(shell::ToCp932(text));
    RunPseudoKey(inspect ? kInspectTextKey : kAddWatchTextKey);
  }
}

void TCODEWindow::WatchFromCodeCommand() { FromCodeCursor(false); }
void TCODEWindow::InspectFromCodeCommand() { FromCodeCursor(true); }

// The same lock command given twice releases the lock in both windows. A different one replaces
// the mode directly, without an unlocked state between.
void TCODEWindow::Lock(bool module) {
  uint16_t mode = module ? kLockFile : kLockFunction;
  if (lock_mode_ == mode) {
    lock_mode_ = kLockNone;
    lock_suffix_.clear();
    if (twin_) {
      twin_->lock_mode_ = kLockNone;
      twin_->lock_suffix_.clear();
    }
  } else {
    PcCodeRange range;
    // Without a range for the current pc nothing has been changed yet, so an earlier lock stays in
    // force.
    if (!host::PcRange(module, &range)) return;
    QString name = shell::ToQString(range.name);
    // One leading underscore is dropped from function names: "_main" is shown as "[main()]". File
    // names stay as they are and get plain brackets.
    if (!module && name.startsWith(QLatin1Char('_'))) name.remove(0, 1);
    lock_mode_ = mode;
    lock_start_ = range.start;
    lock_length_ = range.length;
    lock_suffix_ = QLatin1Char('[') + name + (module ? QStringLiteral("]") : QStringLiteral("()]"));
    if (twin_) {
      // The twin gets the same range with the opposite sense, for example 0x8001 against a file
      // lock of 1. Either window can therefore decide correctly while it is the current one.
      twin_->lock_mode_ = static_cast<uint16_t>(kLockOtherSide | mode);
      twin_->lock_start_ = range.start;
      twin_->lock_length_ = range.length;
      twin_->lock_suffix_.clear();
    }
  }
  UpdateCodeWindowTitle(this);
  if (twin_) UpdateCodeWindowTitle(twin_);
}

void TCODEWindow::LockSourceFileCommand() { Lock(true); }
void TCODEWindow::LockFunctionCommand() { Lock(false); }

void TCODEWindow::FlipModeCommand() {
  // Read before the loop, which overwrites lock_mode_. Both windows get the same mode, and a file
  // or function lock held until now is replaced.
  bool off = lock_mode_ == kLockFlip;
  for (TCODEWindow* w : {this, twin_}) {
    if (!w) continue;
    w->lock_mode_ = off ? kLockNone : kLockFlip;
    w->lock_suffix_ = off ? QString() : QStringLiteral("[Flip Mode]");
  }
  UpdateCodeWindowTitle(this);
  if (twin_) UpdateCodeWindowTitle(twin_);
}

void TCODEWindow::SourceCommandEnabler(shell::CommandEnabler& state) {
  state.Enable(host::HasSourceModules() && !host::TargetRunning() && !host::Busy());
}

void TCODEWindow::GotoLineEnabler(shell::CommandEnabler& state) {
  // In source mode a line can be chosen even while the target runs; in disassembly the target must
  // be stopped.
  state.Enable((host::CodePaneSourceMode() || !host::TargetRunning()) && !host::Busy());
}

void TCODEWindow::SourceModeEnabler(shell::CommandEnabler& state) {
  state.Enable(host::CodePaneSourceMode() && !host::Busy());
}

void TCODEWindow::StoppedEnabler(shell::CommandEnabler& state) {
  state.Enable(!host::TargetRunning() && !host::Busy());
}

void TCODEWindow::LockFileEnabler(shell::CommandEnabler& state) {
  PcCodeRange range;
  // The window holding the other side of a lock cannot set a file or function lock itself. PcRange
  // stands last so that the engine is asked for a range only when the target is stopped and the
  // engine is not busy.
  state.Enable(!(lock_mode_ & kLockOtherSide) && twin_ && !twin_->iconic() && !host::TargetRunning() &&
               !host::Busy() && host::PcRange(true, &range));
  state.SetCheck(lock_mode_ == kLockFile);
}

void TCODEWindow::LockFunctionEnabler(shell::CommandEnabler& state) {
  PcCodeRange range;
  state.Enable(!(lock_mode_ & kLockOtherSide) && twin_ && !twin_->iconic() && !host::TargetRunning() &&
               !host::Busy() && host::PcRange(false, &range));
  state.SetCheck(lock_mode_ == kLockFunction);
}

void TCODEWindow::FlipModeEnabler(shell::CommandEnabler& state) {
  state.Enable(twin_ && !twin_->iconic());
  state.SetCheck(lock_mode_ == kLockFlip);
}

// The engine takes Ctrl+W and Ctrl+I as the code pane's only while its keyboard is there.
void TCODEWindow::InspectFromCodeEnabler(shell::CommandEnabler& state) {
  state.Enable(host::CodePaneSourceMode() && host::CodeCursorActive() && !host::TargetRunning() && !host::Busy());
}

void TCODEWindow::WatchFromCodeEnabler(shell::CommandEnabler& state) {
  InspectFromCodeEnabler(state);
  // This can only narrow the inspect rule: once that has passed, the watch list must also have
  // room.
  if (state.enabled) state.Enable(host::WatchCount() < kWatchLimit);
}

// ---- the current window ----

void SetCurrentCodeWindow(TCODEWindow* window, bool switching) {
  TCODEWindow* old = CurrentCodeWindow();
  // Asking for the window that is already current does nothing, so repeated focus events cost no
  // redraw.
  if (!window || old == window) return;
  if (old) {
    // The old pane state is stored before the new window's is loaded below, since the engine has
    // only one.
    host::ExchangeCodeDisplay(&old->saved_, false);
    if (old->iconic()) {
      // An iconic window keeps its earlier row copy, and the null pointer also skips its refresh
      // at the end.
      old = nullptr;
    } else {
      host::RestoreCodePcRow();
      // The rows are copied before the console size changes and new code is drawn, either of which
      // could alter them. RestoreCodePcRow goes first so that its effect is in the copy.
      old->SaveRows();
    }
  }
  // From here on is_current() answers for the new window, and the old one paints from its copy.
  g_windows.CurrentCodeWindow = window;
  host::SetInputSender(window->kind());
  if (window->rows() >= 1 && !window->iconic())
    host::SetConsoleWindowSize(window->kind(), std::min(window->rows(), kMaxConsoleRows),
                               std::min(window->columns(), kMaxConsoleColumns));
  // A valid saved state is loaded back. Without one the pane is drawn anew, except while the
  // engine is busy or when it draws the new code itself after a switch request.
  if (window->saved_.valid)
    host::ExchangeCodeDisplay(&window->saved_, true);
  else if (!switching && !host::Busy())
    host::RunGuiOperation("", kOpRedrawCode);
  // The old window shows its saved rows from its next paint (never a paint of its own in
  // the middle of another window's size change).
  if (old) RefreshWindow(old);
  RefreshWindow(window);
}

void UpdateCodeWindowTitle(TCODEWindow* window) {
  // The engine's pane title is the current window's; the other keeps the one it had.
  if (window->is_current()) window->base_title_ = shell::ToQString(host::CodePaneTitle());
  QString title = window->base_title_;
  // A twin's mode such as 0x8001 lies above kLockFlip, so it gets no suffix. With base title X, a
  // function lock in the second window reads "X[main()]-1".
  if (window->lock_mode_ >= kLockFile && window->lock_mode_ <= kLockFlip) title += window->lock_suffix_;
  if (window->kind() == kCode1Window) title += QStringLiteral("-1");
  window->sub_window()->setWindowTitle(title);
}

void FollowCodePaneTitle() {
  TCODEWindow* window = CurrentCodeWindow();
  if (!window || !host::CodePaneShown()) return;
  // Comparing first avoids setting an unchanged window title after every run.
  if (shell::ToQString(host::CodePaneTitle()) != window->base_title()) UpdateCodeWindowTitle(window);
}

void SwitchCodeWindow() {
  TCODEWindow* current = CurrentCodeWindow();
  if (!current || !current->twin()) return;
  TCODEWindow* twin = current->twin();
  // The twin is made current before it is activated. The focus event that follows calls
  // SetCurrentCodeWindow again, finds the twin already current and returns, so the switching flag
  // given here is not lost to a second, ordinary switch.
  SetCurrentCodeWindow(twin, true);
  // With the keyboard in the current window the twin comes to the top and takes it.
  if (current->hasFocus() && g_windows.Client) g_windows.Client->setActiveSubWindow(twin->sub_window());
}

uint32_t AskOtherCodeWindow(const GuiRequestBlock& request) {
  TCODEWindow* current = CurrentCodeWindow();
  // Without a current window the answer is 0, meaning no change of window.
  if (!current) return 0;
  return current->AnswerOtherWindow(request.p1, request.p2, request.p3) ? 1 : 0;
}

void ForgetCodeWindowLocks() {
  if (TCODEWindow* current = CurrentCodeWindow()) current->ForgetLocks();
}

void CodeLineRequest() {
  if (TCODEWindow* current = CurrentCodeWindow()) current->GotoLineCommand();
}

void CodePcRequest() {
  // This takes the same path as the menu command, so the request is refused with a report while
  // the target runs.
  if (TCODEWindow* current = CurrentCodeWindow()) current->GotoPcCommand();
}

}  // namespace zl::win
