// The code pane through zelmaro-cli, against the real tools' reading of the loader's fixture
// programs (gcc and clang, both byte orders): at a stop in main and after U, the rows of
// the "[code]" block carry the addresses and words of objdump -d, the labels of nm and the
// line starts of readelf's decoded line table; the PC row and a breakpoint row are marked,
// in the source view and in the disassembly.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/debuginfo/loader_fixture.h"

namespace zl::test {
namespace {

const char* const kReadelf = "mipsel-linux-gnu-readelf";
const char* const kNm = "mipsel-linux-gnu-nm";
const char* const kObjdump = "mipsel-linux-gnu-objdump";

struct PaneRow {
  char mark = ' ';
  std::string text;
};

// The rows of the first "[code]" block after the line `echo` (its title first).
std::vector<PaneRow> CodeBlockAfter(const std::string& output, const std::string& echo) {
  std::vector<PaneRow> rows;
  bool seen = false;
  for (const std::string& line : SplitLines(output)) {
    if (!seen) {
      seen = line == echo;
      continue;
    }
    if (line.rfind("[code]", 0) != 0) {
      if (!rows.empty()) break;
      continue;
    }
    rows.push_back({line.size() > 6 ? line[6] : ' ', line.size() > 7 ? line.substr(7) : ""});
  }
  return rows;
}

uint32_t Hex(const std::string& s) { return static_cast<uint32_t>(std::stoull(s, nullptr, 16)); }

struct Tools {
  std::map<std::string, uint32_t> symbols;        // nm
  std::map<uint32_t, std::string> words;          // objdump -d: address -> word
  // readelf: (address, line) where a main.c statement line starts (a row that repeats the
  // line of the row before continues that line)
  std::set<std::pair<uint32_t, uint32_t>> lines;
};

Tools ReadTools(const std::string& elf) {
  Tools t;
  std::smatch m;
  static const std::regex nm_line(R"(^([0-9a-f]+) \S (\S+)$)");
  for (const std::string& line : SplitLines(RunTool({kNm, elf}).output))
    if (std::regex_match(line, m, nm_line)) t.symbols[m[2]] = Hex(m[1]);
  static const std::regex dump_line(R"(^\s*([0-9a-f]+):\s+([0-9a-f]{8})\s.*)");
  for (const std::string& line : SplitLines(RunTool({kObjdump, "-d", elf}).output))
    if (std::regex_match(line, m, dump_line)) {
      std::string word = m[2];
      for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      t.words[Hex(m[1])] = word;
    }
  static const std::regex line_row(R"(^main\.c\s+(\d+)\s+0x([0-9a-f]+)(\s+\d+)?\s+x$)");
  uint32_t previous = 0;
  for (const std::string& line : SplitLines(RunTool({kReadelf, "--debug-dump=decodedline", elf}).output)) {
    if (!std::regex_match(line, m, line_row)) continue;
    const uint32_t number = static_cast<uint32_t>(std::stoul(m[1]));
    if (number != previous) t.lines.insert({Hex(m[2]), number});
    previous = number;
  }
  return t;
}

class CodePaneProgram : public ::testing::TestWithParam<std::string> {};

TEST_P(CodePaneProgram, AStopInMainAndUShowTheToolsAddressesWordsLabelsAndLines) {
  const std::string& name = GetParam();
  if (!HaveFixture(name) || !HaveTool(kReadelf) || !HaveTool(kNm) || !HaveTool(kObjdump))
    GTEST_SKIP() << name << " or the binutils are missing";
  const Tools tools = ReadTools(FixturePath(name));
  ASSERT_TRUE(tools.symbols.count("main"));
  const uint32_t main = tools.symbols.at("main");
  // A breakpoint on main's second statement line.
  uint32_t second = 0;
  for (const auto& [address, line] : tools.lines)
    if (address > main) {
      second = address;
      break;
    }
  ASSERT_NE(second, 0u);
  char bp[32];
  std::snprintf(bp, sizeof bp, "%08X", second);
  CliRun run = RunCli("L {elf}\nBP main\nBP " + std::string(bp) + "\nG\nU main\n", BigEndianFixture(name), name);

  // The stop shows the source file with the PC's line marked: main's first line.
  std::vector<PaneRow> stop = CodeBlockAfter(run.output, ">G");
  ASSERT_FALSE(stop.empty()) << run.output;
  EXPECT_EQ(stop[0].text, "MAIN.C") << run.output;
  uint32_t main_line = 0;
  for (const auto& [address, line] : tools.lines)
    if (address == main) main_line = line;
  int pc_rows = 0;
  for (const PaneRow& r : stop)
    if (r.mark == '>') {
      ++pc_rows;
      EXPECT_EQ(std::stoul(r.text.substr(0, 4)), main_line) << r.text;
    }
  EXPECT_EQ(pc_rows, 1) << run.output;
  // The second breakpoint marks the row of its line.
  uint32_t second_line = 0;
  for (const auto& [address, line] : tools.lines)
    if (address == second) second_line = line;
  int break_rows = 0;
  for (const PaneRow& r : stop)
    if (r.mark == '*') {
      ++break_rows;
      EXPECT_EQ(std::stoul(r.text.substr(0, 4)), second_line) << r.text;
    }
  EXPECT_EQ(break_rows, 1) << run.output;

  // U main: the label row, then source rows before each statement line start and the
  // instruction rows with objdump's words.
  std::vector<PaneRow> pane = CodeBlockAfter(run.output, ">U main");
  ASSERT_GT(pane.size(), 10u) << run.output;
  EXPECT_EQ(pane[0].text, "main");
  EXPECT_EQ(pane[1].text, "main:");
  static const std::regex instruction(R"(^([0-9A-F]{8}) ([0-9A-F]{8})    \S.*)");
  static const std::regex source(R"(^(\d{4})\|.*)");
  std::smatch m;
  uint32_t pending_line = 0;
  int instructions = 0;
  for (size_t i = 2; i < pane.size(); ++i) {
    const PaneRow& r = pane[i];
    if (std::regex_match(r.text, m, source)) {
      pending_line = static_cast<uint32_t>(std::stoul(m[1]));
      continue;
    }
    ASSERT_TRUE(std::regex_match(r.text, m, instruction)) << r.text;
    const uint32_t address = Hex(m[1]);
    ++instructions;
    ASSERT_TRUE(tools.words.count(address)) << r.text;
    EXPECT_EQ(m[2].str(), tools.words.at(address)) << r.text;
    // A source row stands before exactly the addresses where a statement line starts.
    bool starts_line = false;
    for (const auto& [a, line] : tools.lines) starts_line |= a == address;
    if (pending_line) EXPECT_TRUE(tools.lines.count({address, pending_line})) << r.text << " line " << pending_line;
    else EXPECT_FALSE(starts_line) << r.text << " has no source row";
    pending_line = 0;
    EXPECT_EQ(r.mark, address == main ? '>' : address == second ? '*' : ' ') << r.text;
  }
  EXPECT_GT(instructions, 10) << run.output;
}

// F9 on a line without code reports that no breakpoint can be set there; with fifteen
// breakpoints a sixteenth is refused with its message.
TEST(CodePaneKeys, ABreakpointOnACommentLineOrASixteenthIsRefused) {
  const std::string name = "gcc-el";
  if (!HaveFixture(name)) GTEST_SKIP() << name << " is missing";
  ScratchDir keys_dir("code_pane_keys");
  std::string keys = "*TM_MAX 30\r\n*TM_KEY 0\r\nL " + FixturePath(name) + "\r\n";
  // Line 1 is a comment: F9 finds no code that starts on it (Home: the cursor on, F9 6A).
  keys += "V main.c:1\r\n*CODE 0,3E,0\r\n*CODE 0,6A,0\r\nPF 'comment done'\r\n";
  for (int i = 0; i < 15; ++i) {
    char bp[32];
    std::snprintf(bp, sizeof bp, "BP %08X\r\n", 0x80020000u + 4u * static_cast<unsigned>(i));
    keys += bp;
  }
  // The cursor (still on the pane's first row) on main's first line.
  keys += "V main.c:25\r\n*CODE 0,6A,0\r\nPF 'sixteenth done'\r\n";
  WriteFile(keys_dir.File("keys.txt"), keys);
  CliRun run = RunCli("", false, name, "-XG -B40000 -KEY" + keys_dir.File("keys.txt"));
  const std::string& out = run.output;
  const size_t comment = out.find("comment done");
  ASSERT_NE(comment, std::string::npos) << out;
  EXPECT_NE(out.rfind("[status] ﾌﾞﾚｰｸﾎﾟｲﾝﾄが設定できません", out.find("\ncomment done")), std::string::npos) << out;
  const size_t sixteenth = out.find("sixteenth done");
  ASSERT_NE(sixteenth, std::string::npos) << out;
  EXPECT_NE(out.substr(comment, sixteenth - comment).find("ﾌﾞﾚｰｸﾎﾟｲﾝﾄが設定できません（最大15ポイント）"),
            std::string::npos)
      << out;
}

// F1 offers the program's source files sorted by name, the shown one preselected; answered
// with Y in disassembly mode, the chosen file is shown.
TEST(CodePaneKeys, TheFileChoiceListsTheModulesByNameAndShowsTheChosenOne) {
  const std::string name = "gcc-el";
  if (!HaveFixture(name)) GTEST_SKIP() << name << " is missing";
  ScratchDir keys_dir("code_pane_files");
  WriteFile(keys_dir.File("keys.txt"), "*TM_MAX 30\r\nL " + FixturePath(name) +
                                           "\r\n*CODE 0,62,0\r\nU main\r\n*CODE 0,62,0\r\nPF 'chosen'\r\n");
  CliRun run = RunCli("", false, name, "-XG -B40000 --answers NY -KEY" + keys_dir.File("keys.txt"));
  std::vector<std::string> first, second;
  for (const std::string& line : SplitLines(run.output)) {
    if (line.rfind("[list]", 0) != 0) continue;
    (first.size() < 2 || second.empty() && line.substr(7) != first.front().substr(1) ? first : second)
        .push_back(line.substr(6));
  }
  ASSERT_GE(first.size(), 3u) << run.output;
  ASSERT_EQ(second, first) << run.output;
  EXPECT_EQ(first.front(), "*MAIN.C") << "the shown file is preselected";
  auto signed_less = [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin() + 1, a.end(), b.begin() + 1, b.end(),
                                        [](char x, char y) { return static_cast<signed char>(x) < static_cast<signed char>(y); });
  };
  EXPECT_TRUE(std::is_sorted(first.begin(), first.end(), signed_less)) << run.output;
  // The second choice (Y) leaves the disassembly of U for the chosen file: the pane, printed
  // when the replay has ended, shows it.
  const size_t chosen = run.output.find("PF 'chosen'");
  ASSERT_NE(chosen, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[code] MAIN.C", chosen), std::string::npos) << run.output;
}

// The [code] blocks that follow each "[find]" line, with the cursor row of each ("[cursor]
// row R column C", R from 1); a find that found nothing ("not found" in the status bar) has
// no block of its own.
struct FoundView {
  std::vector<PaneRow> rows;  // title first
  int cursor_row = 0, cursor_column = -1;
};
std::vector<FoundView> ViewsAfterFinds(const std::string& output) {
  std::vector<FoundView> views;
  bool after_find = false;
  for (const std::string& line : SplitLines(output)) {
    if (line.rfind("[find]", 0) == 0) {
      after_find = true;
      continue;
    }
    if (!after_find) continue;
    if (line.rfind("[code]", 0) == 0) {
      if (views.empty() || views.back().cursor_column >= 0) views.emplace_back();
      views.back().rows.push_back({line.size() > 6 ? line[6] : ' ', line.size() > 7 ? line.substr(7) : ""});
    } else if (line.rfind("[cursor]", 0) == 0 && !views.empty()) {
      std::sscanf(line.c_str(), "[cursor] row %d column %d", &views.back().cursor_row, &views.back().cursor_column);
      after_find = false;
    } else if (line == "[status] 検索文字列が見つかりませんでした") {
      after_find = false;
    }
  }
  return views;
}

// The keys of a replay file: typed lines and "*CODE shift,special,char" keys. An empty line
// between two keys lets the host print the pane as the first key left it.
const char* const kHome = "*CODE 0,3E,0";    // the code cursor on
const char* const kFind = "*CODE 0,65,0";    // F4: find
const char* const kFindNext = "*CODE 10,65,0";  // Ctrl+F4: find next
std::string KeyFile(const std::vector<std::string>& lines) {
  std::string text = "*TM_MAX 30\r\n*TM_KEY 0\r\n";
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// The source shown in the pane comes from the fixture's folder.
class SourceFolder {
 public:
  SourceFolder() { ::setenv("ZLSRC", ZL_TEST_SOURCE_DIR "/tests/fixtures/loader", 1); }
  ~SourceFolder() { ::unsetenv("ZLSRC"); }
};

// F4 then Ctrl+F4 over the source: each hit after the cursor (the same line past the last hit
// first) in the file's order; the hit's line comes half a pane below the top, or the pane
// starts at line 1; past the last hit nothing moves and the status bar says so.
TEST(CodePaneFind, TheSourceFindVisitsEachHitInTurnAndCentresItsLine) {
  const std::string name = "gcc-el";
  if (!HaveFixture(name)) GTEST_SKIP() << name << " is missing";
  SourceFolder folder;
  const std::string wanted = "shapes[";
  std::vector<std::pair<int, int>> hits;  // line, column
  {
    const std::vector<std::string> source = SplitLines(ReadFile(ZL_TEST_SOURCE_DIR "/tests/fixtures/loader/main.c"));
    for (size_t i = 0; i < source.size(); ++i)
      for (size_t at = source[i].find(wanted); at != std::string::npos; at = source[i].find(wanted, at + 1))
        if (i > 0 || at > 0) hits.push_back({static_cast<int>(i) + 1, static_cast<int>(at)});
  }
  ASSERT_GE(hits.size(), 5u);
  std::vector<std::string> keys = {"L " + FixturePath(name), "V main.c:1", kHome, kFind};
  for (size_t i = 1; i <= hits.size(); ++i) keys.insert(keys.end(), {"", kFindNext});
  keys.push_back("PF 'done'");
  ScratchDir keys_dir("code_pane_find");
  WriteFile(keys_dir.File("keys.txt"), KeyFile(keys));
  CliRun run = RunCli("", false, name, "-XG -B40000 --find '" + wanted + "' -KEY" + keys_dir.File("keys.txt"));

  const std::vector<PaneRow> first_view = CodeBlockAfter(run.output, ">V main.c:1");
  const int rows = static_cast<int>(first_view.size()) - 1;
  ASSERT_GE(rows, 20) << run.output;
  const std::vector<FoundView> views = ViewsAfterFinds(run.output);
  ASSERT_EQ(views.size(), hits.size()) << run.output;
  for (size_t i = 0; i < hits.size(); ++i) {
    const auto [line, column] = hits[i];
    const FoundView& v = views[i];
    SCOPED_TRACE("hit " + std::to_string(line) + ":" + std::to_string(column));
    ASSERT_GT(v.rows.size(), 1u);
    EXPECT_EQ(std::stoi(v.rows[1].text.substr(0, 4)), std::max(1, line - rows / 2));
    ASSERT_GT(v.cursor_row, 0);
    ASSERT_LT(static_cast<size_t>(v.cursor_row), v.rows.size());
    const std::string& shown = v.rows[static_cast<size_t>(v.cursor_row)].text;
    EXPECT_EQ(std::stoi(shown.substr(0, 4)), line);
    EXPECT_EQ(v.cursor_column, column + 5);
    EXPECT_EQ(shown.substr(static_cast<size_t>(v.cursor_column), wanted.size()), wanted);
  }
  // One more find next: nothing left below the last hit.
  const size_t done = run.output.find("PF 'done'");
  ASSERT_NE(done, std::string::npos) << run.output;
  EXPECT_NE(run.output.rfind("[status] 検索文字列が見つかりませんでした", run.output.find("\ndone\n", done)), std::string::npos) << run.output;
}

// Ctrl+G on the code cursor starts the interactive pick: Ctrl+D grows the selection cell by
// cell and Enter hands it to the command line, which runs it at the next Enter.
TEST(CodePaneKeys, CtrlGPicksTheCellsUnderTheCursorForTheCommandLine) {
  const std::string name = "gcc-el";
  if (!HaveFixture(name)) GTEST_SKIP() << name << " is missing";
  SourceFolder folder;
  const char* const kPick = "*CODE 10,0,7";    // Ctrl+G
  const char* const kGrow = "*CODE 10,0,4";    // Ctrl+D
  const char* const kEnter = "*CODE 0,0,D";
  std::vector<std::string> keys = {"L " + FixturePath(name), "V main.c:1", kHome, kFind, kPick};
  for (int i = 0; i < 5; ++i) keys.push_back(kGrow);
  keys.insert(keys.end(), {kEnter, kEnter, "PF 'done'"});
  ScratchDir keys_dir("code_pane_pick");
  WriteFile(keys_dir.File("keys.txt"), KeyFile(keys));
  // The find puts the cursor on the first cell of "shapes[0].colour".
  CliRun run = RunCli("", false, name, "-XG -B40000 --find 'shapes[0].colour' -KEY" + keys_dir.File("keys.txt"));
  const std::vector<std::string> lines = SplitLines(run.output);
  // The command line behind the prompt the find's lines interrupted; run, it is no command.
  const auto typed = std::find(lines.begin(), lines.end(), "shapes");
  ASSERT_NE(typed, lines.end()) << run.output;
  ASSERT_NE(typed + 1, lines.end()) << run.output;
  EXPECT_EQ(typed[1], " アドレス指定が誤りです") << run.output;
  EXPECT_NE(std::find(typed, lines.end(), ">PF 'done'"), lines.end()) << run.output;
}

// The disassembly find from main's label row stops on the first JR, objdump's first jr at or
// after main, wherever it lies past the pane's end.
TEST_P(CodePaneProgram, TheDisassemblyFindStopsOnObjdumpsFirstJrAfterMain) {
  const std::string& name = GetParam();
  if (!HaveFixture(name) || !HaveTool(kObjdump) || !HaveTool(kNm)) GTEST_SKIP() << name << " or the binutils are missing";
  const Tools tools = ReadTools(FixturePath(name));
  const uint32_t main = tools.symbols.at("main");
  uint32_t jr = 0;
  static const std::regex jr_line(R"(^\s*([0-9a-f]+):\s+[0-9a-f]{8}\s+jr\s.*)");
  std::smatch m;
  for (const std::string& line : SplitLines(RunTool({kObjdump, "-d", FixturePath(name)}).output))
    if (std::regex_match(line, m, jr_line) && Hex(m[1]) >= main) {
      jr = Hex(m[1]);
      break;
    }
  ASSERT_NE(jr, 0u);
  ScratchDir keys_dir("code_pane_find_disasm");
  WriteFile(keys_dir.File("keys.txt"), KeyFile({"L " + FixturePath(name), "U main", kHome, kFind, "PF 'done'"}));
  CliRun run = RunCli("", BigEndianFixture(name), name, "-XG -B40000 --find JR -KEY" + keys_dir.File("keys.txt"));
  const std::vector<FoundView> views = ViewsAfterFinds(run.output);
  ASSERT_EQ(views.size(), 1u) << run.output;
  const FoundView& v = views[0];
  ASSERT_GT(v.cursor_row, 0) << run.output;
  ASSERT_LT(static_cast<size_t>(v.cursor_row), v.rows.size()) << run.output;
  char address[16];
  std::snprintf(address, sizeof address, "%08X ", jr);
  EXPECT_EQ(v.rows[static_cast<size_t>(v.cursor_row)].text.substr(0, 9), address) << run.output;
  EXPECT_NE(v.rows[static_cast<size_t>(v.cursor_row)].text.find("JR"), std::string::npos) << run.output;
}

// From the top of memory the disassembly search runs one row past the wrap and stops: a
// text that only the rows after address 0 hold is not found, one on the last row is.
TEST(CodePaneFind, TheDisassemblyFindStopsOneRowAfterTheTopOfMemory) {
  const std::string name = "gcc-el";
  if (!HaveFixture(name)) GTEST_SKIP() << name << " is missing";
  ScratchDir keys_dir("code_pane_find_wrap");
  WriteFile(keys_dir.File("keys.txt"),
            KeyFile({"L " + FixturePath(name), "U FFFFFFE0", kHome, kFind, "PF 'first'", kFind, "PF 'second'"}));
  CliRun run = RunCli("", false, name, "-XG -B40000 --find 00000004 --find FFFFFFFC -KEY" + keys_dir.File("keys.txt"));
  const size_t first = run.output.find("PF 'first'");
  ASSERT_NE(first, std::string::npos) << run.output;
  EXPECT_NE(run.output.rfind("[status] 検索文字列が見つかりませんでした", run.output.find("\nfirst\n", first)), std::string::npos) << run.output;
  const std::vector<FoundView> views = ViewsAfterFinds(run.output.substr(first));
  ASSERT_EQ(views.size(), 1u) << run.output;
  ASSERT_LT(static_cast<size_t>(views[0].cursor_row), views[0].rows.size());
  EXPECT_EQ(views[0].rows[static_cast<size_t>(views[0].cursor_row)].text.substr(0, 8), "FFFFFFFC") << run.output;
}

// V takes every line place the evaluator reads: a function shows the file and line of
// readelf's line start at nm's address, in its own module too; func+n counts lines from
// there; a line alone is a line of the shown file. Each shows the pane that file:line shows.
TEST_P(CodePaneProgram, VShowsAFunctionsLineAsReadelfPlacesIt) {
  const std::string& name = GetParam();
  if (!HaveFixture(name) || !HaveTool(kReadelf) || !HaveTool(kNm)) GTEST_SKIP() << name << " or the binutils are missing";
  const Tools tools = ReadTools(FixturePath(name));
  // readelf's statement line starts of every file: address -> (file, line).
  std::map<uint32_t, std::pair<std::string, uint32_t>> starts;
  static const std::regex row(R"(^(\w+\.c)\s+(\d+)\s+0x([0-9a-f]+)(\s+\d+)?\s+x$)");
  std::smatch m;
  for (const std::string& line : SplitLines(RunTool({kReadelf, "--debug-dump=decodedline", FixturePath(name)}).output))
    if (std::regex_match(line, m, row) && !starts.count(Hex(m[3])))
      starts[Hex(m[3])] = {m[1], static_cast<uint32_t>(std::stoul(m[2]))};
  ASSERT_TRUE(tools.symbols.count("main") && tools.symbols.count("shape_area"));
  const auto main_at = starts.at(tools.symbols.at("main"));
  const auto area_at = starts.at(tools.symbols.at("shape_area"));
  ASSERT_EQ(area_at.first, "shapes.c");
  auto place = [](const std::pair<std::string, uint32_t>& at, int lines) {
    return at.first + ":" + std::to_string(static_cast<int>(at.second) + lines);
  };
  const std::string line_alone = std::to_string(main_at.second + 5);
  CliRun run = RunCli("L {elf}\nV .main\nV " + place(main_at, 0) + "\nV .shape_area\nV " + place(area_at, 0) +
                          "\nV .main+3\nV " + place(main_at, 3) + "\nV " + line_alone + "\nV " + place(main_at, 5) +
                          "\nV .no_such_function\nV .main junk\n",
                      BigEndianFixture(name), name);
  const struct {
    std::string place, same_as;
  } pairs[] = {{".main", place(main_at, 0)},
               {".shape_area", place(area_at, 0)},
               {".main+3", place(main_at, 3)},
               {line_alone, place(main_at, 5)}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.place);
    const std::vector<PaneRow> by_place = CodeBlockAfter(run.output, ">V " + p.place);
    const std::vector<PaneRow> by_line = CodeBlockAfter(run.output, ">V " + p.same_as);
    ASSERT_GT(by_place.size(), 5u) << run.output;
    EXPECT_EQ(by_place[0].text, p.place == ".shape_area" ? "SHAPES.C" : "MAIN.C");
    ASSERT_EQ(by_place.size(), by_line.size()) << run.output;
    for (size_t i = 0; i < by_place.size(); ++i) EXPECT_EQ(by_place[i].text, by_line[i].text);
  }
  const std::vector<std::string> lines = SplitLines(run.output);
  for (const char* bad : {">V .no_such_function", ">V .main junk"}) {
    const auto at = std::find(lines.begin(), lines.end(), bad);
    ASSERT_TRUE(at != lines.end() && at + 1 != lines.end()) << run.output;
    EXPECT_EQ(at[1], " データ指定が誤りです") << bad;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, CodePaneProgram,
                         ::testing::Values("gcc-el", "gcc-eb", "clang-el", "clang-eb"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace zl::test
