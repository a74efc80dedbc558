/*
 * Draws a view's lines as rows on a canvas, with one highlighted cursor row, a scroll bar, keys,
 * mouse and search. A view comes either as numbered lines, where this code holds the position in
 * top_line_ and cursor_row_, or as a PagedView, which holds its own position and is asked to move.
 * Moves change the position first and then either repaint the few rows concerned through
 * ScrollAndRepaint or rebuild the window through Refresh. The drawn_ pair records the position the
 * canvas shows, and Refresh starts from it, so a move must call RecordDrawn before Refresh or it
 * is lost. Hit line numbers count from 1, with 0 for none.
 */
#include "windows/list_window.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

#include "shell/engine_port.h"
#include "windows/window_rows.h"
#include "windows/find_dialog.h"
#include "windows/main_window.h"
#include "windows/pump.h"

namespace zl::win {

namespace {

// Thumb positions run from 0 to this value however long the list is, so the position and the top
// line are converted by proportion.
constexpr int kScrollRange = 1000;
// As the flags of SelectLineAt this says that the point means nothing and the cursor row is to be
// used as it stands.
constexpr int kFromKeyboard = 0xFFFF;
constexpr const char* kBeyondEdge = ">>>";
// A paged view's search counts its lines from here: the cursor's line. Lines before it (a
// search upwards) stay above 0, and a paged view has fewer lines than this on either side.
constexpr int32_t kPageSearchOrigin = 0x40000000;

// Debug keys of PostDebugKey.
constexpr uint16_t kDebugStep = 1, kDebugTrace = 2, kDebugGo = 3, kDebugBreak = 4;

// ExecuteCommand and EnableCommand both search this table first, so a command added here gets its
// action and its enabling together; other numbers go to the base class.
constexpr shell::CommandRow<TListWindow> kCommands[] = {
    {kCmdFind, &TListWindow::FindStringCommand, &TListWindow::FindEnabler},
    {kCmdFindNext, &TListWindow::FindNextCommand, &TListWindow::FindNextEnabler},
};

}  // namespace

int TListWindow::ScrollPositionOf(uint32_t top_line, int rows, uint32_t line_count) {
  uint64_t shown = uint64_t{top_line} + static_cast<uint64_t>(std::max(rows, 0));
  // This return also protects the division: past it the rows are fewer than the lines, so the span
  // is above 0.
  if (shown >= line_count) return kScrollRange;
  uint64_t span = uint64_t{line_count} - static_cast<uint64_t>(std::max(rows, 0));
  return static_cast<int>(uint64_t{top_line} * kScrollRange / span);
}

uint32_t TListWindow::TopLineOfThumb(int position, int rows, uint32_t line_count) {
  if (static_cast<int64_t>(rows) >= int64_t{line_count}) return 0;
  uint64_t span = uint64_t{line_count} - static_cast<uint64_t>(std::max(rows, 0));
  uint64_t at = static_cast<uint64_t>(std::clamp(position, 0, kScrollRange));
  return static_cast<uint32_t>(span * at / kScrollRange);
}

TListWindow::TListWindow(QMdiArea* client, const QString& title, WindowKind kind, int header_rows)
    : TZLWindow(client, title, kind), header_rows_(header_rows), scroll_bar_(new QScrollBar(Qt::Vertical, this)) {
  // A paged view brings its own number of heading rows, replacing the argument, and the cursor
  // starts just below them. Its real line count is taken over by RepaintAll after a paint; until
  // then it counts as 1. OpenPage(true) here is matched by OpenPage(false) in the destructor.
  if (PagedView* page = paged()) {
    header_rows_ = page->HeadingRows();
    cursor_row_ = drawn_cursor_row_ = header_rows_;
    line_count_ = 1;
    page->OpenPage(true);
    scroll_bar_->setRange(0, kScrollRange);
    scroll_bar_->setPageStep(kScrollRange / 10);
    scroll_range_set_ = true;
  }
  set_header_rows(header_rows_);
  scroll_bar_->hide();
  // The list places the thumb itself.
  ConnectScrollBar(scroll_bar_, this, [this](int code, int position) { EvVScroll(code, position); });
}

TListWindow::~TListWindow() {
  if (PagedView* page = paged()) page->OpenPage(false);
}

// A view owned by the window comes first; otherwise the window kind's row names the view, and a
// kind without a row gets kNoView.
ViewSource& TListWindow::view() const {
  if (own_view_) return *own_view_;
  const WindowRow* row = FindWindowRow(kind());
  return host::View(row ? row->view : kNoView);
}

// The area left of the scroll bar. isVisibleTo asks whether the bar would show if this window did,
// so the answer is also right while the window itself is still hidden.
QRect TListWindow::ClientRect() const {
  if (!scroll_bar_->isVisibleTo(this)) return rect();
  return QRect(0, 0, std::max(0, width() - scroll_bar_->sizeHint().width()), height());
}

void TListWindow::resizeEvent(QResizeEvent* event) {
  // The bar is placed at the right edge even while it is hidden, so showing it later needs only
  // setVisible.
  int bar = scroll_bar_->sizeHint().width();
  scroll_bar_->setGeometry(width() - bar, 0, bar, height());
  TZLWindow::resizeEvent(event);
}

// ---- lines ----

int TListWindow::GetLine(int row, int32_t index, std::string* text) {
  PagedView* page = paged();
  // A paged view's search walks its lines from the cursor's (a pending message would
  // otherwise match on every line, without end).
  if (page && row == kSearchRow)
    return page->SearchLine(int64_t{index} - kPageSearchOrigin, text) ? kLineNormal : kNoMoreLines;
  if (host::PendingMessage()) return TZLWindow::GetLine(row, index, text);
  text->clear();
  ViewLine line;
  if (page) {
    // The rows of the page, the cursor's attribute the view's; a row past the end found
    // gets nothing (the page is painted again).
    if (!page->Line(static_cast<uint32_t>(row), &line)) return kNoMoreLines;
    text->assign(line.text.substr(0, kLineBufferBytes));
    return line.attribute;
  }
  // The negative test has to come before the cast, which would turn -1 into a huge line number.
  if (index < 0 || static_cast<uint32_t>(index) >= line_count_) return kNoMoreLines;
  view().Line(static_cast<uint32_t>(index), &line);
  text->assign(line.text.substr(0, kLineBufferBytes));
  // The cursor attribute replaces the line's own only for painting. A search passes kSearchRow and
  // gets the view's attribute.
  if (row == cursor_row_ && row != kSearchRow) return kLineCursor;
  return line.attribute;
}

// Leaves the row's text and attributes in the shared g_line, which PaintLine reads straight
// afterwards, and returns the text length. A row without a line becomes an empty normal line.
int TListWindow::FormatLine(int row) {
  std::string text;
  int attribute = GetLine(row, static_cast<int32_t>(top_line_) + row, &text);
  if (attribute == kNoMoreLines) {
    text.clear();
    attribute = kLineNormal;
  }
  return PrepareUniformLine(text, attribute, Focused(), columns());
}

void TListWindow::PaintLine(int row) {
  if (canvas().isNull()) return;
  int length = FormatLine(row);
  // Stored as row + 1 so that 0 can mean that no cursor row is on the canvas.
  if (g_line.attr[0] == kLineCursor) painted_cursor_row_ = row + 1;
  // The row's cells, attributes and hit: what the drawing below depends on.
  uint32_t line = top_line_ + static_cast<uint32_t>(row) + 1;
  // While GotoLine runs for a new hit, marked_line_ is set and wins; afterwards last_hit_line_
  // keeps the same hit marked in later paints.
  uint32_t hit = marked_line_ ? marked_line_ : last_hit_line_;
  // The key joins characters, attributes, hit, colours and cell size, so a change in one of these
  // makes the row differ from its note. Whatever else comes to affect the drawing must be added
  // here, or a data refresh will leave the old row standing.
  std::string shown_text(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(columns()));
  shown_text.append(reinterpret_cast<const char*>(g_line.attr.data()), static_cast<size_t>(columns()));
  if (hit == line) shown_text += "\n" + std::to_string(marked_column_) + "," + std::to_string(marked_length_);
  for (uint32_t colour : record().colour) shown_text += "\n" + std::to_string(colour);
  shown_text += "\n" + std::to_string(char_width()) + "," + std::to_string(line_height());
  if (keep_unchanged_rows_ && RowShows(row, shown_text)) return;
  NoteShownRow(row, std::move(shown_text));
  {
    // The block ends the painter before ShowCanvas, since a paint device takes one painter at a
    // time.
    QPainter painter(&canvas());
    DrawTextLine(this, painter, nullptr, nullptr, row, row + 1, 0, columns(), 0, false);
    // The rest of the row takes the row's background, so the cursor row is inverted across
    // the whole width.
    uint32_t background = g_line.attr[0] == kLineCursor ? Complement(record().colour[0]) : record().colour[0];
    int right = columns() * char_width();
    if (right < canvas().width())
      painter.fillRect(right, row * line_height(), canvas().width() - right, line_height(), ColourOf(background));
    // The search hit on its line: its characters with text and background swapped, or
    // ">>>" at the right edge when the hit lies beyond it.
    PagedView* page = paged();
    // On a paged view the row number alone does not identify a hit, as another page has the same
    // rows; the page's top must match too.
    if (hit == line && marked_length_ > 0 && (!page || page->PageTop() == hit_page_)) {
      std::string shown;
      int column = ShownColumn(marked_column_);
      if (column >= 0 && column + 1 <= columns() && column < length) {
        // A hit running past the text is cut at its end: column 10 and length 5 in a 12-character
        // line shows two characters.
        int end = std::min<int>(column + marked_length_, length);
        shown.assign(reinterpret_cast<const char*>(g_line.text.data()) + column, static_cast<size_t>(end - column));
      } else {
        // With 80 columns the mark starts at column 77. A hit scrolled out to the left, where the
        // shown column is negative, gets the same mark.
        shown = kBeyondEdge;
        column = columns() < 3 ? 0 : columns() - 3;
      }
      DrawSearchHit(this, painter, row, column, shown);
    }
  }
  ShowCanvas(QRect(0, row * line_height(), canvas().width(), line_height()));
}

void TListWindow::Paint(const QRect& area) {
  if (canvas().isNull() || iconic()) return;
  // QRect's bottom is inclusive, so the end row is rounded up from it: a 48-pixel area at 16
  // pixels a row has bottom 47, and (47 + 16) / 16 = 3 ends the loop after row 2. A row that the
  // area only touches is painted whole.
  int first = std::max(0, area.top() / line_height());
  int last = std::min(rows(), (area.bottom() + line_height()) / line_height());
  PagedView* page = paged();
  // A data refresh of the whole canvas keeps the rows that show their text already.
  const bool keep = keep_unchanged_rows_ && !page && area.contains(QRect(QPoint(0, 0), canvas().size())) &&
                    shown_generation_ == canvas_generation() && shown_rows_.size() == static_cast<size_t>(rows());
  if (!keep) {
    {
      QPainter painter(&canvas());
      FillBackground(painter, area);
    }
    if (area.contains(QRect(QPoint(0, 0), canvas().size()))) {
      // An empty string notes a row known to be blank, while nullopt notes one whose content is
      // unknown. Clearing the whole canvas makes every row blank; a part clearing may cut through
      // rows, so those become unknown.
      shown_rows_.assign(static_cast<size_t>(std::max(rows(), 0)), std::string());
      shown_generation_ = canvas_generation();
    } else {
      for (int row = first; row < last; ++row) NoteShownRow(row, std::nullopt);
    }
    // A data refresh shows only the rows it draws: the cleared ones too.
    if (keep_unchanged_rows_) ShowCanvas(area);
  }
  if (!page) {
    int row = first;
    for (; row < last && top_line_ + static_cast<uint32_t>(row) < line_count_; ++row) PaintLine(row);
    // Rows past the last line are blank.
    for (; keep && row < rows(); ++row) {
      if (RowShows(row, std::string())) continue;
      const QRect band(0, row * line_height(), canvas().width(), line_height());
      {
        QPainter painter(&canvas());
        FillBackground(painter, band);
      }
      NoteShownRow(row, std::string());
      ShowCanvas(band);
    }
    return;
  }
  // From row 0 always: painting the heading places the cursor of a fresh page.
  for (int row = 0; row < last; ++row) {
    PaintLine(row);
    if (!page->TakeRepaint()) continue;
    // A row found the end and moved the page: the whole page again, after this paint
    // (never from inside it).
    if (!repaint_queued_) {
      repaint_queued_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            repaint_queued_ = false;
            RepaintAll();
          },
          Qt::QueuedConnection);
    }
    // The remaining rows are left out because the queued repaint draws the page from its new top.
    break;
  }
}

