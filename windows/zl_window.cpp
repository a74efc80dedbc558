/*
 * Implements what the child windows have in common: drawing, sizing, activation, keys, mouse
 * selection, search and the context menu. Qt events arrive in the event handlers, which pass them
 * on to the Ev methods. Text goes from FormatLine into the shared g_line, from there through
 * PaintLine and DrawTextLine onto the window's canvas, and paintEvent copies the canvas to the
 * screen. g_line and g_selection exist once for all windows, so a formatted line must be used
 * before the next one is formatted. A mouse selection is a state machine on click_state_, moved on
 * by mouse events and by StepMouseSelection.
 */
#include "windows/zl_window.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "shell/engine_port.h"
#include "shell/mdi_child.h"
#include "shell/services.h"
#include "windows/app.h"
#include "windows/find_dialog.h"
#include "windows/frame.h"
#include "windows/inspect_window.h"
#include "windows/layout.h"
#include "windows/pump.h"
#include "windows/window_rows.h"

namespace zl::win {

PreparedLine g_line;

int PrepareUniformLine(const std::string& text, int attribute, bool focused, int columns) {
  // The cursor row is marked only in the focused window; elsewhere it looks like a normal line.
  if (attribute == kLineCursor && !focused) attribute = kLineNormal;
  const size_t length = std::min(text.size(), static_cast<size_t>(kLineBufferBytes));
  std::copy_n(text.begin(), length, g_line.text.begin());
  // The rest of the buffer becomes blanks, so columns behind a short text can be drawn without
  // leftovers of the previous line.
  std::fill(g_line.text.begin() + static_cast<ptrdiff_t>(length), g_line.text.end(), ' ');
  std::fill(g_line.attr.begin(), g_line.attr.end(), static_cast<uint8_t>(attribute));
  // The terminator goes behind the wider of text and window: 10 bytes of text in 80 columns put it
  // at index 80. At the upper limit it lands at index kLineBufferBytes, so the buffer must hold
  // one byte more than that.
  g_line.text[static_cast<size_t>(std::min(kLineBufferBytes, std::max(columns, static_cast<int>(length))))] = 0;
  return static_cast<int>(length);
}
SelectionState g_selection;

void ResetSelectionState() {
  g_selection = SelectionState{};
  g_line = PreparedLine{};
}

namespace {

constexpr uint8_t kCtrlAlt = zl::kShiftCtrl | zl::kShiftAlt;
// These three count steps of the timer's tick counter, not milliseconds.
constexpr int kPressIgnoreTicks = 4;
constexpr int kSelectionDelayTicks = 5;
constexpr int kPopupPauseTicks = 4;

// Ctrl+Alt with these keys chooses a window.
struct WindowKey {
  // An fkey of 0 means the window has no function key, which WindowKeyKind tests so that a key
  // code of 0 does not choose the second Code window.
  int key, fkey, kind;
};
constexpr WindowKey kWindowKeys[] = {
    {'0', shell::kKeyF1, kCodeWindow},       {'1', 0, kCode1Window},
    {'C', shell::kKeyF1 + 1, kCommandWindow}, {'W', shell::kKeyF1 + 2, kWatchWindow},
    {'M', shell::kKeyF1 + 3, kMemoryWindow},  {'R', shell::kKeyF1 + 4, kRegisterWindow},
    {'S', shell::kKeyF1 + 5, kStackWindow},   {'L', shell::kKeyF1 + 6, kLocalWindow},
    {'T', shell::kKeyF1 + 7, kBacktraceWindow}, {'B', shell::kKeyF1 + 8, kBreakWindow},
    {'E', shell::kKeyF1 + 9, kMemoWindow},    {'H', 0, kHistoryWindow},
};

int WindowKeyKind(int key) {
  for (const WindowKey& k : kWindowKeys)
    if (k.key == key || (k.fkey != 0 && k.fkey == key)) return k.kind;
  return -1;
}

uint32_t Ticks() { return g_timer.TimerTicks; }

// Start of the character that holds byte pos, and the end of the one that holds pos - 1.
int CharStart(const uint8_t* text, int length, int pos) {
  // Walks from the start of the text because a trail byte cannot be recognised on its own. With a
  // double-byte character in bytes 2 and 3, CharStart for 3 gives 2 and CharEnd for 3 gives 4. A
  // lead byte that ends the text counts as one byte.
  int i = 0;
  while (i < length) {
    int width = host::IsLeadByte(text[i]) && i + 1 < length ? 2 : 1;
    if (i + width > pos) return i;
    i += width;
  }
  return length;
}
int CharEnd(const uint8_t* text, int length, int pos) {
  int i = 0;
  while (i < pos && i < length) i += host::IsLeadByte(text[i]) && i + 1 < length ? 2 : 1;
  return std::min(i, length);
}

// The selection is copied as text; the clipboard takes the platform's line ends.
void CopyToClipboard(const std::string& cp932) {
  QString text = shell::ToQString(cp932);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shell::Svc().SetClipboardText(text);
}

}  // namespace

constexpr shell::CommandRow<TZLWindow> kCommands[] = {
    {kCmdPageCopy, &TZLWindow::CopyPageCommand, nullptr},
};

// ---- construction ----

TZLWindow::TZLWindow(QMdiArea* client, const QString& title, WindowKind kind)
    : kind_(kind), record_(&g_windows.LayoutRecords[kind]) {
  // The canvas covers the whole client area, so Qt need not erase the background before a paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // The sub-window becomes this widget's parent and is itself handed to the MDI area, so Qt's
  // parent chain deletes them.
  sub_window_ = new shell::MdiChild(kind == kInspectWindow);
  sub_window_->setWidget(this);
  sub_window_->setWindowTitle(title);
  sub_window_->setWindowIcon(WindowIcon(kind));
  client->addSubWindow(sub_window_);
  ApplyWindowLayout(this, kLayoutConstruct);
  // Installed after the layout is applied, so the moves made by ApplyWindowLayout do not pass
  // through eventFilter and get stored as the user's.
  sub_window_->installEventFilter(this);
  // Minimising and restoring (a resize event covers the other changes).
  connect(sub_window_, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates, Qt::WindowStates now) {
    // iconic_ still holds the state before this change, so the test below lets through both
    // becoming an icon and leaving it.
    bool minimised = now & Qt::WindowMinimized;
    if (minimised || iconic_)
      EvSize(minimised ? kSizeMinimized : (now & Qt::WindowMaximized) ? kSizeMaximized : kSizeRestored,
             ClientRect().size());
  });
  // Several Inspect windows can exist at once, so they take no place in the table, which has one
  // per kind.
  if (kind != kInspectWindow) g_windows.WindowTable[kind] = this;
}

