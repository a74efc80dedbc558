/*
 * Opens, links and closes a chain of windows that each show one inspected expression, and carries
 * out their keys, commands and dialogs. InspectCursorLine asks the current window's view for a
 * child view, and OpenInspectWindow puts a new TInsWindow over it, which its constructor appends
 * to the chain. The chain runs from g_windows.InspectWindowChain through next_, and the
 * kInspectWindow entry of the window table names its last window. Opening and closing hold a
 * CreatingGuard, so that the activations they cause do not cut the chain. The radix belongs to the
 * whole chain.
 */
#include "windows/inspect_window.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <memory>

#include "shell/command_ids.h"
#include "shell/mdi_child.h"
#include "shell/services.h"
#include "windows/command_dialogs.h"
#include "windows/pump.h"

namespace zl::win {

InspectWindowState g_inspect_windows;

void ResetInspectWindowState() { g_inspect_windows = InspectWindowState{}; }

namespace {

// The data windows a changed value shows in.
constexpr uint8_t kValueWindows[] = {kWatchWindow, kMemoryWindow, kRegisterWindow, kStackWindow, kLocalWindow, 0xFF};

TInsWindow* First() { return static_cast<TInsWindow*>(g_windows.InspectWindowChain); }

// Null both for the first window and for one outside the chain, so a caller that must tell them
// apart compares with First() as well.
TInsWindow* Before(const TInsWindow* window) {
  for (TInsWindow* w = First(); w; w = w->next())
    if (w->next() == window) return w;
  return nullptr;
}

// Every window of the chain builds its head line again and is repainted.
void RepaintChain() {
  for (TInsWindow* w = First(); w; w = w->next()) {
    ViewPosition position{w->top_line(), w->cursor_row()};
    w->inspection().OnRefresh(position);
  }
  // A second pass, so that every head line is rebuilt before the first window is drawn again.
  for (TInsWindow* w = First(); w; w = w->next()) w->TListWindow::Refresh(false);
}

// While set, the activations the chain's changes cause close nothing.
struct CreatingGuard {
  // Initialised before the constructor's body sets the flag, so it holds the earlier value. A
  // guard inside another one therefore puts back true, and only the outermost ends the protection.
  bool saved = g_inspect_windows.InspectCreating;
  CreatingGuard() { g_inspect_windows.InspectCreating = true; }
  ~CreatingGuard() { g_inspect_windows.InspectCreating = saved; }
};

int16_t Radix() { return g_inspect_windows.InspectRadix; }

}  // namespace

// ---- creation and the chain ----

TInsWindow::TInsWindow(QMdiArea* client, const QString& title, std::unique_ptr<InspectViewSource> view)
    : TListWindow(client, title, kInspectWindow, 1) {
  // Must come before the first use of inspection(), which casts the window's view to
  // InspectViewSource without a check.
  set_own_view(std::move(view));
  TZLWindow* active = WindowOf(g_windows.ActiveWindowKind);
  // Chosen before this window is linked in; Escape and minimising later bring this owner to the
  // front.
  owner_ = active ? active : ActiveWindow();
  if (!First()) {
    // Only the first window of a chain reads the engine's radix. Later ones take the chain's,
    // which RadixCommand may have switched since.
    g_inspect_windows.InspectRadix = host::InputRadix();
    g_windows.InspectWindowChain = this;
  } else {
    TInsWindow* last = First();
    while (last->next_) last = last->next_;
    last->next_ = this;
  }
  g_windows.WindowTable[kInspectWindow] = this;
  inspection().SetRadix(Radix());
  sub_window()->installEventFilter(this);
}

TInsWindow::~TInsWindow() {
  // Out of the chain, whatever ends the window.
  if (TInsWindow* before = Before(this)) {
    before->next_ = next_;
  } else if (First() == this) {
    g_windows.InspectWindowChain = next_;
  }
  // Runs after the unlinking, so the walk finds the new last window, or null when the chain is
  // empty. A window that CloseInspectWindow took out is no longer in the chain or the table, and
  // nothing changes for it here.
  if (g_windows.WindowTable[kInspectWindow] == this) {
    TInsWindow* last = First();
    while (last && last->next_) last = last->next_;
    g_windows.WindowTable[kInspectWindow] = last;
  }
}

int InspectWindowCount() {
  int n = 0;
  for (TInsWindow* w = First(); w; w = w->next()) ++n;
  return n;
}

// Counts from 0; an index past the end gives null, and a negative one gives the first window.
TInsWindow* InspectWindowAt(int index) {
  TInsWindow* w = First();
  while (w && index-- > 0) w = w->next();
  return w;
}

TInsWindow* OpenInspectWindow(QPoint at, std::unique_ptr<InspectViewSource> view) {
  QMdiArea* client = g_windows.Client;
  // Refused before anything is changed; the view that was passed in is destroyed with the
  // parameter.
  if (!client || InspectWindowCount() >= kMaxInspectWindows) {
    shell::Svc().Beep();
    return nullptr;
  }
  // Held to the end of the function, because showNormal, show and setActiveSubWindow below can all
  // activate a window, and CloseInspectWindowsAfter would then end part of the chain.
  CreatingGuard creating;
  // A zoomed window ends its zoom first: the new window is an ordinary child with its frame.
  if (QMdiSubWindow* zoomed = client->activeSubWindow(); zoomed && zoomed->isMaximized()) zoomed->showNormal();
  // The label is read here because the next statement moves the view away.
  const QString title = shell::String(kStringInspectWindowTitle) + shell::ToQString(view->PlaceLabel());
  auto* window = new TInsWindow(client, title, std::move(view));
  QMdiSubWindow* sub = window->sub_window();
  sub->show();
  // Rows for the lines (at most 20), columns for two thirds of the client (at most 80).
  const int lines = static_cast<int>(std::clamp<uint32_t>(window->lines(), 1, kInspectRows));
  const QSize area = client->viewport()->size();
  // Integer steps from left to right: an area of 900 pixels with characters of 8 gives 112, then
  // 224, then 74, and 75 columns with the one added. The maximum of 1 guards the division against
  // a zero width.
  const int columns = std::min(area.width() / std::max(1, window->char_width()) * 2 / 3 + 1, kInspectColumns);
  const QSize frame = sub->size() - window->size();
  QSize size(frame.width() + columns * window->char_width(), frame.height() + lines * window->line_height());
  size = size.boundedTo(area);
  sub->resize(size);
  QPoint place(std::max(0, at.x()), std::max(0, at.y()));
  // Slides the window back inside rather than shrinking it: in an area 800 wide, a window of 400
  // placed at 500 moves to 400.
  if (place.x() + size.width() > area.width()) place.setX(std::max(0, area.width() - size.width()));
  if (place.y() + size.height() > area.height()) place.setY(std::max(0, area.height() - size.height()));
  sub->move(place);
  client->setActiveSubWindow(sub);
  window->setFocus();
  window->TListWindow::Refresh(true);
  return window;
}

void CloseInspectWindow(TInsWindow* window) {
  if (!window) return;
  CreatingGuard creating;
  // Read before the links are cut, as it becomes the new end of the chain.
  TInsWindow* before = Before(window);
  std::vector<TInsWindow*> going;
  // The windows are gathered first because the loop below clears the links that lead from one to
  // the next.
  for (TInsWindow* w = window; w; w = w->next()) going.push_back(w);
  if (before)
    before->next_ = nullptr;
  else
    g_windows.InspectWindowChain = nullptr;
  // Null when the first window goes, which leaves no Inspect window in the table.
  g_windows.WindowTable[kInspectWindow] = before;
  for (TInsWindow* w : going) w->next_ = nullptr;
  for (TInsWindow* w : going) {
    w->sub_window()->removeEventFilter(w);
    w->sub_window()->hide();
    // Deleted later, not at once: the call can come from the window's own eventFilter, which is
    // still running.
    w->sub_window()->deleteLater();
  }
  if (before && g_windows.Client) g_windows.Client->setActiveSubWindow(before->sub_window());
}

void CloseInspectWindows() { CloseInspectWindow(First()); }

bool InspectChainChanging() { return g_inspect_windows.InspectCreating; }

void CloseInspectWindowsAfter(TZLWindow* window) {
  if (g_inspect_windows.InspectCreating) return;
  // The cast gives null for a window of another kind, and the last window of the chain has nothing
  // after it; both leave the chain alone.
  if (auto* ins = dynamic_cast<TInsWindow*>(window); ins && ins->next()) CloseInspectWindow(ins->next());
}

bool TInsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sub_window() && event->type() == QEvent::Close) {
    // The close box really closes the window, and the windows after it.
    event->accept();
    CloseInspectWindow(this);
    return true;
  }
  // The restore is queued so that it runs after this state change has been delivered. With this
  // window as the context object, Qt drops the call if the window is destroyed first.
  if (watched == sub_window() && event->type() == QEvent::WindowStateChange && sub_window()->isMinimized()) {
    // An Inspect window is never minimised: it stays, and its owner comes to the top.
    QMetaObject::invokeMethod(
        this,
        [this] {
          sub_window()->showNormal();
          if (owner_ && owner_ != this && g_windows.Client) g_windows.Client->setActiveSubWindow(owner_->sub_window());
        },
        Qt::QueuedConnection);
  }
  return TListWindow::eventFilter(watched, event);
}

void TInsWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = static_cast<int>(event->position().y()) / std::max(1, line_height());
  // Row 0 is the head line, and rows below the last line hold nothing to inspect.
  if (event->button() != Qt::LeftButton || row <= 0 || row >= rows() || top_line() + static_cast<uint32_t>(row) >= lines())
    return;
  // The cursor moves first, since InspectCursorLine works from the cursor and takes no row.
  SetPosition(top_line(), row);
  InspectCursorLine();
}

// ---- lines ----

int TInsWindow::GetLine(int row, int32_t index, std::string* text) {
  // A pending message takes precedence over the inspection's lines; the base class supplies the
  // text.
  if (host::PendingMessage()) return TZLWindow::GetLine(row, index, text);
  text->clear();
  // Row 0 shows the head line whatever the top line.
  const bool head = row == 0 || index == 0;
  if (!head && (index < 0 || static_cast<uint32_t>(index) >= lines())) return kNoMoreLines;
  ViewLine line;
  inspection().Line(head ? 0 : static_cast<uint32_t>(index), &line);
  *text = line.text;
  // A message that the builder left shows instead.
  if (host::PendingMessage()) return TZLWindow::GetLine(row, index, text);
  // The head line and the search row are not marked, even with the cursor on them.
  return row == cursor_row() && row != kSearchRow && row != 0 ? kLineCursor : kLineNormal;
}

