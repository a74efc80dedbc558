// The command-building dialogs on the offscreen platform: the combo-history rules, the
// breakpoint text and dialog against the engine's breakpoint table (addresses from nm), the
// expression dialog's whole text, and every dialog's help context through the help spy.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "engine/ports.h"
#include "target/breakpoints.h"
#include "windows/app.h"
#include "windows/colour_dialog.h"
#include "windows/command_dialogs.h"
#include "windows/find_dialog.h"
#include "windows/toolbar_dialog.h"
#include "windows/version.h"
#include "windows/window_harness.h"

namespace zl::win::test {
namespace {

// The id is looked up as the object name "ctl" plus the number, at any depth below the dialog, and
// the child must also be a T. A wrong id or a wrong type records a failure and gives null, and the
// callers use the result at once, so both must match the dialog. In the scripts below, 1 accepts,
// 2 cancels and 9 asks for help.
template <typename T = QWidget>
T* Control(QWidget* dialog, int id) {
  T* control = dialog->findChild<T*>(QStringLiteral("ctl%1").arg(id));
  EXPECT_NE(control, nullptr) << "control " << id;
  return control;
}

// Runs the next modal dialog with script.
void WithModal(const std::function<void(QDialog*)>& script) {
  // The timer fires once an event loop runs, which is the modal dialog's own, so this has to be
  // called before the code that opens the dialog. That code blocks until the script closes the
  // dialog; a script that leaves it open hangs the test. The same blocking keeps the locals
  // captured by reference alive.
  QTimer::singleShot(0, [script] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // A fatal assertion leaves just this lambda; the test that queued the script goes on with its
    // own checks.
    ASSERT_NE(dialog, nullptr);
    script(dialog);
  });
}

// Both ends are included: Numbered(1, 3) is "1", "2", "3". A from above to gives an empty list.
QStringList Numbered(int from, int to) {
  QStringList list;
  for (int i = from; i <= to; ++i) list << QString::number(i);
  return list;
}

// The history holds 30 entries. With 1 to 30 in it, "new" pushes out "30" and leaves "new", 1 to
// 29; entering "30" again moves it from the end to the front, and since the old copy goes first
// the length stays 30.
TEST(ComboHistory, NewestFirstWithoutDuplicates) {
  const QString forty(40, QLatin1Char('x'));
  struct Case {
    const char* what;
    QStringList start;
    QString text;
    QStringList result;
  } cases[] = {
      {"a new entry goes first", {"b", "c"}, "a", {"a", "b", "c"}},
      {"a duplicate moves to the top", {"b", "a", "c"}, "a", {"a", "b", "c"}},
      {"the top again", {"a", "b"}, "a", {"a", "b"}},
      {"a 31st drops the oldest", Numbered(1, 30), "new", QStringList{"new"} + Numbered(1, 29)},
      {"a duplicate of a full list drops nothing else", Numbered(1, 30), "30", QStringList{"30"} + Numbered(1, 29)},
      {"entries keep 29 characters", {}, forty, {forty.left(29)}},
  };
  for (const Case& c : cases) {
    // The update works in place, so each case runs on its own copy and the table row keeps its
    // start value.
    QStringList list = c.start;
    UpdateComboHistory(&list, c.text);
    EXPECT_EQ(list, c.result) << c.what;
  }
}

TEST(BreakPointText, FieldsJoinedOrRefused) {
  // The limit applies to the joined text, which may be 127 characters long. "main,1," takes 7, so
  // a command of 120 just fits, while this one of 127 would make 134 and is refused with an empty
  // result.
  const QString long_command(127, QLatin1Char('m'));
  struct Case {
    QString address, pass, command, text;  // text empty: refused
  } cases[] = {
      {"main", "1", "", "main,1"},
      {"main", "", "", "main,"},  // the pass count cleared: the comma stays
      {"main", "3", "dump", "main,3,dump"},
      {"main", "", "dump", "main,,dump"},
      {"main", "x1", "", ""},   // not a decimal number
      {"main", "-1", "", ""},
      {"main", "0x10", "", ""},
      {"main", "1", long_command, ""},  // would be cut
      {"main", "1", long_command.left(127 - 7), "main,1," + long_command.left(120)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BreakPointText(c.address, c.pass, c.command), c.text)
        << c.address.toStdString() << "|" << c.pass.toStdString() << "|" << c.command.size();
}

using CommandDialogTest = WindowTest;

TEST_F(CommandDialogTest, TheBreakpointDialogSetsWhatTheEngineTakes) {
  Open();
  // The symbols of this program must be loaded first, since "main" and "_start" are resolved
  // through them.
  frame_->app().LoadDebugFile(ZL_TEST_BINARY_DIR "/tests/fixtures/elf/programs/gcc-el.elf", false);
  // A message box during loading would mean the symbols can't be relied on, so the test stops here
  // and prints the box texts.
  ASSERT_EQ(services_.boxes.size(), 0u) << BoxTexts();
  // An address the engine refuses leaves the dialog open with its texts; then a good one.
  bool stayed_open = false;
  QString kept;
  // Both attempts happen in one run of the dialog. A click runs the button's handler before it
  // returns, so the state read on the next line is already the outcome of the refused address, and
  // the script can type again into the same dialog.
  WithModal([&](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("ﾌﾞﾚｰｸﾎﾟｲﾝﾄの設定"));
    // The pass count is preset to 1, so an address alone is enough for a breakpoint.
    EXPECT_EQ(Control<QLineEdit>(d, 101)->text(), QStringLiteral("1"));
    Control<QComboBox>(d, 100)->setCurrentText(QStringLiteral("no_such_symbol"));
    Control<QPushButton>(d, 1)->click();
    stayed_open = d->isVisible();
    kept = Control<QComboBox>(d, 100)->currentText();
    Control<QComboBox>(d, 100)->setCurrentText(QStringLiteral("main"));
    Control<QLineEdit>(d, 101)->setText(QStringLiteral("3"));
    Control<QPushButton>(d, 1)->click();
  });
  EXPECT_TRUE(BreakPointDialog(frame_.get()));
  EXPECT_TRUE(stayed_open);
  EXPECT_EQ(kept, QStringLiteral("no_such_symbol"));
  ASSERT_EQ(g_breaks.count, 1);
  // The symbol has been turned into its address by the time it stands in the table; the pass count
  // from the edit is stored as a number beside it.
  EXPECT_EQ(g_breaks.table[0].address, 0x80020080u);  // main, from nm
  EXPECT_EQ(g_breaks.table[0].pass, 3);
  // The refused address is remembered too. It was entered first, so the accepted one stands above
  // it.
  EXPECT_EQ(g_combo_history.lists[kBreakAddressHistory], (QStringList{"main", "no_such_symbol"}));

  // A pass count that is not a number is refused in the dialog; Cancel sets nothing.
  const int beeps = services_.beeps;
  WithModal([&](QDialog* d) {
    // A new dialog fills its list from the history left by the first one: "main" and
    // "no_such_symbol".
    EXPECT_EQ(Control<QComboBox>(d, 100)->count(), 2);
    Control<QComboBox>(d, 100)->setCurrentText(QStringLiteral("_start"));
    Control<QLineEdit>(d, 101)->setText(QStringLiteral("2a"));
    Control<QPushButton>(d, 1)->click();
    stayed_open = d->isVisible();
    // The refusal left the dialog open, so it has to be cancelled here or the call below would
    // never return.
    Control<QPushButton>(d, 2)->click();
  });
  EXPECT_FALSE(BreakPointDialog(frame_.get()));
  EXPECT_TRUE(stayed_open);
  EXPECT_EQ(services_.beeps, beeps + 1);
  // The one breakpoint is still the one from the first dialog; neither the refused OK nor Cancel
  // added another.
  EXPECT_EQ(g_breaks.count, 1);
}

TEST_F(CommandDialogTest, AThirtyCharacterExpressionArrivesWhole) {
  Open();
  const QString expression = QStringLiteral("table[index].member->next->val");
  ASSERT_EQ(expression.size(), 30);
  WithModal([&](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("ｳｫｯﾁ設定"));
    // 33 keys are typed and the edit stops at 30, so the "XYZ" is lost and the expression before
    // it stays whole.
    QTest::keyClicks(Control<QComboBox>(d, 101)->lineEdit(), expression + QStringLiteral("XYZ"));  // 30 taken
    Control<QPushButton>(d, 1)->click();
  });
  QString text;
  EXPECT_TRUE(InsWatchString(frame_.get(), false, &text));
  EXPECT_EQ(text, expression);
  // The returned text and the remembered one differ in length: the caller gets all 30 characters,
  // the history entry is cut to 29 and ends in "va".
  EXPECT_EQ(g_combo_history.lists[kExpressionHistory], QStringList{expression.left(29)});
  WithModal([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("ｲﾝｽﾍﾟｸﾄ設定"));
    Control<QComboBox>(d, 101)->setCurrentText(QStringLiteral("x"));
    Control<QPushButton>(d, 2)->click();
  });
  EXPECT_FALSE(InsWatchString(frame_.get(), true, &text));
  // The variable still held the expression from the first call, so an empty text shows that a
  // cancelled dialog clears it.
  EXPECT_TRUE(text.isEmpty());
}

