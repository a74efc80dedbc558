// The window kinds as rows with their views, and the list window over a view source: what
// it shows, its cursor and page movement, the pending message on every row.
#include <QMdiArea>
#include <QScrollBar>

#include <set>

#include "engine/ports.h"
#include "tests/windows/window_harness.h"
#include "windows/find_dialog.h"
#include "windows/list_window.h"
#include "shell/menu_resource.h"
#include "windows/main_window.h"
#include "windows/window_rows.h"
#include "wiring/subsystems.h"

namespace zl::win::test {
namespace {

// The window rows: each kind once, below the limit, with a title, its own menu, a key of
// its own that begins no other key (a line takes the first key it begins with), a window-bar
// command and places of its own, and a view that exists. Views without a provider are the
// least answer: an empty view that offers and does nothing.
TEST(WindowRows, EveryKindHasItsOwnNumbersAndAView) {
  ResetEverything();
  std::set<int> kinds, commands, tiles, bars;
  std::vector<std::string> keys;
  for (const WindowRow& row : WindowRows()) {
    SCOPED_TRACE(row.kind);
    EXPECT_LT(row.kind, kWindowKindLimit);
    EXPECT_TRUE(kinds.insert(row.kind).second);
    EXPECT_FALSE(shell::String(row.title).isEmpty());
    EXPECT_NE(shell::FindMenu(row.menu), nullptr);
    keys.emplace_back(host::StringBytes(row.key));
    EXPECT_FALSE(keys.back().empty());
    if (row.show_command) EXPECT_TRUE(commands.insert(row.show_command).second);
    if (row.tile_rank >= 0) EXPECT_TRUE(tiles.insert(row.tile_rank).second);
    if (row.bar_rank >= 0) EXPECT_TRUE(bars.insert(row.bar_rank).second);
    EXPECT_LT(row.view, kViewIds);
  }
  keys.emplace_back(host::StringBytes(kStringKeyFrame));
  keys.emplace_back(host::StringBytes(kStringKeyClient));
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = 0; j < keys.size(); ++j)
      if (i != j) EXPECT_FALSE(keys[j].starts_with(keys[i])) << keys[i] << " / " << keys[j];
  ViewLine line{"left over", kLineCursor};
  for (int id : {int{kNoView}, int{kViewIds}, -1}) {
    EXPECT_EQ(host::View(id).LineCount(), 0u) << id;
    EXPECT_FALSE(host::View(id).Line(0, &line)) << id;
    EXPECT_EQ(line.text, "");
    EXPECT_EQ(host::View(id).Actions(0), 0u) << id;
    EXPECT_EQ(host::View(id).Act(0, kViewChange), 1) << id;
  }
  // The target's data have theirs: the Break window's heading line, the registers' lines.
  ASSERT_TRUE(host::View(WindowRowOf(kBreakWindow).view).Line(0, &line));
  EXPECT_EQ(line.text.substr(0, 6), " NO E/");
  EXPECT_GE(host::View(WindowRowOf(kRegisterWindow).view).LineCount(), 35u);
}

// A view of numbered lines, the odd ones in the second colour.
class NumberedView : public ViewSource {
 public:
  explicit NumberedView(uint32_t count) : count_(count) {}
  void set_count(uint32_t count) { count_ = count; }
  uint32_t LineCount() override { return count_; }
  bool Line(uint32_t index, ViewLine* line) override {
    if (index >= count_) return false;
    *line = ViewLine{"line " + std::to_string(index), index % 2 ? kLineSecond : kLineNormal};
    ++asked;
    return true;
  }
  void OnRefresh(ViewPosition&) override { ++refreshes; }
  int asked = 0;
  int refreshes = 0;

