// L in-process on the simulated target (a target port over the probe library): the bytes in target memory against objcopy's S-records, the start PC
// against nm, the frame offsets and registers of the scope records against the program's
// own arguments once it has run to a breakpoint, the type sizes against the symbol sizes,
// and the bit-field positions against the initial values in memory. Little- and
// big-endian, gcc and clang.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "debuginfo/load_command.h"
#include "debuginfo/object_file.h"
#include "engine/output.h"
#include "engine/screen.h"
#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "tests/debuginfo/loader_fixture.h"
#include "tests/debuginfo/probe_target.h"
#include "tests/debuginfo/store_fixture.h"

namespace zl::test {
namespace {

class LoaderOnTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForLoad(&target_);
    probetest::ResetAll();
  }
  void TearDown() override {
    target_.Close();
    ResetAllState();
    probetest::ResetAll();
  }

  // Loads a fixture with L on a board of its byte order; true when the load succeeded.
  bool Load(const std::string& name) {
    target_.Close();
    probetest::SetBoardText(BigEndianFixture(name) ? "endian big\n" : "");
    probetest::SetDeterministic(true, 100000);
    std::string path = FixturePath(name);
    SetParseText(path.c_str());
    LoadProgramFile();
    big_endian_ = BigEndianFixture(name);
    return g_load.result == 0;
  }

  uint32_t Handle() { return target_.Handle(); }

  std::vector<uint8_t> ReadMemory(uint32_t address, uint32_t n) {
    std::vector<uint8_t> bytes(n);
    uint32_t count = n;
    PrbAccessSpec spec = PrbMakeSpec(1, address);
    EXPECT_EQ(PrbReadMemory(Handle(), spec.data(), &count, bytes.data()), kPrbOk)
        << std::hex << address;
    return bytes;
  }

  // A value of n bytes in target memory, in the target's byte order.
  uint64_t ReadValue(uint32_t address, uint32_t n) {
    std::vector<uint8_t> bytes = ReadMemory(address, n);
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = v << 8 | bytes[big_endian_ ? i : n - 1 - i];
    return v;
  }

  uint32_t Register(uint32_t number) {
    uint64_t v = 0;
    PrbGetReg64(Handle(), number, &v);
    return static_cast<uint32_t>(v);
  }

  // Runs the loaded program from its start PC to a breakpoint.
  void RunTo(uint32_t address) {
    PrbAccessSpec spec = PrbMakeSpec(0, address);
    ASSERT_EQ(PrbSetBreakpoint(Handle(), spec.data()), kPrbOk);
    ASSERT_EQ(PrbRun(Handle()), kPrbOk);
    std::array<uint8_t, kPrbInfoSize> info{};
    for (int polls = 0; polls < 100; ++polls) {
      ASSERT_EQ(PrbInfo(Handle(), info.data()), kPrbOk);
      if (!(info[0] & 0x08)) break;
    }
    ASSERT_FALSE(info[0] & 0x08) << "the program did not reach " << std::hex << address;
    ASSERT_EQ(Register(kPrbRegPc), address);
    PrbRemoveBreakPoint(Handle(), spec.data());
  }

  ProbeTarget target_;
  bool big_endian_ = false;
};

uint32_t NmAddress(const std::string& elf, const std::string& symbol) {
  std::regex line(R"(^([0-9a-f]+) \S (\S+)$)");
  for (const std::string& l : SplitLines(RunTool({"mipsel-linux-gnu-nm", elf}).output)) {
    std::smatch m;
    if (std::regex_match(l, m, line) && m[2] == symbol)
      return static_cast<uint32_t>(std::stoull(m[1], nullptr, 16));
  }
  return 0;
}

const char* const kPrograms[] = {"gcc-el", "gcc-eb", "clang-el", "clang-eb"};

#define REQUIRE_TOOLS(name)                                        \
  if (!HaveFixture(name) || !HaveTool("mipsel-linux-gnu-objcopy")) \
  GTEST_SKIP() << (name) << " or the binutils are missing"

