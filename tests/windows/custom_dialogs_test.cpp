// The tool-bar customisation and the colour dialog on the offscreen platform: their lists,
// buttons and keys, what OK stores (the tool bar, the layout records through the project
// file's lines), and what the colour sample paints.
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

#include "windows/app.h"
#include "windows/colour_dialog.h"
#include "windows/layout.h"
#include "windows/toolbar_dialog.h"
#include "windows/window_harness.h"

namespace zl::win::test {
namespace {

// Drives both dialogs by control number and checks the records and widgets they leave behind.
// Tests of a whole command queue a script with WithModal, then execute the command on the router;
// the script runs inside the modal dialog and must end it, and the shared project and window state
// is checked afterwards. The other tests build a dialog on the stack, call its methods or move its
// controls, and read its working copy through Definition() or Result(). Colours are 0x00BBGGRR, so
// the red bar sets the lowest byte. S only keeps the tables below short.
constexpr int32_t S = kToolSeparator;

template <typename T = QWidget>
T* Control(QWidget* dialog, int id) {
  // Finds a child by its object name, "ctl" and the number, at whatever depth it sits. The check
  // is EXPECT because ASSERT cannot be used in a function that returns a value, so a missing
  // control is reported here and the caller still gets null.
  T* control = dialog->findChild<T*>(QStringLiteral("ctl%1").arg(id));
  EXPECT_NE(control, nullptr) << "control " << id;
  return control;
}

// Gives the texts in row order, so one comparison covers both the entries and their order.
QStringList Texts(QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

// Runs the modal dialog a command opens with script, which ends it.
template <typename Dialog>
void WithModal(const std::function<void(Dialog*)>& script) {
  // The zero timer only fires once an event loop runs, which here is the dialog's own. WithModal
  // must therefore be called before the command that opens the dialog. The script may capture the
  // test's locals by reference, as the command returns only after the dialog has closed.
  QTimer::singleShot(0, [script] {
    auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    script(dialog);
  });
}

using DialogTest = WindowTest;

TEST_F(DialogTest, ToolBarResetAndOkGiveTheDefaultButtons) {
  Open();
  // Starts from a bar that differs from the default, so that the reset has something to change.
  g_project.ToolBarDefinition = {406, 24310};
  frame_->app().RebuildToolBar();
  QStringList shown;
  // The reset list is copied out to shown, because the dialog's controls can no longer be read
  // once the command has returned.
  WithModal<ToolBarDialog>([&](ToolBarDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("ﾂｰﾙﾊﾞｰの設定"));
    EXPECT_EQ(Texts(Control<QListWidget>(d, 102)), (QStringList{QStringLiteral("ﾛｰﾄﾞ"), QStringLiteral("終了")}));
    QStringList available = Texts(Control<QListWidget>(d, 101));
    EXPECT_EQ(available.size(), 29);
    EXPECT_EQ(available.first(), QStringLiteral("- ｾﾊﾟﾚｰﾀ -"));
    // Add, Delete, Up and Down start disabled.
    for (int id : {104, 105, 106, 107}) EXPECT_FALSE(Control(d, id)->isEnabled()) << id;
    // Button 9 asks for help and leaves the dialog open; the topic it asked for is checked after
    // OK.
    Control<QPushButton>(d, 9)->click();
    Control<QPushButton>(d, 103)->click();
    shown = Texts(Control<QListWidget>(d, 102));
    Control<QPushButton>(d, 1)->click();
  });
  frame_->router().Execute(402);
  EXPECT_EQ(shown, (QStringList{"ﾛｰﾄﾞ", "再ﾛｰﾄﾞ", "- ｾﾊﾟﾚｰﾀ -", "実行", "ﾄﾚｰｽ", "ｽﾃｯﾌﾟ", "ﾘﾀｰﾝ", "ﾌﾞﾚｰｸ",
                                "- ｾﾊﾟﾚｰﾀ -", "ｳｫｯﾁ", "ｲﾝｽﾍﾟｸﾄ", "- ｾﾊﾟﾚｰﾀ -", "ﾋﾝﾄ", "- ｾﾊﾟﾚｰﾀ -", "ﾊﾞｰ位置"}));
  // OK must store the command numbers themselves, separators included, and not just show the right
  // texts.
  EXPECT_EQ(g_project.ToolBarDefinition, std::vector<int32_t>(kDefaultToolButtons.begin(), kDefaultToolButtons.end()));
  EXPECT_EQ(services_.help, std::vector<int>{1015});
  // The bar itself was rebuilt: its buttons are the default's commands.
  QList<QAction*> actions = frame_->app().tool_bar()->actions();
  // ASSERT, because the loop below indexes actions by the default's positions.
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(kDefaultToolButtons.size()));
  for (size_t i = 0; i < kDefaultToolButtons.size(); ++i) {
    // A separator has no router action to compare with. For the other entries the bar must hold
    // the router's own QAction, so that enabling and triggering need no copying.
    if (kDefaultToolButtons[i] == S) EXPECT_TRUE(actions[i]->isSeparator()) << i;
    else EXPECT_EQ(actions[i], frame_->router().Action(kDefaultToolButtons[i])) << i;
  }