void TInsWindow::Repaint() { RepaintChain(); }

void TInsWindow::focusInEvent(QFocusEvent* event) {
  TListWindow::focusInEvent(event);
  // Row 0 looks the same with and without the cursor, so it needs no painting.
  if (cursor_row() != 0) PaintLine(cursor_row());
}

void TInsWindow::focusOutEvent(QFocusEvent* event) {
  TListWindow::focusOutEvent(event);
  if (cursor_row() != 0) PaintLine(cursor_row());
}

std::string TInsWindow::CursorExpression(std::string* line_text) {
  const uint32_t line = cursor_row() == 0 ? 0 : cursor_line();
  if (line_text) GetLine(cursor_row(), static_cast<int32_t>(line), line_text);
  return inspection().Expression(line);
}

// ---- keys and commands ----

bool TInsWindow::EvKeyDown(const shell::KeyStroke& key) {
  // While a mouse click or drag is in progress, the base class takes the key and none of the
  // commands below can start.
  if (click_state() == kClickPressed || click_state() == kClickDragging) return TListWindow::EvKeyDown(key);
  // A character of more than one byte becomes 0 and matches no letter below.
  const uint8_t c = key.chars.size() == 1 ? static_cast<uint8_t>(key.chars[0]) : 0;
  switch (key.key) {
    case shell::kKeyReturn:
    case shell::kKeyTab:
    case shell::kKeyF1 + 5:
      InspectCommand();
      return true;
    case shell::kKeyF1 + 6: WatchCommand(); return true;
    case shell::kKeyF1 + 7: ViewCommand(); return true;
    case shell::kKeyF1 + 8: RangeCommand(); return true;
    case shell::kKeyF1 + 9: ChangeCommand(); return true;
    case shell::kKeyF1 + 4: RadixCommand(); return true;
    case shell::kKeyF1 + 1: return true;  // Inspect windows take no part in window cycling
    case shell::kKeyEscape:
      if (sub_window()->isMaximized()) ToggleZoom();
      if (owner_ && owner_ != this && g_windows.Client) {
        g_windows.Client->setActiveSubWindow(owner_->sub_window());
        owner_->setFocus();
      }
      return true;
    default:
      break;
  }
  // Letters count only without Ctrl and Alt, while control characters pass whatever the shift
  // state: Ctrl+W arrives as 0x17 and adds a watch. R and C have no control form here, so Ctrl+R
  // and Ctrl+C go on to the base class.
  if ((key.shift & (zl::kShiftCtrl | zl::kShiftAlt)) == 0 || c < 0x20) {
    switch (c) {
      case 'I': case 'i': case 0x09: InspectCommand(); return true;
      case 'W': case 'w': case 0x17: WatchCommand(); return true;
      case 'V': case 'v': case 0x16: ViewCommand(); return true;
      case 'R': case 'r': RangeCommand(); return true;
      case 'C': case 'c': ChangeCommand(); return true;
      case 'Z': case 'z': case 0x1A: ToggleZoom(); return true;
      default: break;
    }
  }
  return TListWindow::EvKeyDown(key);
}