// Every byte objcopy puts into S3 records (at load addresses) is in target memory; the
// PC is nm's _start. -XG loads the allocated sections through the load-address map,
// -XCW the program headers, the other tool chains the sections where they run.
TEST_F(LoaderOnTarget, MemoryHoldsObjcopysBytesAndThePcIsStart) {
  struct Case {
    const char* name;
    int16_t toolchain;
  };
  const Case cases[] = {{"gcc-el", kToolchainG},    {"gcc-eb", kToolchainG},
                        {"clang-el", kToolchainG},  {"clang-eb", kToolchainG},
                        {"lma-el", kToolchainG},    {"gcc-el", kToolchainCw},
                        {"clang-eb", kToolchainCw}, {"gcc-el", 16}};
  for (const Case& c : cases) {
    const char* name = c.name;
    REQUIRE_TOOLS(name);
    SCOPED_TRACE(std::string(name) + " with tool chain " + std::to_string(c.toolchain));
    ResetLoadState();
    g_settings.startup.ToolchainKind = c.toolchain;
    ASSERT_TRUE(Load(name));
    std::map<uint32_t, uint8_t> bytes = SrecBytes(FixturePath(name));
    ASSERT_GT(bytes.size(), 500u);
    uint32_t first = bytes.begin()->first, last = bytes.rbegin()->first;
    std::vector<uint8_t> memory = ReadMemory(first, last - first + 1);
    size_t differing = 0;
    for (const auto& [address, byte] : bytes) differing += memory[address - first] != byte;
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(Register(kPrbRegPc), NmAddress(FixturePath(name), "_start"));
  }
}

// With -XG and the data-transfer symbols, the bytes of [_data, _edata) go to _erdata.
TEST_F(LoaderOnTarget, DataGoesToTheTransferAddress) {
  REQUIRE_TOOLS("xfer-el");
  ASSERT_TRUE(Load("xfer-el"));
  ToolResult data = RunTool({"mipsel-linux-gnu-objcopy", "-O", "binary", "-j", ".data",
                             FixturePath("xfer-el"), "/dev/stdout"});
  ASSERT_EQ(data.status, 0);
  ASSERT_EQ(data.output.size(), 0x30u);
  std::vector<uint8_t> moved = ReadMemory(NmAddress(FixturePath("xfer-el"), "_erdata"), 0x30);
  EXPECT_EQ(std::string(moved.begin(), moved.end()), data.output);
  std::vector<uint8_t> linked = ReadMemory(NmAddress(FixturePath("xfer-el"), "_data"), 0x30);
  EXPECT_EQ(std::vector<uint8_t>(0x30, 0), linked) << "nothing is written where the data runs";
}

// While the program runs, L is refused with message 125 and changes nothing.
TEST_F(LoaderOnTarget, RefusedWhileTheTargetRuns) {
  REQUIRE_TOOLS("gcc-el");
  ASSERT_TRUE(Load("gcc-el"));
  uint32_t symbols = g_symbols.count;
  ASSERT_EQ(PrbRun(Handle()), kPrbOk);
  g_output.pending_message = 0;
  std::string path = FixturePath("clang-el");
  SetParseText(path.c_str());
  LoadProgramFile();
  EXPECT_EQ(g_output.pending_message, 125 + 1);
  EXPECT_EQ(g_parse.CommandErrorFlag, 1);
  EXPECT_EQ(g_symbols.count, symbols);
  PrbBreak(Handle());
}

// Without _start the program starts at the ELF header's entry, which a loaded section
// holds (here inside .text, not at its start); the code range is still .text.
TEST_F(LoaderOnTarget, WithoutStartThePcIsTheEntry) {
  REQUIRE_TOOLS("nostart-el");
  ASSERT_TRUE(Load("nostart-el"));
  std::string elf = ReadFile(FixturePath("nostart-el"));
  ElfSection text = FindSection(elf, ".text");
  EXPECT_EQ(Register(kPrbRegPc), NmAddress(FixturePath("nostart-el"), "reset"));
  EXPECT_NE(Register(kPrbRegPc), text.addr);
  EXPECT_EQ(g_symbols.code_range.start, text.addr);
  EXPECT_EQ(g_symbols.code_range.length, text.size);

  // The program alone (LP) into an empty store: the same code range, no symbols.
  ResetDebugStore();
  std::string command = "P " + FixturePath("nostart-el");
  SetParseText(command.c_str());
  LoadProgramFile();
  EXPECT_EQ(g_load.result, 0);
  EXPECT_TRUE(g_load.program_only);
  EXPECT_EQ(g_symbols.count, 0u);
  EXPECT_EQ(g_symbols.code_range.start, text.addr);
  EXPECT_EQ(g_symbols.code_range.length, text.size);
}

