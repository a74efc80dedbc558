#include "windows/history_window.h"

#include <QMetaObject>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "shell/engine_port.h"
#include "windows/command_dialogs.h"
#include "windows/find_dialog.h"
#include "windows/main_window.h"

namespace zl::win {

namespace {

constexpr int kScrollRange = 1000;
constexpr const char* kBeyondEdge = ">>>";
// The search counts its lines from here: the cursor's line. Lines before it (a search
// upwards) stay above 0, and the trace has fewer lines than this on either side.
constexpr int32_t kSearchOrigin = 0x40000000;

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

THistoryWindow::THistoryWindow(QMdiArea* client, const QString& title)
    : TZLWindow(client, title, kHistoryWindow), scroll_bar_(new QScrollBar(Qt::Vertical, this)) {
  set_header_rows(port::kHistoryHeaderRows);
  port::OpenHistory();
  scroll_bar_->setRange(0, kScrollRange);
  scroll_bar_->setPageStep(kScrollRange / 10);
  scroll_bar_->hide();
  // The window places the thumb itself.
  ConnectScrollBar(scroll_bar_, this, [this](int code, int position) { EvVScroll(code, position); });
}

THistoryWindow::~THistoryWindow() { port::CloseHistory(); }

QRect THistoryWindow::ClientRect() const {
  if (!scroll_bar_->isVisibleTo(this)) return rect();
  return QRect(0, 0, std::max(0, width() - scroll_bar_->sizeHint().width()), height());
}

void THistoryWindow::resizeEvent(QResizeEvent* event) {
  const int bar = scroll_bar_->sizeHint().width();
  scroll_bar_->setGeometry(width() - bar, 0, bar, height());
  TZLWindow::resizeEvent(event);
}

void THistoryWindow::focusInEvent(QFocusEvent* event) {
  TZLWindow::focusInEvent(event);
  if (!iconic() && painted_once()) PaintAll();
}

void THistoryWindow::focusOutEvent(QFocusEvent* event) {
  TZLWindow::focusOutEvent(event);
  if (!iconic() && painted_once()) PaintAll();
}

int THistoryWindow::GetLine(int row, int32_t index, std::string* text) {
  // The search walks the trace line by line from the cursor's line, to either end (a
  // pending message would otherwise match on every line, without end).
  if (row == kSearchRow)
    return port::HistorySearchLine(int64_t{index} - kSearchOrigin, text) ? kLineNormal : kNoMoreLines;
  if (port::PendingMessage()) return TZLWindow::GetLine(row, index, text);
  text->clear();
  return port::HistoryRow(row, text);
}

int THistoryWindow::FormatLine(int row) {
  std::string text;
  int attribute = GetLine(row, row, &text);
  if (attribute == port::kHistoryNothingPainted || attribute == kNoMoreLines) {
    text.clear();
    attribute = kLineNormal;
  }
  return PrepareUniformLine(text, attribute, Focused(), columns());
}

void THistoryWindow::PaintLine(int row) {
  if (canvas().isNull()) return;
  const int length = FormatLine(row);
  {
    QPainter painter(&canvas());
    DrawTextLine(this, painter, nullptr, nullptr, row, row + 1, 0, columns(), 0, false);
  }
  PaintHit(row, length);
  ShowCanvas(QRect(0, row * line_height(), canvas().width(), line_height()));
}

void THistoryWindow::PaintHit(int row, int length) {
  if (row != hit_row_ || hit_length_ == 0) return;
  const port::HistoryStatus status = port::History();
  if (status.top_frame != hit_top_frame_ || status.top_line != hit_top_line_) return;
  std::string shown;
  int column = hit_column_;
  if (column + 1 <= columns() && column < length) {
    const int end = std::min<int>(column + hit_length_, length);
    shown.assign(reinterpret_cast<const char*>(g_line.text.data()) + column, static_cast<size_t>(end - column));
  } else {
    shown = kBeyondEdge;
    column = columns() < 3 ? 0 : columns() - 3;
  }
  QPainter painter(&canvas());
  DrawSearchHit(this, painter, row, column, shown);
}

void THistoryWindow::Paint(const QRect& area) {
  if (canvas().isNull() || iconic()) return;
  {
    QPainter painter(&canvas());
    FillBackground(painter, area);
  }
  // Row 0 always: painting it sets the cursor of a fresh trace.
  const int last = std::min(rows(), (area.bottom() + line_height()) / line_height());
  for (int row = 0; row < last; ++row) {
    PaintLine(row);
    if (port::TakeHistoryRepaint()) {
      // A row found the end of the trace and moved the page: the whole window again, after
      // this paint (never from inside it).
      if (!repaint_queued_) {
        repaint_queued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
              repaint_queued_ = false;
              PaintAll();
            },
            Qt::QueuedConnection);
      }
      break;
    }
  }
}

