// Flash areas over the simulated board's boot ROM: sector states and the flush, blocks
// and fills that cross area and sector edges, a built-in bottom-boot device erased sector
// by sector, the probe's view of the area table, and failures and cancels of the flash
// operations.
#include "target/flash_area.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/args.h"
#include "engine/codec.h"
#include "engine/input.h"
#include "engine/errors.h"
#include "debuginfo/load_progress.h"
#include "target/flash_program.h"
#include "target/registers.h"
#include "target/run_control.h"
#include "tests/target/target_fixture.h"

namespace zl {
namespace {

using probetest::Fn;

std::string Pattern(size_t n, char first) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i % 61);
  return s;
}

class FlashTest : public test::TargetTest {
 protected:
  // Opens the probe, reads the configuration text and sets the areas up as start-up does.
  void Configure(const std::string& config, const std::string& board = "") {
    Open(board);
    Areas(config);
  }
  // The same on the open probe (after the test placed bytes in the boot ROM).
  void Areas(const std::string& config) {
    std::istringstream in(config);
    ASSERT_EQ(ReadConfigText(in, 0), 0);
    SetUpFlashAreas();
    ASSERT_EQ(SendFlashAreaTable(), 0);
    probetest::ClearCallLog();
  }
  static std::string TargetBytes(uint32_t address, uint16_t count) {
    std::string bytes(count, '\0');
    EXPECT_EQ(ReadTargetBlock(reinterpret_cast<uint8_t*>(bytes.data()), address, count), 0);
    return bytes;
  }
  static void PutTargetBytes(uint32_t address, const std::string& bytes) {
    EXPECT_EQ(WriteTargetBlock(reinterpret_cast<const uint8_t*>(bytes.data()), address,
                               static_cast<uint16_t>(bytes.size())),
              0);
  }
  static int State(uint32_t address) { return FlashBufferState(address) & ~kFlashStateInArea; }
  // ZF with its arguments, inside the engine; what it printed.
  static std::string Zf(const std::string& arguments) {
    return test::RunInEngine([&] {
             SetParseText(("F" + arguments).c_str());
             FlashCommand();
           })
        .printed;
  }
};

TEST_F(FlashTest, EqualBytesKeepASectorValidDifferingOnesMakeItDirtyAndTheFlushProgramsIt) {
  Open();
  PutProbeBytes(0x1FC02000, Pattern(0x2000, 'A'));  // the ROM's bytes, which the area takes over
  Areas("FLASH_MEM2 1FC00000,1,2000:8,10000:7,16");
  EXPECT_EQ(State(0x1FC02000), kSectorInvalid);
  // The target's own bytes: the sector is read (Valid) and stays Valid; nothing to program.
  PutTargetBytes(0x1FC02000, Pattern(0x100, 'A'));
  EXPECT_EQ(State(0x1FC02000), kSectorValid);
  EXPECT_EQ(Zf("F"), "");
  EXPECT_EQ(ItemCalls(kPrbItemFlashErase) + ItemCalls(kPrbItemFlashWrite), 0);
  // Other bytes: Dirty; reads give the copy's new bytes, the target still has the old.
  PutTargetBytes(0x1FC02010, "new!");
  EXPECT_EQ(State(0x1FC02010), kSectorDirty);
  EXPECT_EQ(ReadTargetWord(0x1FC02010), 0x2177656Eu);  // "new!"
  EXPECT_EQ(ProbeBytes(0x1FC02010, 4), Pattern(0x14, 'A').substr(0x10));
  EXPECT_EQ(HasDirtyFlashSectors(), 1);
  EXPECT_EQ(Zf("F"),
            "\n Flash ROM [1FC02000-1FC03FFF] Sect.Erase. Please wait."
            "\r Flash ROM [1FC02000-1FC03FFF] Sect.Erase. Complete.   "
            "\r Flash ROM [1FC02000-1FC03FFF] Sect.Write. Please wait."
            "\r Flash ROM [1FC02000-1FC03FFF] Sect.Write. Complete.   ");
  EXPECT_EQ(ItemCalls(kPrbItemFlashErase), 1);
  EXPECT_EQ(ItemCalls(kPrbItemFlashWrite), 8);  // 8 KB in pieces of 1 KB
  std::string expected = Pattern(0x2000, 'A');
  expected.replace(0x10, 4, "new!");
  EXPECT_TRUE(ProbeBytes(0x1FC02000, 0x2000) == expected);  // the rest of the sector kept the target's bytes
  EXPECT_EQ(State(0x1FC02000), kSectorValid);
  EXPECT_EQ(HasDirtyFlashSectors(), 0);
  EXPECT_EQ(g_parse.CommandErrorFlag, 0);
  // A flush that forgets leaves every sector Invalid, to be read afresh.
  PutTargetBytes(0x1FC02010, "old?");
  EXPECT_EQ(FlushFlashBuffer(1), 0);
  EXPECT_EQ(State(0x1FC02010), kSectorInvalid);
}