// Handles rows past the last line too, by blanking them, so callers may pass a row just uncovered
// by scrolling without checking that it has a line. Rows outside the window, such as -1, are
// ignored.
void TListWindow::RepaintRow(int row) {
  if (row < 0 || row >= rows() || canvas().isNull() || iconic()) return;
  if (top_line_ + static_cast<uint32_t>(row) >= line_count_) {
    {
      QPainter painter(&canvas());
      FillBackground(painter, QRect(0, row * line_height(), canvas().width(), line_height()));
    }
    NoteShownRow(row, std::string());
    ShowCanvas(QRect(0, row * line_height(), canvas().width(), line_height()));
    return;
  }
  PaintLine(row);
}

void TListWindow::RepaintAll() {
  // The old highlight counts as gone; PaintLine sets the field again if it draws the cursor row.
  painted_cursor_row_ = 0;
  PagedView* page = paged();
  if (!page) {
    Paint(QRect(QPoint(0, 0), canvas().size()));
    // A data refresh showed the rows it drew.
    if (!keep_unchanged_rows_) ShowCanvas(rect());
    return;
  }
  Paint(QRect(QPoint(0, 0), canvas().size()));
  // The bar came or went: the rows are painted again in the new width.
  if (UpdateScrollBar(false)) Paint(QRect(QPoint(0, 0), canvas().size()));
  // Read only after painting, because painting the page can place its cursor and find its end.
  line_count_ = page->LineCount();
  cursor_row_ = drawn_cursor_row_ = page->CursorRow();
  ShowCanvas(ClientRect());
}

