// The watch list and the two variable views in whole sessions on the simulated target:
// the commands through the command loop, the expansion as the Watch and Local windows ask
// for it between commands (toggle a line, refresh, read the lines and their expressions).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ports.h"
#include "engine/errors.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/settings.h"
#include "engine/view_port.h"
#include "symbolic/code_pane.h"
#include "symbolic/variable_views.h"
#include "tests/cli/run_session.h"
#include "wiring/state_registry.h"

namespace zl::test {
namespace {

std::string Fixture(const char* folder, const std::string& name) {
  return std::string(ZL_TEST_BINARY_DIR) + "/tests/fixtures/" + folder + "/" + name + ".elf";
}

class ViewsTest : public SessionTest {
 protected:
  std::string Run(ScriptBuffer& script) {
    ResetAllState();
    probetest::ResetAll();
    probetest::SetDeterministic(true);
    std::istream in(&script);
    std::ostringstream out;
    HostOptions options;
    options.open_probe = true;
    HeadlessHost host(in, out, options);
    host_ = &host;
    host.Run(CoreMain);
    host_ = nullptr;
    return out.str();
  }
  HeadlessHost* host_ = nullptr;  // the session's host while Run runs
};

// The view's lines after a refresh, with the window's position handed over and given back
// (a fresh position when the test keeps none).
std::vector<std::string> Lines(int kind, ViewPosition* window = nullptr) {
  ViewSource& view = View(kind);
  ViewPosition fresh;
  view.OnRefresh(window ? *window : fresh);
  std::vector<std::string> lines;
  for (uint32_t i = 0; i < view.LineCount(); ++i) {
    ViewLine line;
    view.Line(i, &line);
    lines.push_back(line.text);
  }
  return lines;
}

// The line whose expression text is text; -1 none.
int LineOf(bool watch, const std::string& text) {
  const size_t count = (watch ? g_views.watch_view : g_views.local_view).lines.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string t = watch ? FetchWatchViewLine(0x8000 | static_cast<uint32_t>(i))
                                : FetchLocalViewLine(0x8000 | static_cast<uint32_t>(i));
    if (t == text) return static_cast<int>(i);
  }
  return -1;
}

std::string Texts(bool watch) {
  std::string out;
  const size_t count = (watch ? g_views.watch_view : g_views.local_view).lines.size();
  for (size_t i = 0; i < count; ++i)
    out += (watch ? FetchWatchViewLine(static_cast<uint32_t>(i)) : FetchLocalViewLine(static_cast<uint32_t>(i))) + "\n";
  return out;
}

// Toggles the line of that expression through the window's action; false when refused.
bool Toggle(int kind, const std::string& text) {
  const int line = LineOf(kind == kWatchWindow, text);
  if (line < 0) return false;
  return View(kind).Act(static_cast<uint32_t>(line), kViewToggle) == 0;
}

TEST_F(ViewsTest, WatchCommandsRefuseWhatTheyMustAndYKeepsTheOthersExpansion) {
  const std::string elf = Fixture("values", "gcc-el");
  if (!std::filesystem::exists(elf)) GTEST_SKIP() << "fixtures not built";
  ScriptBuffer script;
  script.Line("L " + elf);
  script.Line("G .values.c:79");
  script.Line("W ?gi");
  script.Line("W ? gout.in");
  script.Line("W ?gi");    // the same text: message 50
  script.Line("W ?1+2");   // no variable: message 1
  script.Line("W ?nosuch");
  script.Line("W 80020000,4");  // a memory watch
  for (int i = 0; i < 13; ++i) script.Line("W ?gint4[" + std::to_string(i % 4) + "]+" + std::to_string(i));
  script.Line("W ?gc");    // the 17th: message 107
  std::vector<std::string> full;
  script.Call([&] { full = Lines(kWatchWindow); });
  script.Line("Y 3,5-2,20");  // a bad number: nothing deleted
  script.Line("Y 3,4,5,6,7,8,9,10,11,12,13,14,15,16");  // numbers as the list shows them
  std::vector<std::string> expanded, after_y;
  script.Call([&] {
    Lines(kWatchWindow);
    EXPECT_TRUE(Toggle(kWatchWindow, "gout.in"));
    expanded = Lines(kWatchWindow);
  });
  script.Line("Y 1");
  script.Call([&] { after_y = Lines(kWatchWindow); });
  script.Line("Y");
  script.Line("? SIZEOF(gi)");
  std::vector<std::string> none;
  script.Call([&] { none = Lines(kWatchWindow); });
  const std::string out = Run(script);
  EXPECT_NE(out.find(">W ?gi\n ウォッチ指定が重複しています"), std::string::npos) << out;
  EXPECT_NE(out.find(">W ?1+2\n データ指定が誤りです"), std::string::npos) << out;
  EXPECT_NE(out.find(">W ?nosuch\n データ指定が誤りです"), std::string::npos) << out;
  EXPECT_NE(out.find(">W ?gc\n ウォッチの設定ができません"), std::string::npos) << out;
  ASSERT_EQ(full.size(), 16u) << out;
  EXPECT_EQ(full[0], " 1| (int )gi = -2 (0xfffffffe)");
  EXPECT_EQ(full[1], " 2|+(struct inner )gout.in = @8002017C {x=fff9,tag=71}");
  EXPECT_EQ(full[2].substr(0, 14), " 3| 80020000  ") << full[2];
  EXPECT_EQ(full[15], "16| (int )gint4[0]+12 = 13 (0xd)");
  ASSERT_EQ(expanded.size(), 4u) << out;
  EXPECT_EQ(expanded[1], " 2|-(struct inner )gout.in = @8002017C {x=fff9,tag=71}");
  EXPECT_EQ(expanded[2], "        (short )x = -7 (0xfff9)");
  EXPECT_EQ(expanded[3].substr(0, 25), "        (char )tag = 'q' ") << expanded[3];
  // Watch 1 gone: gout.in is watch 1, still expanded, its children behind it.
  ASSERT_EQ(after_y.size(), 3u) << out;
  EXPECT_EQ(after_y[0], " 1|-(struct inner )gout.in = @8002017C {x=fff9,tag=71}");
  EXPECT_EQ(after_y[1], expanded[2]);
  EXPECT_TRUE(none.empty());
}

TEST_F(ViewsTest, ExpansionFollowsPointersMembersAndElementsWithTheirExpressions) {
  const std::string elf = Fixture("values", "gcc-el");
  if (!std::filesystem::exists(elf)) GTEST_SKIP() << "fixtures not built";
  ScriptBuffer script;
  script.Line("L " + elf);
  script.Line("G .values.c:79");
  script.Line("W ?gp");
  script.Line("W ?garr");
  script.Line("W ?gmat");
  std::string texts;
  std::vector<std::string> children;
  script.Call([&] {
    Lines(kWatchWindow);
    EXPECT_TRUE(Toggle(kWatchWindow, "gp"));
    EXPECT_TRUE(Toggle(kWatchWindow, "*gp"));
    EXPECT_TRUE(Toggle(kWatchWindow, "gp->next"));
    EXPECT_TRUE(Toggle(kWatchWindow, "*(gp->next)"));
    EXPECT_TRUE(Toggle(kWatchWindow, "garr"));
    EXPECT_TRUE(Toggle(kWatchWindow, "garr[1]"));
    EXPECT_TRUE(Toggle(kWatchWindow, "gmat"));
    EXPECT_TRUE(Toggle(kWatchWindow, "gmat[1]"));
    EXPECT_FALSE(Toggle(kWatchWindow, "gmat[1][2]"));  // a scalar
    for (size_t i = 0; i < g_views.watch_view.lines.size(); ++i)
      children.push_back(FetchWatchViewLine(0x8000 | static_cast<uint32_t>(i)));
    texts = Texts(true);
    // Collapsing the pointer drops its subtree's states: expanded again, its child is collapsed.
    EXPECT_TRUE(Toggle(kWatchWindow, "gp"));
    EXPECT_EQ(LineOf(true, "*gp"), -1);
    EXPECT_TRUE(Toggle(kWatchWindow, "gp"));
    EXPECT_EQ(LineOf(true, "*gp"), 1);
    EXPECT_EQ(LineOf(true, "gp->n"), -1);
  });
  script.Line("T");
  std::string after_step;
  script.Call([&] { after_step = Texts(true); });
  const std::string out = Run(script);
  const std::vector<std::string> expected = {
      "gp", "*gp", "gp->n", "gp->next", "*(gp->next)", "(gp->next)->n", "(gp->next)->next",
      "garr", "garr[0]", "garr[1]", "garr[1].x", "garr[1].tag", "garr[2]",
      "gmat", "gmat[0]", "gmat[1]", "gmat[1][0]", "gmat[1][1]", "gmat[1][2]"};
  EXPECT_EQ(children, expected) << texts << out;
  EXPECT_NE(texts.find("\n       -[0] = @800201DC {n=1,next=*800201D4}\n"), std::string::npos) << texts;
  EXPECT_NE(texts.find("\n              (int )n = 2 (0x2)\n"), std::string::npos) << texts;
  EXPECT_NE(texts.find("\n          (short )x = -20 (0xffec)\n"), std::string::npos) << texts;
  EXPECT_NE(texts.find("\n          [2] = 6 (0x6)\n"), std::string::npos) << texts;
  // A step keeps the other watches' expansion.
  EXPECT_EQ(after_step.substr(after_step.find(" 2|")), texts.substr(texts.find(" 2|"))) << after_step;
}

TEST_F(ViewsTest, TheLocalViewKeepsTheExpansionOfTheLastFunctionsLeft) {
  const std::string elf = Fixture("frames", "gcc-O0-el");
  if (!std::filesystem::exists(elf)) GTEST_SKIP() << "fixtures not built";
  ScriptBuffer script;
  script.Line("L " + elf);
  script.Line("G .chain.c:26");  // big_frame: x, block (3000 ints), r
  // The session's Local window: the host refreshes it at each stop with its position.
  auto window = [&]() -> ViewPosition& { return host_->WindowPosition(kLocalWindow); };
  std::vector<std::string> big;
  uint16_t top = 0, cursor = 0;
  script.Call([&] {
    Lines(kLocalWindow, &window());
    EXPECT_TRUE(Toggle(kLocalWindow, "block"));
    big = Lines(kLocalWindow, &window());
    window() = {40, 7};  // the window scrolled
  });
  script.Line("G .chain.c:11");  // leaf
  std::vector<std::string> leaf;
  uint16_t leaf_top = 99;
  script.Call([&] {
    leaf = Lines(kLocalWindow, &window());
    leaf_top = static_cast<uint16_t>(window().top_line);
  });
  script.Line("G .chain.c:27");  // big_frame again
  std::vector<std::string> again;
  script.Call([&] {
    again = Lines(kLocalWindow, &window());
    top = static_cast<uint16_t>(window().top_line);
    cursor = static_cast<uint16_t>(window().cursor_row);
  });
  const std::string out = Run(script);
  // The array's elements stop at the view's 159 lines.
  ASSERT_EQ(big.size(), kViewLineLimit) << out;
  EXPECT_EQ(big[0], "  x = 12 (0xc)");
  EXPECT_EQ(big[1].substr(0, 10), " -block = ") << big[1];
  EXPECT_EQ(big[2], "        [0] = 12 (0xc)");
  EXPECT_EQ(big[3], "        [1] = 13 (0xd)");
  ASSERT_EQ(leaf.size(), 1u) << out;
  EXPECT_EQ(leaf[0], "  x = 10 (0xa)");
  EXPECT_EQ(leaf_top, 0);
  ASSERT_EQ(again.size(), kViewLineLimit) << out;
  EXPECT_EQ(again[1].substr(0, 10), " -block = ");
  EXPECT_EQ(top, 40);
  EXPECT_EQ(cursor, 7);
}

TEST_F(ViewsTest, TheExpressionUnderTheCodeCursorBecomesAWatch) {
  const std::string elf = Fixture("values", "gcc-el");
  if (!std::filesystem::exists(elf)) GTEST_SKIP() << "fixtures not built";
  // The source beside the session, where the code pane finds it.
  std::filesystem::copy_file(std::string(ZL_TEST_SOURCE_DIR) + "/tests/fixtures/values/values.c", "values.c");
  ScriptBuffer script;
  script.Line("L " + elf);
  script.Line("G .values.c:79");  // "  sum += li.x + local_s;"
  int on_name = -1, on_blank = -1;
  std::vector<std::string> watches;
  script.Call([&] {
    int16_t row = -1;
    for (size_t r = 0; r < g_code_pane.CodeRowTable.size(); ++r)
      if (g_code_pane.CodeRowTable[r] == 79) row = static_cast<int16_t>(r);
    ASSERT_GE(row, 0);
    g_keyboard.code_cursor = true;
    g_code_pane.cursor.row = row;
    g_code_pane.cursor.col = 5 + 16;  // on "local_s"
    on_name = WatchAtCursor();
    g_code_pane.cursor.col = 5 + 0;   // on the indentation
    on_blank = WatchAtCursor();
    watches = Lines(kWatchWindow);
  });
  const std::string out = Run(script);
  EXPECT_EQ(on_name, 1) << out;
  EXPECT_EQ(on_blank, 0);
  ASSERT_EQ(watches.size(), 1u) << out;
  EXPECT_EQ(watches[0], " 1| (short )local_s = -5 (0xfffb)");
}

// A window's watch reaches the engine as pseudo-key 0x8101 with the text in the action
// buffer; a text the engine refuses leaves the status report.
TEST_F(ViewsTest, AWindowsWatchKeyAddsTheActionBuffersText) {
  const std::string elf = Fixture("values", "gcc-el");
  if (!std::filesystem::exists(elf)) GTEST_SKIP() << "fixtures not built";
  ScriptBuffer script;
  script.Line("L " + elf);
  script.Line("G .values.c:79");
  auto post = [&](const std::string& text) {
    script.Call([text] {
      g_errors.PendingErrorWord = 0;
      g_settings.StartupText = text;
      CoreInputEvent.special = 0x8101;
    });
    script.Line("");
  };
  post("li.x");
  uint16_t after_good = 1;
  script.Call([&] { after_good = g_errors.PendingErrorWord; });
  post("li.x");  // a duplicate
  std::vector<std::string> watches;
  script.Call([&] { watches = Lines(kWatchWindow); });
  const std::string out = Run(script);
  EXPECT_EQ(after_good, 0);
  // The host shows the report as a status line (and takes it).
  const std::string refused = "[status] ｳｫｯﾁ登録できません";
  ASSERT_NE(out.find(refused), std::string::npos) << out;
  EXPECT_EQ(out.find(refused), out.rfind(refused)) << out;
  ASSERT_EQ(watches.size(), 1u) << out;
  EXPECT_EQ(watches[0], " 1| (short )li.x = 11 (0xb)");
}

TEST(MatchWildcard, StarsQuestionMarksCaseAndDoubleByteCharacters) {
  ResetAllState();
  struct Case {
    const char* pattern;
    const char* name;
    int16_t case_sensitive;
    int result;
  } const cases[] = {
      {"sum", "sum", 1, 1},
      {"sum", "Sum", 1, 0},
      {"sum", "Sum", 0, 1},
      {"s*", "sum", 1, 2},
      {"*m", "sum", 1, 2},
      {"s?m", "sum", 1, 2},
      {"s?m", "sm", 1, 0},
      {"*", "", 1, 2},
      {"", "x", 1, 0},
      {"a*b*c", "aXbYbZc", 1, 2},
      {"a*b*c", "aXbYbZ", 1, 0},
      {"L*", "local_s", 0, 2},
      // A double-byte character is one character for '?', and its trail byte ('A' = 0x41
      // or 'a' = 0x61) is never folded.
      {"\x83\x41", "\x83\x61", 0, 0},
      {"\x83\x41", "\x83\x41", 0, 1},
      {"?x", "\x83\x41x", 1, 2},
      {"\x83?", "\x83\x41", 1, 0},
  };
  for (const Case& c : cases) {
    g_settings.CaseSensitiveNames = c.case_sensitive;
    EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.result) << c.pattern << " / " << c.name;
  }
}

TEST(ChildExpressions, FollowTheParentsShape) {
  struct Case {
    const char* parent;
    bool pointer;
    int index;
    const char* element;
  } const elements[] = {
      {"arr", false, 2, "arr[2]"},     {"*q", false, 2, "(*q)[2]"},   {"a+b", false, 3, "(a+b)[3]"},
      {"m[1]", false, 0, "m[1][0]"},   {"p", true, 0, "*p"},           {"p", true, 3, "*(p+3)"},
      {"p", true, -2, "*(p-2)"},       {"s.p", true, 0, "*(s.p)"},
  };
  for (const Case& c : elements) EXPECT_EQ(ElementExpression(c.parent, c.pointer, c.index), c.element) << c.parent;
  struct Member {
    const char* parent;
    const char* member;
    const char* text;
  } const members[] = {
      {"*p", "m", "p->m"}, {"**pp", "m", "(*pp)->m"}, {"s", "m", "s.m"}, {"s.in", "x", "s.in.x"},
      {"*(p+1)", "m", "(p+1)->m"}, {"s", "Base::m", "s.m"},
  };
  for (const Member& m : members) EXPECT_EQ(MemberExpression(m.parent, m.member), m.text) << m.parent;
}

}  // namespace
}  // namespace zl::test