TEST_F(FlashTest, BlocksAcrossAreaAndSectorEdgesReadBackWholeBeforeAndAfterTheFlush) {
  // A 64 KB area inside the boot ROM, ROM on both sides.
  Configure("FLASH_MEM2 1FC10000,1,2000:8,16");
  struct Case {
    uint32_t address;
    const char* edge;
  } cases[] = {
      {0x1FC0FFF0, "from ROM into the area"},
      {0x1FC1FFF0, "out of the area into ROM"},
      {0x1FC11FF0, "across a sector edge"},
  };
  char first = 'a';
  for (const Case& c : cases) {
    const std::string block = Pattern(32, first++);
    PutTargetBytes(c.address, block);
    EXPECT_EQ(TargetBytes(c.address, 32), block) << c.edge;
  }
  EXPECT_EQ(State(0x1FC10000), kSectorDirty);
  EXPECT_EQ(State(0x1FC1E000), kSectorDirty);
  EXPECT_EQ(State(0x1FC12000), kSectorDirty);
  // Nothing reached the target's flash unprogrammed: it refuses plain writes, and none failed.
  EXPECT_EQ(g_parse.CommandErrorFlag, 0);
  EXPECT_EQ(FlushFlashBuffer(0), 0);
  first = 'a';
  for (const Case& c : cases) {
    const std::string block = Pattern(32, first++);
    EXPECT_EQ(ProbeBytes(c.address, 32), block) << c.edge;
    EXPECT_EQ(TargetBytes(c.address, 32), block) << c.edge;
  }
  // A unit across the area's edge goes byte by byte to both sides.
  WriteTargetWord(0x1FC0FFFE, 0x44332211);
  EXPECT_EQ(ReadTargetWord(0x1FC0FFFE), 0x44332211u);
  EXPECT_EQ(ProbeBytes(0x1FC0FFFE, 2), "\x11\x22");
}

TEST_F(FlashTest, ABuiltInBottomBootDeviceIsErasedAndProgrammedSectorBySector) {
  Open();
  PutProbeBytes(0x1FC00000, Pattern(0x12000, '0'));
  Areas("FLASH_MEM 1FC00000,1FFFFFFF,I32_BOTTOM,16");
  // The probe has the layout: eight 8 KB sectors, then 64 KB ones to the end.
  uint8_t table[kPrbFlashTableSize];
  ASSERT_EQ(PrbGetDataEx(g_probe.ProbeHandle, kPrbItemFlashAreas, table, sizeof table), 0);
  const uint8_t* record = table + 4;
  EXPECT_EQ(PrbGetU32(table, 0), 1u);
  EXPECT_EQ(PrbGetU32(record, kPrbFlashTypeOff), 1u);
  EXPECT_EQ(PrbGetU32(record, kPrbFlashSizeOff), 0x400000u);
  EXPECT_EQ(PrbGetU32(record, kPrbFlashChipOff), 2u);
  EXPECT_EQ(PrbGetU32(record, kPrbFlashBusOff), 2u);
  const uint32_t groups[] = {0x2000, 8, 0x10000, 63, 0};
  for (size_t i = 0; i < std::size(groups); ++i)
    EXPECT_EQ(PrbGetU32(record, kPrbFlashGroupsOff + 4 * i), groups[i]) << i;

  const std::string status = Zf("S");
  EXPECT_NE(status.find("\n   7 , 1FC0E000-1FC0FFFF , Invalid\n   8 , 1FC10000-1FC1FFFF , Invalid"), std::string::npos);
  EXPECT_NE(status.find("\n  70 , 1FFF0000-1FFFFFFF , Invalid"), std::string::npos);
  EXPECT_EQ(status.find("  71 ,"), std::string::npos);

  EXPECT_EQ(Zf("E,1FC00000"), "\n Flash ROM [1FC00000-1FFFFFFF] CHIP-Erase. Please wait."
                              "\r Flash ROM [1FC00000-1FFFFFFF] CHIP-Erase. Complete.   ");
  EXPECT_EQ(ItemCalls(kPrbItemFlashErase), 8 + 63);
  EXPECT_TRUE(ProbeBytes(0x1FC00000, 0x12000) == std::string(0x12000, '\xFF'));

  // Programming one 8 KB sector leaves its neighbour as it was.
  PutTargetBytes(0x1FC00000, Pattern(0x4000, 'a'));
  ASSERT_EQ(FlushFlashBuffer(0), 0);
  PutTargetBytes(0x1FC02000, Pattern(0x2000, 'k'));
  ASSERT_EQ(FlushFlashBuffer(0), 0);
  EXPECT_TRUE(ProbeBytes(0x1FC00000, 0x2000) == Pattern(0x2000, 'a'));
  EXPECT_TRUE(ProbeBytes(0x1FC02000, 0x2000) == Pattern(0x2000, 'k'));
}