void THistoryWindow::PaintAll() {
  Paint(QRect(QPoint(0, 0), canvas().size()));
  // The bar came or went: the rows are painted again in the new width.
  if (UpdateScrollBar()) Paint(QRect(QPoint(0, 0), canvas().size()));
  ShowCanvas(ClientRect());
}

bool THistoryWindow::UpdateScrollBar() {
  if (iconic()) return false;
  const bool shown = port::History().scroll_bar;
  bool changed = false;
  if (shown != scroll_bar_->isVisibleTo(this)) {
    scroll_bar_->setVisible(shown);
    TZLWindow::EvSize(kSizeRefit, ClientRect().size());
    set_grid(columns(), std::clamp(rows(), 1, kHistoryMaxRows));
    FitCanvas();
    changed = true;
  }
  if (shown) {
    QSignalBlocker quiet(scroll_bar_);
    scroll_bar_->setValue(port::HistoryScrollPosition());
  }
  return changed;
}

void THistoryWindow::EvVScroll(int code, int position) {
  if (iconic()) return;
  port::SetHistoryRows(rows());
  switch (code) {
    // One line: a window with less than a page below moves only its thumb (to the end).
    case kScrollLineUp:
      if (!LineUp()) UpdateScrollBar();
      return;
    case kScrollLineDown:
      if (!LineDown()) UpdateScrollBar();
      return;
    case kScrollPageUp: port::HistoryMoveBy(HistoryMove::kPageUp); break;
    case kScrollPageDown: port::HistoryMoveBy(HistoryMove::kPageDown); break;
    case kScrollThumbPosition: port::HistoryScrollTo(position); break;
    case kScrollTop: port::HistoryScrollTo(0); break;
    case kScrollBottom: port::HistoryScrollTo(kScrollRange); break;
    default: return;
  }
  Refresh(1);
}

bool THistoryWindow::FindString(bool again) {
  if (!port::History().trace_shown) {
    port::ReportNotAvailable();
    return false;
  }
  port::SetHistoryRows(rows());
  const port::HistoryStatus before = port::History();
  // A find next starts behind the last hit only while the cursor is still on it.
  if (hit_row_ != before.cursor_row || hit_top_frame_ != before.top_frame || hit_top_line_ != before.top_line)
    last_match_line = 0;
  port::HistoryBeginSearch();
  if (FindInWindow(this, again, kSearchOrigin, kSearchOrigin) != 1) {
    PaintAll();  // the search may have learnt how the trace ends
    return false;
  }
  port::HistoryGoToSearchHit();
  const port::HistoryStatus status = port::History();
  hit_row_ = status.cursor_row;
  hit_top_frame_ = status.top_frame;
  hit_top_line_ = status.top_line;
  hit_column_ = found_column;
  hit_length_ = match_length;
  // The hit is the cursor's line now: the next find starts one character behind it.
  last_match_line = kSearchOrigin + 1;
  PaintAll();
  return true;
}

void THistoryWindow::FindEnabler(shell::CommandEnabler& state) { state.Enable(port::History().trace_shown); }

void THistoryWindow::FindNextEnabler(shell::CommandEnabler& state) {
  state.Enable(port::History().trace_shown && !SearchStrings().isEmpty() && !SearchStrings().front().isEmpty());
}

void THistoryWindow::Refresh(int mode) {
  if (iconic()) return;
  port::SetHistoryRows(rows());
  port::HistoryRefresh(mode);
  last_match_line = 0;
  PaintAll();
}

bool THistoryWindow::LineUp() {
  if (!port::HistoryMoveBy(HistoryMove::kLineUp)) return false;
  PaintAll();
  return true;
}

bool THistoryWindow::LineDown() {
  if (!port::HistoryMoveBy(HistoryMove::kLineDown)) return false;
  PaintAll();
  return true;
}

