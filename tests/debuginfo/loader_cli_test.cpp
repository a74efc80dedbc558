// L through zelmaro-cli on the simulated target, against the real tools' reading of the
// same fixture programs: the global symbols of nm, the decoded line tables of readelf, the
// DIE tree of readelf for the scope records, and the load's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/debuginfo/loader_fixture.h"

namespace zl::test {
namespace {

const char* const kReadelf = "mipsel-linux-gnu-readelf";
const char* const kNm = "mipsel-linux-gnu-nm";

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

#define REQUIRE_FIXTURE(name)                                      \
  if (!HaveFixture(name) || !HaveTool(kReadelf) || !HaveTool(kNm)) \
  GTEST_SKIP() << (name) << " or the binutils are missing"

class EachProgram : public ::testing::TestWithParam<std::string> {};

// X %%GLOBAL%% lists, per address, the names nm -n -g --defined-only lists.
TEST_P(EachProgram, GlobalsAreThoseOfNm) {
  const std::string& name = GetParam();
  REQUIRE_FIXTURE(name);
  std::map<uint32_t, std::set<std::string>> theirs, ours;
  std::regex nm_line(R"(^([0-9a-f]+) \S (\S+)$)");
  for (const std::string& line :
       SplitLines(RunTool({kNm, "-n", "-g", "--defined-only", FixturePath(name)}).output)) {
    std::smatch m;
    if (std::regex_match(line, m, nm_line))
      theirs[static_cast<uint32_t>(std::stoull(m[1], nullptr, 16))].insert(m[2]);
  }
  CliRun run = RunCli("L {elf}\nX %%GLOBAL%%\n", BigEndianFixture(name), name);
  std::regex x_line(R"(^([0-9A-F]{8}) (\S+)$)");
  for (const std::string& line : CommandOutput(run.log, "X %%GLOBAL%%")) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, x_line)) << line << "\n" << run.output;
    ours[static_cast<uint32_t>(std::stoul(m[1], nullptr, 16))].insert(m[2]);
  }
  EXPECT_GT(theirs.size(), 10u);
  EXPECT_EQ(ours, theirs) << run.output;
}

// A module's line records as the store keeps them: consecutive rows of one line make one
// record (rows of another file or unit between them make them two), line 0 adds nothing; at
// one address statement rows of other lines keep a record each, otherwise the later line
// wins unless a statement would give way to a row that is none; sorted by address.
using LineTable = std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>>;

LineTable MergedRows(const std::string& elf) {
  struct Module {
    std::vector<std::pair<uint32_t, uint32_t>> records;  // address, line
    uint32_t last_line = ~0u, last_address = ~0u;
    bool last_statement = false;
  };
  std::map<std::string, Module> modules;
  // "main.c      27     0x80020000     x"; "-" is the end of a sequence.
  std::regex row(R"(^(\S+)\s+(\d+)\s+0x([0-9a-f]+)\b.*$)");
  std::string previous_file;
  for (const std::string& line :
       SplitLines(RunTool({kReadelf, "--debug-dump=decodedline", elf}).output)) {
    if (line.starts_with("CU: ")) previous_file.clear();
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    std::string file = m[1];
    Module& module = modules[Upper(file.substr(file.rfind('/') + 1))];
    if (file != previous_file) module.last_line = ~0u;
    previous_file = file;
    uint32_t number = static_cast<uint32_t>(std::stoul(m[2]));
    uint32_t address = static_cast<uint32_t>(std::stoul(m[3], nullptr, 16));
    const bool statement = line.ends_with(" x");
    if (number == 0 || (number == module.last_line && (!statement || module.last_statement))) continue;
    if (!module.records.empty() && address == module.last_address &&
        !(statement && module.last_statement)) {
      if (module.last_statement) continue;
      module.records.back().second = number;
    } else {
      module.records.emplace_back(address, number);
      module.last_address = address;
    }
    module.last_statement = statement;
    module.last_line = number;
  }
  LineTable table;
  for (auto& [name, module] : modules) {
    std::sort(module.records.begin(), module.records.end());
    table[name] = module.records;
  }
  return table;
}