TEST_F(FlashTest, AFailedFlushLeavesItsSectorDirtyAndKeepsTheFirstError) {
  Configure("FLASH_MEM2 1FC00000,1,2000:8,16");
  for (int16_t before : {0, 5}) {
    PutTargetBytes(0x1FC00000, "data");
    PutTargetBytes(0x1FC02000, "more");
    probetest::FailNextFlashErase();
    probetest::ClearCallLog();
    g_parse.CommandErrorFlag = before;
    EXPECT_EQ(FlushFlashBuffer(0), kFlashDeviceError);
    EXPECT_EQ(g_parse.CommandErrorFlag, before ? before : static_cast<int>(kFlashDeviceError));
    EXPECT_EQ(State(0x1FC00000), kSectorDirty);
    EXPECT_EQ(State(0x1FC02000), kSectorDirty);  // the flush stopped at the first failure
    EXPECT_EQ(ItemCalls(kPrbItemFlashAbort), 1);
    EXPECT_EQ(ItemCalls(kPrbItemFlashWrite), 0);
  }
  probetest::FailNextFlashErase();
  EXPECT_NE(Zf("F").find("\n Flash ROM Device Error!"), std::string::npos);
}

TEST_F(FlashTest, WritesGoInPiecesOfAtMost1024BytesAndEscCancelsAnErase) {
  Configure("FLASH_MEM2 1FC00000,1,2000:8,16");
  ASSERT_EQ(EraseFlashSector(0x1FC00000), 0);
  probetest::ClearCallLog();
  const std::string data = Pattern(3000, 'x');
  EXPECT_EQ(WriteFlashBlock(0x1FC00000, reinterpret_cast<const uint8_t*>(data.data()), 3000), 0);
  EXPECT_EQ(CallLogText(), "PrbSetDataEx(17,40C)=0\nPrbSetDataEx(17,40C)=0\nPrbSetDataEx(17,3C4)=0\n");
  EXPECT_TRUE(ProbeBytes(0x1FC00000, 3000) == data);
  // An erase that stays busy ends when the user presses ESC, and is aborted.
  ResetAll();
  Configure("FLASH_MEM2 1FC00000,1,2000:8,16", "flash_busy_polls 1000000\n");
  PutTargetBytes(0x1FC00000, "data");
  static uint64_t clock = 0;
  TestWindow().clock = [] { return clock += 1000; };
  CoreInputEvent.character = 27;
  probetest::ClearCallLog();
  EXPECT_EQ(FlushFlashBuffer(0), kFlashCancelled);
  EXPECT_EQ(ItemCalls(kPrbItemFlashAbort), 1);
  EXPECT_EQ(ItemCalls(kPrbItemFlashWrite), 0);
  EXPECT_EQ(State(0x1FC00000), kSectorDirty);
}

