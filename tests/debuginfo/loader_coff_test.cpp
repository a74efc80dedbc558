// The program files of tests/fixtures/formats (DWARF 1, GNU source information, SysV COFF,
// MIPS ECOFF, the common type file): L through zelmaro-cli against the facts the fixture
// checks hold (themselves checked against addr2line, objdump and the cross compiler), the
// objcopy ECOFF's memory against the ELF it came from, the structure layouts against
// gcc's, and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "debuginfo/dwarf1.h"
#include "debuginfo/load_command.h"
#include "debuginfo/load_progress.h"
#include "debuginfo/object_file.h"
#include "debuginfo/scopes.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_slots.h"
#include "engine/line_editor.h"
#include "engine/macro_store.h"
#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "tests/debuginfo/loader_fixture.h"
#include "tests/debuginfo/probe_target.h"
#include "tests/fixtures/formats/facts.h"

namespace zl::test {
namespace {

namespace fx = zl::fixture;

std::string FormatPath(const std::string& file) {
  return std::string(ZL_FORMAT_FIXTURES) + "/" + file;
}

#define REQUIRE_FORMAT(file)                      \
  if (!std::filesystem::exists(FormatPath(file))) \
  GTEST_SKIP() << (file) << " is missing (no MIPS binutils?)"

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// X %%LINE%% as module -> "address line" rows.
std::map<std::string, std::vector<std::string>> LineTable(const std::vector<std::string>& lines) {
  std::map<std::string, std::vector<std::string>> out;
  std::string module;
  for (const std::string& l : lines) {
    if (l.size() > 1 && l[0] == ' ')
      module = l.substr(1);
    else if (!l.empty() && l[0] == '\t')
      out[module].push_back(l.substr(1));
  }
  return out;
}

std::string Row(uint32_t address, uint32_t line) {
  char text[32];
  std::snprintf(text, sizeof text, "%08X %u", address, line);
  return text;
}

// One load through zelmaro-cli and what it printed.
struct FormatRun {
  CliRun run;
  std::vector<std::string> Of(const std::string& command) const {
    return CommandOutput(run.log, command);
  }
};

FormatRun Load(const std::string& file, const std::string& options, const std::string& more = "") {
  bool big = file.find("-eb") != std::string::npos;
  std::string commands =
      "L " + FormatPath(file) + "\nPF '&d',__ERR__\nX %%GLOBAL%%\nX %%LINE%%\nX %%LOCAL%%\n" + more;
  return FormatRun{RunCli(commands, big, "", options)};
}

// The line rows of the program the ECOFF and COFF files describe.
std::vector<std::string> ProgRows() {
  std::vector<std::string> rows;
  for (const fx::LineAt& r : fx::kProgHelperLines) rows.push_back(Row(r.address, r.line));
  for (const fx::LineAt& r : fx::kProgMainLines) rows.push_back(Row(r.address, r.line));
  return rows;
}

// The variables of the facts as X %%LOCAL%% prints them: kind column and value.
std::set<std::string> LocalsOf(const std::vector<std::string>& lines) {
  std::set<std::string> out;
  std::regex record(R"(^\s*\d+ +t:([345]) +c:\S+ +s:\S+ +n:\S+ +([0-9A-F]{8}) (\S+)$)");
  for (const std::string& l : lines) {
    std::smatch m;
    if (std::regex_match(l, m, record))
      out.insert(std::string(m[1]) + " " + std::string(m[2]) + " " + std::string(m[3]));
  }
  return out;
}

template <size_t N>
std::set<std::string> ExpectedLocals(const fx::Var (&vars)[N]) {
  std::set<std::string> out;
  for (const fx::Var& v : vars) {
    int kind = v.kind == fx::VarKind::Static ? 3 : v.kind == fx::VarKind::Register ? 5 : 4;
    char text[96];
    std::snprintf(text, sizeof text, "%d %08X %s", kind, static_cast<uint32_t>(v.value), v.name);
    out.insert(text);
  }
  return out;
}

struct ProgramCase {
  const char* file;
  const char* options;
};

// ECOFF (-XG) and COFF (any other tool chain), both byte orders: globals with their
// underscore, lines through the packed ECOFF bytes (0x80 0x01 0x00 is +256) and the COFF
// lines relative to .bf, the variables and blocks of the two functions.
TEST(CoffFormats, SynthesisedProgramsGiveTheFactsLinesAndVariables) {
  const ProgramCase cases[] = {{"prog-sym-el.ecoff", "-XG -B40000"},
                               {"prog-sym-eb.ecoff", "-XG -B40000"},
                               {"prog-el.coff", "-B40000"},
                               {"prog-eb.coff", "-XC -B40000"}};
  for (const ProgramCase& c : cases) {
    REQUIRE_FORMAT(c.file);
    SCOPED_TRACE(c.file);
    FormatRun r = Load(c.file, c.options);
    EXPECT_EQ(r.Of("PF '&d',__ERR__"), std::vector<std::string>{"0"}) << r.run.output;
    auto lines = LineTable(r.Of("X %%LINE%%"));
    EXPECT_EQ(lines["PROG.C"], ProgRows());
    std::vector<std::string> globals = r.Of("X %%GLOBAL%%");
    for (const char* g : {"00020014 _helper", "00020080 _main", "80024000 _g_packet",
                          "80024020 _g_count", "00020000 ___start"})
      EXPECT_NE(std::find(globals.begin(), globals.end(), g), globals.end()) << g;
    std::vector<std::string> locals = r.Of("X %%LOCAL%%");
    std::set<std::string> ours = LocalsOf(locals);
    for (const std::string& v : ExpectedLocals(fx::kProgVars)) EXPECT_TRUE(ours.count(v)) << v;
    // The unit, both function bodies and the nested block with their ranges.
    std::string all;
    for (const std::string& l : locals) all += l + "\n";
    EXPECT_NE(all.find("s:B8   n:"), std::string::npos) << all;                // the unit
    EXPECT_NE(all.find("s:6C   n:"), std::string::npos) << all;                // helper
    EXPECT_NE(all.find("s:4C   n:0     00020080"), std::string::npos) << all;  // main
    EXPECT_NE(all.find("s:28   n:"), std::string::npos) << all;                // the block
  }
}

// DWARF 1 (with and without the source information), both byte orders: lines, function
// ranges and variables; the entry of 0x10001 bytes ends the walk quietly.
TEST(Dwarf1Formats, LinesFunctionsAndVariables) {
  struct Case {
    const char* file;
    bool multi;
    bool second_unit;
  };
  const Case cases[] = {{"dwarf1-el.elf", false, true},
                        {"dwarf1-eb.elf", false, true},
                        {"dwarf1-srcinfo-el.elf", true, true},
                        {"dwarf1-srcinfo-eb.elf", true, true},
                        {"dwarf1-long-el.elf", false, false}};
  for (const Case& c : cases) {
    REQUIRE_FORMAT(c.file);
    SCOPED_TRACE(c.file);
    FormatRun r = Load(c.file, "-XG -B40000");
    EXPECT_EQ(r.Of("PF '&d',__ERR__"), std::vector<std::string>{"0"}) << r.run.output;
    std::map<std::string, std::vector<std::string>> expected;
    for (const fx::FileLine& l : fx::kD1Lines)
      if (c.second_unit || std::string(l.file) == "dwarf1.c")
        expected[Upper(l.file)].push_back(Row(l.address, l.line));
    if (c.multi)
      for (const fx::FileLine& l : fx::kD1MultiLines)
        expected[Upper(l.file)].push_back(Row(l.address, l.line));
    for (auto& [module, rows] : expected) std::sort(rows.begin(), rows.end());
    auto ours = LineTable(r.Of("X %%LINE%%"));
    for (auto& [module, rows] : ours) std::sort(rows.begin(), rows.end());
    EXPECT_EQ(ours, expected);
    std::set<std::string> locals = LocalsOf(r.Of("X %%LOCAL%%"));
    for (const std::string& v : ExpectedLocals(fx::kD1Vars))
      if (c.second_unit || v.find(" x") == std::string::npos) {
        if (!c.multi && (v.ends_with(" v") || v.ends_with(" r"))) continue;
        EXPECT_TRUE(locals.count(v)) << v;
      }
    // Function bodies: add, main and extra with their lengths; add's block.
    std::string all;
    for (const std::string& l : r.Of("X %%LOCAL%%")) all += l + "\n";
    auto body = [&](uint32_t start, uint32_t end) {
      char text[48];
      std::snprintf(text, sizeof text, "s:%-4X n:", end - start);
      size_t at = all.find(text);
      char address[16];
      std::snprintf(address, sizeof address, "%08X", start);
      return at != std::string::npos && all.find(address, at) != std::string::npos;
    };
    EXPECT_TRUE(body(fx::kD1Add, fx::kD1AddEnd)) << all;
    EXPECT_TRUE(body(fx::kD1Block, fx::kD1BlockEnd)) << all;
    EXPECT_EQ(body(fx::kD1Extra, fx::kD1ExtraEnd), c.second_unit) << all;
  }
}

// addr2line -f names, at the first and last instruction of every function, the function
// whose body record the load made there.
TEST(Dwarf1Formats, FunctionRangesAreAddr2linesFunctions) {
  const char* file = "dwarf1-el.elf";
  REQUIRE_FORMAT(file);
  if (!HaveTool("mipsel-linux-gnu-addr2line")) GTEST_SKIP() << "no addr2line";
  FormatRun r = Load(file, "-XG -B40000");
  struct Function {
    const char* name;
    uint32_t start, end;
  };
  for (const Function& f :
       {Function{"add", fx::kD1Add, fx::kD1AddEnd}, Function{"main", fx::kD1Main, fx::kD1MainEnd},
        Function{"extra", fx::kD1Extra, fx::kD1ExtraEnd}}) {
    char first[16], last[16];
    std::snprintf(first, sizeof first, "0x%x", f.start);
    std::snprintf(last, sizeof last, "0x%x", f.end - 4);
    std::vector<std::string> theirs = SplitLines(
        RunTool({"mipsel-linux-gnu-addr2line", "-f", "-e", FormatPath(file), first, last}).output);
    ASSERT_GE(theirs.size(), 4u);
    EXPECT_EQ(theirs[0], f.name);
    EXPECT_EQ(theirs[2], f.name);
    char record[64];
    std::snprintf(record, sizeof record, "s:%-4X n:", f.end - f.start);
    std::string all;
    for (const std::string& l : r.Of("X %%LOCAL%%")) all += l + "\n";
    EXPECT_NE(all.find(record), std::string::npos) << f.name << "\n" << all;
  }
}

// ---------------------------------------------------------------- in-process

class FormatsOnTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForLoad(&target_);
    probetest::ResetAll();
  }
  void TearDown() override {
    target_.Close();
    ResetAllState();
    probetest::ResetAll();
    unsetenv("GCC_ELF_TBL");
  }
  bool Load(const std::string& file, int16_t toolchain) {
    target_.Close();
    probetest::SetBoardText(file.find("-eb") != std::string::npos ? "endian big\n" : "");
    g_settings.startup.ToolchainKind = toolchain;
    ResetLoadState();
    ResetProgressState();
    ResetObjectFileState();
    std::string path = FormatPath(file);
    SetParseText(path.c_str());
    LoadProgramFile();
    return g_load.result == 0;
  }
  std::vector<uint8_t> ReadMemory(uint32_t address, uint32_t n) {
    std::vector<uint8_t> bytes(n);
    uint32_t count = n;
    PrbAccessSpec spec = PrbMakeSpec(1, address);
    EXPECT_EQ(PrbReadMemory(target_.Handle(), spec.data(), &count, bytes.data()), kPrbOk);
    return bytes;
  }
  uint32_t Pc() {
    uint64_t v = 0;
    PrbGetReg64(target_.Handle(), kPrbRegPc, &v);
    return static_cast<uint32_t>(v);
  }
  ProbeTarget target_;
};