TZLWindow::~TZLWindow() {
  // No global may keep pointing to a window that is gone.
  if (g_selection.SelectionWindow == this) g_selection.SelectionWindow = nullptr;
  if (kind_ != kInspectWindow) {
    g_timer.TimerStopped = 1;
    // Cleared only if it is still this window's place; a newer window of the kind may have taken
    // it over.
    if (g_windows.WindowTable[kind_] == this) g_windows.WindowTable[kind_] = nullptr;
  }
}

bool TZLWindow::ExecuteCommand(int id) { return shell::ExecuteFromTable<TZLWindow>(kCommands, this, id); }

bool TZLWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  return shell::EnableFromTable<TZLWindow>(kCommands, this, id, state);
}

void TZLWindow::CopyPageCommand() { CopyPage(this); }

void TZLWindow::ApplyLayoutFont() { cell_ = CellFont(FontOf(record())); }

// ---- the operations ----

int TZLWindow::GetLine(int, int32_t, std::string* text) {
  // The engine's pending message, when one waits.
  int16_t pending = host::PendingMessage();
  // Without a pending message the text is emptied, so nothing of the caller's previous line
  // remains. A long message is cut to the line buffer.
  text->assign(pending ? host::StringBytes(pending).substr(0, kLineBufferBytes) : std::string_view());
  return 7;
}

void TZLWindow::Repaint() { RefreshWindow(this); }

// Paints at once, but no more often than once per kDisplayFrameMs. An area that comes sooner goes
// to update(), which Qt gathers and paints when events are next processed, so nothing is lost.
void TZLWindow::ShowCanvasNow(const QRect& area) {
  // The engine waits: the desktop's turn comes next and paints what update() gathered.
  if (!isVisible() || host::Waiting()) {
    update(area);
    return;
  }
  const uint64_t now = host::TickMs();
  // shown_now_ms_ is empty until the first direct paint, which therefore is not held back.
  if (shown_now_ms_ && now - *shown_now_ms_ < kDisplayFrameMs) {
    update(area);
    return;
  }
  shown_now_ms_ = now;
  repaint(area);
}

// The active window counts as focused even while a dialog or a menu has the keyboard, so its
// cursor row stays marked.
bool TZLWindow::Focused() const { return hasFocus() || ActiveWindow() == this; }

// The base does not scroll: it draws the rows next to the top edge again and returns false, which
// tells StepWholeRows to leave scroll_offset unchanged. An override that moves the lines must
// return true.
bool TZLWindow::LineUp() {
  if (rows_ > 2) {
    FormatLine(1);
    PaintLine(1);
    if (header_rows_ > 0 && rows_ > 3) {
      FormatLine(2);
      PaintLine(2);
    }
  }
  return false;
}

// The counterpart at the bottom edge: with 10 rows it redraws row 8.
bool TZLWindow::LineDown() {
  if (rows_ > 2) {
    FormatLine(rows_ - 2);
    PaintLine(rows_ - 2);
  }
  return false;
}

// Returns how many bytes of text were put into g_line; callers take it as the line's end. The base
// has no lines, so there is nothing to select or copy.
int TZLWindow::FormatLine(int) { return 0; }