// A sector read outside the engine (a write from the window side) opens the flash writer's
// own display and closes it when the read is done; ESC during the read stops it and closes
// the display too (it never stays open), leaving the sector Invalid. Inside the engine the
// read's texts are notices: no display opens.
TEST_F(FlashTest, ASectorReadOutsideTheEngineOpensAndClosesItsProgressDisplay) {
  Configure("FLASH_MEM2 1FC00000,1,2000:8,16");
  struct Watch : test::TargetTestWindow {
    std::vector<std::string> shown;
    bool OpenProgressDialog(std::string_view title) override {
      shown.push_back("open " + std::string(title));
      return true;
    }
    void ShowProgressDialog(uint32_t percentage, std::string_view text) override {
      shown.push_back(std::to_string(percentage) + " " + std::string(text));
    }
    void CloseFlashProgressDialog(std::string_view text) override { shown.push_back("close " + std::string(text)); }
  } watch;
  static uint64_t clock = 0;
  watch.clock = [] { return clock += 1000; };
  ConnectWindow(&watch);
  PutTargetBytes(0x1FC00000, "data");
  EXPECT_EQ(State(0x1FC00000), kSectorDirty);
  const std::vector<std::string> read = {"open Flash ROM Read", "100 100 %",
                                         "100 Flash ROM [1FC00000-1FC01FFF] Sect.Read. Complete.   ",
                                         "close Complete"};
  EXPECT_EQ(watch.shown, read);
  EXPECT_EQ(g_progress.mode, kProgressIdle);

  watch.shown.clear();
  CoreInputEvent.character = 27;
  EXPECT_NE(WriteTargetBlock(reinterpret_cast<const uint8_t*>("more"), 0x1FC02000, 4), 0);
  EXPECT_EQ(State(0x1FC02000), kSectorInvalid);
  ASSERT_FALSE(watch.shown.empty());
  EXPECT_EQ(watch.shown.front(), "open Flash ROM Read");
  EXPECT_EQ(watch.shown.back(), "close Cancel");
  EXPECT_EQ(g_progress.mode, kProgressIdle);

  watch.shown.clear();
  test::RunInEngine([] { PutTargetBytes(0x1FC04000, "last"); });
  EXPECT_EQ(State(0x1FC04000), kSectorDirty);
  EXPECT_TRUE(watch.shown.empty());
  EXPECT_EQ(g_progress.mode, kProgressIdle);
  ConnectWindow(&TestWindow());
}

// The flush before a run leaves its last text in the status bar: run control counts it as a
// notice shown, so the running notice does not cover it, and the stop lays the console out.
TEST_F(FlashTest, TheFlushBeforeARunKeepsItsTextOverTheRunningNotice) {
  Configure("FLASH_MEM2 1FC00000,1,2000:8,16");
  PutProbeBytes(0x80001000, std::string("\xFF\xFF\x00\x10\x00\x00\x00\x00", 8));  // b . ; nop
  ASSERT_EQ(PrbSetReg64(g_probe.ProbeHandle, kPrbRegPc, 0x80001000, 0), 0);
  ReadAllRegisters();
  PutTargetBytes(0x1FC00010, "new!");
  const test::EngineRun start = test::RunInEngine([] {
    g_run.RunKind = kRunKindAsync;
    GoAndWait(kGoRun);
    g_run.RunKind = 0;
  });
  ASSERT_TRUE(TargetRunning());
  EXPECT_EQ(g_run.RunningNoticeState, 1);
  ASSERT_FALSE(start.status_words.empty());
  EXPECT_EQ(StatusTextOf(start.status_words.back()).text, "Flash ROM [1FC00000-1FC01FFF] Sect.Write. Complete.   ");
  // Polls long past those before the running notice show nothing over it; the stop ends it.
  const test::EngineRun polls = test::RunInEngine([] {
    g_run.PollCount = 100;
    EXPECT_EQ(CheckStopOnce(), 0);
    StopTarget();
    EXPECT_EQ(CheckStopOnce(), 1);
  });
  EXPECT_TRUE(polls.status_words.empty());
  EXPECT_EQ(g_run.RunningNoticeState, 0);
  EXPECT_EQ(ProbeBytes(0x1FC00010, 4), "new!");
}

TEST_F(FlashTest, FillsThatTouchAFlashAreaGoThroughTheBuffer) {
  Configure("FLASH_MEM2 1FC10000,1,2000:8,16");
  const uint32_t half[] = {0xA55A};
  // A fill of 16-bit units from ROM into the area: byte by byte, the flash part buffered.
  EXPECT_EQ(MemoryRouterFill(0x1FC0FFF8, 16, 1, half, 1), 0);
  EXPECT_EQ(Calls(Fn::FillMemory), 0);
  EXPECT_EQ(State(0x1FC10000), kSectorDirty);
  EXPECT_EQ(TargetBytes(0x1FC0FFF8, 16), std::string(8, '\0').replace(0, 8, "\x5A\xA5\x5A\xA5\x5A\xA5\x5A\xA5") +
                                             "\x5A\xA5\x5A\xA5\x5A\xA5\x5A\xA5");
  // A fill over the whole area, starting and ending outside it.
  ClearFlashBuffer();
  EXPECT_EQ(MemoryRouterFill(0x1FC0F000, 0x12000, 1, half, 1), 0);
  EXPECT_EQ(State(0x1FC14000), kSectorDirty);
  EXPECT_EQ(ReadTargetHalf(0x1FC14000), 0xA55A);
}

