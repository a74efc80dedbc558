// The memory commands and image files through zelmaro-cli, judged by real tools and plain
// host code: od for half-word dumps in both byte orders, objcopy for S-records written and
// read, memmove for overlapping moves, and a plain scan for searches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/symbolic/tool_run.h"

namespace zl {
namespace {

namespace fs = std::filesystem;

class MemoryToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<test::ScratchDir>(
        std::string("memory_tools_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    test::WriteFile(File("ZLXQM32X.CFG"), "MAP 80000000,807FFFFF\n");
  }
  std::string File(const std::string& name) const { return scratch_->File(name); }

  // Runs zelmaro-cli in the scratch folder on the lines; returns what it printed.
  std::string RunCli(const std::vector<std::string>& lines, bool big_endian = false) {
    std::string input;
    for (const std::string& l : lines) input += l + "\n";
    test::WriteFile(File("input.txt"), input);
    std::string env;
    if (big_endian) {
      test::WriteFile(File("board.txt"), "endian big\n");
      env = "ZLPROBE_BOARD=board.txt ";
    }
    const std::string command = "cd '" + scratch_->path() + "' && env " + env + "'" + ZL_CLI_PATH +
                                "' --input input.txt 2>/dev/null";
    const test::ToolResult r = test::RunTool({"sh", "-c", command});
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
  }

  // "EB address,b,b,..." lines that put bytes into memory, 16 at a time.
  static std::vector<std::string> PutBytes(uint32_t address, const std::string& bytes) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size(); at += 16) {
      char head[32];
      std::snprintf(head, sizeof head, "EB %X", static_cast<unsigned>(address + at));
      std::string line = head;
      for (size_t i = at; i < std::min(bytes.size(), at + 16); ++i) {
        char v[8];
        std::snprintf(v, sizeof v, ",%X", static_cast<uint8_t>(bytes[i]));
        line += v;
      }
      lines.push_back(line);
    }
    return lines;
  }

  // Bytes of a deterministic pseudo-random sequence.
  static std::string NoiseBytes(size_t n, uint32_t seed) {
    std::string out(n, '\0');
    for (char& c : out) {
      seed = seed * 1103515245 + 12345;
      c = static_cast<char>(seed >> 24);
    }
    return out;
  }

  std::unique_ptr<test::ScratchDir> scratch_;
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(MemoryToolsTest, HalfWordDumpsShowWhatOdShowsInEitherByteOrder) {
  if (!test::HaveTool("od")) GTEST_SKIP() << "od is not installed";
  const std::string bytes("\x01\x23\x45\x67\x89\xAB\xCD\xEF\x10\x32", 10);
  test::WriteFile(File("bytes.bin"), bytes);
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian board" : "little-endian board");
    std::vector<std::string> lines = PutBytes(0x80001000, bytes);
    lines.push_back("DW 80001000,,5");
    const std::string out = RunCli(lines, big);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(\n80001000  ((?:[0-9A-F]{4} ){5}) )"))) << out;
    const test::ToolResult od =
        test::RunTool({"od", "-An", "-tx2", big ? "--endian=big" : "--endian=little", File("bytes.bin")});
    ASSERT_EQ(od.status, 0);
    std::istringstream words(od.output);
    std::string expected, w;
    while (words >> w) expected += Upper(w) + " ";
    EXPECT_EQ(m[1].str(), expected);
  }
}

TEST_F(MemoryToolsTest, WrittenS3RecordsAreObjcopysWithoutItsHeader) {
  if (!test::HaveTool("objcopy")) GTEST_SKIP() << "objcopy is not installed";
  std::string bytes;
  for (int i = 0; i < 0x51; ++i) bytes += static_cast<char>(i);
  test::WriteFile(File("image.bin"), bytes);
  // 0-3F holding 00-3F as records of 32 bytes; and 0x51 bytes, which end with a short record.
  struct Case {
    const char* range;
    size_t length;
  } cases[] = {{"0,3F", 0x40}, {"0,50", 0x51}};
  test::WriteFile(File("ZLXQM32X.CFG"), "; every address\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    std::vector<std::string> lines = PutBytes(0, bytes.substr(0, c.length));
    lines.push_back(std::string("WR X.S,") + c.range);
    RunCli(lines);
    test::WriteFile(File("part.bin"), bytes.substr(0, c.length));
    ASSERT_EQ(test::RunTool({"objcopy", "-I", "binary", "-O", "srec", "--srec-forceS3", "--srec-len=32",
                             File("part.bin"), File("part.srec")})
                  .status,
              0);
    std::string expected = test::ReadFile(File("part.srec"));
    ASSERT_EQ(expected.rfind("S0", 0), 0u);
    expected.erase(0, expected.find('\n') + 1);  // the header record
    EXPECT_EQ(test::ReadFile(File("X.S")), expected);
  }
}

