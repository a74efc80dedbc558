#include "windows/main_window.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <array>

#include "shell/engine_port.h"
#include "windows/console_paint.h"
#include "windows/find_dialog.h"
#include "windows/pump.h"

namespace zl::win {

namespace {

constexpr int kScrollRange = 1000;
constexpr uint8_t kCtrlAlt = zl::kShiftCtrl | zl::kShiftAlt;

// Pseudo-keys of the scroll-bar codes 0 to 7.
constexpr std::array<uint16_t, 8> kScrollKeys = {kLineUpKey,   kLineDownKey,   kPageUpKey,
                                                 kPageDownKey, kThumbMovedKey, kThumbTrackKey,
                                                 kTopKey,      kEndKey};

struct SpecialKey {
  int key;
  uint16_t special;
  bool passes_always;  // also reaches the engine while minimised or in a mouse selection
};

// Keys and the engine's special-key numbers; F1 to F10 are 98 to 107.
constexpr SpecialKey kSpecialKeys[] = {
    {shell::kKeyHome, 62, true},      {shell::kKeyClear, 62, true},  {shell::kKeyEnd, 63, true},
    {shell::kKeyHelp, 63, true},      {shell::kKeyPageUp, 55, false}, {shell::kKeyPageDown, 54, false},
    {shell::kKeyLeft, 59, false},     {shell::kKeyUp, 58, false},    {shell::kKeyRight, 60, false},
    {shell::kKeyDown, 61, false},     {shell::kKeyInsert, 56, false}, {shell::kKeyDelete, 57, false},
    {shell::kKeyF1, 98, false},       {shell::kKeyF1 + 1, 99, false}, {shell::kKeyF1 + 2, 100, false},
    {shell::kKeyF1 + 3, 101, false},  {shell::kKeyF1 + 4, 102, true}, {shell::kKeyF1 + 5, 103, false},
    {shell::kKeyF1 + 6, 104, true},   {shell::kKeyF1 + 7, 105, true}, {shell::kKeyF1 + 8, 106, false},
    {shell::kKeyF1 + 9, 107, true},
};

const SpecialKey* SpecialOf(int key) {
  for (const SpecialKey& k : kSpecialKeys)
    if (k.key == key) return &k;
  return nullptr;
}

// A command runs the target (a G with the system-call service on, a step): it takes no key
// but ESC, which stops the run. The Command window keeps what else is typed: the program's
// get-character call takes the keys, oldest first, and those it does not take are typed at
// the prompt after the stop (TypeKeptKeys), as a terminal does. The command is never
// resumed for a kept key, so that an ESC behind such keys stops the run at once. Keys typed
// behind kept ones are kept too, in their order.
bool KeysKeptForThePrompt(const TMainWindow* window) {
  return window->kind() == kCommandWindow &&
         ((host::Busy() && host::TargetRunning()) || !g_timer.KeptKeys.empty());
}
// The keys kept: characters, Enter, Backspace and Tab (other control keys go to the command).
bool KeptKey(uint8_t c) { return c >= 0x20 || c == '\r' || c == '\b' || c == '\t'; }

constexpr shell::CommandRow<TMainWindow> kCommands[] = {
    {kCmdFind, &TMainWindow::FindStringCommand, &TMainWindow::FindStringEnabler},
    {kCmdFindNext, &TMainWindow::FindNextCommand, &TMainWindow::FindNextEnabler},
};

}  // namespace

int ScrollCodeOf(int slider_action) {
  switch (slider_action) {
    case QAbstractSlider::SliderSingleStepSub: return kScrollLineUp;
    case QAbstractSlider::SliderSingleStepAdd: return kScrollLineDown;
    case QAbstractSlider::SliderPageStepSub: return kScrollPageUp;
    case QAbstractSlider::SliderPageStepAdd: return kScrollPageDown;
    case QAbstractSlider::SliderToMinimum: return kScrollTop;
    case QAbstractSlider::SliderToMaximum: return kScrollBottom;
    case QAbstractSlider::SliderMove: return kScrollThumbTrack;
    default: return -1;
  }
}

void ConnectScrollBar(QScrollBar* bar, QObject* owner, std::function<void(int code, int position)> scroll) {
  bar->setFocusPolicy(Qt::NoFocus);
  bar->setTracking(false);
  QObject::connect(bar, &QScrollBar::actionTriggered, owner, [bar, scroll](int action) {
    const int code = ScrollCodeOf(action);
    if (code < 0 || code == kScrollThumbTrack) return;
    bar->setSliderPosition(bar->value());
    scroll(code, 0);
  });
  QObject::connect(bar, &QScrollBar::sliderReleased, owner,
                   [bar, scroll] { scroll(kScrollThumbPosition, bar->sliderPosition()); });
}

TMainWindow::TMainWindow(QMdiArea* client, const QString& title, WindowKind kind)
    : TZLWindow(client, title, kind), scroll_bar_(new QScrollBar(Qt::Vertical, this)), blink_(new QTimer(this)) {
  setAttribute(Qt::WA_InputMethodEnabled);
  scroll_bar_->setRange(0, kScrollRange);
  scroll_bar_->setPageStep(kScrollRange / 10);
  scroll_bar_->setFocusPolicy(Qt::NoFocus);
  connect(scroll_bar_, &QScrollBar::actionTriggered, this, [this](int action) {
    const int code = ScrollCodeOf(action);
    if (code < 0) return;
    int position = scroll_bar_->sliderPosition();
    // The engine places the thumb (request 22); only a drag moves it here.
    if (code != kScrollThumbTrack) scroll_bar_->setSliderPosition(scroll_bar_->value());
    EvVScroll(code, position);
  });
  connect(scroll_bar_, &QScrollBar::sliderReleased, this,
          [this] { EvVScroll(kScrollThumbPosition, scroll_bar_->sliderPosition()); });
  // A flash time of 0 or less is the desktop's setting for a caret that does not blink.
  blink_->setInterval(std::max(100, QApplication::cursorFlashTime() / 2));
  connect(blink_, &QTimer::timeout, this, [this] {
    blink_on_ = !blink_on_;
    update(CaretRect());
  });
}

TMainWindow::~TMainWindow() {
  if (g_timer.CaretOwnerWindow == this) g_timer.CaretOwnerWindow = nullptr;
}

QRect TMainWindow::ClientRect() const {
  return QRect(0, 0, std::max(0, width() - scroll_bar_->sizeHint().width()), height());
}

void TMainWindow::Run() { RunCoreSlice(this); }

void TMainWindow::RunKey(uint16_t special) {
  host::PostSpecialKey(special);
  host::SetInputSender(kind());
  Run();
}

// ---- the operations ----

int TMainWindow::GetLine(int, int32_t index, std::string* text) {
  // The lines of the engine's search: the scroll-back's, the source file's or the
  // disassembly's, as the engine's request asks.
  return host::ViewLineText(index, text) ? 7 : kNoMoreLines;
}

bool TMainWindow::Scroll(uint16_t pseudo_key) {
  host::AskScrollAnswer();
  RunKey(pseudo_key);
  return host::TakeScrollAnswer();
}

bool TMainWindow::LineUp() {
  if (!Scroll(kLineUpKey)) return false;
  TZLWindow::LineUp();
  return true;
}

bool TMainWindow::LineDown() {
  if (!Scroll(kLineDownKey)) return false;
  TZLWindow::LineDown();
  return true;
}

void TMainWindow::BeginSelection() {
  if (kind() != kCommandWindow) RunKey(kCursorMarkOffKey);
}

void TMainWindow::EndSelection() {
  if (kind() != kCommandWindow) RunKey(kCursorMarkOnKey);
}

int TMainWindow::FormatLine(int row) {
  SavedRows saved = SaveConsoleRows(this, row, row + 1, 0);
  size_t length = std::min<size_t>(std::find(saved.text.begin(), saved.text.end(), 0) - saved.text.begin(),
                                   kLineBufferBytes);
  std::copy_n(saved.text.begin(), length, g_line.text.begin());
  std::copy_n(saved.attr.begin(), length, g_line.attr.begin());
  g_line.text[length] = 0;
  return static_cast<int>(length);
}

void TMainWindow::EvSize(int size_type, QSize size) {
  TZLWindow::EvSize(size_type, size);
  // A window too small for one row keeps the engine's geometry as it was.
  if (iconic() || this->rows() < 1) return;
  int rows = std::min(this->rows(), kMaxConsoleRows);
  int columns = std::min(this->columns(), kMaxConsoleColumns);
  set_grid(columns, rows);
  scroll_bar_->show();
  host::SetInputSender(kind());
  host::SetConsoleWindowSize(kind(), rows, columns);
  UpdateCaret();
  RefreshWindow(this);
}

void TMainWindow::resizeEvent(QResizeEvent* event) {
  int bar = scroll_bar_->sizeHint().width();
  scroll_bar_->setGeometry(width() - bar, 0, bar, height());
  TZLWindow::resizeEvent(event);
}

void TMainWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) SetCaretVisible(false);
  TZLWindow::mousePressEvent(event);
}

