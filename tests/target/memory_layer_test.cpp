// The memory layer over the simulated target: range checks of single units, the byte
// order against what the cross binutils make of the same bytes, the read cache and the
// holds while the target runs, probe errors, verified writes and cancelled transfers.
#include "target/memory_layer.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "engine/args.h"
#include "engine/codec.h"
#include "engine/errors.h"
#include "target/target_init.h"
#include "tests/symbolic/tool_run.h"
#include "tests/target/target_fixture.h"

namespace zl {
namespace {

using probetest::Fn;

class MemoryLayerTest : public test::TargetTest {
 protected:
  static void Configure(const std::string& text) {
    std::istringstream in(text);
    ASSERT_EQ(ReadConfigText(in, 0), 0);
  }
  // The target runs (for the memory layer: the run state says so, and the probe started it).
  static void StartTarget() {
    g_run.RunState = 1;
    g_run.TargetStartedFlag = 1;
    ASSERT_EQ(PrbRun(g_probe.ProbeHandle), 0);
    probetest::ClearCallLog();
  }
  // The calls of the accesses, without run control's reading of the stop a hold makes.
  static std::string AccessLog() {
    return CallLogText({Fn::Info, Fn::GetBreakStatus, Fn::GetReg64, Fn::ReadAllReg64, Fn::Trace});
  }
};

TEST_F(MemoryLayerTest, SingleUnitsOutsideTheRangesGiveAllOnesAndTheErrorWord) {
  Open();
  PutProbeBytes(0x80FFFFFC, "\x11\x22\x33\x44");
  probetest::ClearCallLog();
  struct Case {
    const char* config;
    int size;  // read size
    uint32_t address;
    uint32_t value;
    int16_t error;
  } cases[] = {
      {"; none", 4, 0x80FFFFFC, 0x44332211, 0},        // no range: every address is valid
      {"MAP 80000000,80FFFFFF", 4, 0x81000000, 0xFFFFFFFF, kAccessOutOfRange},
      {"MAP 80000000,80FFFFFF", 4, 0x80FFFFFC, 0x44332211, 0},
      {"MAP 80000000,80FFFFFF", 2, 0x80FFFFFF, 0xFFFF, kAccessOutOfRange},  // its last byte is outside
      {"MAP 80000000,80FFFFFF", 1, 0x80FFFFFF, 0x44, 0},
      {"MAP 80000000,80FFFFFD\nMAP 80FFFFFE,80FFFFFF", 4, 0x80FFFFFC, 0x44332211, 0},  // two ranges
      {"; none", 4, 0xFFFFFFFE, 0xFFFFFFFF, kAccessOutOfRange},  // a unit that wraps
  };
  for (const Case& c : cases) {
    Configure(c.config);
    g_memory.AccessErrorWord = 0;
    const uint32_t value = c.size == 1 ? ReadTargetByte(c.address) : c.size == 2 ? ReadTargetHalf(c.address)
                                                                                 : ReadTargetWord(c.address);
    EXPECT_EQ(value, c.value) << c.config << " @" << std::hex << c.address;
    EXPECT_EQ(g_memory.AccessErrorWord, c.error) << c.config << " @" << std::hex << c.address;
  }
  // The pair that holds an address (the address -1: the first pair).
  uint32_t start = 0, end = 0;
  EXPECT_TRUE(FindAddressRange(0x80FFFFFE, &start, &end));
  EXPECT_EQ(end, 0x80FFFFFFu);
  EXPECT_TRUE(FindAddressRange(0xFFFFFFFF, &start, &end));
  EXPECT_EQ(start, 0x80000000u);
  EXPECT_FALSE(FindAddressRange(0x7FFFFFFF, &start, &end));
  // A write outside writes nothing.
  Configure("MAP 80000000,80FFFFFF");
  g_memory.AccessErrorWord = 0;
  WriteTargetWord(0x80FFFFFE, 0xAABBCCDD);
  EXPECT_EQ(g_memory.AccessErrorWord, kAccessOutOfRange);
  EXPECT_EQ(ProbeBytes(0x80FFFFFC, 4), "\x11\x22\x33\x44");
  EXPECT_EQ(Calls(Fn::WriteMemory), 0);
}

// The fixture's bytes as the cross assembler lays them out, and objdump's view of them.
struct Fixture {
  std::string bytes;
  std::vector<std::string> dump_words;  // objdump -s: the groups of the first line
};

Fixture Assemble(const std::string& dir, bool big_endian) {
  const std::string prefix = big_endian ? "mips-linux-gnu-" : "mipsel-linux-gnu-";
  const std::string src = dir + "/f.s", obj = dir + "/f.o", bin = dir + "/f.bin";
  std::ofstream(src) << ".data\n.word 0x12345678, 0x89ABCDEF\n.half 0x1234\n.byte 0x56, 0x78\n";
  EXPECT_EQ(test::RunTool({prefix + "as", "-march=4kc", src, "-o", obj}).status, 0);
  EXPECT_EQ(test::RunTool({prefix + "objcopy", "-O", "binary", "-j", ".data", obj, bin}).status, 0);
  Fixture f;
  std::ifstream in(bin, std::ios::binary);
  f.bytes.assign(std::istreambuf_iterator<char>(in), {});
  f.bytes.resize(std::min<size_t>(f.bytes.size(), 12));  // the section's alignment pads it
  const test::ToolResult dump = test::RunTool({prefix + "objdump", "-s", "-j", ".data", obj});
  std::smatch m;
  const std::string text = dump.output;
  if (std::regex_search(text, m, std::regex(R"( 0000 ([0-9a-f]{8}) ([0-9a-f]{8}) )"))) f.dump_words = {m[1], m[2]};
  return f;
}

TEST_F(MemoryLayerTest, ValuesAreTheTargetsNumbersInEitherByteOrder) {
  for (const char* tool : {"mips-linux-gnu-as", "mipsel-linux-gnu-as"})
    if (!test::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  for (bool big : {true, false}) {
    SCOPED_TRACE(big ? "big-endian board" : "little-endian board");
    ResetAll();
    Open(big ? "endian big\n" : "");
    WriteConfig("; the whole address space\n");
    InitializeTarget(0);  // the byte order comes from the target's Config register
    ASSERT_EQ(g_memory.TargetByteOrder, big ? 0 : 1);
    const Fixture f = Assemble(dir_.string(), big);
    ASSERT_EQ(f.bytes.size(), 12u);
    ASSERT_EQ(f.dump_words.size(), 2u);
    PutProbeBytes(0x80001000, f.bytes);
    char word[9];
    std::snprintf(word, sizeof word, "%08x", ReadTargetWord(0x80001000));
    if (big) EXPECT_EQ(word, f.dump_words[0]);  // objdump shows a big-endian word as its value
    EXPECT_EQ(ReadTargetWord(0x80001000), 0x12345678u);
    EXPECT_EQ(ReadTargetWord(0x80001004), 0x89ABCDEFu);
    EXPECT_EQ(ReadTargetHalf(0x80001008), 0x1234u);
    EXPECT_EQ(ReadTargetByte(0x8000100A), 0x56u);
    // Written back, the values leave the same bytes; a unit across a line edge too.
    WriteTargetWord(0x80001000, ReadTargetWord(0x80001000));
    WriteTargetHalf(0x80001008, ReadTargetHalf(0x80001008));
    EXPECT_EQ(ProbeBytes(0x80001000, 12), f.bytes);
    uint8_t block[12];
    ASSERT_EQ(ReadTargetBlock(block, 0x80001000, 12), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 12), f.bytes);  // blocks are never swapped
  }
}

TEST_F(MemoryLayerTest, ARunningTargetIsReadThroughTheCacheWithOneHoldPerLine) {
  Open();
  PutProbeBytes(0x1000, "0123456789ABCDEFghij");
  StartTarget();
  test::RunInEngine([] {
    EXPECT_EQ(ReadTargetByte(0x1005), '5');
    EXPECT_EQ(ReadTargetByte(0x1000), '0');
    EXPECT_EQ(ReadTargetByte(0x100F), 'F');
    EXPECT_EQ(AccessLog(),
              "PrbBreak()=0\nPrbReadMemory(4,1000,10)=0\nPrbRun()=0\n");  // one line, one hold
    EXPECT_EQ(ReadTargetByte(0x1010), 'g');
    EXPECT_EQ(Calls(Fn::ReadMemory), 2);
    // Half and word: cached bytes in address order, as the target's number.
    EXPECT_EQ(ReadTargetHalf(0x1011), 'h' | 'i' << 8);
    EXPECT_EQ(Calls(Fn::ReadMemory), 2);
    // A block wholly below 0x400 is read without a hold; one that ends above is held.
    uint8_t block[16];
    probetest::ClearCallLog();
    EXPECT_EQ(ReadTargetBlock(block, 0x3F0, 16), 0);
    EXPECT_EQ(Calls(Fn::Break), 0);
    EXPECT_EQ(ReadTargetBlock(block, 0x3F8, 16), 0);
    EXPECT_EQ(AccessLog(), "PrbReadMemory(4,3F0,10)=0\nPrbBreak()=0\nPrbReadMemory(4,3F8,10)=0\nPrbRun()=0\n");
    // A write empties the cache; a word is written whole within one hold.
    probetest::ClearCallLog();
    WriteTargetWord(0x1000, 0x64636261);
    EXPECT_EQ(AccessLog(), "PrbBreak()=0\nPrbWriteMemory(4,1000,4)=0\nPrbRun()=0\n");
    EXPECT_EQ(ReadTargetByte(0x1000), 'a');
  });
  // After the command the cache is empty (the dispatcher's clear).
  InvalidateReadCache();
  probetest::ClearCallLog();
  test::RunInEngine([] { ReadTargetByte(0x1001); });
  EXPECT_EQ(Calls(Fn::ReadMemory), 1);
}

TEST_F(MemoryLayerTest, OnlyRealSuccessfulReadsEnterTheCache) {
  Open();
  PutProbeBytes(0x1000, "0123456789ABCDEF");
  StartTarget();
  // From the window side a running target is not held: 0xFF bytes, no access, nothing kept.
  uint8_t block[4];
  EXPECT_EQ(ReadTargetBlock(block, 0x1000, 4), kBlockNotRead);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), "\xFF\xFF\xFF\xFF");
  EXPECT_EQ(ReadTargetByte(0x1004), 0xFF);
  EXPECT_EQ(Calls(Fn::ReadMemory), 0);
  test::RunInEngine([] {
    EXPECT_EQ(ReadTargetByte(0x1004), '4');
    // A failed line read is not kept either, and the value is marked as not read.
    InvalidateReadCache();
    probetest::InjectFault(Fn::ReadMemory, kPrbErrNoMemory);
    g_memory.AccessErrorWord = 0;
    ReadTargetByte(0x1004);
    EXPECT_EQ(g_memory.AccessErrorWord, kAccessProbeError);
    EXPECT_EQ(ReadTargetByte(0x1004), '4');
  });
}

