// The configuration file and target initialisation: what good files set, which lines are
// bad and how that is shown, the differences when re-initialising, and what reaches the
// simulated target (initial PC and SP, byte order, flash areas, the probe environment).
#include "target/config_file.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/args.h"
#include "engine/codec.h"
#include "engine/settings.h"
#include "engine/errors.h"
#include "target/registers.h"
#include "target/target_init.h"
#include "tests/target/target_fixture.h"

namespace zl {
namespace {

using probetest::Fn;
using RangeList = std::vector<std::pair<uint32_t, uint32_t>>;

class ConfigFileTest : public test::TargetTest {
 protected:
  static int Read(const std::string& text, int reinit = 0) {
    std::istringstream in(text);
    return ReadConfigText(in, reinit);
  }
  static RangeList CurrentRanges() {
    RangeList out;
    for (int i = 0; i < g_memory.MemoryRangeCount; i += 2)
      out.emplace_back(g_memory.MemoryRangeTable[i], g_memory.MemoryRangeTable[i + 1]);
    return out;
  }
  // The box outside the engine: the message cut to 127 characters, without its leading line end.
  static std::string BadLineBox(const std::string& line) {
    const std::string message = Utf8ToCp932("\n環境ファイル(ZLXQM32X.CFG)のフォーマットが異常です\nZLXQM32X.CFG:") + line;
    return "ZELMARO ERROR: " + message.substr(1, 126);
  }
};

TEST_F(ConfigFileTest, GoodFiles) {
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "MAP " + std::to_string(i) + "0," + std::to_string(i) + "F\n";
  struct Case {
    std::string text;
    RangeList ranges;
    bool pc;
  } cases[] = {
      {"; comments only\n\n \t; and blank lines\n", {}, false},
      {"map100,1FF ;a comment behind a blank", {{0x100, 0x1FF}}, false},
      {"MAP 0,FFFF\r\nMAP 10000,1FFFF\rINIT_PC 80000100\n", {{0, 0xFFFF}, {0x10000, 0x1FFFF}}, true},
      {"\xE3\x80\x80MAP 1,2\n\x81\x40MAP 3,4\n", {{1, 2}, {3, 4}}, false},  // double-byte blanks, UTF-8 and CP932
      {"MAP 1,2\n\x1A\nMAP 3,2\n", {{1, 2}}, false},                          // 0x1A ends the file
      {"INIT_PC 4+4*2;x\n", {}, true},
  };
  for (const Case& c : cases) {
    ResetAll();
    EXPECT_EQ(Read(c.text), 0) << c.text;
    EXPECT_EQ(CurrentRanges(), c.ranges) << c.text;
    EXPECT_EQ(g_config.InitialPcGiven, c.pc) << c.text;
    EXPECT_TRUE(Boxes().empty()) << c.text;
  }
  EXPECT_EQ(g_config.InitialPc, 0xCu);
  // Twenty pairs fill the table; with none, pair 0 still says every address.
  ResetAll();
  EXPECT_EQ(Read(twenty), 0);
  EXPECT_EQ(g_memory.MemoryRangeCount, kMemoryRangeWords);
  EXPECT_EQ(g_memory.MemoryRangeTable[kMemoryRangeWords - 1], 0x19Fu);
  ResetConfiguration();
  EXPECT_EQ(g_memory.MemoryRangeTable[1], 0xFFFFFFFFu);
}

TEST_F(ConfigFileTest, FlashAreas) {
  EXPECT_EQ(Read("FLASH_MEM2 0,1,2000:8,10000:7,16\n"
                 "FLASH_MEM 400000,7FFFFF,i32_bottom,32,16\n"
                 "FLASH_MEM2 800000,0,10000:2,8\n"),
            0);
  ASSERT_EQ(g_flash.FlashAreaCount, 3u);
  const FlashAreaRecord& a = g_flash.FlashAreaTable[0];
  EXPECT_EQ(a.start, 0u);
  EXPECT_EQ(a.size, 8 * 0x2000u + 7 * 0x10000u);
  EXPECT_EQ(a.chip_width, 2u);
  EXPECT_EQ(a.bus_width, 2u);
  EXPECT_EQ(g_flash.FlashSectorLayout[0].groups, (std::vector<FlashGroup>{{0x2000, 8}, {0x10000, 7}}));
  // 4 MB of two 16-bit chips on a 32-bit bus: the open group is completed.
  EXPECT_EQ(g_flash.FlashAreaTable[1].chip_width, 2u);
  EXPECT_EQ(g_flash.FlashAreaTable[1].bus_width, 4u);
  EXPECT_EQ(g_flash.FlashSectorLayout[1].groups, (std::vector<FlashGroup>{{8192, 8}, {65536, 31}}));
  EXPECT_EQ(g_flash.FlashSectorLayout[1].whole_device, 0);
  EXPECT_EQ(g_flash.FlashSectorLayout[2].whole_device, 1);  // type 0
}

TEST_F(ConfigFileTest, BadLinesEndTheProgramAtStartUp) {
  std::string map21;
  for (int i = 0; i < 21; ++i) map21 += "MAP " + std::to_string(i) + "0," + std::to_string(i) + "F\n";
  const std::string long_line = "MAP 1," + std::string(150, '0') + "2";
  struct Case {
    std::string text;
    std::string bad;  // the line shown
  } cases[] = {
      {"MAP 200,100", "MAP 200,100"},                    // reversed
      {"MAP 100", "MAP 100"},
      {map21, "MAP 200,20F"},                            // a 21st pair
      {"INIT_PC xyz!", "INIT_PC xyz!"},
      {"INIT_SP", "INIT_SP"},
      {"DATA 1", "DATA 1"},
      {"FLASH_MEM 1FC00000,1FFFFFFF,NOSUCH,16", "FLASH_MEM 1FC00000,1FFFFFFF,NOSUCH,16"},
      {"FLASH_MEM2 0,1,2000:8,12", "FLASH_MEM2 0,1,2000:8,12"},       // a bus of 12 bits
      {"FLASH_MEM2 0,1,2000:8,32,32", "FLASH_MEM2 0,1,2000:8,32,32"}, // 32-bit chips
      {"FLASH_MEM2 0,1,2000:8,8,16", "FLASH_MEM2 0,1,2000:8,8,16"},   // chips wider than the bus
      {"FLASH_MEM2 0,1,16", "FLASH_MEM2 0,1,16"},                     // no group
      {"FLASH_MEM2 0,1,1000:32769,8", "FLASH_MEM2 0,1,1000:32769,8"}, // too many sectors
      {"FLASH_MEM2 F0000000,1,10000000:2,8", "FLASH_MEM2 F0000000,1,10000000:2,8"},  // wraps
      {"FLASH_MEM 0,FFFFFFFF,NO,8", "FLASH_MEM 0,FFFFFFFF,NO,8"},     // wraps
      {"FLASH_MEM 1000,10FFF,NO,8", "FLASH_MEM 1000,10FFF,NO,8"},     // start not on a sector
      {"FLASH_MEM 10000,1FFFF,NO,16,8", "FLASH_MEM 10000,1FFFF,NO,16,8"},  // nor on two chips' sector
      {"FLASH_MEM2 0,1,1000:1,2000:1,1000:1,2000:1,1000:1,2000:1,8",
       "FLASH_MEM2 0,1,1000:1,2000:1,1000:1,2000:1,1000:1,2000:1,8"},  // more groups than the probe takes
      // An area that meets one configured before: inside, around, across.
      {"FLASH_MEM2 10000,1,1000:4,8\nFLASH_MEM2 11000,1,1000:1,8", "FLASH_MEM2 11000,1,1000:1,8"},
      {"FLASH_MEM2 10000,1,1000:4,8\nFLASH_MEM2 0,1,10000:4,8", "FLASH_MEM2 0,1,10000:4,8"},
      {"FLASH_MEM2 10000,1,1000:4,8\nFLASH_MEM2 F000,1,1000:2,8", "FLASH_MEM2 F000,1,1000:2,8"},
      {long_line, long_line.substr(0, kConfigLineMax)},
  };
  for (const Case& c : cases) {
    ResetAll();
    EXPECT_EQ(Read(c.text), 1) << c.text;
    EXPECT_EQ(Boxes(), std::vector<std::string>{BadLineBox(c.bad)}) << c.text;
    EXPECT_EQ(g_core.QuitFlag & 1, 1);
  }
  // A reversed pair is not stored.
  ResetAll();
  Read("MAP 200,100");
  EXPECT_EQ(g_memory.MemoryRangeCount, 0);
  // Nine areas.
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "FLASH_MEM2 " + std::to_string(i) + "0000,1,1000:1,8\n";
  ResetAll();
  EXPECT_EQ(Read(nine), 1);
  EXPECT_EQ(g_flash.FlashAreaCount, 8u);
}

TEST_F(ConfigFileTest, MessagesAreCutToTheirLimitAndComeInTheChosenLanguage) {
  // English, and a line of double-byte characters cut at a character's edge.
  g_settings.startup.UiLanguage = 0;
  std::string line = "MAP ";
  for (int i = 0; i < 60; ++i) line += "\x88\x9F";  // CP932 double-byte characters
  Read(line);
  ASSERT_EQ(Boxes().size(), 1u);
  const std::string text = Boxes()[0].substr(std::string("ZELMARO ERROR: ").size());
  const std::string head = "Wrong configuration file(ZLXQM32X.CFG) format\nZLXQM32X.CFG:MAP ";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.size() + 1, 126u);  // with its line end: 127 would split a character
  // The missing file.
  Boxes().clear();
  Open();
  ReadConfigFile(1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"ZELMARO ERROR: Not found Configuration file(ZLXQM32X.CFG)"});
}