TEST_F(MemoryToolsTest, ReadSRecordsOfAProgramPutWhatObjcopysBinaryHolds) {
  const std::string elf = std::string(ZL_TEST_BINARY_DIR) + "/tests/fixtures/sim/insns-el.elf";
  if (!fs::exists(elf) || !test::HaveTool("mipsel-linux-gnu-objcopy")) GTEST_SKIP() << "no cross fixture";
  const std::vector<std::string> sections = {"-j", ".text", "-j", ".rodata", "-j", ".data"};
  auto objcopy = [&](const char* format, const std::string& out) {
    std::vector<std::string> argv = {"mipsel-linux-gnu-objcopy", "-O", format};
    argv.insert(argv.end(), sections.begin(), sections.end());
    argv.push_back(elf);
    argv.push_back(out);
    ASSERT_EQ(test::RunTool(argv).status, 0);
  };
  objcopy("srec", File("prog.srec"));
  objcopy("binary", File("prog.bin"));
  const std::string binary = test::ReadFile(File("prog.bin"));
  ASSERT_GT(binary.size(), 0x100u);
  // The program starts at 0x80100000; its gaps are zeros in the binary, so memory is
  // cleared first. The ".srec" extension is found to be S-records by its lines.
  char end[16];
  std::snprintf(end, sizeof end, "%X", 0x80100000u + static_cast<unsigned>(binary.size()) - 1);
  const std::string out = RunCli({"F 80100000,80101FFF,0", "RD prog.srec", std::string("WR back.bin,80100000,") + end});
  EXPECT_NE(out.find(std::string("Complete: 80100000-") + end), std::string::npos) << out;
  EXPECT_EQ(test::ReadFile(File("back.bin")), binary);
}

TEST_F(MemoryToolsTest, OverlappingMovesGiveWhatMemmoveGives) {
  std::string memory = NoiseBytes(0x400, 7);
  std::vector<std::string> lines = PutBytes(0x80010000, memory);
  // Destination above the source (copied backwards, several pieces), below it, and apart.
  struct Move {
    uint32_t source, end, destination;
  } moves[] = {{0x80010000, 0x800102FF, 0x80010080},
               {0x80010101, 0x800103FF, 0x80010010},
               {0x80010000, 0x80010010, 0x80010011},
               {0x80010020, 0x8001002F, 0x80010300}};
  for (const Move& m : moves) {
    char line[64];
    std::snprintf(line, sizeof line, "M %X,%X,%X", m.source, m.end, m.destination);
    lines.push_back(line);
    std::memmove(&memory[m.destination - 0x80010000], &memory[m.source - 0x80010000], m.end - m.source + 1);
  }
  lines.push_back("WR moved.bin,80010000,800103FF");
  RunCli(lines);
  EXPECT_EQ(test::ReadFile(File("moved.bin")), memory);
}

TEST_F(MemoryToolsTest, SearchFindsWhatAPlainScanFinds) {
  // Few distinct byte values, so that short patterns match often, also at odd addresses.
  std::string memory = NoiseBytes(0x300, 11);
  for (char& c : memory) c = static_cast<char>(static_cast<uint8_t>(c) % 3);
  std::vector<std::string> lines = PutBytes(0x80020000, memory);
  // Searches that start 32 KB and some bytes before the noise read it in two blocks, with
  // matches across the edge between them (the bytes before the noise are 0).
  struct Search {
    const char* command;
    int unit;
    std::vector<uint32_t> values;
  } searches[] = {{"SB 80020000,800202FF,1,2,0", 1, {1, 2, 0}},
                  {"SW 80020001,800202FE,201", 2, {0x201}},
                  {"SD 80020000,800202FF,10002", 4, {0x10002}},
                  {"S 80020010,8002001F,2,2", 1, {2, 2}},
                  {"SB 80018100,800202FF,1,2,0", 1, {1, 2, 0}},
                  {"SB 80018101,800202FF,0,0,1", 1, {0, 0, 1}},
                  {"SW 80018103,800202FE,201,1", 2, {0x201, 1}},
                  {"SD 80018102,800202FF,10002", 4, {0x10002}}};
  lines.push_back("> found.log");  // with a log open the listing does not stop at page ends
  for (const Search& s : searches) {
    lines.push_back(s.command);
    lines.push_back("PF 'end'");
  }
  lines.push_back(">");
  RunCli(lines);
  std::istringstream log(test::ReadFile(File("found.log")));
  size_t k = 0;
  std::vector<std::string> found;
  for (std::string line; std::getline(log, line);) {
    line.erase(line.find_last_not_of(" \r") + 1);
    if (line == "end") {
      ASSERT_LT(k, std::size(searches));
      const Search& s = searches[k++];
      SCOPED_TRACE(s.command);
      uint32_t start = 0, end = 0;
      ASSERT_EQ(std::sscanf(s.command + (s.command[1] == ' ' ? 2 : 3), "%X,%X", &start, &end), 2);
      std::vector<std::string> expected;
      const uint32_t length = static_cast<uint32_t>(s.values.size()) * s.unit;
      for (uint32_t at = start; at + length - 1 <= end; at += s.unit == 1 ? 1 : 2) {
        bool match = true;
        for (size_t v = 0; v < s.values.size() && match; ++v) {
          uint32_t value = 0;
          for (int b = s.unit - 1; b >= 0; --b) {
            const uint32_t byte = at + static_cast<uint32_t>(v * s.unit + b);
            value = value << 8 | (byte < 0x80020000 ? 0 : static_cast<uint8_t>(memory[byte - 0x80020000]));
          }
          match = value == s.values[v];
        }
        char text[16];
        std::snprintf(text, sizeof text, "%08X", at);
        if (match) expected.push_back(text);
      }
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(found, expected);
      found.clear();
    } else if (std::regex_match(line, std::regex("[0-9A-F]{8}"))) {
      found.push_back(line);
    }
  }
  EXPECT_EQ(k, std::size(searches));
}

}  // namespace
}  // namespace zl