// Every help button reaches its context; every label names its control, so that its "&"
// marks the access key instead of showing.
TEST_F(CommandDialogTest, EveryHelpButtonReachesItsContext) {
  Open();
  std::vector<std::string> bare_labels;
  // One script serves every case, which works because all these dialogs use id 9 for help and id 2
  // for cancel. The labels are read first, while the dialog still exists.
  auto help_then_cancel = [&](QDialog* d) {
    for (const QLabel* label : d->findChildren<QLabel*>())
      if (label->text().contains(QLatin1Char('&')) && !label->buddy())
        bare_labels.push_back(d->windowTitle().toStdString() + ": " + label->text().toStdString());
    Control<QPushButton>(d, 9)->click();
    Control<QPushButton>(d, 2)->click();
  };
  QString text;
  struct Case {
    const char* dialog;
    std::function<void()> open;
    int context;
  } cases[] = {
      {"breakpoint", [&] { BreakPointDialog(frame_.get()); }, 1051},
      {"inspect", [&] { InsWatchString(frame_.get(), true, &text); }, 1003},
      {"watch", [&] { InsWatchString(frame_.get(), false, &text); }, 1006},
      {"code line, source", [&] { CodeLineDialog(frame_.get(), true); }, 1063},
      {"code line, address", [&] { CodeLineDialog(frame_.get(), false); }, 1000},
      {"history frame", [&] { int32_t frame = 0; HistoryFrameDialog(frame_.get(), &frame); }, 1070},
      {"option", [&] { frame_->router().Execute(404); }, 86},
      {"module", [&] { ModuleDialog(frame_.get()); }, 1073},
      {"find", [&] { uint16_t direction = 1; FindDialog(frame_.get(), &direction, &text); }, 1076},
      {"colour", [&] { frame_->router().Execute(400); }, 1056},
      {"tool bar", [&] { frame_->router().Execute(402); }, 1015},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that the comparison with a one-element list proves one single help
    // request with the right context.
    services_.help.clear();
    WithModal(help_then_cancel);
    c.open();
    EXPECT_EQ(services_.help, std::vector<int>{c.context}) << c.dialog;
  }
  // The list collects over all the dialogs, so a failure names each offending label together with
  // its window title.
  EXPECT_EQ(bare_labels, std::vector<std::string>{});
}