// A refresh that redraws only the rows whose content changed. Paint, PaintLine and RepaintAll read
// the flag, so it must be set just for this call: an ordinary repaint has to draw and show
// everything.
void TListWindow::Repaint() {
  keep_unchanged_rows_ = true;
  Refresh(false);
  keep_unchanged_rows_ = false;
}

// An unknown row equals no text, not even the empty one, so the next refresh draws each row.
// Needed when pixels have moved without their notes.
void TListWindow::ForgetShownRows() { shown_rows_.assign(shown_rows_.size(), std::nullopt); }

// Notes hold only for one canvas generation and one number of rows. When either has changed, all
// rows become unknown before this one is noted.
void TListWindow::NoteShownRow(int row, std::optional<std::string> text) {
  if (shown_generation_ != canvas_generation() || shown_rows_.size() != static_cast<size_t>(std::max(rows(), 0))) {
    shown_rows_.assign(static_cast<size_t>(std::max(rows(), 0)), std::nullopt);
    shown_generation_ = canvas_generation();
  }
  if (row >= 0 && static_cast<size_t>(row) < shown_rows_.size()) shown_rows_[static_cast<size_t>(row)] = std::move(text);
}

bool TListWindow::RowShows(int row, const std::string& text) {
  return shown_generation_ == canvas_generation() && row >= 0 && static_cast<size_t>(row) < shown_rows_.size() &&
         shown_rows_[static_cast<size_t>(row)] == text;
}

void TListWindow::RecordDrawn() {
  drawn_cursor_row_ = cursor_row_;
  drawn_top_line_ = top_line_;
}

// ---- refresh and the scroll bar ----

uint32_t TListWindow::RefreshLineCount() {
  // The view gets the position and may put another in its place, which is then taken over.
  ViewPosition position{top_line_, cursor_row_};
  view().OnRefresh(position);
  // A position the view kept (the Local view's for a function) shown in a window shorter
  // than the one it was kept in: the cursor stays in sight.
  if (rows() > 0 && position.cursor_row >= rows()) {
    position.top_line += static_cast<uint32_t>(position.cursor_row - (rows() - 1));
    position.cursor_row = rows() - 1;
  }
  SetPosition(position.top_line, position.cursor_row);
  return view().LineCount();
}