 private:
  uint32_t count_;
};

// A view that names each line after its window kind, in the indexed form or in the paged one
// (the page's rows from its first line): what a window over it paints can come from nowhere
// else.
class KindLinesView : public PagedView {
 public:
  KindLinesView(int kind, bool paged) : kind_(kind), paged_(paged) {}
  std::string Text(uint32_t index) const { return "kind " + std::to_string(kind_) + " line " + std::to_string(index); }
  uint32_t LineCount() override { return kLines; }
  bool Line(uint32_t index, ViewLine* line) override {
    if (index >= kLines) return false;
    *line = ViewLine{Text(index), kLineNormal};
    return true;
  }
  PagedView* Paged() override { return paged_ ? this : nullptr; }
  void OpenPage(bool) override {}
  int HeadingRows() override { return 0; }
  void SetPageRows(int) override {}
  int MaxPageRows() override { return static_cast<int>(kLines); }
  int CursorRow() override { return 0; }
  uint64_t PageTop() override { return 0; }
  bool Move(PageMove) override { return false; }
  bool TakeRepaint() override { return false; }
  bool ScrollBarShown() override { return false; }
  int ScrollPosition() override { return 0; }
  void ScrollTo(int) override {}
  void JumpTo(int32_t) override {}
  bool BeginSearch() override { return false; }
  bool SearchLine(int64_t, std::string*) override { return false; }
  bool GoToSearchHit() override { return false; }

 private:
  static constexpr uint32_t kLines = 40;
  int kind_;
  bool paged_;
};

class ListWindowTest : public WindowTest {
 protected:
  void TearDown() override {
    ConnectView(kWatchView, nullptr);
    WindowTest::TearDown();
  }

  // A list window of the Watch kind over view, rows tall.
  TListWindow* Show(ViewSource* view, int rows, int header_rows = 0) {
    ConnectView(kWatchView, view);
    auto* window = new TListWindow(frame_->client(), QStringLiteral("list"), kWatchWindow, header_rows);
    window->sub_window()->show();
    window->sub_window()->resize(400, 100);
    QCoreApplication::processEvents();
    int frame_height = window->sub_window()->height() - window->height();
    window->sub_window()->resize(400, frame_height + rows * window->line_height());
    QCoreApplication::processEvents();
    window->Refresh(true);
    return window;
  }

  static std::string ListRow(TListWindow* window, int row) {
    int length = window->FormatLine(row);
    return std::string(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length));
  }
};

TEST_F(ListWindowTest, ShowsTheViewsLinesAndMovesOverThem) {
  Open();
  NumberedView view(30);
  TListWindow* list = Show(&view, 10);
  ASSERT_EQ(list->rows(), 10);
  EXPECT_EQ(list->line_count(), 30u);
  EXPECT_EQ(ListRow(list, 0), "line 0");
  EXPECT_EQ(ListRow(list, 9), "line 9");

  struct Move {
    const char* what;
    Qt::Key key;
    int times;
    uint32_t top;
    int cursor_row;
  } moves[] = {
      {"down to the last row", Qt::Key_Down, 9, 0, 9},
      {"down on the last row scrolls", Qt::Key_Down, 1, 1, 9},
      {"a page down", Qt::Key_PageDown, 1, 11, 9},
      {"down past the last line stops", Qt::Key_Down, 15, 20, 9},
      {"a page up", Qt::Key_PageUp, 1, 10, 9},
      {"up to the first row", Qt::Key_Up, 9, 10, 0},
      {"a page up from the first page puts the top at 0", Qt::Key_PageUp, 2, 0, 0},
      {"up on the first line stays", Qt::Key_Up, 1, 0, 0},
  };
  for (const Move& m : moves) {
    for (int i = 0; i < m.times; ++i) QTest::keyClick(list, m.key);
    EXPECT_EQ(list->top_line(), m.top) << m.what;
    EXPECT_EQ(list->cursor_row(), m.cursor_row) << m.what;
  }
  // The rows show the lines from the top line; rows past the count are empty.
  for (int i = 0; i < 29; ++i) QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(ListRow(list, 0), "line 20");
  EXPECT_EQ(ListRow(list, 9), "line 29");
  // The data-window refresh tells the view and asks its count again.
  NumberedView shorter(3);
  ConnectView(kWatchView, &shorter);
  list->Repaint();
  EXPECT_EQ(shorter.refreshes, 1);
  EXPECT_EQ(list->top_line(), 0u);
  EXPECT_EQ(list->cursor_row(), 2);  // the cursor stays on a line: the last
  EXPECT_EQ(ListRow(list, 3), "");
}