// The scope records of a function: its block and everything up to the block's end.
std::vector<ScopeRecord> FunctionScope(uint32_t address) {
  std::vector<ScopeRecord> out;
  int depth = 0;
  for (uint32_t n = 0; n < g_scopes.count; ++n) {
    const ScopeRecord& r = ScopeAt(n);
    if (depth == 0 && !(r.kind == kScopeBlock && r.value == address)) continue;
    if (r.kind == kScopeBlock) ++depth;
    if (r.kind == kScopeEnd && --depth == 0) break;
    out.push_back(r);
  }
  return out;
}

// scale(10, 3, 1, 0x123456789, 1) stopped behind its prologue: each frame-relative record
// reads its argument. checksum(greeting, 8, seed) at its entry: its register records name
// the argument registers.
TEST_F(LoaderOnTarget, FrameOffsetsAndRegistersReadTheArguments) {
  for (const char* name : kPrograms) {
    REQUIRE_TOOLS(name);
    SCOPED_TRACE(name);
    ASSERT_TRUE(Load(name));
    uint32_t scale = 0;
    for (uint32_t n = 0; n < g_scopes.count; ++n)
      if (ScopeAt(n).kind == kScopeStatic && NameText(ScopeAt(n).name) == "scale")
        scale = ScopeAt(n).value;
    ASSERT_NE(scale, 0u);
    // Behind the prologue: the line row that follows the function's first one.
    uint32_t body = 0;
    ASSERT_NE(FindModule("MAIN.C"), nullptr);
    for (uint32_t i = 0; i < ModuleAt(static_cast<uint32_t>(g_store.current.module)).line_count;
         ++i) {
      uint32_t a = LineAt(i).address;
      if (a > scale && (body == 0 || a < body)) body = a;
    }
    ASSERT_NO_FATAL_FAILURE(RunTo(body));
    uint32_t sp = Register(PrbRegGpr(29));
    const std::map<std::string, std::pair<uint32_t, uint64_t>> arguments = {
        {"value", {4, 10}},
        {"factor", {2, 3}},
        {"bias", {1, 1}},
        {"wide", {8, 0x123456789}},
        {"fifth", {4, 1}}};
    int found = 0;
    for (const ScopeRecord& r : FunctionScope(scale)) {
      auto it = arguments.find(NameText(r.name));
      if (it == arguments.end()) continue;
      ASSERT_EQ(r.kind, kScopeFrame) << it->first;
      uint32_t base = r.base_register ? Register(PrbRegGpr(r.base_register - 1u)) : sp;
      EXPECT_EQ(ReadValue(base + r.value, it->second.first), it->second.second) << it->first;
      ++found;
    }
    EXPECT_EQ(found, 5);

    uint32_t checksum = NmAddress(FixturePath(name), "checksum");
    ASSERT_NO_FATAL_FAILURE(RunTo(checksum));
    const std::map<std::string, uint32_t> registers = {
        {"bytes", NmAddress(FixturePath(name), "greeting")},
        {"count", 8},
        {"seed", 10 + 31 + 0x23456789 + 1}};
    found = 0;
    for (const ScopeRecord& r : FunctionScope(checksum)) {
      auto it = registers.find(NameText(r.name));
      if (it == registers.end()) continue;
      ASSERT_EQ(r.kind, kScopeRegister) << it->first;
      EXPECT_EQ(Register(PrbRegGpr(r.value)), it->second) << it->first;
      ++found;
    }
    EXPECT_EQ(found, 3);
  }
}

