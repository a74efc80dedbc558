// The Inspect windows in-process on the offscreen platform, over the values fixture loaded
// in the simulated target: what INS opens against gdb's print of the same ELF file, the
// range and change dialogs' effects (also through D in the Command window), the chain of
// windows and its limit, the radix key and the line count remembered for a range.
#include <QComboBox>
#include <QTimer>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <filesystem>
#include <regex>

#include "tests/symbolic/tool_run.h"
#include "tests/windows/window_harness.h"
#include "windows/app.h"
#include "windows/inspect_window.h"
#include "windows/variable_windows.h"

namespace zl::win::test {
namespace {

const std::string kElf = std::string(ZL_VALUE_FIXTURES) + "/gcc-el.elf";

class InspectWindowTest : public WindowTest {
 protected:
  void OpenWithProgram() {
    // The fixture's addresses are all valid on this board.
    WriteFile(QStringLiteral("ZLXQM32X.CFG"), "; every address is valid\n");
    Open("-XG -B40000");
    Command(QString::fromStdString("L " + kElf));
    Settle();
  }

  // INS text: the newest window it opened.
  TInsWindow* Inspect(const std::string& text) {
    const int before = InspectWindowCount();
    Command(QString::fromStdString("INS " + text));
    Settle();
    EXPECT_EQ(InspectWindowCount(), before + 1) << text;
    return InspectWindowAt(InspectWindowCount() - 1);
  }