// X %%LINE%% equals readelf's decoded line table after those rules (the DWARF 2 programs).
class EachDwarf2Program : public EachProgram {};

TEST_P(EachDwarf2Program, LinesAreThoseOfReadelf) {
  const std::string& name = GetParam();
  REQUIRE_FIXTURE(name);
  LineTable theirs = MergedRows(FixturePath(name)), ours;
  CliRun run = RunCli("L {elf}\nX %%LINE%%\n", BigEndianFixture(name), name);
  std::string module;
  std::regex record(R"(^\t([0-9A-F]{8}) (\d+)$)");
  for (const std::string& line : CommandOutput(run.log, "X %%LINE%%")) {
    std::smatch m;
    if (std::regex_match(line, m, record)) {
      ours[module].emplace_back(static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)),
                                std::stoul(m[2]));
    } else {
      ASSERT_TRUE(line.size() > 1 && line[0] == ' ') << line;
      module = line.substr(1);
      ours[module];
    }
  }
  for (auto& [file, records] : ours) std::sort(records.begin(), records.end());
  EXPECT_EQ(theirs.size(), 4u);
  EXPECT_EQ(ours, theirs) << run.output;
}

std::string ParamName(const ::testing::TestParamInfo<std::string>& info) {
  std::string n = info.param;
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
}
INSTANTIATE_TEST_SUITE_P(Fixtures, EachProgram,
                         ::testing::Values("gcc-el", "gcc-eb", "gcc-gnu-el", "gcc-dwarf5-el",
                                           "clang-el", "clang-eb"),
                         ParamName);
// inline-el: each unit's copy of a one-line header function keeps its own record.
INSTANTIATE_TEST_SUITE_P(Fixtures, EachDwarf2Program,
                         ::testing::Values("gcc-el", "gcc-eb", "gcc-gnu-el", "clang-el",
                                           "clang-eb", "inline-el"),
                         ParamName);

// The scope records of clang's main.c (main with nested blocks, the static function scale)
// and regs.c (optimised: arguments in registers) as the DIE tree gives them: a block per
// function and lexical block, closed by an end record; variables by location: breg29 and
// fbreg frame offsets (kind 4), reg (kind 5). Variables placed by a location list are named
// in `listed` (their first entry is the store's choice, not the tree's).
bool CheckedUnit(const std::string& name) {
  return name == "main.c" || name == "regs.c";
}

std::vector<std::string> ExpectedScopes(const std::string& elf, std::set<std::string>* listed) {
  std::vector<std::string> out;
  std::regex entry(R"(^\s*<(\d+)><[0-9a-f]+>: Abbrev Number: \d+ \((DW_TAG_\w+)\)$)");
  std::regex attr(R"(^\s*<[0-9a-f]+>\s+(DW_AT_\w+)\s*: (.*)$)");
  std::regex offset_op(R"(\(DW_OP_(?:breg29 \(r29\)|fbreg): (-?\d+)\))");
  std::regex reg_op(R"(\(DW_OP_reg(\d+) )");
  struct Open {
    int depth;
    std::string tag;
  };
  std::vector<Open> open;
  std::string tag, name, location, low, high;
  int depth = 0;
  bool in_unit = false;
  auto flush = [&] {
    while (!open.empty() && open.back().depth >= depth) {
      if (open.back().tag != "DW_TAG_compile_unit") out.push_back("end");
      open.pop_back();
    }
    if (!in_unit) return;
    if (tag == "DW_TAG_subprogram" || tag == "DW_TAG_lexical_block") {
      if (low.empty()) return;
      uint32_t from = static_cast<uint32_t>(std::stoul(low, nullptr, 16));
      uint32_t to = static_cast<uint32_t>(std::stoul(high, nullptr, 16));
      char text[64];
      std::snprintf(text, sizeof text, "block %08X %X", from, to - from);
      out.push_back(text);
      open.push_back({depth, tag});
    } else if ((tag == "DW_TAG_variable" || tag == "DW_TAG_formal_parameter") && depth > 1) {
      std::smatch m;
      if (std::regex_search(location, m, offset_op)) {
        char text[64];
        std::snprintf(text, sizeof text, "4 %08X %s", static_cast<uint32_t>(std::stol(m[1])),
                      name.c_str());
        out.push_back(text);
      } else if (std::regex_search(location, m, reg_op)) {
        out.push_back("5 " + std::string(8 - m[1].length(), '0') + m[1].str() + " " + name);
      } else if (location.find("location list") != std::string::npos) {
        listed->insert(name);
      }
    }
  };
  for (const std::string& line : SplitLines(RunTool({kReadelf, "--debug-dump=info", elf}).output)) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) {
      flush();
      depth = std::stoi(m[1]);
      tag = m[2];
      name = location = low = high = "";
      if (tag == "DW_TAG_compile_unit") in_unit = false;
    } else if (std::regex_match(line, m, attr)) {
      std::string value = m[2];
      if (m[1] == "DW_AT_name") {
        name = value.substr(value.rfind(' ') + 1);
        if (tag == "DW_TAG_compile_unit") in_unit = CheckedUnit(name);
      }
      if (m[1] == "DW_AT_location") location = value;
      if (m[1] == "DW_AT_low_pc") low = value;
      if (m[1] == "DW_AT_high_pc") high = value;
    }
  }
  depth = 0;
  flush();
  return out;
}

