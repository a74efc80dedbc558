#include "windows/history_window.h"

#include <QMetaObject>
#include <QPainter>

#include <algorithm>

#include "shell/engine_port.h"
#include "windows/command_dialogs.h"

namespace zl::win {

namespace {

constexpr shell::CommandRow<THistoryWindow> kCommands[] = {
    {kCmdHistoryView, &THistoryWindow::DisplayModeCommand, nullptr},
    {kCmdHistoryTimeTag, &THistoryWindow::TimeTagCommand, &THistoryWindow::TimeTagEnabler},
    {kCmdHistoryJump, &THistoryWindow::JumpCommand, &THistoryWindow::JumpEnabler},
    {kCmdHistorySampling, &THistoryWindow::SamplingCommand, &THistoryWindow::RunningEnabler},
    // The event and trace-mode settings have nothing to set on this probe: they succeed.
    {kCmdEventSettings, &THistoryWindow::SettingsCommand, &THistoryWindow::StoppedEnabler},
    {kCmdTraceModeSettings, &THistoryWindow::SettingsCommand, &THistoryWindow::StoppedEnabler},
};

}  // namespace

THistoryWindow::THistoryWindow(QMdiArea* client, const QString& title) : TZLWindow(client, title, kHistoryWindow) {
  set_header_rows(port::kHistoryHeaderRows);
  port::OpenHistory();
}

THistoryWindow::~THistoryWindow() { port::CloseHistory(); }

int THistoryWindow::GetLine(int row, int32_t index, std::string* text) {
  if (port::PendingMessage()) return TZLWindow::GetLine(row, index, text);
  text->clear();
  // The search walks no frames: it finds nothing here.
  if (row == kSearchRow) return kNoMoreLines;
  return port::HistoryRow(row, text);
}

int THistoryWindow::FormatLine(int row) {
  std::string text;
  int attribute = GetLine(row, row, &text);
  if (attribute == port::kHistoryNothingPainted || attribute == kNoMoreLines) {
    text.clear();
    attribute = kLineNormal;
  }
  return PrepareUniformLine(text, attribute, hasFocus(), columns());
}

void THistoryWindow::PaintLine(int row) {
  if (canvas().isNull()) return;
  FormatLine(row);
  {
    QPainter painter(&canvas());
    DrawTextLine(this, painter, nullptr, nullptr, row, row + 1, 0, columns(), 0, false);
  }
  ShowCanvas(QRect(0, row * line_height(), canvas().width(), line_height()));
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
  ShowCanvas(ClientRect());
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