void TZLWindow::PaintLine(int row) {
  if (canvas_.isNull()) return;
  // Draws whatever g_line holds, so FormatLine for this row must come directly before. The three
  // columns cut the line into before, inside and after the selection: {4, 9, 20} highlights
  // columns 4 to 8 and draws 0 to 3 and 9 to 19 plainly. {0, 0, length} therefore removes the
  // mark.
  const auto& c = g_selection.SelectionColumns;
  int bounds[4] = {0, c[0], c[1], c[2]};
  {
    // The block ends this painter before the canvas is shown, so the pixmap is not being painted
    // on while it is copied to the widget.
    QPainter painter(&canvas_);
    for (int i = 0; i < 3; ++i) {
      int a = bounds[i], b = std::min(bounds[i + 1], columns_);
      if (b > a) DrawTextLine(this, painter, nullptr, nullptr, row, row + 1, a, b, 0, i == 1);
    }
  }
  ShowCanvas(QRect(0, row * line_height(), canvas_.width(), line_height()));
}

// 1 is a word character, 2 a blank, 3 anything else. StepSingleRow widens over neighbours of class
// 1 or 2 but takes class 3 one character at a time.
int TZLWindow::CharClass(uint8_t c) const {
  if (c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 1;
  if (c == ' ' || c == '\t') return 2;
  return 3;
}

void TZLWindow::EvSize(int size_type, QSize size) {
  // The layout record follows the window (the project file keeps it).
  if (size_type != kSizeRefit) StoreWindowGeometry(this);
  iconic_ = size_type == kSizeMinimized;
  // An icon keeps its last row and column counts; its own size would give useless ones.
  if (iconic_) return;
  // Columns round up, so a partly visible column still gets text, and rows round down. At 8 by 16
  // pixels a cell, 805 by 100 pixels give 101 columns and 6 rows.
  columns_ = std::min(kMaxColumns, (size.width() + char_width() - 1) / char_width());
  rows_ = size.height() / line_height();
}

bool TZLWindow::EvKeyDown(const shell::KeyStroke& key) {
  // After a key the activating click is over, so the next mouse press counts even within the
  // waiting time.
  if (click_state_ == kClickActivated) click_state_ = kClickNone;
  key_shift_ = key.shift;
  bool ctrl = key.shift & zl::kShiftCtrl, alt = key.shift & zl::kShiftAlt;
  if (ctrl && alt) {
    int kind = WindowKeyKind(key.key);
    // A key that chooses no window is still consumed with Ctrl+Alt and brings up the chooser's
    // legend.
    if (kind >= 0) ActivateChildWindow(kind);
    g_timer.StatusLegendRequest = kLegendWindowChooser;
    key_shift_ = kCtrlAlt;
    return true;
  }
  // The digit is added to kApplyNow as a number, so Ctrl+2 asks for kApplyNow + 2.
  if (ctrl && (key.key == shell::kKeyTab || (key.key >= '0' && key.key <= '3'))) {
    if (key.key == shell::kKeyTab)
      CycleChildWindow(0);
    else
      ReloadProjectSection(kApplyNow + key.key - '0');
    key_shift_ = kCtrlAlt;
    return true;
  }
  // False lets keyPressEvent pass the key on to QWidget.
  return false;
}

void TZLWindow::Paint(const QRect& area) {
  if (canvas_.isNull()) return;
  QPainter painter(&canvas_);
  FillBackground(painter, area);
}

void TZLWindow::FillBackground(QPainter& painter, const QRect& area) const {
  painter.fillRect(area, ColourOf(record().colour[0]));
}

void TZLWindow::FitCanvas() {
  // A pixmap of size 0 is null and cannot be painted on, hence at least one pixel each way.
  QSize size = ClientRect().size().expandedTo(QSize(1, 1));
  // The same size keeps the pixmap and what is drawn on it; a new size starts as plain background.
  if (canvas_.size() == size) return;
  canvas_ = QPixmap(size);
  canvas_.fill(ColourOf(record().colour[0]));
  ++canvas_generation_;
}

// ---- activation ----

void TZLWindow::EvMDIActivate() {
  WaitCoreStopped();
  if (kind_ != kInspectWindow) {
    // The windows are created at the next start in the order they were last used.
    uint8_t mine = record().creation_order;
    // This window takes the highest order and those above its old one move down, so the orders
    // stay without gaps or duplicates. With 12 slots, a window at 5 becomes 12, 6 to 12 become 5
    // to 11, and 1 to 4 stay.
    for (const WindowRow& row : WindowRows()) {
      WindowLayoutRecord& r = g_windows.LayoutRecords[row.kind];
      if (r.creation_order > mine) --r.creation_order;
    }
    record().creation_order = static_cast<uint8_t>(LayoutSlots());
    if (!InspectChainChanging()) CloseInspectWindows();
  } else {
    // An Inspect window keeps itself and those before it in the chain.
    CloseInspectWindowsAfter(this);
  }
  // Active before the repaint: the cursor row is painted as the active window's.
  g_windows.ActiveWindowKind = kind_;
  RefreshWindow(this);
  g_timer.StatusLegendRequest = static_cast<uint16_t>(kLegendBase + WindowRowOf(kind_).legend);
  // Found lines count from 1, so 0 matches no line and the next search does not skip past an old
  // hit.
  last_match_line = 0;
  // With the time below this lets EvLButtonDown recognise the press that caused the activation and
  // ignore it.
  click_state_ = kClickActivated;
  click_deadline_ = Ticks();
}

// ---- the mouse selection ----

void TZLWindow::EvLButtonDown(QPoint at) {
  if (click_state_ == kClickActivated && Ticks() - click_deadline_ <= kPressIgnoreTicks) {
    click_state_ = kClickNone;  // the press that activated the window
    return;
  }
  click_col_ = at.x() / char_width();
  click_row_ = at.y() / line_height();
  // rows_ counts full rows, so a press on the partly visible row at the bottom is ignored as well.
  if (at.x() < 0 || at.y() < 0 || click_col_ >= columns_ || click_row_ >= rows_) return;
  g_selection.SelectionWindow = this;
  // Nothing is selected yet. StepMouseSelection begins the selection once the button has been down
  // for kSelectionDelayTicks, so a short click leaves the clipboard alone.
  click_state_ = kClickPressed;
  click_deadline_ = Ticks();
}

void TZLWindow::EvMouseMove(QPoint at, bool button_held) {
  if (click_state_ == kClickPressed) {
    StepMouseSelection(this);
    return;
  }
  if (click_state_ != kClickDragging && click_state_ != kClickBelow && click_state_ != kClickAbove) return;
  // The release did not reach this window, so it is made up for here.
  if (!button_held) {
    EvLButtonUp();
    return;
  }
  int col = std::max(at.x(), 0) / char_width();
  // Integer division rounds towards zero: -5 / 16 is 0 and would pass for the first row, hence the
  // separate test.
  int row = at.y() < 0 ? -1 : at.y() / line_height();
  col = std::max(col, FirstCopiedColumn());
  bool outside = row < 0 || row >= rows_;
  // The first move beyond an edge scrolls one line; after that StepMouseSelection does the
  // scrolling, so that shaking the mouse outside does not speed it up.
  if (outside && click_state_ != kClickDragging) return;
  TrackSelection(col, row);
  click_state_ = row < 0 ? kClickAbove : row >= rows_ ? kClickBelow : kClickDragging;
}

void TZLWindow::EvLButtonUp() {
  g_selection.SelectionWindow = nullptr;
  if (click_state_ == kClickDragging || click_state_ == kClickBelow || click_state_ == kClickAbove) {
    click_state_ = kClickFinish;
    TrackSelection(kEndSelection, 0);
    releaseMouse();
    click_state_ = kClickNone;
  } else if (click_state_ == kClickPressed) {
    click_state_ = kClickNone;  // released before the selection began: nothing selected
  }
}

// Moves the free end of the selection to a cell, or finishes the selection when column is
// kEndSelection. The first call must come in state kClickPressed, because only then are the anchor
// and the collected rows reset; callers change the state afterwards.
void TZLWindow::TrackSelection(int column, int row) {
  SelectionState& s = g_selection;
  click_deadline_ = Ticks();
  if (column == kEndSelection) {
    FinishSelection();
    return;
  }
  if (click_state_ == kClickPressed) {
    s.anchor_row = row;
    s.whole_rows = false;
    s.rows.clear();
    s.scroll_offset = 0;
    s.end_line = 0;
    s.SelectionColumns = {0, 0, 0};
  }
  // Once the selection has left its first row it stays in whole rows, even when the pointer comes
  // back to that row.
  if (!s.whole_rows && row == s.anchor_row)
    StepSingleRow(column);
  else
    StepWholeRows(row);
}

void TZLWindow::StepSingleRow(int column) {
  SelectionState& s = g_selection;
  int length = FormatLine(s.anchor_row);
  const uint8_t* text = g_line.text.data();
  // b is exclusive. A press in column 5 with the pointer in column 3 gives 3 to 6, and a press
  // without movement still covers one cell.
  int a = std::min(click_col_, column), b = std::max(click_col_, column) + 1;
  a = CharStart(text, length, std::min(a, length));
  b = CharEnd(text, length, std::min(b, length));
  // In "x = count1;" a press on the o gives 5 to 6, which widens to 4 to 10 and selects count1.
  // When both ends lie behind the text, a equals b and nothing is selected.
  if (a < b) {
    // Both ends widen to whole words.
    int first = CharClass(text[a]);
    while (first != 3 && a > 0 && CharClass(text[a - 1]) == first) --a;
    int last = CharClass(text[b - 1]);
    while (last != 3 && b < length && CharClass(text[b]) == last) ++b;
  }
  s.SelectionColumns = {static_cast<uint16_t>(a), static_cast<uint16_t>(std::max(a, b)),
                        static_cast<uint16_t>(length)};
  PaintLine(s.anchor_row);
}

void TZLWindow::AddRow(int window_row, bool at_end) {
  int length = FormatLine(window_row);
  // The copied text leaves out the columns before FirstCopiedColumn, while the highlight covers
  // the row from column 0. A line shorter than that gives an empty text.
  int from = std::min(FirstCopiedColumn(), length);
  std::string text(reinterpret_cast<const char*>(g_line.text.data()) + from, static_cast<size_t>(length - from));
  // The texts stay in order from top to bottom, whichever way the selection grows.
  if (at_end)
    g_selection.rows.push_back(std::move(text));
  else
    g_selection.rows.push_front(std::move(text));
  g_selection.SelectionColumns = {0, static_cast<uint16_t>(length), static_cast<uint16_t>(length)};
  PaintLine(window_row);
}

// end_line is the distance of the free end from the anchor line, negative above it, and rows holds
// the text of each line from one to the other. The loop below moves end_line one line at a time,
// so marks and texts stay in step even if the pointer jumps several rows.
void TZLWindow::StepWholeRows(int row) {
  SelectionState& s = g_selection;
  if (!s.whole_rows) {
    s.whole_rows = true;
    s.rows.clear();
    s.end_line = 0;
    AddRow(s.anchor_row, true);
  }
  // The pointer beyond the first or last row scrolls the window one line.
  int target_row = row;
  if (row < 0) {
    // The offset counts only lines that really scrolled; otherwise the anchor would seem to move.
    if (LineUp()) --s.scroll_offset;
    target_row = 0;
  } else if (row >= rows_) {
    if (LineDown()) ++s.scroll_offset;
    target_row = ScrollingRows() - 1;
  }
  // Converts a window row into a distance from the anchor. With the anchor in row 3, the window
  // scrolled down by 2 and the pointer in row 5, the target is 5 + 2 - 3 = 4, and window_row(4)
  // leads back to row 5.
  int target = target_row + s.scroll_offset - s.anchor_row;
  auto window_row = [&](int line) { return s.anchor_row + line - s.scroll_offset; };
  auto unmark = [&](int line) {
    int r = window_row(line);
    // A line scrolled out of view has no mark to remove; its text is still dropped by the loop.
    if (r < 0 || r >= rows_) return;
    int length = FormatLine(r);
    s.SelectionColumns = {0, 0, static_cast<uint16_t>(length)};
    PaintLine(r);
  };
  while (s.end_line != target) {
    if (target > s.end_line) {
      if (s.end_line < 0) {
        unmark(s.end_line);
        s.rows.pop_front();
        ++s.end_line;
      } else {
        ++s.end_line;
        AddRow(window_row(s.end_line), true);
      }
    } else {
      if (s.end_line > 0) {
        unmark(s.end_line);
        s.rows.pop_back();
        --s.end_line;
      } else {
        --s.end_line;
        AddRow(window_row(s.end_line), false);
      }
    }
  }
}

void TZLWindow::FinishSelection() {
  SelectionState& s = g_selection;
  EndSelection();
  std::string block;
  if (s.whole_rows) {
    for (const std::string& row : s.rows) block += row + "\r\n";
  } else {
    // Formatted again because g_line may hold another row by now. The columns are limited to the
    // new length in case the line became shorter.
    int length = FormatLine(s.anchor_row);
    int a = std::min<int>(s.SelectionColumns[0], length), b = std::min<int>(s.SelectionColumns[1], length);
    block.assign(reinterpret_cast<const char*>(g_line.text.data()) + a, static_cast<size_t>(std::max(0, b - a)));
  }
  // An empty selection leaves the clipboard as it was.
  if (!block.empty()) CopyToClipboard(block);
  // Whole rows may be marked all over the window, so it is drawn anew; a single row only needs its
  // own mark removed.
  if (s.whole_rows) {
    RefreshWindow(this);
  } else {
    int length = FormatLine(s.anchor_row);
    s.SelectionColumns = {0, 0, static_cast<uint16_t>(length)};
    PaintLine(s.anchor_row);
  }
  s.rows.clear();
  s.whole_rows = false;
}

// Does the part of a selection that needs no mouse movement: it begins one after the delay and
// keeps scrolling while the pointer rests beyond an edge, one line per call.
void StepMouseSelection(TZLWindow* window) {
  switch (window->click_state()) {
    case kClickPressed:
      if (g_timer.TimerTicks - window->click_deadline() < kSelectionDelayTicks) return;
      // A press left of the first copied column does not begin a selection.
      if (window->click_col() < window->FirstCopiedColumn()) return;
      window->BeginSelection();
      // With the mouse grabbed, moves and the release arrive even from outside the window.
      // EvLButtonUp lets it go.
      window->grabMouse();
      window->TrackSelection(window->click_col(), window->click_row());
      // Only after TrackSelection, which needs kClickPressed to start afresh.
      window->set_click_state(kClickDragging);
      return;
    case kClickBelow:
      // A row one past the last makes StepWholeRows scroll down, as -1 makes it scroll up.
      window->TrackSelection(0, window->rows());
      return;
    case kClickAbove:
      window->TrackSelection(0, -1);
      return;
    default:
      return;
  }
}

// Copies the visible rows by playing a mouse selection from the first cell to the last row, so it
// goes through the same steps and leaves the mark and the clipboard as a drag would.
void CopyPage(TZLWindow* window) {
  window->BeginSelection();
  window->grabMouse();
  window->set_click_state(kClickPressed);
  window->set_click_cell(0, 0);
  window->TrackSelection(0, 0);
  // Leaves kClickPressed so that the second call extends the selection instead of resetting it.
  window->set_click_state(kClickPageCopy);
  window->TrackSelection(0, window->rows() - 1);
  g_selection.SelectionWindow = nullptr;
  window->set_click_state(kClickFinish);
  window->TrackSelection(kEndSelection, 0);
  window->releaseMouse();
  window->set_click_state(kClickNone);
}

// ---- drawing rows ----

void DrawTextLine(TZLWindow* window, QPainter& painter, const uint8_t* text, const uint8_t* attrs, int first_row,
                  int end_row, int first_col, int end_col, int stride, bool highlighted) {
  const auto& colour = window->record().colour;
  // Without a text the prepared line is drawn as a single row, and the stride plays no part.
  // Otherwise text and attrs hold one line every stride bytes, the first for first_row.
  if (!text) {
    text = g_line.text.data();
    attrs = g_line.attr.data();
    end_row = first_row + 1;
  }
  int cw = window->char_width(), lh = window->line_height();
  for (int r = first_row; r < end_row; ++r) {
    const uint8_t* t = text + static_cast<ptrdiff_t>(r - first_row) * stride;
    const uint8_t* a = attrs + static_cast<ptrdiff_t>(r - first_row) * stride;
    int y = r * lh;
    // Draws runs of equal attribute together. Each byte takes one cell, and a double-byte
    // character follows the attribute of its lead byte, so it is not split between two colours.
    for (int start = first_col; start < end_col;) {
      uint8_t attribute = a[start];
      int end = start;
      while (end < end_col && a[end] == attribute) end += host::IsLeadByte(t[end]) && end + 1 < end_col ? 2 : 1;
      end = std::min(end, end_col);
      uint32_t text_colour, background;
      if (highlighted) {
        background = colour[1];
        text_colour = colour[0];
      } else if (attribute == 3) {
        background = colour[0];
        text_colour = colour[2];
      } else if (attribute == 0x30) {
        background = colour[2];
        text_colour = colour[0];
      } else if (attribute == 0x60 || attribute == 0x70) {
        // With white as colour 0 and black as colour 1 this gives white text on black.
        background = Complement(colour[0]);
        text_colour = Complement(colour[1]);
      } else {
        background = colour[0];
        text_colour = colour[1];
      }
      painter.fillRect(start * cw, y, (end - start) * cw, lh, ColourOf(background));
      // The background is already filled, so trailing blanks need no text drawing.
      int last = end;
      while (last > start && t[last - 1] == ' ') --last;
      painter.setPen(ColourOf(text_colour));
      window->cell().Draw(painter, start * cw, y, t + start, last - start);
      start = end;
    }
    // Attribute 15 in column 5 draws a line along the bottom of the span. A span without column 5,
    // or a highlighted one, gets none.
    if (!highlighted && end_col > 5 && first_col <= 5 && a[5] == 15) {
      painter.setPen(ColourOf(colour[1]));
      painter.drawLine(first_col * cw, y + lh - 1, end_col * cw - 1, y + lh - 1);
    }
  }
}

// Takes the attribute from g_line, so the hit's row must be the line formatted last. The colours
// are swapped against those of the line itself, which keeps the hit visible on complemented lines
// too.
void DrawSearchHit(TZLWindow* window, QPainter& painter, int row, int column, std::string_view shown) {
  const auto& colour = window->record().colour;
  const uint8_t attribute = g_line.attr[static_cast<size_t>(std::clamp(column, 0, kLineBufferBytes - 1))];
  uint32_t background = colour[1], text_colour = colour[0];
  if (attribute == 0x60 || attribute == 0x70) {
    background = Complement(colour[1]);
    text_colour = Complement(colour[0]);
  } else if (attribute == 3) {
    background = colour[2];
  }
  const int cw = window->char_width(), lh = window->line_height();
  const QRect cells(column * cw, row * lh, static_cast<int>(shown.size()) * cw, lh);
  painter.fillRect(cells, ColourOf(background));
  painter.setPen(ColourOf(text_colour));
  window->cell().Draw(painter, cells.left(), cells.top(), reinterpret_cast<const uint8_t*>(shown.data()),
                      static_cast<int>(shown.size()));
}

// ---- search ----

namespace {

// While a search runs the desktop gets a turn every few lines without resuming the engine:
// windows repaint, input is held back, and Esc cancels the search.
class SearchInputFilter : public QObject {
 public:
  // Installed on the application, it sees events before the objects they are meant for.
  SearchInputFilter() { QCoreApplication::instance()->installEventFilter(this); }
  ~SearchInputFilter() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool cancelled() const { return cancelled_; }

  // One turn of the window side's messages; true once Esc has been pressed.
  bool Pump() {
    host::ResumeBlock block;
    QCoreApplication::processEvents();
    return cancelled_;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        // Esc is only noted here; the search loop ends when it next looks at the result of Pump.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) cancelled_ = true;
        return true;
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      // A window closed during the search would leave the loop with a dead pointer.
      case QEvent::Close:
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  bool cancelled_ = false;
};

// Esc is noticed after at most this many fetched lines.
constexpr int32_t kLinesPerTurn = 64;

}  // namespace

// Returns 1 with found_line (counted from 1), found_column and match_length set in the window, or
// 0. Lines are fetched as text through GetLine, so those outside the visible rows are searched
// too.
int FindInWindow(TZLWindow* window, bool find_again, int32_t first_line, int32_t line_limit) {
  if (window->kind() == kInspectWindow && first_line == 0) {
    // A limit of 1 leaves only the header.
    if (line_limit == 1) return 0;
    first_line = 1;  // the header row is never searched
  }
  QString wanted;
  if (find_again) {
    if (SearchStrings().isEmpty()) return 0;
    wanted = SearchStrings().front();
  } else {
    if (!FindDialog(window, &window->search_direction, &wanted)) return 0;
    if (window->kind() < kCommandWindow) window->last_match_line = 0;
  }
  std::string pattern = shell::ToCp932(wanted);
  // An empty pattern would match at the first position looked at.
  if (pattern.empty()) return 0;
  std::string line_text;
  // Created only after the dialog has closed, since it would swallow the dialog's own input.
  SearchInputFilter input;
  for (int32_t line = first_line, fetched = 0; line >= 0 && line < line_limit; ++fetched) {
    if (fetched % kLinesPerTurn == 0 && input.Pump()) break;
    if (window->GetLine(kSearchRow, line, &line_text) == kNoMoreLines) break;
    size_t pos = 0;
    // On the line of the last hit the search goes on one character behind it, so overlapping hits
    // are found: "aa" in "aaa" is found at 0 and then at 1.
    if (line + 1 == window->last_match_line) {
      pos = window->found_column;
      if (pos < line_text.size()) pos += host::IsLeadByte(static_cast<uint8_t>(line_text[pos])) ? 2 : 1;
    }
    // Every character position, stepping over double-byte characters.
    for (size_t i = 0; i < line_text.size(); i += host::IsLeadByte(static_cast<uint8_t>(line_text[i])) ? 2 : 1) {
      if (i < pos) continue;
      if (line_text.compare(i, pattern.size(), pattern) == 0) {
        window->found_line = line + 1;
        window->found_column = static_cast<uint16_t>(i);
        window->match_length = static_cast<uint16_t>(pattern.size());
        return 1;
      }
    }
    line += (window->search_direction & 1) ? 1 : -1;
  }
  // Reached when the lines run out and also when Esc ended the loop.
  host::ReportNotFound();
  return 0;
}

// ---- the context menu ----

QMenu* TZLWindow::OwnMenu() {
  auto* frame = dynamic_cast<ZLFrame*>(g_windows.MainFrame);
  if (!frame) return nullptr;
  const std::vector<QMenu*>& popups = frame->ChildMenus(kind_);
  return popups.empty() ? nullptr : popups.back();
}

void TZLWindow::ShowContextMenu(QPoint at, bool from_keyboard) {
  // In an inactive window the request only activates it; the menu takes another click.
  if (ActiveWindow() != this) {
    ActivateChildWindow(kind_);
    return;
  }
  // Keeps the menu from coming straight back after it closed. 0 means no menu has been shown yet;
  // without that test the first few ticks of the counter would block it.
  if (Ticks() - g_selection.LastPopupTicks <= kPopupPauseTicks && g_selection.LastPopupTicks != 0) return;
  if (click_state_ != kClickNone) return;
  QMenu* menu = OwnMenu();
  if (!menu) return;
  // The keyboard gives no position, so the menu opens near the middle: with 90 columns and 30 rows
  // at column 31, row 16.
  if (from_keyboard) at = QPoint((columns_ / 3 + 1) * char_width(), (rows_ / 2 + 1) * line_height());
  menu->exec(mapToGlobal(at));
  // exec returns when the menu has closed, so the pause counts from there.
  g_selection.LastPopupTicks = Ticks();
}

// ---- Qt events ----

void TZLWindow::paintEvent(QPaintEvent* event) {
  FitCanvas();
  // The canvas starts as bare background, so its first content is drawn here. Later changes go
  // into the canvas where they happen, and this method only copies it.
  if (!painted_once_) {
    painted_once_ = true;
    Paint(ClientRect());
  }
  QPainter painter(this);
  QRect area = event->rect() & QRect(QPoint(0, 0), canvas_.size());
  painter.drawPixmap(area, canvas_, area);
  // The overlay is drawn on the widget, so the canvas stays free of it.
  PaintOverlay(painter);
}

void TZLWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitCanvas();
  // Minimising is reported by the state-change handler set up in the constructor.
  if (!sub_window_->isMinimized())
    EvSize(sub_window_->isMaximized() ? kSizeMaximized : kSizeRestored, ClientRect().size());
}

void TZLWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) EvLButtonDown(event->position().toPoint());
  else if (event->button() == Qt::RightButton) ShowContextMenu(event->position().toPoint(), false);
}

void TZLWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) EvLButtonUp();
}

void TZLWindow::mouseMoveEvent(QMouseEvent* event) {
  EvMouseMove(event->position().toPoint(), event->buttons() & Qt::LeftButton);
}

void TZLWindow::keyPressEvent(QKeyEvent* event) {
  shell::KeyStroke key = shell::TranslateKeyPress(*event);
  // Tracked before the key is handled, so GetShiftState is already right inside EvKeyDown.
  shell::TrackShift(key.shift);
  if (!EvKeyDown(key)) QWidget::keyPressEvent(event);
}

void TZLWindow::keyReleaseEvent(QKeyEvent* event) {
  shell::TrackShift(shell::ShiftAfter(*event));
  QWidget::keyReleaseEvent(event);
}

bool TZLWindow::eventFilter(QObject* watched, QEvent* event) {
  // A move keeps the size the resize mode gave the window.
  if (watched == sub_window_ && event->type() == QEvent::Move && !sub_window_->isMinimized()) {
    if (record().kept_size == 1) record().kept_size = 2;
    StoreWindowGeometry(this);
  }
  return QWidget::eventFilter(watched, event);
}

bool TZLWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // The window keys come to the window, not to the MDI area's or a frame's shortcuts.
      auto* key = static_cast<QKeyEvent*>(event);
      Qt::KeyboardModifiers m = key->modifiers();
      if ((m & Qt::ControlModifier) && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
                                        key->key() == Qt::Key_W || key->key() == Qt::Key_F4 ||
                                        (m & Qt::AltModifier))) {
        // Accepting a ShortcutOverride makes Qt deliver the key as a normal key press instead of
        // triggering a shortcut.
        event->accept();
        return true;
      }
      break;
    }
    default:
      if (InputDropped(*event)) return true;
      break;
  }
  // Input to a data window acts on the lines of the last stop.
  if (kind_ < kCommandWindow && (event->isInputEvent() || event->type() == QEvent::ContextMenu))
    FlushDataRefresh();
  return QWidget::event(event);
}