TEST_F(ConfigFileTest, ReinitialisingPassesBadLinesAndKeepsTheFlashAreas) {
  g_flash.FlashAreaTableSent = 1;
  g_parse.InputRadix = 10;  // N 10 before INIT: the file is still read in radix 16
  g_parse.CommandErrorFlag = 116;
  EXPECT_EQ(Read("MAP 200,100\nMAP 100,1FF\nFLASH_MEM2 not a number\nFLASH_MEM x\n", 1), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{BadLineBox("MAP 200,100")});
  EXPECT_EQ(CurrentRanges(), (RangeList{{0x100, 0x1FF}}));
  EXPECT_EQ(g_flash.FlashAreaCount, 0u);
  EXPECT_EQ(g_parse.InputRadix, 10);
  EXPECT_EQ(g_parse.CommandErrorFlag, 116);  // the command's own error comes back
  // A missing file leaves the configuration as it was.
  Open();
  ReadConfigFile(1);
  EXPECT_EQ(CurrentRanges(), (RangeList{{0x100, 0x1FF}}));
}

TEST_F(ConfigFileTest, TheProbeEnvironmentIsReadAndWrittenBackUnchanged) {
  for (int kind : {0, 1, 2}) {
    ResetAll();
    Open("unit_kind " + std::to_string(kind) + "\n");
    WriteConfig("; nothing\n");
    ReadConfigFile(1);
    EXPECT_EQ(g_config.ProbeUnitKind, kind);
    EXPECT_EQ(CallLogText(), "PrbGetEnv()=0\nPrbSetEnv()=0\n");
  }
  // A record that could not be read is not written back.
  probetest::ClearCallLog();
  probetest::InjectFault(Fn::GetEnv, kPrbErrTimeout);
  ReadConfigFile(1);
  EXPECT_EQ(Calls(Fn::SetEnv), 0);
  EXPECT_EQ(g_parse.CommandErrorFlag, 0);  // reported, the command does not fail
}

