#include "windows/list_window.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "shell/engine_port.h"

namespace zl::win {

TListWindow::TListWindow(QMdiArea* client, const QString& title, WindowKind kind, int header_rows)
    : TZLWindow(client, title, kind), header_rows_(header_rows) {
  set_header_rows(header_rows);
}

int TListWindow::GetLine(int row, int32_t index, std::string* text) {
  if (port::PendingMessage()) return TZLWindow::GetLine(row, index, text);
  text->clear();
  if (index < 0 || static_cast<uint32_t>(index) >= line_count_) return kNoMoreLines;
  ViewLine line;
  port::ViewLineAt(kind(), static_cast<uint32_t>(index), &line);
  text->assign(line.text.substr(0, kLineBufferBytes));
  if (row == cursor_row_ && row != kSearchRow) return kLineCursor;
  return line.attribute;
}

int TListWindow::FormatLine(int row) {
  std::string text;
  int attribute = GetLine(row, static_cast<int32_t>(top_line_) + row, &text);
  if (attribute == kNoMoreLines) {
    text.clear();
    attribute = kLineNormal;
  }
  // The cursor row is inverted only while the window has the focus.
  if (attribute == kLineCursor && !hasFocus()) attribute = kLineNormal;
  size_t length = std::min(text.size(), static_cast<size_t>(kLineBufferBytes));
  std::copy_n(text.begin(), length, g_line.text.begin());
  // The row's colour runs across the whole width, past the text.
  std::fill(g_line.text.begin() + static_cast<ptrdiff_t>(length), g_line.text.end(), ' ');
  std::fill(g_line.attr.begin(), g_line.attr.end(), static_cast<uint8_t>(attribute));
  g_line.text[static_cast<size_t>(std::min(kLineBufferBytes, std::max(columns(), static_cast<int>(length))))] = 0;
  return static_cast<int>(length);
}

void TListWindow::PaintLine(int row) {
  if (canvas().isNull()) return;
  FormatLine(row);
  {
    QPainter painter(&canvas());
    DrawTextLine(this, painter, nullptr, nullptr, row, row + 1, 0, columns(), 0, false);
  }
  ShowCanvas(QRect(0, row * line_height(), canvas().width(), line_height()));
}

void TListWindow::Paint(const QRect& area) {
  if (canvas().isNull() || iconic()) return;
  {
    QPainter painter(&canvas());
    FillBackground(painter, area);
  }
  int first = std::max(0, area.top() / line_height());
  int last = std::min(rows(), (area.bottom() + line_height()) / line_height());
  for (int row = first; row < last && top_line_ + static_cast<uint32_t>(row) < line_count_; ++row) PaintLine(row);
}

uint32_t TListWindow::RefreshLineCount() {
  port::ViewRefresh(kind());
  return port::ViewLineCount(kind());
}

void TListWindow::Refresh(bool force) {
  line_count_ = RefreshLineCount();
  if (cursor_line() >= line_count_) {
    cursor_row_ = 0;
    if (line_count_ > 0) {
      top_line_ = static_cast<uint32_t>(rows()) > line_count_ ? 0 : line_count_ - static_cast<uint32_t>(rows());
      cursor_row_ = static_cast<int>(line_count_ - 1 - top_line_);
    } else {
      top_line_ = 0;
    }
    force = true;
  }
  (void)force;  // the scroll bar that a forced refresh shows comes with the full base
  Paint(QRect(QPoint(0, 0), canvas().size()));
}

bool TListWindow::CursorDown() {
  if (cursor_line() + 1 >= line_count_) return false;
  if (cursor_row_ >= rows() - 1)
    ++top_line_;
  else
    ++cursor_row_;
  return true;
}

bool TListWindow::CursorUp() {
  if (cursor_row_ > header_rows_) {
    --cursor_row_;
    return false;
  }
  if (top_line_ == 0) return false;
  --top_line_;
  return top_line_ == 0;
}

bool TListWindow::PageDown() {
  if (cursor_row_ == 0 && header_rows_ > 0) cursor_row_ = header_rows_;
  int saved = cursor_row_;
  cursor_row_ = rows() - 1;
  bool moved = false;
  for (int i = header_rows_; i < rows(); ++i) moved |= CursorDown();
  cursor_row_ = std::min(saved, rows() - 1);
  if (cursor_line() >= line_count_ && line_count_ > 0)
    cursor_row_ = static_cast<int>(line_count_ - 1 - top_line_);
  return moved;
}

bool TListWindow::PageUp() {
  int saved = cursor_row_;
  cursor_row_ = header_rows_;
  bool reached_top = false;
  for (int i = header_rows_; i < rows(); ++i) reached_top |= CursorUp();
  cursor_row_ = saved;
  return reached_top;
}

bool TListWindow::EvKeyDown(const shell::KeyStroke& key) {
  if (TZLWindow::EvKeyDown(key)) return true;
  switch (key.key) {
    case shell::kKeyDown:
      CursorDown();
      break;
    case shell::kKeyUp:
      CursorUp();
      break;
    case shell::kKeyPageDown:
      Refresh(PageDown());
      return true;
    case shell::kKeyPageUp:
      Refresh(PageUp());
      return true;
    case shell::kKeyReturn:
      SelectLine();
      return true;
    default:
      return false;
  }
  Paint(QRect(QPoint(0, 0), canvas().size()));
  return true;
}

void TListWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = static_cast<int>(event->position().y()) / line_height();
  if (event->button() != Qt::LeftButton || row < 0 || row >= rows()) return;
  if (top_line_ + static_cast<uint32_t>(row) < line_count_) {
    cursor_row_ = row;
    Paint(QRect(QPoint(0, 0), canvas().size()));
  }
  SelectLine();
}

int TListWindow::GetMinHeight() const {
  int lines = header_rows_ + 2;
  if (line_count_ != 0 && line_count_ < static_cast<uint32_t>(lines)) lines = static_cast<int>(line_count_);
  return lines * line_height();
}

void TListWindow::EvSize(int size_type, QSize size) {
  int old_rows = rows();
  TZLWindow::EvSize(size_type, size);
  if (iconic() || rows() == old_rows) return;
  if (static_cast<uint32_t>(rows()) >= line_count_) {
    cursor_row_ += static_cast<int>(top_line_);
    top_line_ = 0;
  } else if (cursor_row_ >= rows()) {
    top_line_ += static_cast<uint32_t>(cursor_row_ - (rows() - 1));
    cursor_row_ = rows() - 1;
  }
  FitCanvas();
  Refresh(true);
}

}  // namespace zl::win
