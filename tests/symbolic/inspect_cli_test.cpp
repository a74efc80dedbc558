// INS through zelmaro-cli after L of the values fixture (gcc and clang, both byte orders):
// the "[inspect]" lines of the window it asks for, against gdb-multiarch's print of the
// same expressions on the same ELF file; the child-expression rule as a table; the errors.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "symbolic/inspect.h"
#include "symbolic/inspect_view.h"
#include "symbolic/variable_views.h"
#include "tests/debuginfo/loader_fixture.h"
#include "wiring/state_registry.h"

namespace zl::test {
namespace {

const char* const kGdb = "gdb-multiarch";

std::string ValueFixture(const std::string& name) { return std::string(ZL_VALUE_FIXTURES) + "/" + name + ".elf"; }

#define REQUIRE_VALUE_FIXTURE(name)                                    \
  if (!std::filesystem::exists(ValueFixture(name)) || !HaveTool(kGdb)) \
  GTEST_SKIP() << (name) << " or gdb-multiarch is missing"

// The "[inspect]" lines of each INS command, in order of the commands.
std::vector<std::vector<std::string>> Inspections(const std::string& elf, bool big_endian,
                                                  const std::vector<std::string>& commands) {
  std::string text = "L " + elf + "\n";
  for (const std::string& c : commands) text += c + "\n";
  CliRun run = RunCli(text, big_endian);
  std::vector<std::vector<std::string>> out;
  bool open = false;
  for (const std::string& line : SplitLines(run.output)) {
    if (!line.starts_with("[inspect] ")) {
      open = false;
      continue;
    }
    if (!open) out.emplace_back();
    open = true;
    out.back().push_back(line.substr(10));
  }
  return out;
}

// gdb's answers to print commands (the text behind "$n = ").
std::vector<std::string> GdbValues(const std::string& elf, const std::vector<std::string>& prints) {
  std::vector<std::string> argv = {kGdb, "-nx", "-batch"};
  for (const std::string& p : prints) {
    argv.push_back("-ex");
    argv.push_back(p);
  }
  argv.push_back(elf);
  std::vector<std::string> out;
  const std::regex answer(R"(^\$\d+ = (.*)$)");
  for (const std::string& line : SplitLines(RunTool(argv).output)) {
    std::smatch m;
    if (std::regex_match(line, m, answer)) out.push_back(m[1]);
  }
  return out;
}

// "{1, -2, 3}" as its items.
std::vector<std::string> Items(std::string braces) {
  std::vector<std::string> out;
  if (braces.size() < 2) return out;
  braces = braces.substr(1, braces.size() - 2);
  for (size_t at = 0; at <= braces.size();) {
    size_t comma = braces.find(", ", at);
    out.push_back(braces.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) break;
    at = comma + 2;
  }
  return out;
}

class EachFixture : public ::testing::TestWithParam<std::string> {};

// INS of an int[10] gives 11 lines: the head, then "[i] = v (0x..)" with gdb's elements;
// INS of a pointer to a structure gives the structure's members as gdb prints p->m; an
// array of structures and a member structure give their lines too.
TEST_P(EachFixture, LinesAreGdbs) {
  const std::string& name = GetParam();
  REQUIRE_VALUE_FIXTURE(name);
  const std::string elf = ValueFixture(name);
  auto ins = Inspections(elf, BigEndianFixture(name), {"INS gten", "INS gp", "INS gop", "INS garr", "INS gout.in"});
  ASSERT_EQ(ins.size(), 5u);
  std::vector<std::string> gdb = GdbValues(
      elf, {"print gten", "print gp->n", "print/x gp->next", "print gop->n", "print/x gop->w.u", "print/x garr[2].x",
            "print gout.in.x", "print/x &gten"});
  ASSERT_EQ(gdb.size(), 8u);

  const std::vector<std::string>& ten = ins[0];
  ASSERT_EQ(ten.size(), 11u);
  EXPECT_TRUE(ten[0].starts_with(" (int [10])gten = @")) << ten[0];
  char address[16];
  std::snprintf(address, sizeof address, "@%08lX", std::stoul(gdb[7], nullptr, 16));
  EXPECT_NE(ten[0].find(address), std::string::npos) << ten[0] << " / gdb " << gdb[7];
  std::vector<std::string> elements = Items(gdb[0]);
  ASSERT_EQ(elements.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    const std::regex line(R"(^  \[(\d+)\] = (-?\d+) \(0x[0-9a-f]+\)$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(ten[i + 1], m, line)) << ten[i + 1];
    EXPECT_EQ(std::stoul(m[1]), i);
    EXPECT_EQ(m[2], elements[i]) << ten[i + 1];
  }

  const std::vector<std::string>& p = ins[1];
  ASSERT_EQ(p.size(), 3u) << p[0];
  EXPECT_TRUE(p[0].starts_with(" (struct node *)gp = *")) << p[0];
  EXPECT_EQ(p[1], "  (int )n = " + gdb[1] + " (0x" + std::to_string(std::stoi(gdb[1])) + ")");
  char next[24];
  std::snprintf(next, sizeof next, "*%08lX", std::stoul(gdb[2], nullptr, 16));
  EXPECT_EQ(p[2], std::string("  (struct node *)next = ") + next);

  const std::vector<std::string>& op = ins[2];
  ASSERT_EQ(op.size(), 7u);  // n, in, w, col, d, arr
  EXPECT_TRUE(op[1].starts_with("  (int )n = " + gdb[3] + " ")) << op[1];
  EXPECT_NE(op[3].find("w = @"), std::string::npos) << op[3];
  // Values inside an aggregate take the input radix (16 at start): gdb's /x without "0x".
  EXPECT_NE(op[3].find("u=" + gdb[4].substr(2) + ","), std::string::npos) << op[3] << " / gdb " << gdb[4];

  const std::vector<std::string>& arr = ins[3];
  ASSERT_EQ(arr.size(), 4u);
  EXPECT_NE(arr[3].find("[2] = @"), std::string::npos) << arr[3];
  EXPECT_NE(arr[3].find("{x=" + gdb[5].substr(2) + ","), std::string::npos) << arr[3] << " / gdb " << gdb[5];

  const std::vector<std::string>& in = ins[4];
  ASSERT_EQ(in.size(), 3u);
  EXPECT_TRUE(in[1].starts_with("  (short )x = " + gdb[6] + " ")) << in[1];
}

INSTANTIATE_TEST_SUITE_P(Values, EachFixture, ::testing::Values("gcc-el", "gcc-eb", "clang-el", "clang-eb"));

// What INS refuses with message 1: a function, a number, an unknown name, nothing, a bad
// scope; a text with a scope address after its last top-level comma is taken.
// An Inspect window's title names where the value lives, as the value printer's location
// probe recorded it: a memory address, a general register by the register table's name, a
// floating-point register by its own number (0x20 + n in the probe).
TEST(InspectView, PlaceLabelNamesTheValuesLocation) {
  ResetAllState();
  struct {
    bool located, in_register;
    uint16_t reg;
    uint32_t address;
    const char* label;
  } cases[] = {
      {true, false, 0, 0x801006A0, "(@801006a0)"},
      {true, true, 16, 0, "(R16)"},
      {true, true, 0x22, 0, "(FR2)"},
      {true, true, 0x3F, 0, "(FR31)"},
      {false, false, 0, 0, ""},  // nothing printed a variable
  };
  for (const auto& c : cases) {
    InspectSnapshot s;
    s.head.kind = kInspectScalar;
    s.located = c.located;
    s.in_register = c.in_register;
    s.location_register = c.reg;
    s.location_address = c.address;
    InspectView view(s, "head");
    EXPECT_EQ(view.PlaceLabel(), c.label) << c.label;
  }
}

TEST(InspectCommand, RefusesWhatIsNoVariable) {
  REQUIRE_VALUE_FIXTURE("gcc-el");
  CliRun run = RunCli("L " + ValueFixture("gcc-el") +
                          "\nINS main\nINS 1+2\nINS nosuch\nINS\nINS gi,nosuch\nINS gmat[1],main\n",
                      false);
  for (const char* command : {"INS main", "INS 1+2", "INS nosuch", "INS", "INS gi,nosuch"}) {
    std::vector<std::string> lines = CommandOutput(run.log, command);
    ASSERT_FALSE(lines.empty()) << command << "\n" << run.output;
    EXPECT_NE(lines.back().find("データ指定が誤りです"), std::string::npos) << command << ": " << lines.back();
  }
  EXPECT_NE(run.output.find("[inspect]  (int [3])gmat[1] = @"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[inspect]   [2] = 6 (0x6)"), std::string::npos) << run.output;
}

// The child expressions by the parent's form; texts grow past any fixed field.
TEST(InspectExpressions, ChildTextsFollowTheParentsForm) {
  struct Row {
    const char* parent;
    int complexity;
    const char* element3;  // array element 3
    const char* pointer0;  // pointer element 0
    const char* pointer3;  // pointer element 3
    const char* member;    // member m
  };
  const Row rows[] = {
      {"x", 0, "x[3]", "*x", "*(x+3)", "x.m"},
      {"arr[2]", 0, "arr[2][3]", "*arr[2]", "*(arr[2]+3)", "arr[2].m"},
      {"*p", 1, "(*p)[3]", "**p", "*(*p+3)", "p->m"},
      {"**pp", 1, "(**pp)[3]", "***pp", "*(**pp+3)", "(*pp)->m"},
      {"*(p+3)", 1, "(*(p+3))[3]", "**(p+3)", "*(*(p+3)+3)", "(p+3)->m"},
      {"(a+b)", 0, "(a+b)[3]", "*(a+b)", "*((a+b)+3)", "(a+b).m"},
      {"a+b", 2, "(a+b)[3]", "*(a+b)", "*(a+b+3)", "a+b.m"},
      {"p->s", 2, "(p->s)[3]", "*(p->s)", "*(p->s+3)", "p->s.m"},
      {"s.t", 2, "(s.t)[3]", "*(s.t)", "*(s.t+3)", "s.t.m"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ArrayElementExpression(r.parent, 3), r.element3) << r.parent;
    EXPECT_EQ(PointerElementExpression(r.parent, 0), r.pointer0) << r.parent;
    EXPECT_EQ(PointerElementExpression(r.parent, 3), r.pointer3) << r.parent;
    EXPECT_EQ(MemberExpression(r.parent, "m"), r.member) << r.parent;
  }
  EXPECT_EQ(PointerElementExpression("p", -2), "*(p-2)");
  // A pointer shown as its structure: its members are p->m, (*pp)->m.
  EXPECT_EQ(MemberExpression(DereferenceExpression("gp"), "n"), "gp->n");
  EXPECT_EQ(MemberExpression(DereferenceExpression("*pp"), "n"), "(*pp)->n");
  const std::pair<const char*, const char*> pointers[] = {
      {"gp", "gp->n"},           {"gp->next", "gp->next->n"}, {"a[2].p", "a[2].p->n"},
      {"*pp", "(*pp)->n"},       {"p+1", "(p+1)->n"},         {"(struct node *)x", "((struct node *)x)->n"},
      {"(*gp).next", "(*gp).next->n"}};
  for (const auto& [pointer, member] : pointers) EXPECT_EQ(PointerMemberExpression(pointer, "n"), member) << pointer;
  // Nested children keep growing: 60 levels of members and elements.
  std::string text = "root";
  for (int i = 0; i < 60; ++i) text = ArrayElementExpression(MemberExpression(text, "next"), i);
  EXPECT_GT(text.size(), 600u);
  EXPECT_TRUE(text.starts_with("(((((")) << text.substr(0, 40);
  EXPECT_TRUE(text.ends_with(".next)[59]")) << text.substr(text.size() - 40);
}

}  // namespace
}  // namespace zl::test

namespace zl::test {
namespace {

// The code pane's inspect key (F6) at the code cursor: a variable opens an inspection; a
// function's name shows its definition; a word that is neither is reported in the status bar.
TEST(InspectAtCursor, VariableFunctionAndNeither) {
  const std::string name = "gcc-el";
  if (!HaveFixture(name)) GTEST_SKIP() << name << " is missing";
  // Shows a line at the pane's top, puts the cursor on it (Home), moves it up and right, F6.
  auto run = [&](int line, int up, int right) {
    ScratchDir keys_dir("inspect_keys");
    std::string keys = "*TM_MAX 30\r\n*TM_KEY 0\r\nL " + FixturePath(name) + "\r\nV main.c:" + std::to_string(line) +
                       "\r\n*CODE 0,3E,0\r\n";
    for (int i = 0; i < up; ++i) keys += "*CODE 0,3A,0\r\n";
    for (int i = 0; i < right; ++i) keys += "*CODE 0,3C,0\r\n";
    keys += "*CODE 0,67,0\r\n";
    WriteFile(keys_dir.File("keys.txt"), keys);
    ::setenv("ZLSRC", ZL_LOADER_SOURCES, 1);  // the source search path: the fixture's sources
    CliRun r = RunCli("", false, name, "-XG -B40000 -KEY" + keys_dir.File("keys.txt"));
    ::unsetenv("ZLSRC");
    return r.output;
  };
  // "volatile u32 tick_count = 7;" with the cursor on tick_count.
  const std::string variable = run(9, 0, 13);
  EXPECT_NE(variable.find("[inspect]  (uint )tick_count = 7 (0x7)"), std::string::npos) << variable;
  // "int main(void) {" with the cursor on int.
  const std::string neither = run(27, 0, 0);
  EXPECT_NE(neither.find("[status] ｲﾝｽﾍﾟｸﾄできません"), std::string::npos) << neither;
  EXPECT_EQ(neither.find("[inspect]"), std::string::npos) << neither;
  // "  tick_count = checksum(...)" with the cursor on checksum: the pane shows regs.c from
  // the line of checksum's definition.
  const std::string function = run(44, 0, 15);
  EXPECT_EQ(function.find("[status]"), std::string::npos) << function;
  const size_t pane = function.rfind("[code] REGS.C\n");
  ASSERT_NE(pane, std::string::npos) << function;
  EXPECT_EQ(function.substr(pane + 14).rfind("[code] 0004|u32 checksum(", 0), 0u) << function.substr(pane);
}

}  // namespace
}  // namespace zl::test