// The size of every global and static object's type is the size of its ELF symbol.
TEST_F(LoaderOnTarget, TypeSizesAreSymbolSizes) {
  for (const char* name : {"gcc-el", "clang-eb", "gcc-gnu-el"}) {
    REQUIRE_TOOLS(name);
    SCOPED_TRACE(name);
    ASSERT_TRUE(Load(name));
    // "    12: 800202b0     4 OBJECT  GLOBAL DEFAULT    3 first_shape"
    std::regex object(R"(^\s*\d+: ([0-9a-f]+)\s+(\d+) OBJECT\s+(GLOBAL|LOCAL)\s+\S+\s+\S+ (\S+)$)");
    int checked = 0;
    for (const std::string& line :
         SplitLines(RunTool({"mipsel-linux-gnu-readelf", "-sW", FixturePath(name)}).output)) {
      std::smatch m;
      if (!std::regex_match(line, m, object)) continue;
      uint32_t type = 0;
      if (m[3] == "GLOBAL") {
        uint32_t record = FindSymbol(m[4].str(), FindMode::kExact);
        ASSERT_NE(record, 0u) << m[4];
        type = SymbolAt(record - 1).type;
      } else {
        for (uint32_t n = 0; n < g_scopes.count; ++n)
          if (ScopeAt(n).kind == kScopeStatic && NameText(ScopeAt(n).name) == m[4].str())
            type = ScopeAt(n).type;
      }
      EXPECT_EQ(TypeSize(type), std::stoul(m[2])) << m[4];
      ++checked;
    }
    EXPECT_GE(checked, 15);
  }
}

// The members of struct flags read through their descriptor leaves give
// default_flags = {1, 5, -7, 0x9AB, 0x55, 6, 9}.
TEST_F(LoaderOnTarget, BitFieldsReadTheInitialValues) {
  for (const char* name : kPrograms) {
    REQUIRE_TOOLS(name);
    SCOPED_TRACE(name);
    ASSERT_TRUE(Load(name));
    uint32_t record = FindSymbol("default_flags", FindMode::kExact);
    ASSERT_NE(record, 0u);
    uint32_t base = SymbolAt(record - 1).value;
    std::string_view d = TypeDescriptor(ResolveTypeAlias(SymbolAt(record - 1).type));
    ASSERT_FALSE(d.empty());
    ASSERT_EQ(d[0], 'y');
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(d.at(at)); };
    size_t at = 1;
    uint32_t size = 0;
    at = GetSizeLeaf(d, &size);
    EXPECT_EQ(size, 8u);
    ASSERT_EQ(byte(at), 0x89);
    uint32_t count = byte(at + 1) | byte(at + 2) << 8;
    at += 3;
    ASSERT_EQ(byte(at), 0x82);
    at += 2 + byte(at + 1);  // the tag name
    std::map<std::string, int32_t> values;
    for (uint32_t m = 0; m < count; ++m) {
      ASSERT_EQ(byte(at), 0x83);
      at += 5;
      ASSERT_EQ(byte(at), 0x82);
      std::string member(d.substr(at + 2, byte(at + 1)));
      at += 2 + byte(at + 1);
      ASSERT_EQ(byte(at), 0x5C) << member;
      uint32_t offset = 0;
      if (byte(at + 1) == 0x90) {
        offset = byte(at + 2) | byte(at + 3) << 8 | byte(at + 4) << 16 |
                 static_cast<uint32_t>(byte(at + 5)) << 24;
        at += 5;
      }
      uint32_t width = byte(at + 1), position = byte(at + 2);
      at += 3;
      uint32_t unit = static_cast<uint32_t>(ReadValue(base + offset, 4));
      uint32_t raw = (unit >> position) & ((1u << width) - 1);
      values[member] = member == "level" && (raw & (1u << (width - 1)))
                           ? static_cast<int32_t>(raw) - (1 << width)
                           : static_cast<int32_t>(raw);
    }
    const std::map<std::string, int32_t> expected = {
        {"ready", 1},    {"mode", 5},  {"level", -7}, {"wide", 0x9AB},
        {"after", 0x55}, {"small", 6}, {"tail", 9}};
    EXPECT_EQ(values, expected);
  }
}

}  // namespace
}  // namespace zl::test