// The records of those units' functions in X %%LOCAL%%, in the same words.
std::vector<std::string> OurScopes(const std::vector<std::string>& listing,
                                   const std::set<std::string>& listed) {
  std::vector<std::string> out;
  std::regex record(R"(^\s*\d+ +(?:t:(\w+)) +c:\w+ +s:(\w+) +n:\d+ +([0-9A-F]{8}) ?(.*)$)");
  bool in_unit = false;
  for (const std::string& line : listing) {
    std::smatch m;
    if (!std::regex_match(line, m, record)) {
      ADD_FAILURE() << "unexpected line " << line;
      continue;
    }
    std::string kind = m[1];
    if (kind == "1") in_unit = CheckedUnit(m[4]);
    if (!in_unit || kind == "1" || kind == "3" || listed.count(m[4])) continue;
    if (kind == "2")
      out.push_back("block " + m[3].str() + " " + m[2].str());
    else if (kind == "ff")
      out.push_back("end");
    else
      out.push_back(kind + " " + m[3].str() + " " + m[4].str());
  }
  return out;
}

TEST(LoaderLocals, ClangScopesFollowTheDieTree) {
  for (const std::string name : {"clang-el", "clang-eb"}) {
    REQUIRE_FIXTURE(name);
    std::set<std::string> listed;
    std::vector<std::string> theirs = ExpectedScopes(FixturePath(name), &listed);
    CliRun run = RunCli("L {elf}\nX %%LOCAL%%\n", BigEndianFixture(name), name);
    std::vector<std::string> ours = OurScopes(CommandOutput(run.log, "X %%LOCAL%%"), listed);
    // main: its block, two nested blocks with a shadowing i each; the static scale;
    // checksum with its loop's block and variables in registers.
    EXPECT_EQ(std::count(theirs.begin(), theirs.end(), "end"), 6) << name;
    EXPECT_GE(std::count_if(theirs.begin(), theirs.end(),
                            [](const std::string& r) { return r[0] == '5'; }),
              1)
        << name;
    EXPECT_EQ(ours, theirs) << name << "\n" << run.output;
  }
}

// After L through zelmaro-cli (the target service's block writes), WR of each stretch of
// addresses objcopy's S3 records fill gives S3 records of the same bytes at the same
// addresses: both byte orders, and -XG's load-address map (lma).
TEST(LoaderMemory, WrOfTheLoadedRangesIsObjcopysSrec) {
  for (const std::string name : {"gcc-el", "clang-eb", "lma-el"}) {
    REQUIRE_FIXTURE(name);
    std::map<uint32_t, uint8_t> theirs = SrecBytes(FixturePath(name));
    ScratchDir out("loader_wr");
    std::string commands = "L {elf}\n";
    int files = 0;
    for (auto it = theirs.begin(); it != theirs.end();) {
      uint32_t start = it->first, end = start;
      while (++it != theirs.end() && it->first == end + 1) ++end;
      char line[512];
      std::snprintf(line, sizeof line, "WR %s,%X,%X\n", out.File(std::to_string(files++) + ".s").c_str(), start, end);
      commands += line;
    }
    RunCli(commands, BigEndianFixture(name), name);
    std::map<uint32_t, uint8_t> ours;
    for (int k = 0; k < files; ++k) ours.merge(S3Bytes(ReadFile(out.File(std::to_string(k) + ".s"))));
    EXPECT_GT(files, 0);
    EXPECT_EQ(ours, theirs) << name;
  }
}