// Only keyboard and mouse events are held back; painting and resizing go on.
bool InputDropped(const QEvent& event) {
  if (!g_windows.DownloadRunning) return false;
  switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

// ---- operations by WindowKind ----

TZLWindow* WindowOf(int kind) {
  // A number out of range gives nullptr like a window that does not exist, so callers need just
  // one test.
  return kind >= 0 && kind < kWindowKindLimit ? g_windows.WindowTable[static_cast<size_t>(kind)] : nullptr;
}

TZLWindow* ActiveWindow() { return WindowOf(g_windows.ActiveWindowKind); }

// Works as a switch: an icon is restored and activated, the active window becomes an icon, and
// another window is activated.
void ActivateChildWindow(int kind) {
  TZLWindow* window = WindowOf(kind);
  if (!window) return;
  QMdiSubWindow* sub = window->sub_window();
  QMdiArea* area = sub->mdiArea();
  if (sub->isMinimized()) {
    sub->showNormal();
    if (area) area->setActiveSubWindow(sub);
  } else if (area && area->activeSubWindow() == sub) {
    sub->showMinimized();
  } else if (area) {
    area->setActiveSubWindow(sub);
  }
  // The keys go to the window chosen, and its cursor row shows it has them.
  if (!sub->isMinimized()) window->setFocus(Qt::ActiveWindowFocusReason);
  // Activation left the window waiting to ignore a press. It was not chosen with the mouse here,
  // so the next press must count.
  if (TZLWindow* active = ActiveWindow()) active->set_click_state(kClickNone);
}

void CycleChildWindow(int direction) {
  if (g_windows.ActiveWindowKind == kInspectWindow) return;
  // The rows in a ring, from the active window's onwards.
  std::span<const WindowRow> rows = WindowRows();
  const int count = static_cast<int>(rows.size());
  int at = 0;
  while (at < count && rows[static_cast<size_t>(at)].kind != g_windows.ActiveWindowKind) ++at;
  // When the active kind has no row, the start is set so that the first step forward reaches row 0
  // and the first step back the last row.
  if (at == count) at = direction == 0 ? count - 1 : 0;
  for (int step = 0; step < count; ++step) {
    // Adding count - 1 steps back without going negative: with 13 rows, 0 becomes 12. After count
    // steps the ring is back at its start, so the loop ends even if no window can be chosen.
    at = (at + (direction == 0 ? 1 : count - 1)) % count;
    const int kind = rows[static_cast<size_t>(at)].kind;
    if (kind == kInspectWindow) continue;
    TZLWindow* window = WindowOf(kind);
    if (!window || window->sub_window()->isMinimized()) continue;
    if (QMdiArea* area = window->sub_window()->mdiArea()) area->setActiveSubWindow(window->sub_window());
    window->setFocus(Qt::ActiveWindowFocusReason);
    window->set_click_state(kClickNone);
    return;
  }
}

void ToggleZoom() {
  TZLWindow* window = ActiveWindow();
  if (!window) return;
  if (window->sub_window()->isMaximized())
    window->sub_window()->showNormal();
  else
    window->sub_window()->showMaximized();
}

void RefreshWindow(TZLWindow* window) {
  if (!window || window->iconic()) return;
  // The lines may have changed, so the position of the last hit no longer counts.
  window->last_match_line = 0;
  window->Paint(window->ClientRect());
  window->ShowCanvas(window->ClientRect());
}

void RefreshWindowList(std::span<const uint8_t> kinds) {
  for (uint8_t kind : kinds) {
    // 0xFF ends the list early, so a fixed-size array may be only partly filled.
    if (kind == 0xFF) break;
    if (TZLWindow* window = WindowOf(kind)) window->Repaint();
  }
}

uint8_t GetShiftState() { return shell::TrackedShift(); }

}  // namespace zl::win