void TInsWindow::InspectCommand() { InspectCursorLine(); }

bool TInsWindow::InspectCursorLine() {
  if (cursor_row() == 0) {
    host::ReportStatus(kStatusNotInspectable);
    return false;
  }
  // The zoom ends before the position for the new window is worked out, so that mapTo below
  // measures the restored window. It ends even if the line then proves not inspectable.
  if (sub_window()->isMaximized()) ToggleZoom();
  std::unique_ptr<InspectViewSource> child = inspection().InspectLine(cursor_line());
  if (!child) {
    host::ReportStatus(kStatusNotInspectable);
    return false;
  }
  // One character in and just under the cursor's row: row 3 with lines of 16 pixels gives y = 64.
  // The point is then mapped to the client coordinates that OpenInspectWindow expects.
  QPoint at(char_width(), (cursor_row() + 1) * line_height());
  if (g_windows.Client) at = mapTo(g_windows.Client->viewport(), at);
  return OpenInspectWindow(at, std::move(child)) != nullptr;
}

void TInsWindow::WatchCommand() {
  host::SetActionText(CursorExpression());
  PostDebugKey(kAddWatchTextKey);
}

void TInsWindow::ViewCommand() {
  std::string line;
  CursorExpression(&line);
  // Leaves out the line's first character. The size test matters because substr(1) on an empty
  // view throws.
  host::SetActionText(line.size() > 1 ? std::string_view(line).substr(1) : std::string_view());
  PostDebugKey(kViewTextKey);
}

void TInsWindow::RangeCommand() {
  if (!(inspection().Actions(0) & kViewRange)) {
    shell::Svc().Beep();
    return;
  }
  std::unique_ptr<QDialog> dialog(BuildInspectRangeDialog(this));
  dialog->exec();
}

void TInsWindow::ChangeCommand() {
  if (!(inspection().Actions(cursor_row() == 0 ? 0 : cursor_line()) & kViewChange)) {
    shell::Svc().Beep();
    return;
  }
  std::unique_ptr<QDialog> dialog(BuildInspectChangeDialog(this));
  dialog->exec();
}

void TInsWindow::RadixCommand() {
  g_inspect_windows.InspectRadix = Radix() == 10 ? 16 : 10;
  // Every view gets the radix before the repaint, which builds the head lines again.
  for (TInsWindow* w = First(); w; w = w->next()) w->inspection().SetRadix(Radix());
  RepaintChain();
}

bool TInsWindow::ExecuteCommand(int id) {
  switch (id) {
    case kCmdInspectFromCode: InspectCommand(); return true;
    case kCmdWatchFromCode: WatchCommand(); return true;
    case kCmdViewLine: ViewCommand(); return true;
    case kCmdInspectRange: RangeCommand(); return true;
    case kCmdChangeValue: ChangeCommand(); return true;
    case kCmdSwitchRadix: RadixCommand(); return true;
    default: return TListWindow::ExecuteCommand(id);
  }
}