bool THistoryWindow::EvKeyDown(const shell::KeyStroke& key) {
  if (TZLWindow::EvKeyDown(key)) return true;
  const bool ctrl = key.shift & zl::kShiftCtrl;
  if (key.chars.size() == 1 && (key.chars[0] == kCtrlF || key.chars[0] == kCtrlL)) {
    FindString(key.chars[0] == kCtrlL);
    return true;
  }
  if (key.key == shell::kKeyF1 + 3 && (key.shift & ~zl::kShiftCtrl) == 0) {
    FindString(ctrl);  // F4 finds, Ctrl+F4 finds the next
    return true;
  }
  if (key.shift != 0) return false;
  switch (key.key) {
    case shell::kKeyDown:
      if (port::HistoryMoveBy(HistoryMove::kCursorDown)) PaintAll();
      return true;
    case shell::kKeyUp:
      if (port::HistoryMoveBy(HistoryMove::kCursorUp)) PaintAll();
      return true;
    case shell::kKeyPageDown:
      port::HistoryMoveBy(HistoryMove::kPageDown);
      Refresh(1);
      return true;
    case shell::kKeyPageUp:
      port::HistoryMoveBy(HistoryMove::kPageUp);
      Refresh(1);
      return true;
    case shell::kKeyF1 + 2:
      DisplayModeCommand();
      return true;
    case shell::kKeyF1 + 5:
      JumpCommand();
      return true;
    case shell::kKeyF1 + 6:
      if (port::TargetRunning()) SamplingCommand();
      return true;
    default:
      return false;
  }
}

void THistoryWindow::EvSize(int size_type, QSize size) {
  const int old_rows = rows();
  TZLWindow::EvSize(size_type, size);
  if (iconic()) return;
  set_grid(columns(), std::clamp(rows(), 1, kHistoryMaxRows));
  FitCanvas();
  if (rows() != old_rows) Refresh(1);
}

int THistoryWindow::GetMinHeight() const { return (port::kHistoryHeaderRows + 2) * line_height(); }

bool THistoryWindow::ExecuteCommand(int id) {
  return shell::ExecuteFromTable<THistoryWindow>(kCommands, this, id) || TZLWindow::ExecuteCommand(id);
}

bool THistoryWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  return shell::EnableFromTable<THistoryWindow>(kCommands, this, id, state) || TZLWindow::EnableCommand(id, state);
}

void THistoryWindow::DisplayModeCommand() {
  port::SetHistoryRows(rows());
  port::HistoryToggleDisplayMode();
  PaintAll();
}

void THistoryWindow::TimeTagCommand() {
  port::SetHistoryRows(rows());
  port::HistoryToggleTimeTag();
  PaintAll();
}

void THistoryWindow::JumpCommand() {
  if (port::History().line_count <= 1) return;
  int32_t frame = 0;
  if (!HistoryFrameDialog(this, &frame)) return;
  port::SetHistoryRows(rows());
  port::HistoryJump(frame);
  PaintAll();
}

void THistoryWindow::SamplingCommand() { port::RunGuiOperation("", kOpTraceSampling); }

void THistoryWindow::SettingsCommand() {
  if (port::TargetRunning()) port::ReportNotAvailable();
}

void THistoryWindow::RunningEnabler(shell::CommandEnabler& state) { state.Enable(port::TargetRunning()); }
void THistoryWindow::StoppedEnabler(shell::CommandEnabler& state) { state.Enable(!port::TargetRunning()); }
void THistoryWindow::JumpEnabler(shell::CommandEnabler& state) { state.Enable(port::History().line_count != 1); }
void THistoryWindow::TimeTagEnabler(shell::CommandEnabler& state) { state.Enable(port::History().time_tags_offered); }

QString THistoryWindow::DisplayModeText() {
  return port::String(port::History().display_mode == 1 ? kStringHistoryDisassembly : kStringHistoryDump);
}

QString THistoryWindow::TimeTagText() {
  return port::String(port::History().time_tag ? kStringTimeTagAbsolute : kStringTimeTagRelative);
}

QString THistoryWindow::SamplingText() {
  return port::String(port::History().trace_shown ? kStringHistoryGo : kStringHistoryStop);
}

}  // namespace zl::win