// Reads the view again, brings the position back inside the list, then settles the scroll bar
// before painting, because the bar's coming or going changes the width. force makes
// UpdateScrollBar decide anew whether the bar is needed.
void TListWindow::Refresh(bool force) {
  if (paged()) {
    RefreshPage();
    return;
  }
  // A move not yet recorded is dropped here.
  cursor_row_ = drawn_cursor_row_;
  top_line_ = drawn_top_line_;
  const uint32_t old_count = line_count_;
  line_count_ = RefreshLineCount();
  // A count that changed may need the bar, or no longer need it, as a size change may;
  // lines that all fit are all shown, the cursor staying on its line.
  if (line_count_ != old_count) {
    force = true;
    if (top_line_ > 0 && line_count_ <= static_cast<uint32_t>(std::max(rows(), 0))) {
      cursor_row_ += static_cast<int>(top_line_);
      top_line_ = 0;
    }
  }
  if (cursor_line() >= line_count_) {
    cursor_row_ = 0;
    if (line_count_ > 0) {
      // The cursor goes to the last line, with the window filled if possible: 50 lines in 20 rows
      // give top 30 and row 19, 5 lines give top 0 and row 4. The comparison keeps the unsigned
      // difference from wrapping below 0.
      top_line_ = static_cast<uint32_t>(rows()) > line_count_ ? 0 : line_count_ - static_cast<uint32_t>(rows());
      cursor_row_ = static_cast<int>(line_count_ - 1 - top_line_);
    } else {
      top_line_ = 0;
    }
    force = true;
  }
  RecordDrawn();
  UpdateScrollBar(force);
  // A whole repaint forgets the last match: a find next starts at the cursor line's start.
  last_match_line = 0;
  RepaintAll();
}

// Returns true when the bar appeared or went, which tells RepaintAll to paint a page again.
// Without force, a list of numbered lines only has its thumb moved.
bool TListWindow::UpdateScrollBar(bool force) {
  if (PagedView* page = paged()) {
    if (iconic()) return false;
    const bool shown = page->ScrollBarShown();
    bool changed = false;
    if (shown != scroll_bar_->isVisibleTo(this)) {
      scroll_bar_->setVisible(shown);
      // The base version is named on purpose: this class's own EvSize would refresh the window and
      // come back here.
      TZLWindow::EvSize(kSizeRefit, ClientRect().size());
      // The sizing above can change the number of rows, so it is limited to what a page may hold
      // before the canvas is fitted.
      FitPageRows();
      FitCanvas();
      changed = true;
    }
    if (shown) {
      // Without the blocker, setValue would signal a change and the thumb's new place could return
      // as a scroll command.
      QSignalBlocker quiet(scroll_bar_);
      scroll_bar_->setValue(page->ScrollPosition());
    }
    return changed;
  }
  bool changed = false;
  if (force) {
    // A window scrolled down keeps its bar even if the remaining lines fit, as the lines above
    // could not be reached by it otherwise.
    bool shown = line_count_ > static_cast<uint32_t>(rows()) || top_line_ > 0;
    if (shown && !scroll_range_set_) {
      scroll_bar_->setRange(0, kScrollRange);
      scroll_bar_->setPageStep(kScrollRange / 10);
      scroll_range_set_ = true;
    }
    if (shown != scroll_bar_->isVisibleTo(this)) {
      scroll_bar_->setVisible(shown);
      // The bar takes its width from the rows' or gives it back: the columns follow.
      if (!iconic()) TZLWindow::EvSize(kSizeRefit, ClientRect().size());
      FitCanvas();
      changed = true;
    }
  }
  if (!scroll_bar_->isVisibleTo(this)) return changed;
  QSignalBlocker quiet(scroll_bar_);
  scroll_bar_->setValue(ScrollPositionOf(top_line_, rows(), line_count_));
  return changed;
}

// ---- the paged form ----

void TListWindow::FitPageRows() { set_grid(columns(), std::clamp(rows(), 1, paged()->MaxPageRows())); }

void TListWindow::RefreshPage() {
  if (iconic()) return;
  // The page must know the window's height before the view is refreshed. The position passed next
  // is a throwaway, because a page keeps its own.
  paged()->SetPageRows(rows());
  ViewPosition page;
  view().OnRefresh(page);
  last_match_line = 0;
  RepaintAll();
}

bool TListWindow::MovePage(PageMove move) {
  if (!paged()->Move(move)) return false;
  RepaintAll();
  return true;
}

bool TListWindow::FindInPage(bool again) {
  PagedView* page = paged();
  page->SetPageRows(rows());
  // Worked out before BeginSearch and the search can change anything. Without an earlier hit,
  // last_hit_line_ is 0 and the left side is -1, which is no row.
  const bool on_hit = static_cast<int>(last_hit_line_) - 1 == page->CursorRow() && hit_page_ == page->PageTop();
  if (!page->BeginSearch()) {
    host::ReportNotAvailable();
    return false;
  }
  // A find next starts behind the last hit only while the cursor is still on it.
  if (!on_hit) last_match_line = 0;
  if (FindInWindow(this, again, kPageSearchOrigin, INT32_MAX) != 1) {
    RepaintAll();  // the search may have learnt how the lines end
    return false;
  }
  page->GoToSearchHit();
  // GoToSearchHit has to come first: the row and page top stored here are those after the cursor
  // has moved to the hit.
  last_hit_line_ = static_cast<uint32_t>(page->CursorRow() + 1);
  hit_page_ = page->PageTop();
  marked_column_ = found_column;
  marked_length_ = match_length;
  // The hit is the cursor's line now: the next find starts one character behind it.
  last_match_line = kPageSearchOrigin + 1;
  RepaintAll();
  return true;
}