// The load's messages, and CommandErrorFlag as a macro reads it (__ERR__).
struct MessageCase {
  const char* name;
  const char* fixture;
  bool big_endian_board;
  const char* commands;
  std::vector<std::string> expected;  // lines that follow each other in the log
  const char* options = "-XG -B40000";
};

const MessageCase kMessages[] = {
    {"missing file",
     "",
     false,
     "L nosuch\nPF '&d',__ERR__\n",
     {">L nosuch", "Load nosuch.out", "Error", " 指定ファイルがありません", ">PF '&d',__ERR__",
      "1"}},
    {"no name to reload", "", false, "L\n", {">L", "", " 指定ファイルがありません"}},
    {"big-endian file, little-endian board",
     "gcc-eb",
     false,
     "L {elf}\nPF '&d',__ERR__\nX\n",
     {"Error", " デバッグ情報のフォーマットが不正です",
      " ELF header 0x5: big-endian file, little-endian target (the simulated board: start with ZLPROBE_BOARD naming a board file with the line \"endian big\")", ">PF '&d',__ERR__", "1", ">X",
      " デバッグ情報がありません"}},
    {"little-endian file, big-endian board",
     "gcc-el",
     true,
     "L {elf}\nX\n",
     {"Error", " デバッグ情報のフォーマットが不正です",
      " ELF header 0x5: little-endian file, big-endian target (the simulated board: the board file ZLPROBE_BOARD names says \"endian big\")", ">X", " デバッグ情報がありません"}},
    {"DWARF 5: code and symbols, no debug entries",
     "gcc-dwarf5-el",
     false,
     "L {elf}\nPF '&d',__ERR__\nX %%GLOBAL%% main\nX %%LOCAL%%\nPF 'end'\n",
     {"Complete", " デバッグ情報のフォーマットが不正です",
      " .debug_info 0x0: unit version 5 (DWARF 2 is read: build with -gdwarf-2 -gstrict-dwarf)", ">PF '&d',__ERR__", "1",
      ">X %%GLOBAL%% main", "80020078 main", ">X %%LOCAL%%", ">PF 'end'"}},
    {"the start PC in the register copy, big-endian board",
     "gcc-eb",
     true,
     "L {elf}\nPF '&X',_PC\n",
     {"Complete", ">PF '&X',_PC", "80020240"}},
    {"a good load leaves no error",
     "gcc-el",
     false,
     "L {elf}\nPF '&d',__ERR__\n",
     {"Complete", ">PF '&d',__ERR__", "0"}},
    {"without an extension: .out",
     "gcc-el",
     false,
     "L {stem}\n",
     {"Load gcc-el.out", "Error", " 指定ファイルがありません"}},
    {"without an extension under -XCW: .elf when it exists",
     "gcc-el",
     false,
     "L {stem}\n",
     {"Load gcc-el.elf", "Complete"},
     "-XCW -B40000"},
};

TEST(LoaderMessages, Table) {
  for (const MessageCase& c : kMessages) {
    if (*c.fixture) REQUIRE_FIXTURE(c.fixture);
    CliRun run = RunCli(c.commands, c.big_endian_board, c.fixture, c.options);
    std::vector<std::string> lines = SplitLines(run.log);
    auto found = std::search(lines.begin(), lines.end(), c.expected.begin(), c.expected.end(),
                             [](const std::string& a, const std::string& b) {
                               return a == b || (b.starts_with("Load ") && a.starts_with("Load ") &&
                                                 a.ends_with(b.substr(5)));
                             });
    EXPECT_NE(found, lines.end()) << c.name << "\n--- log\n" << run.log;
  }
}