TEST_F(MemoryLayerTest, ProbeErrors) {
  Open();
  // A single unit: shown in the status bar, read as 0, marked in the access error word;
  // the command's error flag stays clear.
  probetest::InjectFault(Fn::ReadMemory, kPrbErrNoMemory);
  EXPECT_EQ(ReadTargetWord(0x80000000), 0u);
  EXPECT_EQ(g_memory.AccessErrorWord, kAccessProbeError);
  EXPECT_EQ(g_parse.CommandErrorFlag, 0);
  EXPECT_EQ(g_errors.PendingErrorWord, kErrorWordProbeText);
  EXPECT_NE(g_probe.ProbeErrorText[0], '\0');
  // The warning 116 is shown; a unit it moved no byte of (as an injected fault) is not read.
  g_memory.AccessErrorWord = 0;
  probetest::InjectFault(Fn::ReadMemory, kPrbWarning);
  EXPECT_EQ(ReadTargetWord(0x80000000), 0u);
  EXPECT_EQ(g_memory.AccessErrorWord, kAccessProbeError);
  EXPECT_STREQ(g_probe.ProbeErrorText, "Probe warning");
  // A block: the code becomes the command's error; 116 is only shown, yet a block it moved
  // no byte of (as an injected fault) is short, and short is a failed read.
  uint8_t block[8];
  g_parse.CommandErrorFlag = 0;
  probetest::InjectFault(Fn::ReadMemory, kPrbErrNoMemory);
  EXPECT_EQ(ReadTargetBlock(block, 0x80000000, 8), kPrbErrNoMemory);
  EXPECT_EQ(g_parse.CommandErrorFlag, kPrbErrNoMemory);
  g_parse.CommandErrorFlag = 0;
  probetest::InjectFault(Fn::ReadMemory, kPrbWarning);
  EXPECT_EQ(ReadTargetBlock(block, 0x80000000, 8), kBlockShort);
}

