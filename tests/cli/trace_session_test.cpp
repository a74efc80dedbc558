// The real-time trace through the whole program: a plain G to a breakpoint records the
// loop fixture (built by the cross compiler, placed from its S-records), TD shows the
// executed instructions as objdump shows them, in both byte orders; a trace memory that
// fills during a run is reported once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_session.h"

namespace zl::test {
namespace {

std::string SimFixture(const std::string& name) { return std::string(ZL_TEST_BINARY_DIR) + "/tests/fixtures/sim/" + name; }

struct ObjdumpLine {
  uint32_t word;
  std::string mnemonic;
};

// address -> word and mnemonic (without aliases) from objdump -d.
std::map<uint32_t, ObjdumpLine> Objdump(const std::string& elf, bool big_endian) {
  std::map<uint32_t, ObjdumpLine> out;
  const std::string text =
      RunTool({big_endian ? "mips-linux-gnu-objdump" : "mipsel-linux-gnu-objdump", "-d", "-M", "no-aliases", elf}).output;
  const std::regex line(R"(^\s*([0-9a-f]{8}):\s+([0-9a-f]{8})\s+(\S+))");
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_search(l, m, line)) {
      std::string mnemonic = m[3];
      for (char& c : mnemonic) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out[static_cast<uint32_t>(std::stoul(m[1], nullptr, 16))] = {static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)),
                                                                  mnemonic};
    }
  }
  return out;
}

class TraceSessionTest : public SessionTest {};

TEST_F(TraceSessionTest, TdAfterARunToABreakpointShowsTheExecutedInstructionsAsObjdumpDoesInBothByteOrders) {
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    const std::string elf = SimFixture(big_endian ? "loop-eb.elf" : "loop-el.elf");
    if (!std::filesystem::exists(elf)) GTEST_SKIP() << "fixtures not built (no cross tools)";
    const std::string srec = (dir_ / "loop.srec").string();
    ASSERT_EQ(RunTool({big_endian ? "mips-linux-gnu-objcopy" : "mipsel-linux-gnu-objcopy", "-O", "srec", elf, srec}).status, 0);
    std::map<std::string, uint32_t> symbols = FixtureSymbols(elf);
    const std::map<uint32_t, ObjdumpLine> objdump = Objdump(elf, big_endian);
    ASSERT_FALSE(objdump.empty());

    std::string input = "TG\nBP " + Hex(symbols["done"]) + "\nG =" + Hex(symbols["_start"]) + "\nTD\n";
    for (int i = 0; i < 40; ++i) input += "\n";
    input += ".\n";
    const std::string out = Session(srec, input, big_endian ? "endian big\n" : "");

    // The range, the heading of each page, then the executed path: _start, four passes of
    // the loop; the run stopped at done.
    EXPECT_NE(out.find("\n Trace Data  = 1 to "), std::string::npos) << out;
    EXPECT_NE(out.find("  Cycle Address  Stat  EXT  Data/Code Instruction\n" + std::string(60, '-') + "\n"),
              std::string::npos)
        << out;
    std::vector<uint32_t> path;
    for (uint32_t a = symbols["_start"]; a < symbols["loop"]; a += 4) path.push_back(a);
    for (int pass = 0; pass < 4; ++pass)
      for (uint32_t a = symbols["loop"]; a < symbols["done"]; a += 4) path.push_back(a);

    const std::regex insn(R"(^ {0,6}(\d+) ([0-9A-F]{8}) (NSEQ|LSEQ|EXP )  0000 ([0-9A-F]{8})  (\S+).*$)");
    const std::regex data(R"(^ {8}([0-9A-F]{8})       0000$)");
    const std::regex time(R"(^ {17}time= \d{3},\d{3},\d{3},\d{3}\.\dus$)");
    std::vector<uint32_t> executed;
    int data_lines = 0, time_lines = 0;
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);) {
      std::smatch m;
      if (std::regex_match(l, m, insn)) {
        const uint32_t address = static_cast<uint32_t>(std::stoul(m[2], nullptr, 16));
        executed.push_back(address);
        EXPECT_EQ(std::stoi(m[1]), static_cast<int>(executed.size())) << l;
        ASSERT_TRUE(objdump.count(address)) << l;
        const ObjdumpLine& o = objdump.at(address);
        EXPECT_EQ(static_cast<uint32_t>(std::stoul(m[4], nullptr, 16)), o.word) << l;
        EXPECT_EQ(m[5].str(), o.word == 0 ? "NOP" : o.mnemonic) << l;
      } else if (std::regex_match(l, m, data)) {
        EXPECT_EQ(std::stoul(m[1], nullptr, 16), symbols["buf"] + 4 * (data_lines / 2)) << l;
        ++data_lines;
      } else if (std::regex_match(l, time)) {
        ++time_lines;
      }
    }
    EXPECT_EQ(executed, path) << out;
    EXPECT_EQ(data_lines, 8);
    EXPECT_EQ(time_lines, static_cast<int>(path.size()) + data_lines);  // the default unit kind 2 has time stamps
    EXPECT_NE(out.find("[status] ﾌﾞﾚｰｸ"), std::string::npos) << out;
  }
}