// A reload asks first; N leaves the loaded program as it was; the P form loads the
// program only and keeps the store; a program without _start starts at its first code.
TEST(LoaderMessages, ReloadAndProgramOnly) {
  REQUIRE_FIXTURE("gcc-el");
  CliRun run =
      RunCli("L {elf}\nL\nN\nX %%GLOBAL%% _start\nLP\nY\nX %%GLOBAL%% _start\n", false, "gcc-el");
  std::vector<std::string> lines = SplitLines(run.log);
  std::string sure = ">L " + FixturePath("gcc-el");
  ASSERT_NE(std::find(lines.begin(), lines.end(), sure), lines.end()) << run.log;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Sure ? (Y/N) N"), lines.end()) << run.log;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Sure ? (Y/N) Y"), lines.end()) << run.log;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "80020240 _start"), 2) << run.log;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Complete"), 2) << run.log;
}

// Steps by source lines after a load, against readelf's line table of main.c: the first T
// runs to main; T and P stop at the first address of the next line; T at the call of
// scale enters it at its first line, P steps over the call to the next line of main.
TEST(LoaderSteps, TAndPStopAtTheNextLineOfReadelf) {
  for (const char* name : {"gcc-el", "gcc-eb", "clang-el"}) {
    REQUIRE_FIXTURE(name);
    const std::vector<std::pair<uint32_t, uint32_t>> lines = MergedRows(FixturePath(name))["MAIN.C"];
    std::map<std::string, uint32_t> symbols;
    std::regex nm_line(R"(^([0-9a-f]+) \S (\S+)$)");
    for (const std::string& line : SplitLines(RunTool({kNm, FixturePath(name)}).output)) {
      std::smatch m;
      if (std::regex_match(line, m, nm_line)) symbols[m[2]] = static_cast<uint32_t>(std::stoull(m[1], nullptr, 16));
    }
    auto call = std::find_if(lines.begin(), lines.end(), [](const auto& r) { return r.second == 43; });  // scale(...)
    auto main_line =
        std::find_if(lines.begin(), lines.end(), [&](const auto& r) { return r.first == symbols["main"]; });
    ASSERT_TRUE(call < lines.end() - 1 && main_line < lines.end() - 2) << name;
    char at_call[32];
    std::snprintf(at_call, sizeof at_call, "%08X", call->first);
    const std::string pc = "PF '&X',_PC\n";
    CliRun run = RunCli("L {elf}\nT\n" + pc + "T\n" + pc + "P\n" + pc + "G " + at_call + "\nT\n" + pc +
                            "L {elf}\nT\nG " + at_call + "\nP\n" + pc,
                        std::string(name).ends_with("eb"), name);
    std::vector<uint32_t> pcs;
    std::vector<std::string> log = SplitLines(run.log);
    for (size_t i = 0; i + 1 < log.size(); ++i)
      if (log[i] == ">" + pc.substr(0, pc.size() - 1)) pcs.push_back(static_cast<uint32_t>(std::stoul(log[i + 1], nullptr, 16)));
    const std::vector<uint32_t> expected{main_line->first, (main_line + 1)->first, (main_line + 2)->first,
                                         symbols["scale"], (call + 1)->first};
    EXPECT_EQ(pcs, expected) << name << "\n" << run.log;
  }
}