TEST_F(ConfigFileTest, InitialisationSetsTheTarget) {
  Open("endian big\n");
  WriteConfig("INIT_PC 80000100\nINIT_SP 807FFF00\nFLASH_MEM2 1FC00000,1,2000:8,10000:7,16\nMAP 80000000,80FFFFFF\nMAP 1FC00000,1FFFFFFF\n");
  InitializeTarget(0);
  // The register copy takes them; the target gets them with the changed registers that
  // are written before the next run or step.
  EXPECT_EQ(RegisterWord(kWordPc), 0x80000100u);
  EXPECT_EQ(RegisterWord(29), 0x807FFF00u);
  ASSERT_EQ(WriteChangedRegisters(), kPrbOk);
  uint64_t pc = 0, sp = 0;
  ASSERT_EQ(PrbGetReg64(g_probe.ProbeHandle, kPrbRegPc, &pc), 0);
  ASSERT_EQ(PrbGetReg64(g_probe.ProbeHandle, PrbRegGpr(29), &sp), 0);
  EXPECT_EQ(static_cast<uint32_t>(pc), 0x80000100u);
  EXPECT_EQ(static_cast<uint32_t>(sp), 0x807FFF00u);
  EXPECT_EQ(g_memory.TargetByteOrder, 0);
  EXPECT_EQ(g_flash.FlashAreaTableSent, 1);
  EXPECT_EQ(g_flash.FlashAreas[0].size, 0x80000u);
  // Re-initialising keeps the areas and forgets the copies.
  WriteTargetWord(0x1FC00000, 1);
  EXPECT_EQ(HasDirtyFlashSectors(), 1);
  InitializeTarget(1);
  EXPECT_EQ(HasDirtyFlashSectors(), 0);
  EXPECT_EQ(g_flash.FlashAreas[0].size, 0x80000u);
}