  // The text of a window's row as the window prepares it for painting.
  static std::string RowText(TInsWindow* window, int row) {
    int length = window->FormatLine(row);
    std::string text(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // The rows of a window's picture whose cells show anything but the background.
  static int RowsDrawn(TInsWindow* window) {
    QImage image = window->grab(window->ClientRect()).toImage();
    const QColor background = ColourOf(window->record().colour[0]);
    int drawn = 0;
    for (int row = 0; row < window->rows(); ++row) {
      bool any = false;
      for (int y = row * window->line_height(); y < (row + 1) * window->line_height() && !any; ++y)
        for (int x = 0; x < image.width() && !any; ++x) any = image.pixelColor(x, y) != background;
      drawn += any ? 1 : 0;
    }
    return drawn;
  }

  // "{1, -2}" from gdb's print as its items.
  static std::vector<std::string> GdbItems(const std::string& expression) {
    zl::test::ToolResult r =
        zl::test::RunTool({"gdb-multiarch", "-nx", "-batch", "-ex", "print " + expression, kElf});
    std::smatch m;
    std::vector<std::string> items;
    std::string out = r.output;
    if (!std::regex_search(out, m, std::regex(R"(\$1 = \{(.*)\})"))) return items;
    std::string list = m[1];
    for (size_t at = 0;;) {
      size_t comma = list.find(", ", at);
      items.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 2;
    }
    return items;
  }
};

#define REQUIRE_FIXTURE()                                                               \
  if (!std::filesystem::exists(kElf) || !zl::test::HaveTool("gdb-multiarch")) \
  GTEST_SKIP() << "the values fixture or gdb-multiarch is missing"

// INS of an int[10] opens one window of 11 lines: the head, then elements 0 to 9 as gdb
// prints them; every line is drawn. The range 3,7 shows elements 3 to 7 in 6 lines and R
// proposes 3,7 again; a changed element shows in the window and in D; a reversed range is
// refused and changes nothing.
TEST_F(InspectWindowTest, AnArraysElementsRangeAndChange) {
  REQUIRE_FIXTURE();
  OpenWithProgram();
  TInsWindow* window = Inspect("gten");
  ASSERT_NE(window, nullptr);
  // The title names the array's address as nm gives it.
  std::smatch address;
  const std::string symbols = zl::test::RunTool({"mipsel-linux-gnu-nm", kElf}).output;
  ASSERT_TRUE(std::regex_search(symbols, address, std::regex("([0-9a-f]{8}) [A-Za-z] gten\n")));
  EXPECT_EQ(window->sub_window()->windowTitle().toStdString(), "ｲﾝｽﾍﾟｸﾄ(@" + address[1].str() + ")");
  ASSERT_EQ(window->lines(), 11u);
  ASSERT_EQ(window->rows(), 11);
  EXPECT_EQ(RowsDrawn(window), 11);
  EXPECT_TRUE(RowText(window, 0).starts_with(" (int [10])gten = @")) << RowText(window, 0);
  const std::vector<std::string> gdb = GdbItems("gten");
  ASSERT_EQ(gdb.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    const std::string row = RowText(window, i + 1);
    EXPECT_TRUE(row.starts_with("  [" + std::to_string(i) + "] = " + gdb[static_cast<size_t>(i)] + " (0x")) << row;
  }

  // The range 2,5 shows what gdb's gten[2]@4 shows.
  EXPECT_EQ(window->ApplyInspectRange(QStringLiteral("2,5")), 1);
  const std::vector<std::string> four = GdbItems("gten[2]@4");
  ASSERT_EQ(four.size(), 4u);
  ASSERT_EQ(window->lines(), 5u);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(RowText(window, i + 1).starts_with("  [" + std::to_string(i + 2) + "] = " + four[static_cast<size_t>(i)]))
        << RowText(window, i + 1);
  EXPECT_EQ(window->ApplyInspectRange(QStringLiteral("3,7")), 1);
  EXPECT_EQ(window->lines(), 6u);
  EXPECT_EQ(window->range_start(), 3);
  const std::vector<std::string> part = GdbItems("gten[3]@5");
  ASSERT_EQ(part.size(), 5u);
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(RowText(window, i + 1).starts_with("  [" + std::to_string(i + 3) + "] = " + part[static_cast<size_t>(i)]))
        << RowText(window, i + 1);
  EXPECT_EQ(RowText(window, 6), "");
  std::unique_ptr<QDialog> range(BuildInspectRangeDialog(window));
  EXPECT_EQ(range->findChild<QComboBox*>(QStringLiteral("ctl100"))->currentText(), QStringLiteral("3,7"));
  // The proposal shows selected: a range typed over it replaces it.
  QString selected;
  QTimer::singleShot(0, [&] {
    selected = range->findChild<QComboBox*>(QStringLiteral("ctl100"))->lineEdit()->selectedText();
    range->reject();
  });
  range->exec();
  EXPECT_EQ(selected, QStringLiteral("3,7"));

  const int beeps = services_.beeps;
  EXPECT_EQ(window->ApplyInspectRange(QStringLiteral("7,3")), 0);
  EXPECT_GT(services_.beeps, beeps);
  EXPECT_EQ(window->lines(), 6u);

  // The cursor is on row 1 (element 3) after the range; two down is element 5.
  window->setFocus();
  QTest::keyClick(window, Qt::Key_Down);
  QTest::keyClick(window, Qt::Key_Down);
  EXPECT_EQ(window->CursorExpression(), "gten[5]");
  EXPECT_EQ(window->ApplyInspectValue(QStringLiteral("1234")), 1);
  EXPECT_TRUE(RowText(window, 3).starts_with("  [5] = 1234 (0x4d2)")) << RowText(window, 3);
  Command(QStringLiteral("D gten+14,gten+17"));
  Settle();
  bool shown = false;
  for (const std::string& row : Rows()) shown |= row.find(" D2 04 00 00 ") != std::string::npos;
  EXPECT_TRUE(shown);
}

// A pointer to a structure opens on its members (gp->n, gp->next); inspecting a member line
// opens the next window of the chain on its expression; four windows, closing the second
// leaves the first; the chain stops at 21 windows with a beep; F5 switches every window's
// radix and leaves the engine's.
TEST_F(InspectWindowTest, TheChainOfWindows) {
  REQUIRE_FIXTURE();
  OpenWithProgram();
  TInsWindow* first = Inspect("gp");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->lines(), 3u);
  EXPECT_EQ(RowText(first, 1), "  (int )n = 1 (0x1)");
  first->setFocus();
  QTest::keyClick(first, Qt::Key_Down);
  QTest::keyClick(first, Qt::Key_Down);
  EXPECT_EQ(first->CursorExpression(), "gp->next");
  // A double click on that line (row 2) inspects it.
  QTest::mouseDClick(first, Qt::LeftButton, Qt::NoModifier,
                     QPoint(3 * first->char_width(), 2 * first->line_height() + first->line_height() / 2));
  ASSERT_EQ(InspectWindowCount(), 2);
  TInsWindow* second = InspectWindowAt(1);
  EXPECT_EQ(second->expression(), "gp->next");
  EXPECT_EQ(RowText(second, 1), "  (int )n = 2 (0x2)");
  QTest::keyClick(second, Qt::Key_Down);
  QTest::keyClick(second, Qt::Key_Return);
  ASSERT_EQ(InspectWindowCount(), 3);
  TInsWindow* third = InspectWindowAt(2);
  EXPECT_EQ(third->expression(), "gp->next->n");
  EXPECT_EQ(third->lines(), 1u);
  // Nothing to inspect on the head row.
  const int beeps = services_.beeps;
  QTest::keyClick(third, Qt::Key_F6);
  EXPECT_EQ(InspectWindowCount(), 3);
  EXPECT_GT(services_.beeps, beeps);
  // Back in the second window: its next line opens a fourth.
  QTest::keyClick(second, Qt::Key_Down);
  EXPECT_TRUE(second->InspectCursorLine());
  ASSERT_EQ(InspectWindowCount(), 4);
  EXPECT_EQ(InspectWindowAt(3)->expression(), "gp->next->next");
  EXPECT_TRUE(InspectWindowAt(3)->sub_window()->windowTitle().contains(
      QRegularExpression(QStringLiteral("^ｲﾝｽﾍﾟｸﾄ\\(@[0-9a-f]{8}\\)$"))))
      << InspectWindowAt(3)->sub_window()->windowTitle().toStdString();

  // F5: hexadecimal everywhere, the engine's radix unchanged.
  const int16_t radix = host::InputRadix();
  QTest::keyClick(first, Qt::Key_F5);
  EXPECT_EQ(g_inspect_windows.InspectRadix, radix == 10 ? 16 : 10);
  EXPECT_EQ(host::InputRadix(), radix);

  second->sub_window()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(InspectWindowCount(), 1);
  EXPECT_EQ(InspectWindowAt(0), first);
  int alive = 0;
  for (QWidget* w : frame_->findChildren<QWidget*>()) alive += dynamic_cast<TInsWindow*>(w) ? 1 : 0;
  EXPECT_EQ(alive, 1);

  // 21 windows at most.
  while (InspectWindowCount() < kMaxInspectWindows) {
    TInsWindow* last = InspectWindowAt(InspectWindowCount() - 1);
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Down);
    QTest::keyClick(last, Qt::Key_Down);
    ASSERT_TRUE(last->InspectCursorLine()) << InspectWindowCount();
  }
  const int before = services_.beeps;
  TInsWindow* last = InspectWindowAt(kMaxInspectWindows - 1);
  QTest::keyClick(last, Qt::Key_Down);
  QTest::keyClick(last, Qt::Key_Down);
  EXPECT_FALSE(last->InspectCursorLine());
  EXPECT_EQ(InspectWindowCount(), kMaxInspectWindows);
  EXPECT_GT(services_.beeps, before);
  // Activating the Command window ends them all.
  frame_->centralWidget()->setFocus();
  g_windows.Client->setActiveSubWindow(Cmd()->sub_window());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(InspectWindowCount(), 0);
}

// The line count a range gave is reused for the same text only while its type is the same:
// a name redefined to a shorter array gets its own count.
TEST_F(InspectWindowTest, ARememberedLineCountNeedsTheSameType) {
  REQUIRE_FIXTURE();
  OpenWithProgram();
  Command(QStringLiteral("#DEFINE ARR gten"));
  TInsWindow* window = Inspect("ARR");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->ApplyInspectRange(QStringLiteral("0,2")), 1);
  CloseInspectWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  window = Inspect("ARR");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->lines(), 4u);
  CloseInspectWindows();
  Command(QStringLiteral("#DEFINE ARR gint4"));
  window = Inspect("ARR");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->lines(), 5u);
  // A single index grows the range to take it in, and puts it at the top.
  window->sub_window()->resize(window->sub_window()->size());
  EXPECT_EQ(window->ApplyInspectRange(QStringLiteral("6")), 1);
  EXPECT_EQ(window->range_start(), 0);
  EXPECT_EQ(window->top_line(), 6u);
  EXPECT_TRUE(RowText(window, 1).starts_with("  [6] = ")) << RowText(window, 1);
}