TEST_F(MemoryLayerTest, VerifiedWritesReadBackOutsideFlash) {
  Open();
  Configure("FLASH_MEM2 1FC00000,1,2000:8,10000:7,16");
  SetUpFlashAreas();
  ASSERT_EQ(SendFlashAreaTable(), 0);
  WriteTargetWordVerified(0x80000000, 0x01020304);
  EXPECT_EQ(g_parse.CommandErrorFlag, 0);
  probetest::InjectFault(Fn::WriteMemory, kPrbErrNoMemory);  // the write fails, the read-back tells
  WriteTargetWordVerified(0x80000000, 0x05060708);
  EXPECT_EQ(g_parse.CommandErrorFlag, 1);
  // In a flash area there is no read-back: a value the target holds already leaves the
  // sector Valid, and only the sector read reaches the probe.
  g_parse.CommandErrorFlag = 0;
  probetest::ClearCallLog();
  WriteTargetWordVerified(0x1FC00010, ReadTargetWord(0x1FC00010));
  EXPECT_EQ(FlashBufferState(0x1FC00010), kFlashStateInArea | kSectorValid);
  EXPECT_EQ(Calls(Fn::ReadMemory), 1 + 2);  // the word read above, the 8 KB sector in two pieces
  EXPECT_EQ(g_parse.CommandErrorFlag, 0);
}