TEST_F(FlashTest, FillsOfPlainMemoryUseTheProbesFillAndWrite) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    ResetAll();
    Configure("; no flash", big ? "endian big\n" : "");
    g_memory.TargetByteOrder = big ? 0 : 1;
    const uint32_t one[] = {0x1234};
    EXPECT_EQ(MemoryRouterFill(0x80000001, 0x10005, 1, one, 1), 0);
    EXPECT_EQ(CallLogText(), "PrbFillMemory(2,80000001,10000,2)=0\nPrbFillMemory(2,80010001,5,2)=0\n");
    // The second step goes on with the pattern's phase.
    EXPECT_EQ(ProbeBytes(0x8000FFFF, 7), big ? "\x12\x34\x12\x34\x12\x34\x12" : "\x34\x12\x34\x12\x34\x12\x34");
    EXPECT_EQ(ReadTargetHalf(0x80000001), 0x1234);
    const uint32_t three[] = {1, 2, 3};
    probetest::ClearCallLog();
    EXPECT_EQ(MemoryRouterFill(0x80000000, 10, 3, three, 0), 0);
    EXPECT_EQ(CallLogText(), "PrbWriteMemory(1,80000000,A)=0\n");
    EXPECT_EQ(ProbeBytes(0x80000000, 10), std::string("\x01\x02\x03\x01\x02\x03\x01\x02\x03\x01", 10));
    probetest::InjectFault(Fn::FillMemory, kPrbErrNoMemory);
    EXPECT_EQ(MemoryRouterFill(0x80000000, 4, 1, one, 2), 1);
  }
  // With no area every flush does nothing.
  EXPECT_EQ(FlushFlashBuffer(0), 0);
  EXPECT_EQ(HasDirtyFlashSectors(), 0);
}

TEST_F(FlashTest, ZfCommandForms) {
  Configure("FLASH_MEM2 1FC00000,1,2000:2,16");
  PutTargetBytes(0x1FC02000, "x");
  struct Case {
    const char* arguments;
    const char* printed;
    int16_t error;
  } cases[] = {
      {"", "\nZF command  (Flash ROM command)  *** Flash Rev. 1.30 ***\nZF Erase,adr\t... Erase Chip"
           "\nZF Flush\t... buffer flush(Write Flash ROM)\nZF Clear\t... buffer Clear"
           "\nZF Stat[,adr]\t... Flash ROM Staus display", 0},
      {" s", "\n\n=== Flash ROM status / Address:1FC00000 - 1FC03FFF\n Sec.,      Address      , Status"
             "\n   0 , 1FC00000-1FC01FFF , Invalid\n   1 , 1FC02000-1FC03FFF , Dirty", 0},
      {" Stat,1FC02001", "\n=== Flash ROM status / Address:1FC00000 - 1FC03FFF\n Sec.,      Address      , Status"
                         "\n   1 , 1FC02000-1FC03FFF , Dirty", 0},
      {" S 90000000", "\n Flash ROM Address Error!", 0},
      {" C 1FC02000", "\r Flash ROM [1FC02000-1FC03FFF] Buffer clear Complete.   ", 0},
      {" C", "\n Flash ROM buffer all clear!", 0},
      {" E", "", 1},             // the address is required: message 0
      {" E,90000000", "\n Flash ROM Address Error!", kFlashAddressError},
      {" X", "", 1},             // message 2
  };
  for (const Case& c : cases) {
    g_parse.CommandErrorFlag = 0;
    std::string printed;
    test::EngineRun run = test::RunInEngine([&] {
      SetParseText((std::string("F") + c.arguments).c_str());
      FlashCommand();
      printed = std::to_string(g_parse.CommandErrorFlag);
    });
    EXPECT_EQ(run.printed.substr(0, std::string(c.printed).size()), c.printed) << c.arguments;
    EXPECT_EQ(printed, std::to_string(c.error)) << c.arguments;
  }
  EXPECT_EQ(State(0x1FC02000), kSectorInvalid);
  // While the target runs ZF is refused.
  g_run.RunState = 1;
  const test::EngineRun refused = test::RunInEngine([] {
    SetParseText("F S");
    FlashCommand();
  });
  EXPECT_EQ(refused.printed, Utf8ToCp932("\n ターゲット実行中は使用できません"));
}

}  // namespace
}  // namespace zl