// Every window kind with a view source paints that source's lines, row for row, in the
// source's form: a window that took its lines from anywhere else would show other text.
TEST_F(ListWindowTest, EveryKindWithAViewSourcePaintsTheSourcesLines) {
  Open();
  for (const WindowRow& row : WindowRows()) {
    if (row.view == kNoView) continue;
    SCOPED_TRACE(row.kind);
    ViewSource* source = ViewRows()[row.view].source;
    KindLinesView view(row.kind, source->Paged() != nullptr);
    ConnectView(row.view, &view);
    auto* window = dynamic_cast<TListWindow*>(CreateWindowOfKind(frame_->client(), row.kind));
    ASSERT_NE(window, nullptr);
    window->sub_window()->show();
    window->sub_window()->resize(500, 100);
    QCoreApplication::processEvents();
    const int frame_height = window->sub_window()->height() - window->height();
    window->sub_window()->resize(500, frame_height + 8 * window->line_height());
    QCoreApplication::processEvents();
    window->Refresh(true);
    ASSERT_GE(window->rows(), 8);
    for (int r = 0; r < window->rows(); ++r) EXPECT_EQ(ListRow(window, r), view.Text(window->top_line() + static_cast<uint32_t>(r))) << r;
    delete window->sub_window();
    ConnectView(row.view, source);
  }
}

// A refresh that changes the line count sets the scroll bar again, as a size change does: a
// view that grows from no lines to two more than the window's rows shows the bar at the data
// windows' refresh, with the cursor line in sight; shrinking to fewer lines hides it.
TEST_F(ListWindowTest, ARefreshThatChangesTheLineCountShowsOrHidesTheScrollBar) {
  Open();
  NumberedView view(0);
  TListWindow* list = Show(&view, 6);
  ASSERT_EQ(list->rows(), 6);
  // Pixels other than the background in the band at the window's right edge where the bar
  // stands (the cursor row, inverted across the width, left out).
  auto bar_pixels = [&] {
    const QImage image = list->grab().toImage();
    const int width = list->scroll_bar()->sizeHint().width();
    int pixels = 0;
    for (int row = 0; row < list->rows(); ++row)
      if (row != list->cursor_row())
        pixels += PixelsOtherThan(image, QRect(image.width() - width, row * list->line_height(), width, list->line_height()),
                                  ColourOf(list->record().colour[0]));
    return pixels;
  };
  EXPECT_EQ(bar_pixels(), 0);
  view.set_count(8);
  list->Repaint();  // the data windows' refresh after a stop
  EXPECT_GT(bar_pixels(), 100) << "no scroll bar for 8 lines in 6 rows";
  EXPECT_LT(list->cursor_row(), list->rows());
  const QImage shown = list->grab(list->ClientRect()).toImage();
  list->FormatLine(0);
  EXPECT_TRUE(PictureRowShows(list, shown, 0, "line 0", g_line.attr[0]));
  // The bar scrolls to the last lines.
  list->EvVScroll(kScrollBottom, 0);
  EXPECT_EQ(list->top_line(), 2u);
  // Fewer lines than rows: all of them shown from the top, the cursor on its line.
  const uint32_t cursor_line = list->cursor_line();
  view.set_count(3);
  list->Repaint();
  EXPECT_EQ(bar_pixels(), 0) << "a scroll bar for 3 lines in 6 rows";
  EXPECT_EQ(list->top_line(), 0u);
  EXPECT_EQ(list->cursor_line(), cursor_line);
}

TEST_F(ListWindowTest, AHeaderRowKeepsTheCursorAndAPendingMessageShowsOnEveryRow) {
  Open();
  NumberedView view(5);
  TListWindow* list = Show(&view, 4, 1);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->cursor_row(), 1);
  QTest::keyClick(list, Qt::Key_Up);
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(list->cursor_row(), 1);  // the header row is never the cursor's
  g_output.pending_message = kMsgBadAddress + 1;
  std::string message(host::StringBytes(kMsgBadAddress + 1));
  for (int row = 0; row < list->rows(); ++row) EXPECT_EQ(ListRow(list, row), message) << row;
  g_output.pending_message = 0;
}