TEST_F(TraceSessionTest, ARunsOwnTraceFillsSilentlyAndKeepsItsNewestRecords) {
  if (!std::filesystem::exists(FixturePath("prog.srec"))) GTEST_SKIP() << "fixtures not built (no cross tools)";
  std::map<std::string, uint32_t> prog = FixtureSymbols(FixturePath("prog.elf"));
  // done() spins: the 256 records fill at once and are overwritten from then on.
  const std::string out = Session(FixturePath("prog.srec"), "G =" + Hex(prog["_start"]) + "\n\x1b\nTD\nQ\n",
                                  "trace_size 256\n");
  // Only a trace the user started (TG) is reported as ended.
  EXPECT_EQ(out.find("[status] トレースが終了しました。ブレークをしてください"), std::string::npos) << out;
  // The trace kept its newest records: the spin in done().
  EXPECT_NE(out.find("\n Trace Data  = 1 to 256"), std::string::npos) << out;
}

// A digest of an ELF32 program's loaded bytes by address, less the ELF file header (it
// names where the debugging sections lie, which differ with the folder of the build).
uint64_t LoadedDigest(const std::filesystem::path& elf) {
  std::ifstream in(elf, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint64_t digest = 0xCBF29CE484222325ull;  // FNV-1a
  if (file.size() < 52) return digest;
  const bool big = file[5] == 2;
  const auto word = [&](size_t at, int bytes) -> uint32_t {
    uint32_t v = 0;
    for (int i = 0; i < bytes && at + i < file.size(); ++i) {
      const uint32_t b = static_cast<uint8_t>(file[at + i]);
      v |= big ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
    }
    return v;
  };
  const uint32_t phoff = word(28, 4), phentsize = word(42, 2), phnum = word(44, 2);
  for (uint32_t n = 0; n < phnum; ++n) {
    const size_t ph = phoff + static_cast<size_t>(n) * phentsize;
    if (word(ph, 4) != 1) continue;  // PT_LOAD
    const uint32_t offset = word(ph + 4, 4), vaddr = word(ph + 8, 4), filesz = word(ph + 16, 4);
    for (int i = 0; i < 4; ++i) digest = (digest ^ ((vaddr >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    for (size_t at = std::max<size_t>(offset, 52); at < size_t{offset} + filesz && at < file.size(); ++at)
      digest = (digest ^ static_cast<uint8_t>(file[at])) * 0x100000001B3ull;
  }
  return digest;
}

// TD over the whole trace of the board example's run to its end, against the display
// stored in tests/cli/golden/ from the recorder that wrote one ring slot per instruction.
// ZL_TRACE_GOLDEN_WRITE=1 writes the file instead of comparing.
TEST_F(TraceSessionTest, TdOfTheBoardExampleRunShowsTheStoredDisplay) {
  const std::filesystem::path elf = std::filesystem::path(ZL_TEST_BINARY_DIR) / "tests/fixtures/run/hello.elf";
  if (!std::filesystem::exists(elf)) GTEST_SKIP() << "hello.elf not built (no cross tools)";
  std::filesystem::copy_file(elf, dir_ / "hello.elf");
  std::string input = "L hello.elf\nBP _exit\nG\nTD\n";
  for (int i = 0; i < 200; ++i) input += "\n";
  input += ".\n";
  const std::string out = Session("", input);
  const size_t from = out.find("\n Trace Data  = ");
  ASSERT_NE(from, std::string::npos) << out;
  // The stored display holds for the program it was made from (another compiler builds
  // another hello.elf): its first line names the digest of its loaded bytes.
  char head[64];
  std::snprintf(head, sizeof head, "program %016llX\n", static_cast<unsigned long long>(LoadedDigest(elf)));
  const std::string shown = out.substr(from);
  const std::filesystem::path golden = std::filesystem::path(ZL_TEST_SOURCE_DIR) / "tests/cli/golden/td-hello.txt";
  if (std::getenv("ZL_TRACE_GOLDEN_WRITE")) {
    std::filesystem::create_directories(golden.parent_path());
    std::ofstream(golden, std::ios::binary) << head << shown;
    return;
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << golden;
  std::string first;
  std::getline(in, first);
  if (first + "\n" != head) GTEST_SKIP() << "hello.elf was built otherwise than the stored display's";
  const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream a(shown), b(want);
  std::string la, lb;
  for (int line = 1; std::getline(b, lb); ++line) {
    ASSERT_TRUE(std::getline(a, la)) << "the display ends before line " << line << " of " << golden;
    ASSERT_EQ(la, lb) << "line " << line;
  }
  EXPECT_FALSE(std::getline(a, la)) << "more lines than " << golden << ": " << la;
}

}  // namespace
}  // namespace zl::test