// F6 on a Watch window's line inspects the line's expression: gten's watch opens an Inspect
// window of its 11 lines; the command line is left as it was.
TEST_F(InspectWindowTest, AWatchLineIsInspected) {
  REQUIRE_FIXTURE();
  WriteFile(QStringLiteral("ZLXQM32X.CFG"), "; every address is valid\n");
  const std::string look = ",[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n";
  Open("-XG -B40000", QSize(760, 420), "Watch Window=[0,0,350,260],0,11" + look);
  auto* watch = dynamic_cast<TWatchWindow*>(WindowOf(kWatchWindow));
  ASSERT_NE(watch, nullptr);
  Command(QString::fromStdString("L " + kElf));
  Command(QStringLiteral("W ?gten"));
  Settle();
  watch->Refresh(true);
  ASSERT_GE(watch->line_count(), 1u);
  watch->setFocus();
  const int before = InspectWindowCount();
  QTest::keyClick(watch, Qt::Key_F6);
  Settle();
  ASSERT_EQ(InspectWindowCount(), before + 1);
  TInsWindow* window = InspectWindowAt(InspectWindowCount() - 1);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->lines(), 11u);
  EXPECT_TRUE(RowText(window, 0).starts_with(" (int [10])gten = @")) << RowText(window, 0);
}

}  // namespace
}  // namespace zl::win::test