// The cursor row is drawn inverted (the complements of the window's colours) while the
// window has the focus, and as an ordinary row without it; other attributes take the
// line-number colour.
TEST_F(ListWindowTest, TheCursorRowIsInvertedOnlyWithTheFocus) {
  Open();
  NumberedView view(6);
  TListWindow* list = Show(&view, 6);
  const auto& colour = list->record().colour;
  auto background_at = [&](int row) {
    QImage image = list->grab().toImage();
    return image.pixelColor(list->width() - 2, row * list->line_height() + list->line_height() / 2);
  };
  frame_->client()->setActiveSubWindow(list->sub_window());
  list->setFocus();
  QCoreApplication::processEvents();
  ASSERT_TRUE(list->hasFocus());
  list->Refresh(true);
  EXPECT_EQ(background_at(0), ColourOf(Complement(colour[0])));
  EXPECT_EQ(background_at(1), ColourOf(colour[0]));
  Cmd()->setFocus();
  QCoreApplication::processEvents();
  list->Refresh(true);
  EXPECT_EQ(background_at(0), ColourOf(colour[0]));
}

// The scroll bar's arithmetic both ways, with lists longer than 32-bit products allow.
TEST(ListWindowScroll, ThumbAndTopLineCases) {
  struct Case {
    uint32_t lines;
    int rows;
    int thumb;
    uint32_t top;
  } thumbs[] = {
      {1000, 20, 500, 490},
      {1000, 20, 0, 0},
      {1000, 20, 1000, 980},
      {15, 20, 700, 0},  // every line fits: the top stays at 0
      {0x10000000, 20, 1000, 0x10000000 - 20},
      {0x10000000, 20, 500, 134217718},
      {0xFFFFFFFF, 20, 1000, 0xFFFFFFFF - 20},
  };
  for (const Case& c : thumbs)
    EXPECT_EQ(TListWindow::TopLineOfThumb(c.thumb, c.rows, c.lines), c.top) << c.lines << " " << c.thumb;
  Case positions[] = {
      {1000, 20, 500, 490},
      {1000, 20, 1000, 980},
      {1000, 20, 0, 0},
      {1000, 20, 1000, 985},  // the last page shown: the bottom
      {0x10000000, 20, 19, 0x00500000},
      {0x10000000, 20, 1000, 0x10000000 - 20},
      {0xFFFFFFFF, 20, 999, 0xFFFFFFFF - 21},
  };
  for (const Case& c : positions)
    EXPECT_EQ(TListWindow::ScrollPositionOf(c.top, c.rows, c.lines), c.thumb) << c.lines << " " << c.top;
}

// The scroll bar moves the list: the thumb half way down 1000 lines in 20 rows shows line
// 490 at the top; the bar is hidden while every line fits.
TEST_F(ListWindowTest, TheScrollBarMovesTheListAndHidesWhenAllLinesFit) {
  Open();
  NumberedView view(1000);
  TListWindow* list = Show(&view, 20);
  ASSERT_EQ(list->rows(), 20);
  ASSERT_TRUE(list->scroll_bar()->isVisible());
  EXPECT_EQ(list->scroll_bar()->maximum(), 1000);
  list->EvVScroll(kScrollThumbPosition, 500);
  EXPECT_EQ(list->top_line(), 490u);
  EXPECT_EQ(ListRow(list, 0), "line 490");
  EXPECT_EQ(list->scroll_bar()->value(), 500);
  list->EvVScroll(kScrollBottom, 0);
  EXPECT_EQ(ListRow(list, 19), "line 999");
  EXPECT_EQ(list->scroll_bar()->value(), 1000);
  NumberedView few(5);
  ConnectView(kWatchView, &few);
  list->Refresh(true);
  EXPECT_FALSE(list->scroll_bar()->isVisible());
  // The rows take the bar's width back.
  EXPECT_EQ(list->ClientRect().width(), list->width());
  EXPECT_EQ(list->columns(), (list->width() + list->char_width() - 1) / list->char_width());
}