// clang -O2 (opt-el): the lexical blocks and inlined calls that range lists describe are
// kept, each from the lowest start to the highest end of its list as readelf reads
// .debug_ranges; variables held as constants get no place, so this frameless code has no
// frame-relative record with a place of its own (a record without one has its empty list).
TEST(LoaderLocals, RangeListBlocksAndConstantsOfClangO2) {
  REQUIRE_FIXTURE("opt-el");
  const std::string elf = FixturePath("opt-el");
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> lists;  // offset: lowest, highest
  std::regex range_row(R"(^\s*([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8})$)");
  for (const std::string& line : SplitLines(RunTool({kReadelf, "--debug-dump=Ranges", elf}).output)) {
    std::smatch m;
    if (!std::regex_match(line, m, range_row)) continue;
    uint32_t offset = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    uint32_t begin = static_cast<uint32_t>(std::stoul(m[2], nullptr, 16));
    uint32_t end = static_cast<uint32_t>(std::stoul(m[3], nullptr, 16));
    auto [it, added] = lists.try_emplace(offset, begin, end);
    it->second.first = std::min(it->second.first, begin);
    it->second.second = std::max(it->second.second, end);
  }
  std::set<std::string> theirs, ours;
  std::regex tag(R"(\((DW_TAG_\w+)\)$)"), ranges(R"(DW_AT_ranges\s*: (?:0x)?([0-9a-f]+))");
  std::string current;
  for (const std::string& line : SplitLines(RunTool({kReadelf, "--debug-dump=info", elf}).output)) {
    std::smatch m;
    if (std::regex_search(line, m, tag)) current = m[1];
    if (current == "DW_TAG_compile_unit" || !std::regex_search(line, m, ranges)) continue;
    auto [low, high] = lists.at(static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)));
    char text[32];
    std::snprintf(text, sizeof text, "%08X %X", low, high - low);
    theirs.insert(text);
  }
  CliRun run = RunCli("L {elf}\nX %%LOCAL%%\n", false, "opt-el");
  std::regex block(R"(^\s*\d+ +t:2 +c:\w+ +s:(\w+) +n:\d+ +([0-9A-F]{8}).*$)");
  int frame_records = 0;
  for (const std::string& line : CommandOutput(run.log, "X %%LOCAL%%")) {
    std::smatch m;
    if (std::regex_match(line, m, block)) ours.insert(m[2].str() + " " + m[1].str());
    if (line.find("t:4 ") != std::string::npos && line.find(" s:0 ") != std::string::npos) ++frame_records;
  }
  ASSERT_GE(theirs.size(), 3u) << "blocks and inlined calls with range lists";
  for (const std::string& range : theirs) EXPECT_TRUE(ours.count(range)) << range << "\n" << run.log;
  EXPECT_EQ(frame_records, 0) << run.log;
}

// A failed L clears nothing when its file does not open or is no program for this target:
// the breakpoints, the symbols and the name to reload stay. "LOCAL" (L OCAL) is one.
TEST(LoaderMessages, AFailedLoadKeepsWhatWasSetUp) {
  REQUIRE_FIXTURE("gcc-el");
  REQUIRE_FIXTURE("gcc-eb");
  CliRun run = RunCli("L {elf}\nBP main\nL nosuch.elf\nLOCAL\nL " + FixturePath("gcc-eb") +
                          "\nBP\nX %%GLOBAL%% main\nL\nN\n",
                      false, "gcc-el");
  std::vector<std::string> lines = SplitLines(run.log);
  auto has = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " 指定ファイルがありません"), 2) << run.log;
  EXPECT_TRUE(has(" ELF header 0x5: big-endian file, little-endian target (the simulated board: start with ZLPROBE_BOARD naming a board file with the line \"endian big\")")) << run.log;
  std::vector<std::string> breaks = CommandOutput(run.log, "BP");
  EXPECT_NE(std::find(breaks.begin(), breaks.end(), " 1  E  80020078          1 main            :"),
            breaks.end())
      << run.log;
  EXPECT_EQ(CommandOutput(run.log, "X %%GLOBAL%% main"), std::vector<std::string>{"80020078 main"})
      << run.log;
  EXPECT_TRUE(has(">L " + FixturePath("gcc-el"))) << "the reload names the loaded program\n" << run.log;
}

// "L prog" of a file without an extension (gcc -o prog) loads it as it stands.
TEST(LoaderMessages, ANameWithoutExtensionIsTakenAsItStands) {
  REQUIRE_FIXTURE("gcc-el");
  ScratchDir dir("loader_plain");
  std::filesystem::copy_file(FixturePath("gcc-el"), dir.File("prog"));
  CliRun run = RunCli("L " + dir.File("prog") + "\nX %%GLOBAL%% main\n", false);
  std::vector<std::string> lines = SplitLines(run.log);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Load " + dir.File("prog")), lines.end()) << run.log;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "80020078 main"), lines.end()) << run.log;
}

