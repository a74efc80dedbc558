/*
 * Runs translated keys, command routing and the menus against fixed expectations, with no window
 * shown. Key events are built by hand and handed straight to the translation. Routing is driven
 * through two small table-based targets that write their names to one shared log, so the log's
 * order tells which target answered. The menu tests parse or look up menu resources and build
 * QMenus over a router with no targets, reading back the QActions that the router shares among
 * menus. QMenu is a widget, so a QApplication must exist before these tests run.
 */
#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_table.h"
#include "shell/keys.h"
#include "shell/menu_resource.h"

namespace zl::shell {
namespace {

// ---- keys ----

struct KeyCase {
  const char* what;
  int qt_key;
  Qt::KeyboardModifiers modifiers;
  QString text;  // what the platform (or QTest) puts in the event
  // The expected key-down code; kKeyNone where the stroke is expected to bring characters only, as
  // for the kanji.
  int key;
  // The expected shift bits. They need not mirror the modifiers column: Shift pressed alone is
  // built with NoModifier yet must give kShiftShift, and the keypad modifier adds no bit.
  uint8_t shift;
  // The expected bytes of the character phase, empty when nothing is typed. Ctrl with a letter
  // gives the control code whichever text the event carries: 'S' is 0x53, and 0x53 & 0x1F is 0x13.
  // Other text is in Shift-JIS, so one QChar may become two bytes.
  std::string chars;
};

TEST(KeyTranslation, KeyDownAndCharacterPhases) {
  const KeyCase cases[] = {
      {"a letter", Qt::Key_A, Qt::NoModifier, "a", 'A', 0, "a"},
      {"a capital", Qt::Key_A, Qt::ShiftModifier, "A", 'A', kShiftShift, "A"},
      {"Ctrl+S as QTest sends it", Qt::Key_S, Qt::ControlModifier, "s", 'S', kShiftCtrl, "\x13"},
      {"Ctrl+S as X11 sends it", Qt::Key_S, Qt::ControlModifier, "\x13", 'S', kShiftCtrl, "\x13"},
      {"Ctrl+[", Qt::Key_BracketLeft, Qt::ControlModifier, "[", kKeyNone, kShiftCtrl, "\x1b"},
      {"Ctrl+digit", Qt::Key_1, Qt::ControlModifier, "1", '1', kShiftCtrl, "1"},
      {"Enter", Qt::Key_Return, Qt::NoModifier, "\r", kKeyReturn, 0, "\r"},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", kKeyReturn, 0, "\r"},
      {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, "\r", kKeyReturn, kShiftCtrl, "\n"},
      {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", kKeyTab, 0, "\t"},
      {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", kKeyBack, 0, "\b"},
      {"Escape types nothing", Qt::Key_Escape, Qt::NoModifier, "\x1b", kKeyEscape, 0, ""},
      {"Alt keys belong to the menus", Qt::Key_X, Qt::AltModifier, "x", 'X', kShiftAlt, ""},
      {"Ctrl+Alt chooses windows", Qt::Key_M, Qt::ControlModifier | Qt::AltModifier, "m", 'M', kShiftCtrl | kShiftAlt, ""},
      {"F5", Qt::Key_F5, Qt::NoModifier, "", kKeyF1 + 4, 0, ""},
      {"Shift+F2", Qt::Key_F2, Qt::ShiftModifier, "", kKeyF1 + 1, kShiftShift, ""},
      {"Page Down", Qt::Key_PageDown, Qt::NoModifier, "", kKeyPageDown, 0, ""},
      {"half-width katakana: one byte", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("ｱ"), kKeyNone, 0,
       "\xb1"},
      {"a kanji: two bytes", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("漢"), kKeyNone, 0, "\x8a\xbf"},
      {"Shift pressed alone", Qt::Key_Shift, Qt::NoModifier, "", kKeyShift, kShiftShift, ""},
  };
  for (const KeyCase& c : cases) {
    QKeyEvent event(QEvent::KeyPress, c.qt_key, c.modifiers, c.text);
    KeyStroke stroke = TranslateKeyPress(event);
    EXPECT_EQ(stroke.key, c.key) << c.what;
    EXPECT_EQ(stroke.shift, c.shift) << c.what;
    EXPECT_EQ(stroke.chars, c.chars) << c.what;
  }
}

// The event still names Control among its modifiers although Control is the key going up; taking
// it out of Ctrl+Alt must leave Alt alone.
TEST(KeyTranslation, ReleasingAModifierClearsItsBit) {
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(ShiftAfter(release), kShiftAlt);
}

// ---- commands ----

struct Recorder : CommandTarget {
  // Not owned, and without a default: a test must set it before a command reaches Handle.
  std::vector<std::string>* log;
  std::string name;
  // Read each time the enabler runs, so a test can change the answer between two queries.
  bool enable = true;
  void Handle() { log->push_back(name); }
  void Enabler(CommandEnabler& state) { state.Enable(enable); }
};

// Its three rows cover the shapes a row can take: handler with enabler (1), handler alone (2),
// enabler alone (5).
struct Child : Recorder {
  static constexpr CommandRow<Recorder> kRows[] = {{1, &Recorder::Handle, &Recorder::Enabler},
                                                   {2, &Recorder::Handle, nullptr},
                                                   {5, nullptr, &Recorder::Enabler}};
  bool ExecuteCommand(int id) override { return ExecuteFromTable<Recorder>(kRows, this, id); }
  bool EnableCommand(int id, CommandEnabler& s) override { return EnableFromTable<Recorder>(kRows, this, id, s); }
};

// Id 1 overlaps the child's table and id 3 does not, which separates shadowing from falling
// through to the frame.
struct Frame : Recorder {
  static constexpr CommandRow<Recorder> kRows[] = {{1, &Recorder::Handle, nullptr},
                                                   {3, &Recorder::Handle, &Recorder::Enabler}};
  bool ExecuteCommand(int id) override { return ExecuteFromTable<Recorder>(kRows, this, id); }
  bool EnableCommand(int id, CommandEnabler& s) override { return EnableFromTable<Recorder>(kRows, this, id, s); }
};

TEST(CommandRouting, ActiveChildThenFrameThenApplication) {
  std::vector<std::string> log;
  Child child;
  child.log = &log;
  child.name = "child";
  Frame frame;
  frame.log = &log;
  frame.name = "frame";
  Child* active = &child;
  int passes = 0;
  // The active child is fetched through a callback, so changing `active` below redirects the same
  // router. The last callback counts enabler passes.
  CommandRouter router([&]() -> CommandTarget* { return active; }, &frame, nullptr, [&] { ++passes; });

  EXPECT_TRUE(router.Execute(1));  // the child's row shadows the frame's
  EXPECT_TRUE(router.Execute(3));  // only the frame has it
  // An unhandled id leaves no trace: the log below holds three names for four calls.
  EXPECT_FALSE(router.Execute(4));
  active = nullptr;
  EXPECT_TRUE(router.Execute(1));
  EXPECT_EQ(log, (std::vector<std::string>{"child", "frame", "frame"}));

  active = &child;
  child.enable = false;
  // The frame's row for 1 has no enabler and would count as enabled, so a false here can only come
  // from the child.
  EXPECT_FALSE(router.Query(1).enabled);  // the child's enabler answers
  EXPECT_TRUE(router.Query(2).enabled);   // a handler without an enabler: enabled
  EXPECT_FALSE(router.Query(4).enabled);  // nobody handles it: disabled
  // With the enabler now willing, only the missing handler can keep 5 disabled.
  child.enable = true;
  EXPECT_FALSE(router.Query(5).enabled);  // a row without its handler yet: disabled all the same
  EXPECT_FALSE(router.Execute(5));
  child.enable = false;

  // Actions follow their enablers at each pass; triggering one runs its command.
  QAction* one = router.Action(1);
  QAction* three = router.Action(3);
  frame.enable = false;
  router.RunEnablers();
  EXPECT_FALSE(one->isEnabled());
  EXPECT_FALSE(three->isEnabled());
  // Earlier Execute, Query and Action calls must not have run the callback; the one RunEnablers
  // call did.
  EXPECT_EQ(passes, 1);
  child.enable = true;
  router.RunEnablers();
  EXPECT_TRUE(one->isEnabled());
  one->trigger();
  // The newest entry before the trigger was "frame", so "child" proves that the trigger added one.
  EXPECT_EQ(log.back(), "child");
}

// ---- menus ----

TEST(Menus, TheCommandWindowMenuIsBuiltFromTheResource) {
  const MenuResource* menu = FindMenu(4106);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->popups.size(), 1u);
  EXPECT_EQ(menu->popups[0].text, "ｺﾏﾝﾄﾞ(&C)");
  std::vector<int> ids;
  // Nodes that are not items are noted as -1, so the comparison also fixes where they stand
  // between the items.
  for (const MenuNode& node : menu->popups[0].children) ids.push_back(node.kind == MenuNode::kItem ? node.id : -1);
  EXPECT_EQ(ids, (std::vector<int>{406, 407, -1, 409, -1, 484, 485}));

  CommandRouter router([] { return nullptr; }, nullptr, nullptr, nullptr);
  QMenu built;
  BuildMenu(&built, menu->popups[0], router);
  // The two nodes that are not items count as actions too, which puts command 409 at index 3.
  ASSERT_EQ(built.actions().size(), 7);
  EXPECT_EQ(built.actions()[3]->text(), QString::fromUtf8("貼り付け(&P)\tShift+Ins"));
  // The menu holds the router's own action rather than a copy, so an enabler pass reaches the menu
  // entry.
  EXPECT_EQ(built.actions()[3], router.Action(409));
  EXPECT_TRUE(built.actions()[3]->shortcut().isEmpty());  // the keys reach the window, not a shortcut
}

// One action serves the watch command of every window kind: the menu about to show puts its
// own key hints back, whichever window's menu was built last.
TEST(Menus, EachMenuShowsItsOwnKeyHints) {
  CommandRouter router([] { return nullptr; }, nullptr, nullptr, nullptr);
  QMenu code;
  QMenu inspect;
  BuildMenu(&code, FindMenu(4107)->popups[0], router);
  BuildMenu(&inspect, FindMenu(4105)->popups[0], router);
  // Emitting the signal directly stands in for opening the menu. The inspect menu was built last,
  // so the code menu's hints can only be back if this signal restores them.
  Q_EMIT code.aboutToShow();
  EXPECT_EQ(router.Action(422)->text(), QString::fromUtf8("ｳｫｯﾁ(&W)\tCtrl+W"));
  EXPECT_EQ(router.Action(423)->text(), QString::fromUtf8("ｲﾝｽﾍﾟｸﾄ(&I)\tF6 , Ctrl+I"));
  Q_EMIT inspect.aboutToShow();
  EXPECT_EQ(router.Action(422)->text(), QString::fromUtf8("ｳｫｯﾁ(&W)\tF7 , W , Ctrl+W"));
}

// The id table: every id and every name once; every menu item of the built-in menus is a
// row of it (the menus name their items, so a name missing from the table fails to parse).
TEST(Menus, CommandIdTableHoldsEachIdAndNameOnce) {
  std::set<int> ids;
  std::set<std::string_view> names;
  for (const CommandIdName& row : kCommandIds) {
    // insert().second is false for a value already present, so a duplicate fails at its second
    // row.
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_EQ(CommandIdByName(row.name), row.id);
  }
  EXPECT_EQ(CommandIdByName("NoSuchCommand"), 0);
  ASSERT_NE(FindMenu(100), nullptr);  // the built-in file parses
}

TEST(Menus, MalformedFilesNameTheLine) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"MENU x\nEND\n", "menus line 1: MENU needs a number"},
      {"MENU 1\nITEM 2 \"x\"\nEND\n", "menus line 2: ITEM outside a pop-up"},
      {"MENU 1\nPOPUP \"p\"\nITEM Paste x\nEND\nEND\n", "menus line 3: ITEM needs a command name and a quoted text"},
      {"MENU 1\nPOPUP \"p\"\nITEM 409 \"x\"\nEND\nEND\n", "menus line 3: ITEM names no window command"},
      {"MENU 1\nPOPUP \"p\"\nEND\n", "menus line 3: missing END"},
      {"END\n", "menus line 1: END without an open menu"},
      {"MENU 1\nMENU 2\n", "menus line 2: MENU inside a menu"},
      {"BUTTON 3\n", "menus line 1: unknown word"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a message left by one case cannot satisfy the next.
    std::vector<MenuResource> menus;
    std::string error;
    EXPECT_FALSE(ParseMenus(c.text, &menus, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace zl::shell