// A cursor move repaints only the rows that changed: at most three lines are asked for,
// also when the list scrolls by one row.
TEST_F(ListWindowTest, ACursorMoveAsksForAtMostThreeLines) {
  Open();
  NumberedView view(100);
  TListWindow* list = Show(&view, 10);
  struct Move {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } moves[] = {
      {"down", Qt::Key_Down, Qt::NoModifier},
      {"down again", Qt::Key_Down, Qt::NoModifier},
      {"up", Qt::Key_Up, Qt::NoModifier},
      {"Ctrl+X down", Qt::Key_X, Qt::ControlModifier},
      {"Ctrl+E up", Qt::Key_E, Qt::ControlModifier},
  };
  for (const Move& m : moves) {
    view.asked = 0;
    QTest::keyClick(list, m.key, m.modifiers);
    EXPECT_LE(view.asked, 3) << m.what;
    EXPECT_GE(view.asked, 1) << m.what;
  }
  while (list->cursor_row() < 9) QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(list->top_line(), 0u);
  view.asked = 0;
  QTest::keyClick(list, Qt::Key_Down);  // on the last row: one row scrolls
  EXPECT_EQ(list->top_line(), 1u);
  EXPECT_LE(view.asked, 3);
  // What the widget shows after the pixel scroll is what a full repaint shows.
  QImage moved = list->grab(list->ClientRect()).toImage();
  list->Refresh(true);
  EXPECT_EQ(moved, list->grab(list->ClientRect()).toImage());
  // Ctrl+Q Ctrl+R goes to the top, Ctrl+Q Ctrl+C to the end.
  QTest::keyClick(list, Qt::Key_Q, Qt::ControlModifier);
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(list->top_line(), 90u);
  QTest::keyClick(list, Qt::Key_Q, Qt::ControlModifier);
  QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(list->top_line(), 0u);
}

// A view with one long line among short ones.
class LongLineView : public ViewSource {
 public:
  uint32_t LineCount() override { return 60; }
  bool Line(uint32_t index, ViewLine* line) override {
    if (index >= 60) return false;
    line->text = index == 40 ? std::string(200, '-') + "needle" : index == 45 ? "a pin here" : "hay";
    line->attribute = kLineNormal;
    return true;
  }
};

// A search goes to its hit a third of the way down and marks it: the hit's cells inverted,
// or ">>>" at the right edge when the hit lies beyond it.
TEST_F(ListWindowTest, AFoundTextIsMarkedOrShownAsArrowsBeyondTheEdge) {
  Open();
  LongLineView view;
  TListWindow* list = Show(&view, 9);
  const auto& colour = list->record().colour;
  auto cell_background = [&](int col, int row) {
    QImage image = list->grab(list->ClientRect()).toImage();
    return image.pixelColor(col * list->char_width() + 1, row * list->line_height() + 1);
  };
  // Without the focus the cursor row is an ordinary row: only the hit is inverted.
  Cmd()->setFocus();
  QCoreApplication::processEvents();
  ASSERT_FALSE(list->hasFocus());
  SearchStrings().prepend(QStringLiteral("needle"));
  ASSERT_TRUE(list->FindString(true));
  EXPECT_EQ(list->cursor_line(), 40u);
  EXPECT_EQ(list->top_line(), 37u);  // 40 - 9 / 3
  int row = list->cursor_row();
  int edge = list->columns() - 3;
  // The hit's cells take the row's text colour as their background.
  EXPECT_EQ(cell_background(edge, row), ColourOf(colour[1]));
  EXPECT_EQ(cell_background(edge + 2, row), ColourOf(colour[1]));
  EXPECT_EQ(cell_background(edge - 1, row), ColourOf(colour[0]));
  SearchStrings().prepend(QStringLiteral("pin"));
  ASSERT_TRUE(list->FindString(true));
  EXPECT_EQ(list->cursor_line(), 45u);
  row = list->cursor_row();
  EXPECT_EQ(cell_background(2, row), ColourOf(colour[1]));
  EXPECT_EQ(cell_background(4, row), ColourOf(colour[1]));
  EXPECT_EQ(cell_background(5, row), ColourOf(colour[0]));
  // Nothing further: the list stays.
  SearchStrings().prepend(QStringLiteral("nowhere"));
  EXPECT_FALSE(list->FindString(true));
  EXPECT_EQ(list->cursor_line(), 45u);
}

}  // namespace
}  // namespace zl::win::test