TEST_F(ConfigFileTest, AnAreaTableTheProbeRefusesDropsTheAreas) {
  Open();
  WriteConfig("FLASH_MEM2 1FC00000,1,2000:8,16\n");
  probetest::InjectFault(Fn::SetDataEx, kPrbErrFlashArea);
  InitializeTarget(0);
  EXPECT_EQ(g_flash.FlashAreaCount, 0u);
  EXPECT_EQ(g_flash.FlashAreas[0].size, 0u);
  EXPECT_EQ(g_flash.FlashAreaTableSent, 0);
  EXPECT_EQ(g_errors.PendingErrorWord, kErrorWordProbeText);
  EXPECT_EQ(FlashBufferState(0x1FC00000), kFlashStateOutside);
}

TEST_F(ConfigFileTest, AMissingFileAtStartUpEndsTheProgram) {
  Open();
  test::EngineRun run = test::RunInEngine([] {
    InitializeTarget(0);
    PrintMessage("not reached");
  });
  EXPECT_EQ(run.boxes, std::vector<std::string>{Utf8ToCp932("\n環境ファイル(ZLXQM32X.CFG)が見つかりません")});
  EXPECT_EQ(run.printed.find("not reached"), std::string::npos);
  EXPECT_EQ(g_core.QuitFlag & 1, 1);
  EXPECT_EQ(g_core.QuitExitCode, -1);
}

TEST_F(ConfigFileTest, InitAndMapCommands) {
  Open();
  WriteConfig("MAP 80000000,80FFFFFF\nMAP A0000000,A0FFFFFF\n");
  g_parse.InputRadix = 10;
  const test::EngineRun run = test::RunInEngine([] {
    InitCommand();
    MapCommand();
  });
  EXPECT_EQ(run.printed, "\nMAP: [ 0] 80000000 - 80FFFFFF\n     [ 1] A0000000 - A0FFFFFF\n");
  EXPECT_EQ(g_parse.InputRadix, 16);
  EXPECT_EQ(Calls(Fn::Init), 1);
}

}  // namespace
}  // namespace zl