TEST_F(MemoryLayerTest, CancelledTransfersDoNothing) {
  Open();
  g_memory.TransferCancel = 1;
  uint8_t block[4] = {1, 2, 3, 4};
  EXPECT_EQ(WriteTargetBlock(block, 0x80000000, 4), 1);
  EXPECT_EQ(ReadTargetBlock(block, 0x80000000, 4), 1);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(Calls(Fn::ReadMemory) + Calls(Fn::WriteMemory), 0);
}

// The address space ends at 2^32: a block that would run past it is refused (the bytes
// below the end are transferred), with flash areas and without, and the router ends.
TEST_F(MemoryLayerTest, BlocksRunningPastTheAddressSpaceAreRefused) {
  Open();
  uint8_t block[0x200] = {};
  EXPECT_NE(WriteTargetBlock(block, 0xFFFFFFF0, 32), 0);
  EXPECT_NE(ReadTargetBlock(block, 0xFFFFFF00, sizeof block), 0);
  Configure("FLASH_MEM2 1FC00000,1,2000:8,10000:7,16");
  SetUpFlashAreas();
  ASSERT_EQ(SendFlashAreaTable(), 0);
  EXPECT_NE(WriteTargetBlock(block, 0xFFFFFFF0, 32), 0);
  EXPECT_NE(ReadTargetBlock(block, 0xFFFFFFF0, 32), 0);
}

}  // namespace
}  // namespace zl