void TMainWindow::mouseReleaseEvent(QMouseEvent* event) {
  TZLWindow::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) SetCaretVisible(true);
}

// ---- keys ----

bool TMainWindow::EvKeyDown(const shell::KeyStroke& key) {
  // A key cancels pasted or dialog text that the engine has not read yet.
  if (host::PendingInputActive()) {
    host::DropPendingInput();
    return true;
  }
  if (TZLWindow::EvKeyDown(key)) return true;
  const SpecialKey* special = SpecialOf(key.key);
  if (!special && key.key != shell::kKeyEscape && key.chars.size() == 1 &&
      KeptKey(static_cast<uint8_t>(key.chars[0])) && KeysKeptForThePrompt(this))
    return false;  // its character is kept (EvChar)
  bool restricted = iconic() || g_selection.SelectionWindow != nullptr;
  if (restricted) {
    if (key.key == shell::kKeyEscape)
      host::PostCharacter(kEsc);
    else if (special && special->passes_always)
      host::PostSpecialKey(special->special);
    else
      return true;
  } else {
    SetCaretVisible(true);
    if (key.key == shell::kKeyEscape) {
      host::PostCharacter(kEsc);
    } else if (key.key == shell::kKeyF1 + 9 && (key.shift & zl::kShiftAlt)) {
      const CaretState& caret = host::Caret();
      int row = caret.row - (kind() == kCommandWindow ? host::Screen().SplitRow - 1 : 0);
      ShowContextMenu(QPoint((caret.col + 1) * char_width(), row * line_height()), false);
      return true;
    } else if (special) {
      host::PostSpecialKey(special->special);
    }
  }
  host::SetKeyShift(key_shift());
  Run();
  return false;
}