// A program named on zelmaro-cli's command line is loaded before the first input line (the
// log named then lands in the program's folder, the debug-file directory: the console's
// text is read).
TEST(LoaderMessages, AProgramOnTheCommandLineIsLoadedAtStart) {
  REQUIRE_FIXTURE("gcc-el");
  CliRun run = RunCli("X %%GLOBAL%% main\n", false, "gcc-el", "-XG -B40000 " + FixturePath("gcc-el"));
  std::filesystem::remove(std::filesystem::path(FixturePath("gcc-el")).parent_path() / "run.log");
  EXPECT_NE(run.output.find(">L\nLoad " + FixturePath("gcc-el") + "\nComplete\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(">X %%GLOBAL%% main\n80020078 main\n"), std::string::npos) << run.output;
}

// C constructors and C++ static constructors run from .init_array before main: the table
// is written to the target with the code (the values main read are those the constructors
// set, as on QEMU).
TEST(LoaderMemory, ConstructorTablesAreLoaded) {
  REQUIRE_FIXTURE("ctors-el");
  CliRun run = RunCli("L {elf}\nBP done\nG\nPF '&X',*seen_by_main\nPF '&X',*from_cpp\n", false, "ctors-el");
  EXPECT_EQ(CommandOutput(run.log, "PF '&X',*seen_by_main"), std::vector<std::string>{"1235"}) << run.log;
  EXPECT_EQ(CommandOutput(run.log, "PF '&X',*from_cpp"), std::vector<std::string>{"5678"}) << run.log;
}

// A program too large for the store: message 45 names the -B value that holds it, and
// with that value it loads.
TEST(LoaderMessages, AFullStoreNamesTheFittingSize) {
  if (!HaveTool("mipsel-linux-gnu-gcc")) GTEST_SKIP() << "no cross compiler";
  ScratchDir dir("loader_big");
  std::string source = "int main(void) { return 0; }\n";
  for (int i = 0; i < 6000; ++i)
    source += "int f" + std::to_string(i) + "(int a) { int b = a + " + std::to_string(i) + "; return b; }\n";
  WriteFile(dir.File("big.c"), source);
  ToolResult built = RunTool({"mipsel-linux-gnu-gcc", "-march=4kc", "-mno-abicalls", "-fno-pic", "-G0",
                              "-O0", "-nostdlib", "-static", "-gdwarf-2", "-gstrict-dwarf", "-Wl,-e,main",
                              "-Wl,-Ttext=0x80020000", dir.File("big.c"), "-o", dir.File("big.elf")});
  ASSERT_EQ(built.status, 0) << built.output;
  CliRun full = RunCli("L " + dir.File("big.elf") + "\n", false, "", "-XG");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(full.log, m, std::regex(R"( the store holds this program with -B(\d+))")))
      << full.log;
  EXPECT_NE(full.log.find("(起動時の-Bｵﾌﾟｼｮﾝ参照)"), std::string::npos) << full.log;
  CliRun fits = RunCli("L " + dir.File("big.elf") + "\nX %%GLOBAL%% f5999\n", false, "", "-XG -B" + m[1].str());
  std::vector<std::string> lines = SplitLines(fits.log);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Complete"), lines.end()) << fits.log;
  EXPECT_EQ(CommandOutput(fits.log, "X %%GLOBAL%% f5999").size(), 1u) << fits.log;
}

// The modules' line indexes end the load: a program whose information fits but whose line
// indexes do not (units whose lines reach past 163,000) is a full store, and the message
// names the least -B that holds them as well.
TEST(LoaderMessages, AFullStoreCountsTheLineIndexes) {
  if (!HaveTool("mipsel-linux-gnu-gcc")) GTEST_SKIP() << "no cross compiler";
  ScratchDir dir("loader_line_indexes");
  std::vector<std::string> command = {"mipsel-linux-gnu-gcc", "-march=4kc", "-mno-abicalls", "-fno-pic", "-G0",
                                      "-O0", "-nostdlib", "-static", "-gdwarf-2", "-gstrict-dwarf", "-Wl,-e,main",
                                      "-Wl,-Ttext=0x80020000", "-o", dir.File("big.elf")};
  WriteFile(dir.File("main.c"), "int main(void) { return 0; }\n");
  command.push_back(dir.File("main.c"));
  for (int i = 0; i < 40; ++i) {
    std::string name = dir.File("u" + std::to_string(i) + ".c");
    WriteFile(name, "#line 163000\nint f" + std::to_string(i) + "(int a) { return a + 1; }\n");
    command.push_back(name);
  }
  ToolResult built = RunTool(command);
  ASSERT_EQ(built.status, 0) << built.output;
  CliRun full = RunCli("L " + dir.File("big.elf") + "\n", false, "", "-XG");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(full.log, m, std::regex(R"( the store holds this program with -B(\d+))")))
      << full.log;
  const int b = std::stoi(m[1].str());
  for (int tried : {b, b - 1000}) {
    CliRun run = RunCli("L " + dir.File("big.elf") + "\n", false, "", "-XG -B" + std::to_string(tried));
    std::vector<std::string> lines = SplitLines(run.log);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Complete") != lines.end(), tried == b)
        << tried << run.log;
  }
}