bool TInsWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  switch (id) {
    // Only the head line is ruled out here; whether another line has a child is found out when it
    // is inspected.
    case kCmdInspectFromCode: state.Enable(cursor_row() != 0); return true;
    case kCmdWatchFromCode:
    case kCmdViewLine:
    case kCmdSwitchRadix: state.Enable(true); return true;
    case kCmdInspectRange: state.Enable((inspection().Actions(0) & kViewRange) != 0); return true;
    case kCmdChangeValue:
      state.Enable((inspection().Actions(cursor_row() == 0 ? 0 : cursor_line()) & kViewChange) != 0);
      return true;
    default: return TListWindow::EnableCommand(id, state);
  }
}

// ---- range and value ----

int TInsWindow::ApplyInspectRange(const QString& text) {
  uint32_t top = 0;
  if (!inspection().SetRange(shell::ToCp932(text), rows(), &top)) return 0;
  // The cursor goes to row 1, the first below the head line. A refused range has returned by now
  // with the position untouched.
  SetPosition(top, 1);
  TListWindow::Refresh(true);
  // The head line is counted in lines(): 40 lines give 10 rows, 5 lines give 5.
  Resize(static_cast<int>(std::min<uint32_t>(lines(), kInspectRangeRows)));
  return 1;
}

void TInsWindow::Resize(int wanted) {
  if (wanted == rows() || !g_windows.Client) return;
  QMdiSubWindow* sub = sub_window();
  QRect r = sub->geometry();
  r.setHeight(r.height() + (wanted - rows()) * line_height());
  const int bottom = g_windows.Client->viewport()->height();
  // QRect::bottom() is the last row inside the rectangle, hence the >= and the + 1. With a client
  // 400 high, a window at 300 with height 150 ends at 449, moves up by 50 and then ends at 399.
  // The top never goes above 0.
  if (r.bottom() >= bottom) r.moveTop(std::max(0, r.top() - (r.bottom() - bottom + 1)));
  sub->setGeometry(r);
}

int TInsWindow::ApplyInspectValue(const QString& text) {
  if (!inspection().Assign(cursor_row() == 0 ? 0 : cursor_line(), shell::ToCp932(text))) return 0;
  // The whole chain is repainted, since another of its windows may show the same data.
  RepaintChain();
  RefreshWindowList(kValueWindows);
  return 1;
}

// ---- the dialogs ----

namespace {

QDialog* BuildComboDialog(TInsWindow* window, const char* title, int help, const char* label, ComboList list,
                          const QString& preset, int (TInsWindow::*apply)(const QString&)) {
  const DialogSpec spec = {title, help, {{100, ControlSpec::kCombo, label, kFieldChars}}};
  QDialog* dialog = BuildDialog(window, spec);
  auto* box = dialog->findChild<QComboBox*>(QStringLiteral("ctl100"));
  box->addItems(g_combo_history.lists[list]);
  // Set after the items, because adding the first item to an empty combo box makes that item
  // current.
  box->setCurrentText(preset);
  auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ctl1"));
  // The handler keeps a plain pointer to the window, so the window must outlive the dialog.
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, box, window, list, apply] {
    const QString text = box->currentText();
    // The text enters the history before it is tried, so a refused entry can be picked again too.
    UpdateComboHistory(&g_combo_history.lists[list], text);
    if ((window->*apply)(text) == 1) dialog->accept();
  });
  return dialog;
}

}  // namespace

QDialog* BuildInspectRangeDialog(TInsWindow* window) {
  // The last element is the first plus the line count less 2, one for the head line and one
  // because the range includes its end: 11 lines from 0 give "0,9". The 64-bit sum cannot overflow
  // near the int32_t limit.
  const QString preset = QStringLiteral("%1,%2").arg(window->range_start()).arg(
      int64_t{window->range_start()} + window->line_count() - 2);
  return BuildComboDialog(window, "範囲指定", kInspectRangeHelp, "範囲(&R)", kInspectRangeHistory, preset,
                          &TInsWindow::ApplyInspectRange);
}

QDialog* BuildInspectChangeDialog(TInsWindow* window) {
  return BuildComboDialog(window, "ﾃﾞｰﾀ変更", kInspectChangeHelp, "ﾃﾞｰﾀ(&D)", kChangedDataHistory, QString(),
                          &TInsWindow::ApplyInspectValue);
}

}  // namespace zl::win