namespace zl::win::test {
namespace {

// An Inspect window opened while another window is zoomed is an ordinary child window: the
// zoom ends first, and the new window has its frame and title bar (it can be moved and
// sized) inside the client area, with the program's icon.
TEST_F(InspectWindowTest, OpenedFromAZoomedWindowItHasItsFrame) {
  REQUIRE_FIXTURE();
  OpenWithProgram();
  frame_->client()->setActiveSubWindow(Cmd()->sub_window());
  ToggleZoom();
  QCoreApplication::processEvents();
  ASSERT_TRUE(Cmd()->sub_window()->isMaximized());
  TInsWindow* window = Inspect("gp");
  ASSERT_NE(window, nullptr);
  QCoreApplication::processEvents();
  QMdiSubWindow* sub = window->sub_window();
  EXPECT_FALSE(Cmd()->sub_window()->isMaximized()) << "the zoom stayed";
  EXPECT_FALSE(sub->isMaximized());
  const QRect viewport = frame_->client()->viewport()->rect();
  EXPECT_TRUE(viewport.contains(sub->geometry())) << "outside the client area";
  EXPECT_LT(sub->width(), viewport.width());
  // The title bar above the window's rows, the frame at its sides.
  const QPoint inside = window->mapTo(sub, QPoint(0, 0));
  EXPECT_GT(inside.y(), window->line_height() / 2) << "no title bar";
  EXPECT_GT(inside.x(), 0) << "no frame";
  EXPECT_EQ(sub->windowIcon().pixmap(16).toImage(), FrameIcon().pixmap(16).toImage());
}

}  // namespace
}  // namespace zl::win::test