void TListWindow::EvVScroll(int code, int position) {
  if (PagedView* page = paged()) {
    if (iconic()) return;
    page->SetPageRows(rows());
    switch (code) {
      // One line: a window with less than a page below moves only its thumb (to the end).
      case kScrollLineUp:
        if (!LineUp()) UpdateScrollBar(false);
        return;
      case kScrollLineDown:
        if (!LineDown()) UpdateScrollBar(false);
        return;
      case kScrollPageUp: page->Move(PageMove::kPageUp); break;
      case kScrollPageDown: page->Move(PageMove::kPageDown); break;
      case kScrollThumbPosition: page->ScrollTo(position); break;
      case kScrollTop: page->ScrollTo(0); break;
      case kScrollBottom: page->ScrollTo(kScrollRange); break;
      default: return;
    }
    // The line steps above return early because MovePage has already repainted; the larger moves
    // are painted here.
    RefreshPage();
    return;
  }
  if (rows() < 1) return;
  // The highest top line that still fills the window: 100 lines in 30 rows give 70, and a list
  // that fits gives 0.
  uint32_t far_top = line_count_ > static_cast<uint32_t>(rows()) ? line_count_ - static_cast<uint32_t>(rows()) : 0;
  bool force = false;
  switch (code) {
    case kScrollLineUp: LineUp(); return;
    case kScrollLineDown: LineDown(); return;
    case kScrollPageUp: force = PageUp(); break;
    case kScrollPageDown: force = PageDown(); break;
    case kScrollThumbPosition: top_line_ = TopLineOfThumb(position, rows(), line_count_); break;
    case kScrollTop: top_line_ = 0; break;
    case kScrollBottom: top_line_ = far_top; break;
    default: return;
  }
  if (static_cast<uint32_t>(rows()) >= line_count_) top_line_ = 0;
  // Without this, Refresh would go back to the position before the scroll.
  RecordDrawn();
  Refresh(force);
}

void TListWindow::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 units for one wheel notch, so -240 scrolls down by twice kWheelLines. Each line
  // goes through EvVScroll, so the wheel keeps the same limits as the scroll bar.
  const int notches = event->angleDelta().y() / 120;
  for (int i = 0; i < std::abs(notches) * kWheelLines; ++i) EvVScroll(notches > 0 ? kScrollLineUp : kScrollLineDown, 0);
  event->accept();
}

// ---- movement ----

bool TListWindow::CursorDown() {
  if (PagedView* page = paged()) return page->Move(PageMove::kCursorDown);
  if (cursor_line() + 1 >= line_count_) return false;
  if (cursor_row_ >= rows() - 1)
    ++top_line_;
  else
    ++cursor_row_;
  return true;
}

// For numbered lines the result is not whether the cursor moved: it is true only when this step
// scrolled the list to its first line. Callers that need to know about movement compare the
// position before and after.
bool TListWindow::CursorUp() {
  if (PagedView* page = paged()) return page->Move(PageMove::kCursorUp);
  if (cursor_row_ > header_rows_) {
    --cursor_row_;
    return false;
  }
  if (top_line_ == 0) return false;
  --top_line_;
  return top_line_ == 0;
}

bool TListWindow::PageDown() {
  if (PagedView* page = paged()) return page->Move(PageMove::kPageDown);
  if (cursor_row_ == 0 && header_rows_ > 0) cursor_row_ = header_rows_;
  int saved = cursor_row_;
  // With the cursor held on the last row, each CursorDown scrolls by one line and stops at the end
  // of the list. In 30 rows without a heading, top 0 and row 5 become top 30 and row 5.
  cursor_row_ = rows() - 1;
  bool moved = false;
  for (int i = header_rows_; i < rows(); ++i) moved |= CursorDown();
  cursor_row_ = std::min(saved, rows() - 1);
  if (cursor_line() >= line_count_ && line_count_ > 0)
    cursor_row_ = static_cast<int>(line_count_ - 1 - top_line_);
  RecordDrawn();
  return moved;
}

bool TListWindow::PageUp() {
  if (PagedView* page = paged()) return page->Move(PageMove::kPageUp);
  int saved = cursor_row_;
  cursor_row_ = header_rows_;
  bool reached_top = false;
  for (int i = header_rows_; i < rows(); ++i) reached_top |= CursorUp();
  cursor_row_ = saved;
  RecordDrawn();
  return reached_top;
}

void TListWindow::DownKey() {
  if (paged()) {
    if (CursorDown()) RepaintAll();
    return;
  }
  CursorDown();
  ScrollAndRepaint(drawn_cursor_row_, drawn_top_line_);
}

void TListWindow::UpKey() {
  if (paged()) {
    if (CursorUp()) RepaintAll();
    return;
  }
  if (CursorUp()) {
    // Reaching the first line takes a forced refresh, since the bar is kept while the list is
    // scrolled and may now be able to go.
    RecordDrawn();
    Refresh(true);
  } else {
    ScrollAndRepaint(drawn_cursor_row_, drawn_top_line_);
  }
}

void TListWindow::ColumnRight() {
  // Zero means the lines have no column cursor, and the key does nothing.
  if (columns_per_line_ == 0) return;
  if (column_cursor_ + 1 < columns_per_line_) {
    ++column_cursor_;
  } else if (CursorDown()) {
    column_cursor_ = 0;
  }
  if (!FitColumns(0)) {
    painted_cursor_row_ = 0;
    ScrollAndRepaint(drawn_cursor_row_, drawn_top_line_);
    RepaintRow(cursor_row_);
  }
}