void TMainWindow::EvKeyUp(uint8_t shift) {
  set_key_shift(shift);
  if (shift == kCtrlAlt) return;
  host::SetKeyShift(shift);
  if (KeysKeptForThePrompt(this)) return;
  Run();
}

void TMainWindow::EvChar(uint8_t character) {
  if (g_selection.SelectionWindow) return;
  if (KeptKey(character) && KeysKeptForThePrompt(this)) {
    g_timer.KeptKeys.push_back(static_cast<char>(character));
    return;
  }
  host::PostCharacter(character);
  Run();
}

void TMainWindow::EvVScroll(int code, int position) {
  if (code < 0 || code >= static_cast<int>(kScrollKeys.size())) return;
  host::SetInputValue(static_cast<int16_t>(position));
  RunKey(kScrollKeys[static_cast<size_t>(code)]);
}

void TMainWindow::SetScrollPosition(int position) {
  QSignalBlocker quiet(scroll_bar_);
  scroll_bar_->setValue(std::clamp(position, 0, kScrollRange));
}

void TMainWindow::keyPressEvent(QKeyEvent* event) {
  shell::KeyStroke key = shell::TranslateKeyPress(*event);
  shell::TrackShift(key.shift);
  bool alt_only = (key.shift & zl::kShiftAlt) && !(key.shift & zl::kShiftCtrl);
  // Keys with Alt belong to the menus, except F10 and F6.
  if (alt_only && key.key != shell::kKeyF1 + 9 && key.key != shell::kKeyF1 + 5) {
    event->ignore();
    return;
  }
  if (EvKeyDown(key)) return;
  for (char c : key.chars) EvChar(static_cast<uint8_t>(c));
}

void TMainWindow::keyReleaseEvent(QKeyEvent* event) {
  uint8_t shift = shell::ShiftAfter(*event);
  shell::TrackShift(shift);
  if (event->isAutoRepeat()) return;
  EvKeyUp(shift);
}

void TMainWindow::inputMethodEvent(QInputMethodEvent* event) {
  // Composed text goes to the engine as CP932 bytes, one character message each.
  for (char c : shell::ToCp932(event->commitString())) EvChar(static_cast<uint8_t>(c));
  event->accept();
}

QVariant TMainWindow::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImCursorRectangle) return CaretRect();
  if (query == Qt::ImEnabled) return true;
  return TZLWindow::inputMethodQuery(query);
}

void TMainWindow::wheelEvent(QWheelEvent* event) {
  int notches = event->angleDelta().y() / 120;
  for (int i = 0; i < std::abs(notches) * kWheelLines; ++i) EvVScroll(notches > 0 ? kScrollLineUp : kScrollLineDown, 0);
  event->accept();
}

// ---- focus and the caret ----

void TMainWindow::focusInEvent(QFocusEvent* event) {
  TZLWindow::focusInEvent(event);
  EvSetFocus();
}

void TMainWindow::focusOutEvent(QFocusEvent* event) {
  TZLWindow::focusOutEvent(event);
  EvKillFocus();
}