  // Cancel leaves the definition as it was.
  WithModal<ToolBarDialog>([](ToolBarDialog* d) {
    // The definition already equals the default here, so a reset alone could not show a change
    // leaking through Cancel; the check depends on the Delete that follows.
    Control<QPushButton>(d, 103)->click();
    d->Delete();
    Control<QPushButton>(d, 2)->click();
  });
  frame_->router().Execute(402);
  EXPECT_EQ(g_project.ToolBarDefinition, std::vector<int32_t>(kDefaultToolButtons.begin(), kDefaultToolButtons.end()));
}

// A command placed twice shows two buttons, and the second one follows and runs the command.
TEST_F(DialogTest, ACommandPlacedTwiceShowsTwoButtons) {
  Open();
  // Command 406 stands on both sides of another one. A widget holds a given QAction only once and
  // adding it again just moves it, so the second place needs an action of its own.
  g_project.ToolBarDefinition = {406, 24310, 406};
  frame_->app().RebuildToolBar();
  QToolBar* bar = frame_->app().tool_bar();
  const QList<QAction*> actions = bar->actions();
  ASSERT_EQ(actions.size(), 3);
  QWidget* first = bar->widgetForAction(actions[0]);
  QWidget* second = bar->widgetForAction(actions[2]);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(actions[2]->text(), actions[0]->text());
  // The state is changed on the router's action only; the second button has to pick it up from
  // there.
  frame_->router().Action(406)->setEnabled(false);
  EXPECT_FALSE(actions[2]->isEnabled());
  frame_->router().Action(406)->setEnabled(true);
  int triggered = 0;
  // Counts on the router's action, not on the button, so the count shows that the second button
  // passes its trigger on, exactly once.
  QObject::connect(frame_->router().Action(406), &QAction::triggered, [&] { ++triggered; });
  services_.file_name.clear();  // the load dialog answers Cancel
  actions[2]->trigger();
  EXPECT_EQ(triggered, 1);
  // Built again, the bar holds the same buttons.
  frame_->app().RebuildToolBar();
  // The bar pointer was fetched before the rebuild, so this relies on RebuildToolBar refilling the
  // same QToolBar. A count above 3 would mean that old actions were left in it.
  EXPECT_EQ(bar->actions().size(), 3);
}

// In the available list row 0 is the separator, and rows 1, 2 and 3 are 406, 407 and 411. In the
// first case 407 from row 2 goes in behind row 0 of {406, 411}, giving {406, 407, 411} with the
// new row 1 chosen.
TEST_F(DialogTest, ToolBarEditing) {
  enum Op { kAdd, kDelete, kUp, kDown };
  struct Case {
    const char* what;
    std::vector<int32_t> start;
    int definition_row;  // -1: none chosen
    int available_row;   // -1: none chosen
    Op op;
    std::vector<int32_t> result;
    // The row chosen after the operation. It follows the item that was added or moved; after a
    // delete the index stays, unless the last item went, and then it drops by one.
    int row_after;
  } cases[] = {
      {"add behind the chosen item", {406, 411}, 0, 2, kAdd, {406, 407, 411}, 1},
      {"add a separator at the end", {406, 411}, 1, 0, kAdd, {406, 411, S}, 2},
      {"add without a chosen item appends", {406}, -1, 3, kAdd, {406, 411}, 1},
      {"add with nothing available chosen", {406}, 0, -1, kAdd, {406}, 0},
      {"delete chooses the next", {406, 407, 411}, 1, 0, kDelete, {406, 411}, 1},
      {"delete of the last chooses the new last", {406, 407, 411}, 2, 0, kDelete, {406, 407}, 1},
      {"the only item stays", {406}, 0, 0, kDelete, {406}, 0},
      {"up", {406, 407, 411}, 2, 0, kUp, {406, 411, 407}, 1},
      {"up at the top", {406, 407}, 0, 0, kUp, {406, 407}, 0},
      {"down", {406, 407, 411}, 0, 0, kDown, {407, 406, 411}, 1},
      {"down at the bottom", {406, 407}, 1, 0, kDown, {406, 407}, 1},
  };
  for (const Case& c : cases) {
    // Each case gets a new dialog, so no selection carries over. The operations are called
    // directly and so must cope by themselves with a missing choice or an end of the list,
    // whatever the buttons would allow.
    ToolBarDialog d(nullptr, c.start);
    auto* definition = Control<QListWidget>(&d, 102);
    auto* available = Control<QListWidget>(&d, 101);
    // Both rows are set before the operation, which works from the current rows; -1 clears the
    // choice.
    definition->setCurrentRow(c.definition_row);
    available->setCurrentRow(c.available_row);
    switch (c.op) {
      case kAdd: d.Add(); break;
      case kDelete: d.Delete(); break;
      case kUp: d.Up(); break;
      case kDown: d.Down(); break;
    }
    EXPECT_EQ(d.Definition(), c.result) << c.what;
    EXPECT_EQ(definition->currentRow(), c.row_after) << c.what;
  }
}

TEST_F(DialogTest, ToolBarButtonsFollowTheFocusedListAndTheSixtyFourthAddIsRefused) {
  // One entry short of the limit: kToolBarSlots is 63, so the list starts with 62.
  std::vector<int32_t> full(kToolBarSlots - 1, 406);
  ToolBarDialog d(nullptr, full);
  d.show();
  auto* definition = Control<QListWidget>(&d, 102);
  auto* available = Control<QListWidget>(&d, 101);
  // Names the list that counts as focused directly, so the test does not depend on the platform
  // giving real keyboard focus. The cast needs both lists to be created as ToolListBox.
  d.UpdateButtons(static_cast<ToolListBox*>(available));
  EXPECT_TRUE(Control(&d, 104)->isEnabled());
  EXPECT_FALSE(Control(&d, 105)->isEnabled());
  EXPECT_EQ(Control<QLabel>(&d, 100)->text(), QStringLiteral("ｾﾊﾟﾚｰﾀ"));
  // Choosing another row must refresh the hint text without a further UpdateButtons call.
  available->setCurrentRow(1);
  EXPECT_EQ(Control<QLabel>(&d, 100)->text(), QStringLiteral("ﾌﾟﾛｸﾞﾗﾑをﾛｰﾄﾞします"));
  Control<QPushButton>(&d, 104)->click();  // the 63rd entry
  EXPECT_EQ(d.Definition().size(), kToolBarSlots);
  // A disabled button would swallow the click. The one beep counted below shows that the click got
  // through and that the add itself refused, while the 63rd add made no sound.
  Control<QPushButton>(&d, 104)->click();  // the 64th: refused
  EXPECT_EQ(d.Definition().size(), kToolBarSlots);
  EXPECT_EQ(services_.beeps, 1);

  // With the definition list in focus Add goes off and Delete comes on; Up and Down then depend on
  // the chosen row.
  d.UpdateButtons(static_cast<ToolListBox*>(definition));
  definition->setCurrentRow(0);
  EXPECT_FALSE(Control(&d, 104)->isEnabled());
  EXPECT_TRUE(Control(&d, 105)->isEnabled());
  EXPECT_FALSE(Control(&d, 106)->isEnabled());  // the first cannot go up
  EXPECT_TRUE(Control(&d, 107)->isEnabled());
  definition->setCurrentRow(definition->count() - 1);
  EXPECT_TRUE(Control(&d, 106)->isEnabled());
  EXPECT_FALSE(Control(&d, 107)->isEnabled());
}

TEST_F(DialogTest, ToolBarListKeys) {
  ToolBarDialog d(nullptr, {406, 407, 411, 413});
  // A low window, so that a page is shorter than the list and paging can be told from a jump to
  // the end.
  d.resize(500, 200);
  d.show();
  auto* definition = Control<QListWidget>(&d, 102);
  auto* available = Control<QListWidget>(&d, 101);
  definition->setCurrentRow(1);
  QTest::keyClick(definition, Qt::Key_G, Qt::ControlModifier);  // deletes
  EXPECT_EQ(d.Definition(), (std::vector<int32_t>{406, 411, 413}));
  // The same list class serves both sides, so a delete key in the available list must leave its 29
  // items alone.
  QTest::keyClick(available, Qt::Key_Delete);  // nothing in the available list
  EXPECT_EQ(available->count(), 29);
  // Ctrl+C pages down by the items that fit, Ctrl+R back; Ctrl+X and Ctrl+E move by one.
  available->setCurrentRow(0);
  // Items are 30 pixels high and a page is at least one item: a viewport of 130 pixels gives a
  // page of 4.
  int page = std::max(1, available->viewport()->height() / 30);
  QTest::keyClick(available, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(available->currentRow(), std::min(page, 28));
  QTest::keyClick(available, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(available->currentRow(), 0);
  QTest::keyClick(available, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(available->currentRow(), 1);
  QTest::keyClick(available, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(available->currentRow(), 0);
  // Forty pages pass the last row, 28, even if a page is a single item.
  for (int i = 0; i < 40; ++i) QTest::keyClick(available, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(available->currentRow(), 28);  // clamped at the last
  QTest::keyClick(definition, Qt::Key_C, Qt::ControlModifier);
  // Three items are left after the delete, with row 1 chosen, so a page of any size ends on row 2.
  EXPECT_EQ(definition->currentRow(), 2);
}

// ---- the colour dialog ----

ColourDialog::Records SomeRecords() {
  // Background and text differ from record to record, so a colour copied from the wrong window
  // shows up. Record 1 has background 0xFFFFFE and text 0x000001; record 11 has 0xFFFFF4 and
  // 0x00000B. The third colour is the same in all of them.
  ColourDialog::Records r;
  for (int k = 0; k < ColourDialog::kCopiedRecords; ++k) r[k].colour = {0x00FFFFFFu - k, 0x000000u + k, 0x00800000u};
  return r;
}

// The colour dialog's last item: the Code windows' line numbers, behind two items of each
// window row that lists a text item.
int LineNumbersItem() {
  // Counted from the table and not fixed: with 12 such rows the pairs take items 0 to 23 and the
  // line numbers are item 24.
  return 2 * static_cast<int>(std::count_if(WindowRows().begin(), WindowRows().end(),
                                            [](const WindowRow& row) { return row.colour_item; }));
}

TEST_F(DialogTest, ColourListBarsAndItems) {
  ColourDialog d(nullptr, SomeRecords(), kCode1Window);
  auto* list = Control<QListWidget>(&d, 103);
  const int numbers = LineNumbersItem();
  ASSERT_EQ(list->count(), numbers + 1);
  ASSERT_GE(numbers, 24);
  // The second Code window has no item of its own; opening from it chooses the shared Code pair.
  EXPECT_EQ(list->currentRow(), 22);  // opened from the second Code window: "Code Window"
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Watch Window"));
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("Watch Text"));
  EXPECT_EQ(list->item(23)->text(), QStringLiteral("Code Text"));
  EXPECT_EQ(list->item(numbers)->text(), QStringLiteral("Code Line No."));
  // The part is the index into a record's colours: 0 background, 1 text, 2 line numbers. Row 5 is
  // the text of the third pair, so kind 2 and part 1; the last row is the Code window's third
  // colour.
  struct Item {
    int row, kind, part;
  } items[] = {{0, 0, 0}, {1, 0, 1}, {5, 2, 1}, {22, 11, 0}, {23, 11, 1}, {numbers, 11, 2}};
  for (const Item& i : items) {
    list->setCurrentRow(i.row);
    EXPECT_EQ(d.kind(), i.kind) << i.row;
    EXPECT_EQ(d.part(), i.part) << i.row;
  }

  // The bars show the chosen colour; their steps are 1 and 16 within 0 to 255.
  list->setCurrentRow(2);  // Memory Window background 0xFFFFFE
  auto* red = Control<QScrollBar>(&d, 100);
  auto* green = Control<QScrollBar>(&d, 101);
  auto* blue = Control<QScrollBar>(&d, 102);
  EXPECT_EQ(red->value(), 0xFE);
  EXPECT_EQ(green->value(), 0xFF);
  // A step past an end is clamped: 250 + 16 stops at 255 and 10 - 16 at 0, while 100 + 16 gives
  // 116.
  struct Step {
    int from;
    QAbstractSlider::SliderAction action;
    int to;
  } steps[] = {
      {250, QAbstractSlider::SliderPageStepAdd, 255}, {10, QAbstractSlider::SliderPageStepSub, 0},
      {100, QAbstractSlider::SliderPageStepAdd, 116}, {100, QAbstractSlider::SliderSingleStepSub, 99},
      {255, QAbstractSlider::SliderSingleStepAdd, 255}, {0, QAbstractSlider::SliderSingleStepSub, 0},
      {77, QAbstractSlider::SliderToMinimum, 0},       {77, QAbstractSlider::SliderToMaximum, 255},
  };
  for (const Step& s : steps) {
    red->setValue(s.from);
    red->triggerAction(s.action);
    EXPECT_EQ(red->value(), s.to) << s.from << " action " << s.action;
  }
  red->setValue(0x12);
  green->setValue(0x34);
  blue->setValue(0x56);
  // Red is the low byte: 0x12, 0x34 << 8 and 0x56 << 16 make 0x563412. Result() must already
  // contain it, although no other item has been chosen since.
  EXPECT_EQ(d.colour(), 0x563412u);
  EXPECT_EQ(d.Result()[kMemoryWindow].colour[0], 0x563412u);
  Control<QPushButton>(&d, 9)->click();
  EXPECT_EQ(services_.help, std::vector<int>{1056});
}

TEST_F(DialogTest, CodeColoursReachTheWindowsThatShareThem) {
  ColourDialog::Records start = SomeRecords();
  {
    // The Code line numbers: both Code windows, the Command and the History window.
    ColourDialog d(nullptr, start, kCodeWindow);
    Control<QListWidget>(&d, 103)->setCurrentRow(LineNumbersItem());
    // Only the low byte changes, 0x800000 to 0x800011. The Watch window has the same third colour
    // at the start and must keep it.
    Control<QScrollBar>(&d, 100)->setValue(0x11);
    ColourDialog::Records r = d.Result();
    for (int kind : {kCodeWindow, kCode1Window, kCommandWindow, kHistoryWindow})
      EXPECT_EQ(r[kind].colour[2], 0x00800011u) << kind;
    EXPECT_EQ(r[kWatchWindow].colour[2], 0x00800000u);
  }
  {
    // Code's background changed, then another window chosen: the second Code window follows
    // all the same, and the other kind's change is kept too.
    ColourDialog d(nullptr, start, kCodeWindow);
    // Blue is the top byte, so Code's 0xFFFFF4 becomes 0x20FFF4.
    Control<QScrollBar>(&d, 102)->setValue(0x20);
    Control<QListWidget>(&d, 103)->setCurrentRow(0);
    Control<QScrollBar>(&d, 100)->setValue(0x33);
    ColourDialog::Records r = d.Result();
    EXPECT_EQ(r[kCodeWindow].colour[0], 0x0020FFF4u);
    EXPECT_EQ(r[kCode1Window].colour[0], 0x0020FFF4u);
    // The two text colours differ at the start, so equality shows that the second Code window
    // takes over the whole set and not just the changed background.
    EXPECT_EQ(r[kCode1Window].colour[1], r[kCodeWindow].colour[1]);
    EXPECT_EQ(r[kWatchWindow].colour[0], 0x00FFFF33u);
  }
  {
    // Untouched Code colours leave the second Code window its own.
    ColourDialog d(nullptr, start, kWatchWindow);
    Control<QScrollBar>(&d, 100)->setValue(1);
    // The two Code records differ at the start, so sharing them without a change to Code would be
    // seen here.
    EXPECT_EQ(d.Result()[kCode1Window].colour, start[kCode1Window].colour);
  }
}

TEST_F(DialogTest, TheSamplePaintsTheChosenColours) {
  ColourDialog::Records records = SomeRecords();
  // Bytes that all differ, so that swapped red and blue would be noticed: 0x102030 is red 0x30,
  // green 0x20, blue 0x10.
  records[kStackWindow].colour = {0x00102030, 0x00F0F0F0, 0};
  ColourDialog d(nullptr, records, kStackWindow);
  d.show();
  QWidget* sample = Control(&d, 104);
  QImage image = sample->grab().toImage();
  QFontMetrics caption(sample->font());
  // The sample has a caption band one and a half font heights tall, and its text lines start one
  // pixel below it. The points are worked out from the font heights because these depend on the
  // fonts installed.
  int band = caption.height() * 3 / 2;
  int line = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).height();
  int x = image.width() - 4;  // right of the text: the line's background
  EXPECT_EQ(image.pixelColor(x, band + 1 + line / 2), QColor(0x30, 0x20, 0x10));
  // The third line shows the inverted background: 0x102030 becomes 0xEFDFCF, which is red 0xCF,
  // green 0xDF, blue 0xEF.
  EXPECT_EQ(image.pixelColor(x, band + 1 + 2 * line + line / 2), QColor(0xCF, 0xDF, 0xEF));  // the cursor line inverted
  EXPECT_EQ(image.pixelColor(x, band / 2), d.palette().color(QPalette::Active, QPalette::Highlight));
}

TEST_F(DialogTest, ColoursSurviveTheProjectFileAndOkRepaints) {
  Open();
  WithModal<ColourDialog>([](ColourDialog* d) {
    // Row 7 is the text item of the fourth pair. Its change must outlast the move to the line
    // numbers below, as OK stores both.
    Control<QListWidget>(d, 103)->setCurrentRow(7);  // Stack Text
    Control<QScrollBar>(d, 100)->setValue(0x12);
    Control<QScrollBar>(d, 101)->setValue(0x34);
    Control<QScrollBar>(d, 102)->setValue(0x56);
    Control<QListWidget>(d, 103)->setCurrentRow(LineNumbersItem());  // Code Line No.
    Control<QScrollBar>(d, 102)->setValue(0x99);
    Control<QPushButton>(d, 1)->click();
  });
  frame_->router().Execute(400);
  EXPECT_EQ(g_windows.LayoutRecords[kStackWindow].colour[1], 0x563412u);
  uint32_t numbers = g_windows.LayoutRecords[kCodeWindow].colour[2];
  // Only the blue bar was moved for the line numbers, so just the top byte is compared.
  EXPECT_EQ(numbers >> 16, 0x99u);
  EXPECT_EQ(g_windows.LayoutRecords[kCommandWindow].colour[2], numbers);
  // Written as the project file's lines and read back.
  std::string body = KeySectionBody(kSectionSys, LayoutKeys(), g_windows.LayoutRecords, g_project);
  // Read into fresh records, so that a colour missing from the written lines cannot pass as one
  // that was read.
  LayoutRecords read;
  ProjectState state;
  ParseKeySection(body, LayoutKeys(), true, true, read, state);
  for (const WindowRow& row : WindowRows()) EXPECT_EQ(read[row.kind].colour, g_windows.LayoutRecords[row.kind].colour) << row.kind;
  // Cancel changes nothing.
  LayoutRecords before = g_windows.LayoutRecords;
  WithModal<ColourDialog>([](ColourDialog* d) {
    Control<QScrollBar>(d, 100)->setValue(0);
    Control<QPushButton>(d, 2)->click();
  });
  frame_->router().Execute(400);
  for (const WindowRow& row : WindowRows()) EXPECT_EQ(before[row.kind].colour, g_windows.LayoutRecords[row.kind].colour) << row.kind;
}

}  // namespace
}  // namespace zl::win::test