void TListWindow::ColumnLeft() {
  if (columns_per_line_ == 0) return;
  if (column_cursor_ > 0) {
    --column_cursor_;
  } else {
    uint32_t line = cursor_line();
    CursorUp();
    // The line is compared because CursorUp's result does not tell whether it moved. On the first
    // line the column cursor stays at 0.
    if (cursor_line() != line) column_cursor_ = columns_per_line_ - 1;
  }
  if (!FitColumns(0)) {
    painted_cursor_row_ = 0;
    ScrollAndRepaint(drawn_cursor_row_, drawn_top_line_);
    RepaintRow(cursor_row_);
  }
}

// Brings the canvas from the given drawn position to the current one with few rows painted. If
// only the top changed, the pixels are shifted by one row, so the caller must have moved the top
// by exactly one line; if the cursor row changed, the old and new rows are repainted.
void TListWindow::ScrollAndRepaint(int drawn_cursor_row, uint32_t drawn_top_line) {
  if (line_count_ == 0) return;
  // Cleared before a row is painted, so the rows painted below no longer carry the search hit.
  last_hit_line_ = 0;
  int lh = line_height();
  if (cursor_row_ == drawn_cursor_row && top_line_ != drawn_top_line && !canvas().isNull()) {
    bool back = drawn_top_line > top_line_;
    int edge = back ? header_rows_ : rows() - 1;
    // The old highlight is painted away first, so that it does not move with the pixels.
    if (painted_cursor_row_ && painted_cursor_row_ - 1 != edge) {
      // The old highlight must be painted over with the line it showed, so the old top is put back
      // for a moment. Row -1 keeps GetLine from giving the row the cursor attribute.
      uint32_t top = top_line_;
      top_line_ = drawn_top_line;
      int cursor = cursor_row_;
      cursor_row_ = -1;
      RepaintRow(painted_cursor_row_ - 1);
      cursor_row_ = cursor;
      top_line_ = top;
    }
    if (rows() > header_rows_ + 2) {
      QRect band(0, header_rows_ * lh, canvas().width(), (rows() - header_rows_) * lh);
      // With 16-pixel rows, one heading row and 20 rows, the band starts at pixel 16. Going back
      // moves it down by 16, which uncovers row 1; row 2 is its neighbour and holds an old
      // highlight that stood on the edge.
      canvas().scroll(0, back ? lh : -lh, band);
      ForgetShownRows();
      ShowCanvas(band);
      Scrolled(back);
      // The uncovered row and its neighbour (the cursor row is painted last in any case).
      int uncovered = back ? header_rows_ : rows() - 1;
      int neighbour = back ? uncovered + 1 : uncovered - 1;
      if (uncovered != cursor_row_) RepaintRow(uncovered);
      if (neighbour != cursor_row_) RepaintRow(neighbour);
    } else {
      for (int row = header_rows_; row < rows(); ++row) RepaintRow(row);
    }
    UpdateScrollBar(false);
  } else if (cursor_row_ != drawn_cursor_row && painted_cursor_row_) {
    int old = painted_cursor_row_ - 1;
    int cursor = cursor_row_;
    cursor_row_ = -1;
    RepaintRow(old);
    cursor_row_ = cursor;
  }
  RepaintRow(cursor_row_);
  RecordDrawn();
}

void TListWindow::MoveCursorToRow(int row) {
  if (paged()) return;  // a paged view's cursor moves by its moves alone
  // Kept between the heading and the last row, so the loops below move only within the window and
  // do not scroll. A row past the last line ends at that line, because CursorDown then returns
  // false.
  row = std::clamp(row, header_rows_, rows() - 1);
  while (cursor_row_ < row && CursorDown()) {
  }
  while (cursor_row_ > row && cursor_row_ > header_rows_) CursorUp();
  ScrollAndRepaint(drawn_cursor_row_, drawn_top_line_);
}

void TListWindow::GotoLine() {
  if (marked_line_ == 0) return;
  uint32_t target = marked_line_ - 1;
  uint32_t third = static_cast<uint32_t>(rows() / 3);
  // A target already in sight does not scroll the list; only the old and new cursor rows are
  // painted. cursor_row_ is changed first, so the old row is drawn without its highlight.
  if (target >= top_line_ + static_cast<uint32_t>(header_rows_) && target < top_line_ + static_cast<uint32_t>(rows())) {
    cursor_row_ = static_cast<int>(target - top_line_);
    painted_cursor_row_ = 0;
    RepaintRow(drawn_cursor_row_);
    RepaintRow(cursor_row_);
    RecordDrawn();
    return;
  }
  uint32_t far_top = line_count_ > static_cast<uint32_t>(rows()) ? line_count_ - static_cast<uint32_t>(rows()) : 0;
  top_line_ = target > third ? std::min(target - third, far_top) : 0;
  cursor_row_ = static_cast<int>(target - top_line_);
  RecordDrawn();
  Refresh(false);
}

// Scrolls by one line with the cursor staying on its text line. CursorUp is called from the top
// row to force the scroll; an unchanged top means the list was at its start, and the cursor is put
// back.
bool TListWindow::LineUp() {
  if (paged()) return MovePage(PageMove::kLineUp);
  int old = cursor_row_;
  uint32_t top = top_line_;
  cursor_row_ = header_rows_;
  CursorUp();
  if (top_line_ == top) {
    cursor_row_ = old;
    return false;
  }
  cursor_row_ = std::min(old + 1, rows() - 1);
  // The new cursor row is passed as the drawn one so that the pixel shift is chosen; the old
  // highlight is still found through painted_cursor_row_.
  ScrollAndRepaint(cursor_row_, top);
  TZLWindow::LineUp();
  return true;
}