// The find dialog offers the last text selected, so that what is typed replaces it.
TEST_F(CommandDialogTest, TextTypedIntoTheFindDialogReplacesTheLastSearch) {
  Open();
  // Puts an earlier search in the history, which the dialog then offers as its text.
  UpdateSearchStrings(QStringLiteral("old"));
  WithModal([](QDialog* d) {
    // Real key strokes go in at the cursor and replace a selection. Setting the text directly
    // would overwrite "old" in any case and prove nothing about the selection.
    QTest::keyClicks(Control<QComboBox>(d, 100)->lineEdit(), QStringLiteral("new"));
    Control<QPushButton>(d, 1)->click();
  });
  uint16_t direction = 1;
  QString text;
  ASSERT_TRUE(FindDialog(frame_.get(), &direction, &text));
  EXPECT_EQ(text, QStringLiteral("new"));
  EXPECT_EQ(SearchStrings(), (QStringList{"new", "old"}));
}

TEST_F(CommandDialogTest, DialogsOpenCentredOverTheFrameAndOnTheScreen) {
  Open();
  struct Case {
    QPoint frame_at;
  } cases[] = {{{100, 80}}, {{-300, -200}}};
  // The second position pushes the frame past the top left corner, where plain centring could
  // place the dialog off the screen.
  for (const Case& c : cases) {
    frame_->move(c.frame_at);
    QRect placed, f;
    WithModal([&](QDialog* d) {
      // Both rectangles are taken inside the script, because the dialog is gone once the call
      // returns.
      placed = d->frameGeometry();
      f = frame_->frameGeometry();
      Control<QPushButton>(d, 2)->click();
    });
    QString text;
    InsWatchString(frame_.get(), false, &text);
    // Centred over the frame, then held at 0. A frame 800 wide at -300 with a dialog 300 wide
    // would give -300 + 250 = -50, so the dialog goes to 0.
    int left = std::max(0, f.left() + (f.width() - placed.width()) / 2);
    int top = std::max(0, f.top() + (f.height() - placed.height()) / 2);
    EXPECT_EQ(placed.topLeft(), QPoint(left, top)) << c.frame_at.x();
    EXPECT_GE(placed.left(), 0);
    EXPECT_GE(placed.top(), 0);
  }
}