// The objcopy ECOFF files: memory holds the ELF's loadable bytes (data at its physical
// address), X lists nm's globals, main is found as main and as _main.
TEST_F(FormatsOnTarget, ObjcopyEcoffLoadsTheElfsBytesAndNmsGlobals) {
  for (std::string endian : {"el", "eb"}) {
    std::string file = "prog-" + endian + ".ecoff", elf = FormatPath("prog-" + endian + ".elf");
    REQUIRE_FORMAT(file);
    SCOPED_TRACE(file);
    ASSERT_TRUE(Load(file, kToolchainG)) << g_object.error_detail;
    size_t compared = 0, differing = 0;
    for (const auto& [address, byte] : SrecBytes(elf)) {
      differing += ReadMemory(address, 1)[0] != byte;
      ++compared;
    }
    EXPECT_EQ(compared, fx::kProgTextSize + fx::kProgDataSize);
    EXPECT_EQ(differing, 0u);
    std::regex nm_line(R"(^([0-9a-f]+) [A-Z] (\S+)$)");
    size_t globals = 0;
    for (const std::string& l :
         SplitLines(RunTool({"mipsel-linux-gnu-nm", "-g", "--defined-only", elf}).output)) {
      std::smatch m;
      if (!std::regex_match(l, m, nm_line)) continue;
      uint32_t value = 0;
      EXPECT_TRUE(FindSymbolValue("_" + std::string(m[2]), &value)) << m[2];
      EXPECT_EQ(value, static_cast<uint32_t>(std::stoul(m[1], nullptr, 16))) << m[2];
      ++globals;
    }
    EXPECT_EQ(globals, 6u);
    EXPECT_EQ(g_symbols.count, 6u);
    EXPECT_NE(FindSymbol("main", FindMode::kCName), 0u);
    EXPECT_EQ(FindSymbol("main", FindMode::kCName), FindSymbol("_main", FindMode::kCName));
    EXPECT_EQ(Pc(), fx::kProgStart);
  }
}

