// The window kinds as rows with their views, and the list window over a view source: what
// it shows, its cursor and page movement, the pending message on every row.
#include <QMdiArea>

#include "engine/ports.h"
#include "tests/windows/window_harness.h"
#include "windows/list_window.h"
#include "windows/window_rows.h"
#include "wiring/subsystems.h"

namespace zl::win::test {
namespace {

// Every window kind has a row with a title and its own menu, and a view: a provider or the
// least answer, which is an empty view that offers and does nothing.
TEST(WindowRows, EveryKindHasATitleAMenuAndAView) {
  ResetEverything();
  ASSERT_EQ(WindowRows().size(), static_cast<size_t>(kWindowKinds));
  ASSERT_EQ(ViewRows().size(), static_cast<size_t>(kWindowKinds));
  for (int kind = 0; kind < kWindowKinds; ++kind) {
    const WindowRow& row = WindowRowOf(kind);
    EXPECT_EQ(row.kind, kind);
    EXPECT_FALSE(port::String(row.title).isEmpty()) << kind;
    EXPECT_EQ(row.menu, kChildMenuBase + kind);
    const ViewRow& view = ViewRows()[static_cast<size_t>(kind)];
    EXPECT_EQ(view.kind, kind);
    EXPECT_EQ(HasViewProvider(kind), view.source != nullptr) << kind;
    if (!view.source) {
      ViewLine line{"left over", kLineCursor};
      EXPECT_EQ(port::ViewLineCount(kind), 0u) << kind;
      EXPECT_FALSE(port::ViewLineAt(kind, 0, &line)) << kind;
      EXPECT_EQ(line.text, "");
      EXPECT_EQ(port::ViewActions(kind, 0), 0u) << kind;
      EXPECT_EQ(port::ViewAct(kind, 0, kViewChange), 1) << kind;
    }
  }
  // The target's data have theirs: the Break window's heading line, the registers' lines.
  ViewLine line;
  ASSERT_TRUE(port::ViewLineAt(kBreakWindow, 0, &line));
  EXPECT_EQ(line.text.substr(0, 6), " NO E/");
  EXPECT_GE(port::ViewLineCount(kRegisterWindow), 35u);
  EXPECT_EQ(port::ViewLineCount(-1), 0u);
  EXPECT_EQ(port::ViewLineCount(kWindowKinds), 0u);
}

// A view of numbered lines, the odd ones in the second colour.
class NumberedView : public ViewSource {
 public:
  explicit NumberedView(uint32_t count) : count_(count) {}
  uint32_t LineCount() override { return count_; }
  bool Line(uint32_t index, ViewLine* line) override {
    if (index >= count_) return false;
    *line = ViewLine{"line " + std::to_string(index), index % 2 ? kLineSecond : kLineNormal};
    ++asked;
    return true;
  }
  void OnRefresh() override { ++refreshes; }
  int asked = 0;
  int refreshes = 0;

 private:
  uint32_t count_;
};

class ListWindowTest : public WindowTest {
 protected:
  void TearDown() override {
    ConnectView(kWatchWindow, nullptr);
    WindowTest::TearDown();
  }

  // A list window of the Watch kind over view, rows tall.
  TListWindow* Show(ViewSource* view, int rows, int header_rows = 0) {
    ConnectView(kWatchWindow, view);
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
  ConnectView(kWatchWindow, &shorter);
  list->Repaint();
  EXPECT_EQ(shorter.refreshes, 1);
  EXPECT_EQ(list->top_line(), 0u);
  EXPECT_EQ(list->cursor_row(), 2);  // the cursor stays on a line: the last
  EXPECT_EQ(ListRow(list, 3), "");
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
  std::string message(port::StringBytes(kMsgBadAddress + 1));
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

}  // namespace
}  // namespace zl::win::test