void TMainWindow::EvSetFocus() {
  if (host::PendingMessage() & 0x8000) return;
  WaitCoreStopped();
  // The engine's keyboard follows the focus between the code pane and the command line.
  if ((kind() == kCommandWindow) == host::CodeCursorActive()) {
    host::ToggleCodeCursor();
    Run();
  }
  g_timer.CaretOwnerWindow = this;
  caret_exists_ = true;
  caret_cell_ = QPoint(-1, -1);
  UpdateCaret();
  if (click_state() == kClickNone) SetCaretVisible(true);
  blink_on_ = true;
  if (QApplication::cursorFlashTime() > 0) blink_->start();
}

void TMainWindow::EvKillFocus() {
  update(CaretRect());
  caret_exists_ = false;
  caret_shown_ = false;
  blink_->stop();
  if (g_timer.CaretOwnerWindow == this) g_timer.CaretOwnerWindow = nullptr;
}

QRect TMainWindow::CaretRect() const {
  return QRect(caret_cell_.x() * char_width(), caret_cell_.y() * line_height(), char_width(), line_height());
}

void TMainWindow::UpdateCaret() {
  if (g_timer.CaretOwnerWindow != this) return;
  const CaretState& caret = host::Caret();
  if (caret.col == -1) return;
  int row;
  if (kind() == kCommandWindow) {
    if (caret.row < host::Screen().SplitRow) return;
    row = caret.row - host::Screen().SplitRow;
  } else {
    if (caret.row > host::Screen().SplitRow) return;
    row = caret.row - 1;
  }
  QPoint cell(caret.col, row);
  if (cell == caret_cell_) return;
  update(CaretRect());
  caret_cell_ = cell;
  blink_on_ = true;
  update(CaretRect());
}

void TMainWindow::SetCaretVisible(bool show) {
  if (g_timer.CaretOwnerWindow != this || click_state() != kClickNone || caret_shown_ == show) return;
  if (show && host::Caret().col == -1) return;
  caret_shown_ = show;
  update(CaretRect());
}

void TMainWindow::PaintOverlay(QPainter& painter) {
  if (!caret_exists_ || !caret_shown_ || !blink_on_ || caret_cell_.x() < 0) return;
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.fillRect(CaretRect(), Qt::white);
}

// ---- painting ----

void TMainWindow::Paint(const QRect& area) {
  if (iconic() || canvas().isNull()) return;
  if (click_state() == kClickActivated) set_click_state(kClickNone);
  int cw = char_width(), lh = line_height();
  int left = area.left() / cw, right = (area.right() + cw) / cw;
  int top = area.top() / lh, bottom = (area.bottom() + lh) / lh;
  if (bottom == rows() + 1) --bottom;
  QPainter painter(&canvas());
  PaintConsoleCells(this, painter, left, top, right, bottom);
  // What the cells do not cover shows the background.
  const ScreenState& s = host::Screen();
  int shown_rows = std::min(rows(), kind() == kCommandWindow ? s.ConsoleLastRow - s.SplitRow : s.SplitRow - 2);
  int shown_columns = std::min<int>(columns(), s.ConsoleColumns);
  QRegion rest = QRegion(ClientRect()) - QRegion(0, 0, shown_columns * cw, std::max(0, shown_rows) * lh);
  for (const QRect& r : rest) FillBackground(painter, r);
}

// ---- commands ----

bool TMainWindow::ExecuteCommand(int id) {
  return shell::ExecuteFromTable<TMainWindow>(kCommands, this, id) || TZLWindow::ExecuteCommand(id);
}

bool TMainWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  return shell::EnableFromTable<TMainWindow>(kCommands, this, id, state) || TZLWindow::EnableCommand(id, state);
}

void TMainWindow::FindStringCommand() {
  if (host::TargetRunning()) {
    host::ReportNotAvailable();
    return;
  }
  host::SetDetailInput("\x11\x06");  // Ctrl+Q Ctrl+F: the engine's find keys
}

void TMainWindow::FindNextCommand() {
  if (host::TargetRunning()) {
    host::ReportNotAvailable();
    return;
  }
  host::SetDetailInput("\x0C");  // Ctrl+L: find next
}

// The engine's find belongs to its code pane: without one the find keys would do nothing.
void TMainWindow::FindStringEnabler(shell::CommandEnabler& state) {
  state.Enable(!host::TargetRunning() && !host::Busy() && host::CodePaneShown());
}

void TMainWindow::FindNextEnabler(shell::CommandEnabler& state) {
  state.Enable(!SearchStrings().isEmpty() && !SearchStrings().front().isEmpty() && !host::TargetRunning() &&
               !host::Busy() && host::CodePaneShown());
}

}  // namespace zl::win