TEST_F(CommandDialogTest, TheOptionDialogSetsTheCaseRuleOfNames) {
  Open();
  struct Case {
    const char* what;
    std::function<void()> open;
    bool start, check, ok, result;
  } cases[] = {
      {"menu, OK unchecked", [&] { frame_->router().Execute(404); }, true, false, true, false},
      {"menu, Cancel", [&] { frame_->router().Execute(404); }, false, true, false, false},
      {"Shift+F10, OK checked", [&] { QTest::keyClick(Cmd(), Qt::Key_F10, Qt::ShiftModifier); Tick(); }, false, true, true,
       true},
  };
  for (const Case& c : cases) {
    // The command line sets the starting state, so no case depends on what the one before it left
    // behind.
    Command(c.start ? QStringLiteral("OPTION CASE ON") : QStringLiteral("OPTION CASE OFF"));
    ASSERT_EQ(host::CaseSensitiveNames(), c.start) << c.what;
    // The first flag starts false so that a dialog that never opens fails the case; the other two
    // start true because the loop over the buttons can only clear them.
    bool shown = false, modes_disabled = true, none_checked = true;
    WithModal([&](QDialog* d) {
      shown = true;
      EXPECT_EQ(d->windowTitle(), QStringLiteral("各種状態の設定"));
      for (int id : {101, 102, 103}) {
        modes_disabled &= !Control<QRadioButton>(d, id)->isEnabled();
        none_checked &= !Control<QRadioButton>(d, id)->isChecked();
      }
      // The box must show the state set by the command before it is changed. In the Cancel case it
      // is then checked but the rule stays off, so the change takes effect on OK alone.
      EXPECT_EQ(Control<QCheckBox>(d, 105)->isChecked(), c.start) << c.what;
      Control<QCheckBox>(d, 105)->setChecked(c.check);
      Control<QPushButton>(d, c.ok ? 1 : 2)->click();
    });
    c.open();
    EXPECT_TRUE(shown) << c.what;
    EXPECT_TRUE(modes_disabled && none_checked) << c.what;
    EXPECT_EQ(host::CaseSensitiveNames(), c.result) << c.what;
  }
}