// A structure descriptor decoded: size, then per member its name, type leaf and offset
// leaf (byte offset, or bit field: unit, width, position), in either member layout.
struct DecodedMember {
  std::string name;
  uint32_t type = 0, offset = 0, width = 0, position = 0;
};
struct DecodedStruct {
  uint32_t size = 0;
  std::vector<DecodedMember> members;
};

uint32_t Le32(std::string_view d, size_t at) {
  return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8 |
         static_cast<uint8_t>(d[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}

// name leaf, then the offset leaf at *at.
DecodedMember NameAndOffset(std::string_view d, size_t* at) {
  DecodedMember m;
  EXPECT_EQ(static_cast<uint8_t>(d[*at]), kLeafName);
  size_t n = static_cast<uint8_t>(d[*at + 1]);
  m.name = std::string(d.substr(*at + 2, n));
  *at += 2 + n;
  uint8_t leaf = static_cast<uint8_t>(d[*at]);
  if (leaf == 0x88) {
    m.offset = static_cast<uint8_t>(d[*at + 1]);
    *at += 2;
  } else if (leaf == 0x5C) {
    ++*at;
    if (static_cast<uint8_t>(d[*at]) == 0x90) {
      m.offset = Le32(d, *at + 1);
      *at += 5;
    }
    m.width = static_cast<uint8_t>(d[*at]);
    m.position = static_cast<uint8_t>(d[*at + 1]);
    *at += 2;
  } else {
    ADD_FAILURE() << "offset leaf " << int{leaf};
  }
  return m;
}

// The member-count leaf at *at (0x85 or 0x89 with 16 bits, 0x88 with 8, or a plain byte).
uint32_t CountLeaf(std::string_view d, size_t* at) {
  uint8_t leaf = static_cast<uint8_t>(d[*at]);
  if (leaf == 0x85 || leaf == 0x89) {
    *at += 3;
    return static_cast<uint8_t>(d[*at - 2]) | static_cast<uint8_t>(d[*at - 1]) << 8;
  }
  if (leaf == 0x88) {
    *at += 2;
    return static_cast<uint8_t>(d[*at - 1]);
  }
  *at += 1;
  return leaf;
}

DecodedStruct DecodeStruct(std::string_view d) {
  DecodedStruct s;
  uint32_t bytes = 0;
  size_t at = GetSizeLeaf(d, &bytes);
  s.size = bytes;
  uint32_t count = CountLeaf(d, &at);
  at += 2 + static_cast<uint8_t>(d[at + 1]);  // tag name
  bool interleaved = at + 5 < d.size() && static_cast<uint8_t>(d[at + 5]) == kLeafName;
  std::vector<uint32_t> types;
  for (uint32_t i = 0; i < count; ++i) {
    if (!interleaved) {
      types.push_back(Le32(d, at + 1));
      at += 5;
      continue;
    }
    uint32_t type = Le32(d, at + 1);
    at += 5;
    DecodedMember m = NameAndOffset(d, &at);
    m.type = type;
    s.members.push_back(m);
  }
  for (uint32_t i = 0; !interleaved && i < count; ++i) {
    DecodedMember m = NameAndOffset(d, &at);
    m.type = types[i];
    s.members.push_back(m);
  }
  EXPECT_EQ(at, d.size());
  return s;
}

// The first structure descriptor with this tag.
std::string StructByTag(const std::string& tag) {
  for (uint32_t n = 0; n < g_types.count; ++n) {
    std::string_view d = TypeDescriptor(kFirstDescriptorType + n);
    if (d.empty() || static_cast<uint8_t>(d[0]) != kDescStruct) continue;
    uint32_t bytes = 0;
    size_t at = GetSizeLeaf(d, &bytes);
    CountLeaf(d, &at);
    if (d.substr(at + 2, static_cast<uint8_t>(d[at + 1])) == tag) return std::string(d);
  }
  return {};
}

// struct packet (COFF, ECOFF) and struct flags (DWARF 1) as gcc lays them out: member
// offsets, and bit fields in the unit, width and position of the target's byte order
// (the 3-bit field after 30 bits starts a new unit).
TEST_F(FormatsOnTarget, StructureLayoutsAreGccs) {
  struct Case {
    const char* file;
    int16_t toolchain;
    const char* tag;
  };
  const Case cases[] = {{"prog-sym-el.ecoff", kToolchainG, "packet"},
                        {"prog-sym-eb.ecoff", kToolchainG, "packet"},
                        {"prog-el.coff", 16, "packet"},
                        {"prog-eb.coff", 16, "packet"},
                        {"dwarf1-el.elf", kToolchainG, "flags"},
                        {"dwarf1-eb.elf", kToolchainG, "flags"}};
  for (const Case& c : cases) {
    REQUIRE_FORMAT(c.file);
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(Load(c.file, c.toolchain)) << g_object.error_detail;
    bool big = std::string(c.file).find("-eb") != std::string::npos;
    std::string d = StructByTag(c.tag);
    ASSERT_FALSE(d.empty());
    DecodedStruct s = DecodeStruct(d);
    bool packet = std::string(c.tag) == "packet";
    EXPECT_EQ(s.size, packet ? fx::kPacketSize : fx::kFlagsSize);
    std::span<const fx::Member> expected = packet ? std::span<const fx::Member>(fx::kPacketMembers)
                                                  : std::span<const fx::Member>(fx::kFlagsMembers);
    ASSERT_EQ(s.members.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const fx::Member& e = expected[i];
      const DecodedMember& m = s.members[i];
      SCOPED_TRACE(e.name);
      EXPECT_EQ(m.name, e.name);
      EXPECT_EQ(m.offset, e.byteOffset);
      EXPECT_EQ(m.width, e.bitWidth);
      if (e.bitWidth) {
        EXPECT_EQ(m.position, big ? e.bitBig : e.bitLittle);
      }
    }
  }
}

// A common type file beside the program (or in GCC_ELF_TBL): its types are 512 on, the
// program's own start at 512 + its count, its names resolve in pool segment 2 while the
// store's own blobs in segment 0 stay; a pool with more than two segments refuses it.
TEST_F(FormatsOnTarget, CommonTypesComeFirst) {
  REQUIRE_FORMAT("elfcom/__elfcom.elf");
  REQUIRE_FORMAT("dwarf1-el.elf");
  setenv("GCC_ELF_TBL", FormatPath("elfcom").c_str(), 1);
  DefineMacroText("MYMAC", "PF 'hello'");
  AddHistory("D 100");
  ASSERT_TRUE(Load("dwarf1-el.elf", kToolchainG)) << g_object.error_detail;
  EXPECT_EQ(g_object.common_type_count, fx::kComTypeCount);
  // The user's macros and history outlive the load.
  MacroEntry macro = FindMacroExact("MYMAC");
  ASSERT_TRUE(macro);
  EXPECT_EQ(std::string(macro.body).substr(0, 10), "PF 'hello'");
  EXPECT_EQ(HistoryEntries(), std::vector<std::string>{"D 100"});
  std::string cpair = StructByTag("cpair");
  ASSERT_FALSE(cpair.empty());
  EXPECT_EQ(TypeDescriptor(kFirstDescriptorType), cpair);
  DecodedStruct s = DecodeStruct(cpair);
  ASSERT_EQ(s.members.size(), 2u);
  EXPECT_EQ(s.members[1].name, "name");
  EXPECT_EQ(s.members[1].type, 513u);
  // The program's first type (its first type entry) is the first number after them.
  uint32_t lowest = ~0u;
  for (uint32_t n = 0; n < g_symbols.count; ++n)
    if (SymbolAt(n).type >= kFirstDescriptorType) lowest = std::min(lowest, SymbolAt(n).type);
  EXPECT_GE(lowest, fx::kComFirstOwnType);
  EXPECT_FALSE(TypeDescriptor(fx::kComFirstOwnType).empty());
  EXPECT_FALSE(StructByTag("flags").empty());
  // Refused into a pool that holds more than its own two segments.
  ResetDebugStoreKeepState();
  while (g_store.pool.segments.pages.size() < 3) ASSERT_NE(PoolAppend(30000, nullptr), 0u);
  EXPECT_EQ(LoadCommonTypeFile(FormatPath("dwarf1-el.elf")), kLoadStoreFull);
  unsetenv("GCC_ELF_TBL");
  EXPECT_EQ(LoadCommonTypeFile(FormatPath("dwarf1-el.elf")), kNoCommonTypeFile);
}

// ---------------------------------------------------------------- damaged files

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutWord(std::string& b, size_t at, uint32_t v, size_t n, bool big) {
  for (size_t i = 0; i < n; ++i) b[at + (big ? n - 1 - i : i)] = static_cast<char>(v >> (8 * i));
}

// Each damage ends the load with the format error and names its place.
TEST(DamagedFormats, EndWithTheFormatError) {
  struct Case {
    const char* name;
    const char* file;
    const char* options;
    std::function<void(std::string&)> damage;
    const char* detail;
  };
  auto elf_section = [](const std::string& b, const std::string& name) {
    for (const ElfSection& s : ElfSections(b))
      if (s.name == name) return s;
    return ElfSection{};
  };
  const Case cases[] = {
      {"COFF optional header too short for its word at 48", "prog-el.coff", "-B40000",
       [](std::string& b) { PutWord(b, 16, 40, 2, false); },
       "optional header 0x14: too short for its symbol count"},
      {"COFF section contents beyond the file", "prog-el.coff", "-B40000",
       [](std::string& b) { PutWord(b, 20 + 28 + 16, 0x7FFFFF00, 4, false); },
       "contents beyond the file's end"},
      {"COFF tag index outside the table", "prog-el.coff", "-B40000",
       [](std::string& b) {
         // The first member of struct packet with an auxiliary entry naming a tag: `mode`.
         uint32_t symbols = static_cast<uint8_t>(b[8]) | static_cast<uint8_t>(b[9]) << 8 |
                            static_cast<uint8_t>(b[10]) << 16;
         for (size_t at = symbols; at + 36 <= b.size(); at += 18)
           if (b.compare(at, 5, "mode\0", 5) == 0 && b[at + 16] == 8) {
             PutWord(b, at + 18, 0x00FFFFFF, 4, false);
             return;
           }
       },
       "tag index outside the symbol table"},
      {"ECOFF file descriptor outside the tables", "prog-sym-el.ecoff", "-XG -B40000",
       [](std::string& b) {
         uint32_t header = static_cast<uint8_t>(b[8]) | static_cast<uint8_t>(b[9]) << 8 |
                           static_cast<uint8_t>(b[10]) << 16;
         uint32_t files = static_cast<uint8_t>(b[header + 76]) |
                          static_cast<uint8_t>(b[header + 77]) << 8 |
                          static_cast<uint8_t>(b[header + 78]) << 16;
         PutWord(b, files + 20, 5000, 4, false);  // csym
       },
       "file descriptor outside the tables"},
      {"DWARF 1 line table shorter than its header", "dwarf1-el.elf", "-XG -B40000",
       [&](std::string& b) {
         ElfSection line = elf_section(b, ".line");
         PutWord(b, line.offset, 4, 4, false);
       },
       ".line 0x0: table shorter than its header"},
      {"DWARF 1 sibling before its entry", "dwarf1-el.elf", "-XG -B40000",
       [&](std::string& b) {
         ElfSection debug = elf_section(b, ".debug");
         // The first entry's first attribute is its sibling.
         PutWord(b, debug.offset + 8, 0, 4, false);
       },
       ".debug 0x0: sibling before its entry"},
      {"DWARF 1 entry beyond the section", "dwarf1-el.elf", "-XG -B40000",
       [&](std::string& b) {
         ElfSection debug = elf_section(b, ".debug");
         PutWord(b, debug.offset, debug.size + 4, 4, false);
       },
       ".debug 0x0: entry beyond the section"},
  };
  for (const Case& c : cases) {
    REQUIRE_FORMAT(c.file);
    SCOPED_TRACE(c.name);
    ScratchDir dir("damaged_formats");
    std::string bytes = ReadAll(FormatPath(c.file));
    c.damage(bytes);
    std::string path = dir.File(std::string("damaged-") + c.file);
    WriteFile(path, bytes);
    CliRun run = RunCli("L " + path + "\nPF '&d',__ERR__\nX\n", false, "", c.options);
    std::string log = run.log;
    EXPECT_NE(log.find(" デバッグ情報のフォーマットが不正です"), std::string::npos)
        << log << run.output;
    EXPECT_NE(log.find(c.detail), std::string::npos) << log;
    EXPECT_EQ(CommandOutput(log, "PF '&d',__ERR__"), std::vector<std::string>{"1"}) << log;
    EXPECT_EQ(CommandOutput(log, "X"), std::vector<std::string>{" デバッグ情報がありません"})
        << log;
  }
}

// -XCW: a unit with neither line table nor code (here the first unit with those two
// attributes renamed) opens the unit the next one extends: extra.c's range and lines go to
// the first unit's record and module.
TEST(Dwarf1Formats, MergedUnitUnderXcw) {
  const char* file = "dwarf1-el.elf";
  REQUIRE_FORMAT(file);
  std::string b = ReadAll(FormatPath(file));
  ElfSection debug{};
  for (const ElfSection& s : ElfSections(b))
    if (s.name == ".debug") debug = s;
  uint32_t length =
      static_cast<uint8_t>(b[debug.offset]) | static_cast<uint8_t>(b[debug.offset + 1]) << 8;
  auto rename = [&](uint16_t from, uint16_t to) {
    for (size_t at = debug.offset + 6; at + 1 < debug.offset + length; ++at)
      if (static_cast<uint8_t>(b[at]) == (from & 0xFF) &&
          static_cast<uint8_t>(b[at + 1]) == from >> 8) {
        PutWord(b, at, to, 2, false);
        return true;
      }
    return false;
  };
  ASSERT_TRUE(rename(0x106, 0x7F06));  // statement list -> a vendor word
  ASSERT_TRUE(rename(0x111, 0x7F01));  // low pc -> a vendor address
  ScratchDir dir("merged_unit");
  std::string path = dir.File("merged.elf");
  WriteFile(path, b);
  CliRun run = RunCli("L " + path + "\nX %%LINE%%\nX %%LOCAL%%\n", false, "", "-XCW -B40000");
  auto lines = LineTable(CommandOutput(run.log, "X %%LINE%%"));
  std::vector<std::string> extra;
  for (const fx::FileLine& l : fx::kD1Lines)
    if (std::string(l.file) == "extra.c") extra.push_back(Row(l.address, l.line));
  EXPECT_EQ(lines["DWARF1.C"], extra) << run.log;
  EXPECT_EQ(lines.count("EXTRA.C"), 0u);
  std::vector<std::string> locals = CommandOutput(run.log, "X %%LOCAL%%");
  ASSERT_FALSE(locals.empty());
  EXPECT_NE(locals[0].find("s:30   n:"), std::string::npos) << locals[0];
  EXPECT_NE(locals[0].find("000200BC dwarf1.c"), std::string::npos) << locals[0];
}

// DWARF 1 types that lie load with the rest usable, as DWARF 2 ones do: the first damaged
// entry is named after "Complete" with its place, a variable of a damaged type answers that
// the debugging information is damaged, and the others are read as ever. The entries are
// found by their names and bytes in .debug (the fixture's dwarf1.s).
TEST(Dwarf1Formats, TypesThatLieAreNamedAndTheRestStaysUsable) {
  const char* file = "dwarf1-el.elf";
  REQUIRE_FORMAT(file);
  const std::string fixture = ReadAll(FormatPath(file));
  ElfSection debug{};
  for (const ElfSection& s : ElfSections(fixture))
    if (s.name == ".debug") debug = s;
  ASSERT_NE(debug.size, 0u);
  const std::string section = fixture.substr(debug.offset, debug.size);
  // An entry named `name`: the offset of its start (length, tag, sibling, then the name).
  auto entry = [&](const std::string& name) {
    size_t at = section.find(std::string("\x38\x00", 2) + name + '\0');
    EXPECT_NE(at, std::string::npos) << name;
    return static_cast<uint32_t>(at - 12);
  };
  // The file offset of an entry's user type reference, `skip` bytes of attributes behind its name.
  auto reference_at = [&](const std::string& name, size_t skip) {
    return debug.offset + entry(name) + 14 + name.size() + 1 + skip + 2;
  };
  constexpr size_t kLocation = 2 + 2 + 5;  // a global's address
  auto hex = [](uint32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", n);
    return std::string(text);
  };
  // The subscripts of `table` (int [4]), 16 bytes into its entry.
  const std::string int_bounds_0_to_3("\x00\x07\x00\x00\x00\x00\x00\x03\x00\x00\x00", 11);
  const size_t bounds = section.find(int_bounds_0_to_3);
  ASSERT_NE(bounds, std::string::npos);
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    std::string detail;   // "" loads clean
    const char* damaged;  // the variable that answers that the information is damaged
  };
  const Case cases[] = {
      {"the fixture as it is", [](std::string&) {}, "", nullptr},
      {"a typedef of itself",
       [&](std::string& b) { PutWord(b, reference_at("flags_t", 0), entry("flags_t"), 4, false); },
       " .debug " + hex(entry("flags_t")) + ": type that refers to itself", "*current"},
      {"an array of 0x40000000 ints",
       [&](std::string& b) { PutWord(b, debug.offset + bounds + 7, 0x3FFFFFFF, 4, false); },
       " .debug " + hex(static_cast<uint32_t>(bounds) - 16) + ": array larger than the address space", "table"},
      {"a reference into the middle of an entry",
       [&](std::string& b) { PutWord(b, reference_at("state", kLocation), entry("flags") + 12, 4, false); },
       " .debug " + hex(entry("state")) + ": type reference to " + hex(entry("flags") + 12) +
           ", inside the entry at " + hex(entry("flags")),
       "state"},
  };
  ScratchDir dir("dwarf1_lies");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = fixture;
    c.change(bytes);
    const std::string path = dir.File("lies.elf");
    WriteFile(path, bytes);
    const std::string load = "L " + path;
    CliRun run = RunCli(load + "\n? *current\n? table\n? state\n? cursor\n", false, "", "-XG -B40000");
    std::vector<std::string> loaded = CommandOutput(run.log, load);
    ASSERT_FALSE(loaded.empty()) << run.log << run.output;
    if (c.detail.empty()) {
      EXPECT_EQ(loaded.back(), "Complete") << run.log;
    } else {
      ASSERT_GE(loaded.size(), 3u) << run.log;
      EXPECT_EQ(std::vector<std::string>(loaded.end() - 3, loaded.end()),
                (std::vector<std::string>{"Complete", " デバッグ情報のフォーマットが不正です", c.detail}));
    }
    for (const char* name : {"*current", "table", "state", "cursor"}) {
      std::vector<std::string> shown = CommandOutput(run.log, std::string("? ") + name);
      ASSERT_EQ(shown.size(), 1u) << name << "\n" << run.log;
      const bool damaged = c.damaged && std::string(c.damaged) == name;
      EXPECT_EQ(shown[0] == " デバッグ情報のフォーマットが不正です", damaged) << name << ": " << shown[0];
      EXPECT_NE(shown[0], " Ｃの変数が見つかりません") << name;
    }
  }
}

}  // namespace
}  // namespace zl::test