// The largest store has 200 chunks: the full store names the least -B that holds a program
// up to that size, also one whose tables outgrow the capacities of one chunk less (here the
// cross-reference slots of one unit of 16 MB, which need 2,002 pages), and the load goes
// through with it; a program that 200 chunks cannot hold (a unit of 52 MB) fits no -B, which
// the message says.
TEST(LoaderMessages, AFullStoreMeasuresUpToTheLargestStore) {
  REQUIRE_FIXTURE("gcc-el");
  if (!HaveTool("mipsel-linux-gnu-objcopy")) GTEST_SKIP() << "no objcopy";
  ScratchDir dir("loader_largest");
  // A unit of one entry: a compile unit with a vendor attribute of a 4-byte-length block.
  auto u32 = [](std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  };
  const std::string abbrev = std::string("\x01\x11\x00\x93\x42\x04\x00\x00\x00", 9);
  WriteFile(dir.File("abbrev.bin"), abbrev);
  struct Case {
    uint32_t unit_bytes;
    const char* detail;  // the message behind message 45
  } cases[] = {{2001 * 8192, R"( the store holds this program with -B(\d+))"},
               {6400 * 8192, " the store holds this program at no -B: it needs more than the 200 MB the store may take"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit_bytes);
    std::string info;
    u32(info, c.unit_bytes - 4);
    info += std::string("\x02\x00", 2);
    u32(info, 0);
    info += std::string("\x04\x01", 2);
    u32(info, c.unit_bytes - 16);
    info.resize(c.unit_bytes, '\0');
    WriteFile(dir.File("info.bin"), info);
    info.clear();
    info.shrink_to_fit();
    ToolResult made = RunTool({"mipsel-linux-gnu-objcopy", "--update-section", ".debug_info=" + dir.File("info.bin"),
                               "--update-section", ".debug_abbrev=" + dir.File("abbrev.bin"), FixturePath("gcc-el"),
                               dir.File("big.elf")});
    ASSERT_EQ(made.status, 0) << made.output;
    CliRun full = RunCli("L " + dir.File("big.elf") + "\n", false);
    std::vector<std::string> said = CommandOutput(full.log, "L " + dir.File("big.elf"));
    ASSERT_GE(said.size(), 2u) << full.log;
    EXPECT_EQ(said[said.size() - 2], " デバッグ情報領域がいっぱいです(起動時の-Bｵﾌﾟｼｮﾝ参照)") << full.log;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(said.back(), m, std::regex(c.detail))) << said.back();
    if (m.size() < 2) continue;
    // The value named is the least that holds it.
    const int b = std::stoi(m[1].str());
    for (int tried : {b, b - 1000}) {
      CliRun run = RunCli("L " + dir.File("big.elf") + "\n", false, "", "-XG -B" + std::to_string(tried));
      std::vector<std::string> lines = SplitLines(run.log);
      EXPECT_EQ(std::find(lines.begin(), lines.end(), "Complete") != lines.end(), tried == b) << tried << run.log;
    }
  }
}

}  // namespace
}  // namespace zl::test