TEST_F(CommandDialogTest, TheModuleDialogOffersTheModulesAndHandsBackTheChoice) {
  Open();
  frame_->app().LoadDebugFile(ZL_TEST_BINARY_DIR "/tests/fixtures/elf/programs/gcc-el.elf", false);
  ASSERT_EQ(services_.boxes.size(), 0u) << BoxTexts();
  QStringList offered;
  QString chosen;
  WithModal([&](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("ﾓｼﾞｭｰﾙ"));
    auto* list = Control<QListWidget>(d, 100);
    for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
    // Picks the last row, so a dialog that merely hands back the first entry would not pass.
    list->setCurrentRow(list->count() - 1);
    chosen = list->currentItem()->text();
    Control<QPushButton>(d, 1)->click();
  });
  // The script is queued before the key goes to the command window, since the key is what opens
  // the dialog.
  QTest::keyClick(Cmd(), Qt::Key_F1);  // the module list
  Tick();
  // The fixture's units, sorted; the choice is the module the code pane shows.
  EXPECT_EQ(offered.size(), 4) << offered.join(QLatin1Char('|')).toStdString();
  QStringList sorted = offered;
  // The order ignores case, so the check has to as well; a plain sort would put every capital
  // letter before the small ones.
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  EXPECT_EQ(offered, sorted);
  EXPECT_TRUE(host::CodePaneSourceMode());
  const std::string title = CodePane().Title();
  // The title need only contain the module name, in any case; indexOf gives -1 when it is not
  // there.
  EXPECT_NE(shell::ToQString(title).indexOf(chosen, 0, Qt::CaseInsensitive), -1) << title << " / " << chosen.toStdString();
}

TEST_F(CommandDialogTest, TheCommandHistoryListGivesBackTheChosenLine) {
  Open();
  Command(QStringLiteral("PF 'one'"));
  Command(QStringLiteral("PF 'two'"));
  QStringList items;
  QRect placed, f;
  WithModal([&](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("ｺﾏﾝﾄﾞ履歴"));
    placed = d->frameGeometry();
    f = frame_->frameGeometry();
    auto* list = Control<QListWidget>(d, 100);
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    // The list runs from oldest to newest with the newest selected, while the numbers count back
    // from the end: the older line is 2, the latest 1. Two rows are present, so count - 2 below is
    // row 0, "PF 'one'".
    EXPECT_EQ(list->currentRow(), list->count() - 1);  // the newest
    list->setCurrentRow(list->count() - 2);
    Control<QPushButton>(d, 1)->click();
  });
  frame_->router().Execute(484);
  Tick();
  EXPECT_EQ(items, (QStringList{QStringLiteral("  2: PF 'one'"), QStringLiteral("  1: PF 'two'")}));
  EXPECT_EQ(placed.topLeft(), QPoint(std::max(0, f.left() + (f.width() - placed.width()) / 2),
                                     std::max(0, f.top() + (f.height() - placed.height()) / 2)));
  // The chosen line stands on the command line.
  EXPECT_NE(Rows().back().find("PF 'one'"), std::string::npos) << Rows().back();
}

TEST_F(CommandDialogTest, TheFileDialogOpensCentredOverTheFrame) {
  Open();
  // At the corner the frame has the best chance of fitting on the screen, which the comparison of
  // the centres depends on.
  frame_->move(0, 0);
  QRect placed, f;
  WithModal([&](QDialog* d) {
    placed = d->frameGeometry();
    f = frame_->frameGeometry();
    d->reject();
  });
  // The fixture's own services record calls for the tests to inspect; this object opens the actual
  // dialog, which the script rejects, so the file name comes back empty.
  shell::Services real;
  EXPECT_TRUE(real.OpenFileName(frame_.get(), QStringLiteral("Load"), QDir::currentPath(), {}, 0).isEmpty());
  ASSERT_LE(placed.right(), frame_->screen()->geometry().right());  // no screen edge moved it
  // One pixel of difference is allowed, because halving an odd and an even size rounds to
  // different centres.
  EXPECT_LE(std::abs(placed.center().x() - f.center().x()), 1);
  EXPECT_LE(std::abs(placed.center().y() - f.center().y()), 1);
}