bool TListWindow::LineDown() {
  if (paged()) return MovePage(PageMove::kLineDown);
  int old = cursor_row_;
  uint32_t top = top_line_;
  cursor_row_ = rows() - 1;
  CursorDown();
  if (top_line_ == top) {
    cursor_row_ = old;
    return false;
  }
  cursor_row_ = std::max(old - 1, header_rows_);
  ScrollAndRepaint(cursor_row_, top);
  TZLWindow::LineDown();
  return true;
}

void TListWindow::EndSelection() {
  cursor_row_ = std::min(cursor_row_, rows() - 1);
  RecordDrawn();
}

// ---- keys ----

bool TListWindow::EvKeyDown(const shell::KeyStroke& key) {
  // The base class has first claim on a key. While a selection window is set, the remaining keys
  // are swallowed.
  if (TZLWindow::EvKeyDown(key)) return true;
  bool ctrl = key.shift & zl::kShiftCtrl, alt = key.shift & zl::kShiftAlt;
  if (g_selection.SelectionWindow) return true;
  switch (key.key) {
    case shell::kKeyHome:
    case shell::kKeyClear:
      if (g_windows.CurrentCodeWindow) ActivateChildWindow(g_windows.CurrentCodeWindow->kind());
      return true;
    // PageUp runs before Refresh and records its position, and its result becomes the force
    // argument.
    case shell::kKeyPageUp: Refresh(PageUp()); return true;
    case shell::kKeyPageDown: Refresh(PageDown()); return true;
    case shell::kKeyLeft: ColumnLeft(); return true;
    case shell::kKeyUp: UpKey(); return true;
    case shell::kKeyRight: ColumnRight(); return true;
    case shell::kKeyDown: DownKey(); return true;
    case shell::kKeyInsert:
      if (ctrl)
        CopyPage(this);
      else
        InsKey();
      return true;
    case shell::kKeyDelete: DelKey(); return true;
    case shell::kKeyReturn: SelectLineAt(kFromKeyboard, QPoint(0, 0)); return true;
    case shell::kKeyEscape: PostDebugKey(kDebugBreak); return true;
    default: break;
  }
  if (key.key >= shell::kKeyF1 && key.key <= shell::kKeyF1 + 9) {
    int n = key.key - shell::kKeyF1 + 1;
    // Alt+F10 opens the context menu just below the cursor row, a third of the way across: with 80
    // columns, at column 27.
    if (n == 10 && alt && !ctrl)
      ShowContextMenu(QPoint((columns() / 3 + 1) * char_width(), (cursor_row_ + 1) * line_height()), false);
    else
      FKey(n);
    return true;
  }
  return false;
}

void TListWindow::FKey(int n) {
  bool ctrl = key_shift() & zl::kShiftCtrl;
  switch (n) {
    case 1: ToggleZoom(); break;
    case 2: CycleChildWindow(ctrl ? 1 : 0); break;
    case 4: EvChar(ctrl ? kCtrlL : kCtrlF); break;
    case 5: PostDebugKey(kDebugGo); break;
    case 8: PostDebugKey(kDebugTrace); break;
    case 10: PostDebugKey(kDebugStep); break;
    default: break;
  }
}

bool TListWindow::EvChar(uint8_t c) {
  if (g_selection.SelectionWindow) return true;
  // The Ctrl+Q prefix lasts for one character: it is read and cleared here, so only a Ctrl+C or
  // Ctrl+R coming directly after it goes to the end or the start instead of turning a page.
  bool quick = quick_prefix_;
  quick_prefix_ = false;
  switch (c) {
    case kCtrlB: CycleChildWindow(1); break;
    case kCtrlO: CycleChildWindow(0); break;
    case kCtrlC:
      if (quick)
        EvVScroll(kScrollBottom, 0);
      else
        Refresh(PageDown());
      break;
    case kCtrlR:
      if (quick)
        EvVScroll(kScrollTop, 0);
      else
        Refresh(PageUp());
      break;
    case kCtrlD: ColumnRight(); break;
    case kCtrlS: ColumnLeft(); break;
    case kCtrlE: UpKey(); break;
    case kCtrlX: DownKey(); break;
    case kCtrlQ: quick_prefix_ = true; break;
    case kCtrlM: SelectLineAt(kFromKeyboard, QPoint(0, 0)); break;
    case kCtrlF:
    case kCtrlL:
      // The same condition as in FindEnabler, tested again because the keys reach the search
      // without passing the command's enabling.
      if (host::TargetRunning()) {
        host::ReportNotAvailable();
        break;
      }
      FindString(c == kCtrlL);
      break;
    default: return false;
  }
  return true;
}