// The font dialog offers the fixed-pitch families only, the CJK ones among them.
TEST_F(CommandDialogTest, TheFontDialogListsFixedPitchFamiliesOnly) {
  Open();
  QStringList families;
  WithModal([&](QDialog* d) {
    for (const QListView* list : d->findChildren<QListView*>()) {
      QStringList shown;
      for (int i = 0; i < list->model()->rowCount(); ++i) shown << list->model()->index(i, 0).data().toString();
      // The dialog has several list views, and this family name tells the right one. If no list
      // contains it, families stays empty and the first loop of checks below fails, so the absence
      // checks cannot pass on an empty list unnoticed.
      if (shown.contains(QStringLiteral("DejaVu Sans Mono"))) families = shown;  // the family list
    }
    d->reject();
  });
  shell::Services real;
  QFont font(QStringLiteral("Noto Sans Mono CJK JP"));
  EXPECT_FALSE(real.ChooseFont(frame_.get(), QStringLiteral("Font"), &font, 0));
  for (const char* fixed : {"DejaVu Sans Mono", "Noto Sans Mono CJK JP"})
    EXPECT_TRUE(families.contains(QString::fromUtf8(fixed))) << fixed << ": " << families.join(QLatin1Char(',')).toStdString();
  for (const char* proportional : {"DejaVu Sans", "Noto Sans CJK JP", "DejaVu Serif"})
    EXPECT_FALSE(families.contains(QString::fromUtf8(proportional))) << proportional;
}

// The font dialog of the font command opens on the active window's font: its family and its
// size (the layout's character height in pixels, shown in points) are the ones selected.
TEST_F(CommandDialogTest, TheFontDialogOpensOnTheWindowsFontAndSize) {
  Open();
  QStringList current, edits;
  QFont chosen;
  WithModal([&](QDialog* d) {
    for (const QListView* list : d->findChildren<QListView*>()) current << list->currentIndex().data().toString();
    for (const QLineEdit* edit : d->findChildren<QLineEdit*>()) edits << edit->text();
    d->accept();
  });
  shell::Services real;
  QFont font = FontOf(Cmd()->record());
  // Qt gives -1 for a font whose size was set in points, so this confirms that the layout's font
  // is sized in pixels.
  ASSERT_GT(font.pixelSize(), 0);
  // QFontInfo reports the font really in use, which can differ from the one asked for, and that is
  // the one the dialog can select.
  const QString family = QFontInfo(font).family();
  // The dialog lists whole points, so the converted size is rounded; at 96 dots per inch, 16
  // pixels are 12 points.
  const QString points = QString::number(qRound(QFontInfo(font).pointSizeF()));
  EXPECT_TRUE(real.ChooseFont(frame_.get(), QStringLiteral("Font"), &font, 0));
  // Stops the test before the entries are indexed if the dialog has another number of lists.
  ASSERT_EQ(current.size(), 3);  // family, style, size
  EXPECT_EQ(current[0], family);
  EXPECT_FALSE(current[1].isEmpty());
  EXPECT_EQ(current[2], points);
  EXPECT_TRUE(edits.contains(family)) << edits.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(edits.contains(points)) << edits.join(QLatin1Char('|')).toStdString();
  // OK without a change gives the same font back: the family, and the height in pixels.
  EXPECT_EQ(QFontInfo(font).family(), family);
  // Compared with a font made afresh from the record, because the variable was handed to the
  // dialog and may have been rewritten. The height must survive the way from pixels to points and
  // back.
  EXPECT_EQ(QFontInfo(font).pixelSize(), FontOf(Cmd()->record()).pixelSize());
}

TEST_F(CommandDialogTest, TheAboutBoxShowsTheVersionTextsThatArePresent) {
  // The first text carries its own quotation marks and is shown without them; the missing third
  // one leaves its label empty. The dialog has no parent, so the unique_ptr has to delete it.
  std::unique_ptr<QDialog> d(BuildAboutDialog(nullptr, ZLVer(VersionBlock{"\"ZELMARO\"", "1.2.3", std::nullopt})));
  EXPECT_EQ(d->windowTitle(), QStringLiteral("ZELMAROについて"));
  EXPECT_EQ(Control<QLabel>(d.get(), 100)->text(), QStringLiteral("ZELMARO"));
  EXPECT_EQ(Control<QLabel>(d.get(), 101)->text(), QStringLiteral("1.2.3"));
  EXPECT_TRUE(Control<QLabel>(d.get(), 102)->text().isEmpty());
  // The command opens it over the frame.
  Open();
  QString shown;
  WithModal([&](QDialog* about) {
    shown = Control<QLabel>(about, 100)->text();
    Control<QPushButton>(about, 1)->click();
  });
  frame_->router().Execute(530);
  EXPECT_EQ(shown, QStringLiteral("ZELMARO"));
}

}  // namespace
}  // namespace zl::win::test