void TListWindow::keyPressEvent(QKeyEvent* event) {
  shell::KeyStroke key = shell::TranslateKeyPress(*event);
  shell::TrackShift(key.shift);
  if (EvKeyDown(key)) return;
  // Control characters come from the key and its modifiers (the platforms differ in text).
  if ((key.shift & zl::kShiftCtrl) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
    // Ctrl+A is 1 and Ctrl+C is 3, the ASCII control codes that EvChar switches on.
    EvChar(static_cast<uint8_t>(event->key() - Qt::Key_A + 1));
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    EvChar(kCtrlM);
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- search ----

bool TListWindow::FindString(bool again) {
  if (paged()) return FindInPage(again);
  if (FindInWindow(this, again, static_cast<int32_t>(cursor_line()), static_cast<int32_t>(line_count_)) != 1)
    return false;
  // The 1-based line found is handed to GotoLine through marked_line_, so the hit is drawn in the
  // same paint that brings it into sight.
  marked_line_ = static_cast<uint32_t>(found_line);
  marked_column_ = found_column;
  marked_length_ = match_length;
  GotoLine();
  // The hit just gone to stays the last match (going there may have repainted the whole).
  last_match_line = found_line;
  // The mark passes to last_hit_line_, which keeps the hit visible until ScrollAndRepaint clears
  // it.
  last_hit_line_ = marked_line_;
  marked_line_ = 0;
  return true;
}

bool TListWindow::ExecuteCommand(int id) {
  return shell::ExecuteFromTable<TListWindow>(kCommands, this, id) || TZLWindow::ExecuteCommand(id);
}

bool TListWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  return shell::EnableFromTable<TListWindow>(kCommands, this, id, state) || TZLWindow::EnableCommand(id, state);
}

void TListWindow::FindStringCommand() { FindString(false); }
void TListWindow::FindNextCommand() { FindString(true); }
void TListWindow::FindEnabler(shell::CommandEnabler& state) { state.Enable(!host::TargetRunning()); }
void TListWindow::FindNextEnabler(shell::CommandEnabler& state) {
  // front() may not be called on an empty list, so the emptiness test has to stand before it.
  state.Enable(!host::TargetRunning() && !SearchStrings().isEmpty() && !SearchStrings().front().isEmpty());
}

// ---- the mouse and the focus ----

void TListWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && click_state() == kClickPressed) {
    // A press and release puts the cursor on the clicked row. Headings and the blank area below
    // the last line are left out.
    int row = static_cast<int>(event->position().y()) / line_height();
    if (row >= header_rows_ && row < rows() && top_line_ + static_cast<uint32_t>(row) < line_count_)
      MoveCursorToRow(row);
  }
  TZLWindow::mouseReleaseEvent(event);
}

void TListWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  SelectLineAt(0, event->position().toPoint());
}

void TListWindow::SelectLineAt(int flags, QPoint at) {
  int row = at.y() / line_height();
  // A double click on a heading row acts on no line.
  if (flags != kFromKeyboard && row < header_rows_) {
    set_click_state(kClickNone);
    return;
  }
  // A double click on another row moves the cursor there first, because SelectLine is given no
  // row.
  if (flags != kFromKeyboard && row != cursor_row_) {
    set_click_state(kClickNone);
    g_selection.SelectionWindow = nullptr;
    if (row >= header_rows_ && row < rows() && top_line_ + static_cast<uint32_t>(row) < line_count_)
      MoveCursorToRow(row);
  }
  set_click_state(kClickNone);
  g_selection.SelectionWindow = nullptr;
  SelectLine();
}

void TListWindow::focusInEvent(QFocusEvent* event) {
  TZLWindow::focusInEvent(event);
  // The cursor row's colours follow the focus.
  if (paged()) {
    if (!iconic() && painted_once()) RepaintAll();
  } else if (painted_cursor_row_ && line_count_ && !iconic()) {
    // The stored number is row + 1; at 0 no cursor row has been drawn and there is nothing to
    // recolour.
    RepaintRow(painted_cursor_row_ - 1);
  }
}

void TListWindow::focusOutEvent(QFocusEvent* event) {
  TZLWindow::focusOutEvent(event);
  if (paged()) {
    if (!iconic() && painted_once()) RepaintAll();
  } else if (painted_cursor_row_ && line_count_ && !iconic()) {
    RepaintRow(painted_cursor_row_ - 1);
  }
}

// ---- size ----

void TListWindow::showEvent(QShowEvent* event) {
  TZLWindow::showEvent(event);
  Refresh(false);
}

// Room for the heading and two lines, or less for a shorter list: with one heading row, a list of
// two lines needs two rows. An empty list still gets the full three.
int TListWindow::GetMinHeight() const {
  if (paged()) return (header_rows_ + 2) * line_height();
  int lines = header_rows_ + 2;
  if (line_count_ != 0 && line_count_ < static_cast<uint32_t>(lines)) lines = static_cast<int>(line_count_);
  return lines * line_height();
}

void TListWindow::EvSize(int size_type, QSize size) {
  int old_rows = rows();
  bool was_iconic = iconic();
  TZLWindow::EvSize(size_type, size);
  if (paged()) {
    if (iconic()) return;
    FitPageRows();
    FitCanvas();
    if (rows() != old_rows) RefreshPage();
    return;
  }
  // A window brought back from an icon is painted again even at its old height: refreshes
  // while it was an icon painted nothing.
  if (iconic() || (rows() == old_rows && !was_iconic)) return;
  // When all lines fit, the top goes to 0 and the cursor row grows by the old top, so top 10 and
  // row 5 become row 15 on the same line.
  if (static_cast<uint32_t>(rows()) >= line_count_) {
    cursor_row_ += static_cast<int>(top_line_);
    top_line_ = 0;
  } else if (cursor_row_ >= rows()) {
    // A window that became too short scrolls just enough to keep the cursor's line on its last
    // row: from 20 rows to 10, top 40 and row 15 become top 46 and row 9.
    top_line_ += static_cast<uint32_t>(cursor_row_ - (rows() - 1));
    cursor_row_ = rows() - 1;
  }
  // Must come before Refresh, which would otherwise restore the position from the old size.
  RecordDrawn();
  FitCanvas();
  FitColumns(1);
  Refresh(true);
}

}  // namespace zl::win
