// The trace display over the simulated probe's trace recorder: TD's disassembly lines
// against objdump's for the loop fixture in both byte orders, its keys and page rules,
// the raw view, time stamps, the record formats of crafted records, TG, TS, the full
// trace memory and the History window's formatter.
#include "symbolic/trace_display.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/codec.h"
#include "engine/input.h"
#include "engine/screen.h"
#include "engine/strings.h"
#include "symbolic/disassembler.h"
#include "target/config_file.h"
#include "target/trace.h"
#include "tests/probe/sim_harness.h"
#include "tests/target/target_fixture.h"

namespace zl {
namespace {

using test::ElfImage;

// address -> (word, mnemonic) from objdump -d of a fixture.
struct ObjdumpLine {
  uint32_t word;
  std::string mnemonic;
};
std::map<uint32_t, ObjdumpLine> Objdump(const std::string& elf, bool big_endian) {
  std::map<uint32_t, ObjdumpLine> out;
  const std::string cmd = std::string(big_endian ? "mips-linux-gnu-objdump" : "mipsel-linux-gnu-objdump") + " -d -M no-aliases " + elf;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return out;
  const std::regex line(R"(^\s*([0-9a-f]{8}):\s+([0-9a-f]{8})\s+(\S+))");
  char buf[512];
  while (fgets(buf, sizeof buf, p.get())) {
    std::cmatch m;
    if (std::regex_search(buf, m, line))
      out[static_cast<uint32_t>(std::stoul(m[1], nullptr, 16))] = {static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)),
                                                                  m[3].str()};
  }
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// The pages TD showed: the lines under each heading, up to the next prompt.
std::vector<std::vector<std::string>> Pages(const std::string& printed) {
  std::vector<std::vector<std::string>> pages;
  bool in_page = false;
  for (const std::string& line : Lines(printed)) {
    if (line.rfind("-----", 0) == 0) {
      pages.emplace_back();
      in_page = true;
    } else if (line.rfind("*", 0) == 0) {
      in_page = false;
    } else if (in_page) {
      pages.back().push_back(line);
    }
  }
  return pages;
}

// The cycle of a record's first line, -1 for other lines.
int CycleOfLine(const std::string& line) {
  std::smatch m;
  return std::regex_match(line, m, std::regex(R"(^ {0,6}(\d+)[ *].*)")) ? std::stoi(m[1]) : -1;
}

void SetRunning(bool running) { g_run.RunState = running ? kRunRunning : kRunIdle; }

class TraceDisplayTest : public test::TargetTest {
 protected:
  void SetUp() override {
    TargetTest::SetUp();
    LoadBuiltinDefinitions();
  }
  // Opens a board, loads the loop fixture and runs it to its SDBBP with the trace on.
  void RunLoop(const std::string& board, bool big_endian) {
    Open(board);
    InitProbe(0);
    uint8_t environment[kPrbEnvSize];
    ASSERT_TRUE(ReadProbeEnvironment(environment));
    g_memory.TargetByteOrder = big_endian ? 0 : 1;
    elf_ = test::FixturePath(big_endian ? "loop-eb.elf" : "loop-el.elf");
    std::string error;
    ASSERT_TRUE(test::ReadElf(elf_, image_, error)) << error;
    const PrbHandle h = g_probe.ProbeHandle;
    for (const ElfImage::Segment& s : image_.segments) {
      std::vector<uint8_t> bytes = s.data;
      bytes.resize(s.memsz, 0);
      uint32_t count = static_cast<uint32_t>(bytes.size());
      const PrbAccessSpec spec = PrbMakeSpec(1, s.vaddr);
      ASSERT_EQ(PrbWriteMemory(h, spec.data(), &count, bytes.data()), kPrbOk);
    }
    ASSERT_EQ(PrbSetReg64(h, kPrbRegPc, image_.entry, 0xFFFFFFFF), kPrbOk);
    ASSERT_EQ(PrbTrace(h, 1), kPrbOk);
    ASSERT_EQ(PrbRun(h), kPrbOk);
    uint8_t info[kPrbInfoSize] = {};
    for (int i = 0; i < 100 && (PrbInfo(h, info), info[0] & kPrbInfoRunning); ++i) {
    }
    ASSERT_FALSE(info[0] & kPrbInfoRunning);
    ASSERT_EQ(PrbTrace(h, 0), kPrbOk);
    probetest::ClearCallLog();
  }

  // TD with the keys typed after it.
  static test::EngineRun Td(const std::string& keys, const std::string& command = "TD") {
    PendingInputString.Set(keys);
    return test::RunCommands({command});
  }

  std::string elf_;
  ElfImage image_;
};

// The executed path of the loop fixture: _start's three instructions, four passes of the
// loop's six, then done.
std::vector<uint32_t> LoopPath(const ElfImage& image) {
  std::vector<uint32_t> path;
  const uint32_t start = image.Symbol("_start"), loop = image.Symbol("loop"), done = image.Symbol("done");
  for (uint32_t a = start; a < loop; a += 4) path.push_back(a);
  for (int pass = 0; pass < 4; ++pass)
    for (uint32_t a = loop; a < done; a += 4) path.push_back(a);
  path.push_back(done);
  return path;
}

TEST_F(TraceDisplayTest, DisassemblyLinesAreTheExecutedInstructionsAsObjdumpShowsThemInBothByteOrders) {
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    ResetAll();
    LoadBuiltinDefinitions();
    RunLoop(big_endian ? "endian big\n" : "", big_endian);
    const std::map<uint32_t, ObjdumpLine> objdump = Objdump(elf_, big_endian);
    ASSERT_FALSE(objdump.empty());
    g_screen.CommandRows = 200;  // the whole trace on one page
    const test::EngineRun run = Td("\r.\r");
    ASSERT_FALSE(run.aborted);
    const std::vector<std::string> lines = Lines(run.printed);

    const std::regex insn(R"(^ {0,6}(\d+) ([0-9A-F]{8}) (NSEQ|LSEQ|EXP )  0000 ([0-9A-F]{8})  (\S+).*$)");
    const std::regex data(R"(^ {8}([0-9A-F]{8})       0000$)");
    const std::regex time(R"(^ {17}time= \d{3},\d{3},\d{3},\d{3}\.\dus$)");
    std::vector<uint32_t> executed;
    int data_lines = 0;
    size_t header = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == "  Cycle Address  Stat  EXT  Data/Code Instruction") header = i;
      if (i <= header + 1) continue;
      std::smatch m;
      if (std::regex_match(lines[i], m, insn)) {
        const uint32_t address = static_cast<uint32_t>(std::stoul(m[2], nullptr, 16));
        executed.push_back(address);
        EXPECT_EQ(std::stoi(m[1]), static_cast<int>(executed.size())) << lines[i];
        ASSERT_TRUE(objdump.count(address)) << lines[i];
        EXPECT_EQ(static_cast<uint32_t>(std::stoul(m[4], nullptr, 16)), objdump.at(address).word) << lines[i];
        const ObjdumpLine& o = objdump.at(address);
        EXPECT_EQ(m[5].str(), o.word == 0 ? "NOP" : Upper(o.mnemonic)) << lines[i];
      } else if (std::regex_match(lines[i], m, data)) {
        EXPECT_EQ(std::stoul(m[1], nullptr, 16), image_.Symbol("buf") + 4 * (data_lines / 2)) << lines[i];
        ++data_lines;
      } else if (!std::regex_match(lines[i], time) && !lines[i].empty() && lines[i][0] != '*' && lines[i] != ">TD") {
        EXPECT_TRUE(lines[i].find(':') != std::string::npos || lines[i].rfind("-----", 0) == 0 ||
                    lines[i].rfind(" Trace Data  = ", 0) == 0)
            << lines[i];
      }
    }
    EXPECT_EQ(executed, LoopPath(image_));
    EXPECT_EQ(data_lines, 8);  // a store and a load in each pass
    EXPECT_EQ(header + 1 < lines.size() ? lines[header + 1] : "", std::string(60, '-'));
  }
}

// Crafted records in the cache: every column of the disassembly and raw views.
class TraceRecordFormatTest : public TraceDisplayTest {
 protected:
  struct Crafted {
    int32_t cycle;
    uint16_t status, size;
    uint32_t address;
    uint16_t flags = 0, external = 0;
    int16_t subs = 0;
    uint32_t word = 0;
    uint16_t raw_length = 8;
    uint64_t time = 0xFFFFFFFFFFull;
  };
  void Craft(const std::vector<Crafted>& records) {
    Open();
    InitProbe(0);
    TraceCacheState& c = g_trace_cache;
    for (int i = 0; i < kTraceCacheSlots; ++i) {
      uint8_t* r = c.TraceCache.get() + i * kPrbTraceRecordSize;
      std::memset(r, 0, kPrbTraceRecordSize);
      PrbPutU32(r, kPrbTraceCycleOff, static_cast<uint32_t>(kTraceEmptyCycle));
      if (static_cast<size_t>(i) >= records.size()) continue;
      const Crafted& x = records[static_cast<size_t>(i)];
      PrbPutU32(r, kPrbTraceCycleOff, static_cast<uint32_t>(x.cycle));
      PrbPutU32(r, kPrbTraceAddressOff, x.address);
      PrbPutU16(r, kPrbTraceStatusOff, x.status);
      PrbPutU16(r, kPrbTraceSizeOff, x.size);
      PrbPutU16(r, kPrbTraceFlagsOff, x.flags);
      PrbPutU16(r, 26, x.external);
      PrbPutU16(r, 28, static_cast<uint16_t>(x.subs));
      PrbPutU16(r, kPrbTraceRawLenOff, x.raw_length);
      PrbPutU32(r, kPrbTraceRawOff, x.word);  // little-endian target order
      PrbPutU32(r, kPrbTraceTimeLowOff, static_cast<uint32_t>(x.time));
      PrbPutU32(r, kPrbTraceTimeHighOff, static_cast<uint32_t>(x.time >> 32));
    }
    c.TraceCacheBase = records.front().cycle;
    c.TraceCacheValid = 1;
    c.open_needed = false;
    g_trace.first_cycle = records.front().cycle;
    g_trace.last_cycle = records.back().cycle;
  }
  // The record at a cycle as ShowTraceRecord prints it in a view.
  static std::string Show(int32_t cycle, unsigned view) {
    g_trace.TraceViewWord = static_cast<uint16_t>(view);  // no range read for a changed view
    g_trace_display.current_cycle = cycle;
    return test::RunInEngine([view] { ShowTraceRecord(view); }).printed;
  }
};

TEST_F(TraceRecordFormatTest, AddressColumnsStatusNamesMarksSubRecordsAndTimeLines) {
  Craft({
      {10, 8, 6, 0x80001000, 4, 0xA, 1, 0x27BDFFF8, 8, 123456789},  // NSEQ, '*', ext 1010, one sub-record
      {10, 0, 5, 0x80002000, 0, 0, 0, 0, 8, 5},                     // its data cycle
      {11, 4, 1, 0x123456AB},
      {12, 6, 2, 0x123456AB},
      {13, 17, 3, 0x123456AB},
      {14, 9, 4, 0x123456AB, 0, 0, -1},                            // unknown status, elided run
      {15, 7, 0xFFFF, 0x123456AB},                                 // no address
  });
  g_config.ProbeUnitKind = 2;
  // The disassembler's operand text is its own business (its tests hold it): a line with
  // an instruction is compared up to its TAB and from the line after it.
  const struct {
    int32_t cycle;
    std::string head, tail;
  } cases[] = {
      {10, "\n     10*80001000 NSEQ  1010 27BDFFF8  ADDIU\t",
       "\n                 time= 000,012,345,678.9us\n        80002000       0000\n                 time= 000,000,000,000.5us"},
      {11, "\n     11 ------AB TPC   0000", ""},
      {12, "\n     12 ----56AB EXP   0000", ""},
      {13, "\n     13 --3456AB ISC   0000", ""},
      {14, "\n     14 123456AB ----  0000\n        ........", ""},
      {15, "\n     15 -------- LSEQ  0000", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cycle);
    const std::string printed = Show(c.cycle, kShowDisassembly);
    if (c.tail.empty()) {
      EXPECT_EQ(printed, c.head);
      continue;
    }
    EXPECT_EQ(printed.substr(0, c.head.size()), c.head);
    const size_t tail = printed.find("\n", c.head.size());
    EXPECT_EQ(tail == std::string::npos ? "" : printed.substr(tail), c.tail);
  }
  // Unit kind 0 shows no time stamps.
  g_config.ProbeUnitKind = 0;
  EXPECT_EQ(Show(10, kShowDisassembly).find("time="), std::string::npos);
}

TEST_F(TraceRecordFormatTest, ARecordWithoutATimeStampPrintsNoTimeLine) {
  Craft({{20, 7, 6, 0x80000000, 0, 0, 0, 0, 8}});
  g_config.ProbeUnitKind = 2;
  const std::string printed = Show(20, kShowDisassembly);
  EXPECT_EQ(printed.find("time="), std::string::npos) << printed;
  EXPECT_NE(printed.find("LSEQ  0000 00000000  NOP"), std::string::npos) << printed;
}

TEST_F(TraceRecordFormatTest, RawViewPrintsCycleAndNibbleCountThenTheBytesNibbleSwapped) {
  Craft({{7, 7, 6, 0x80000000, 0, 0, 0, 0x12345678, 8}, {8, 0, 5, 0x80000010, 0, 0, 0, 0xA5, 3}});
  EXPECT_EQ(Show(7, kShowDump), "\n      7  08 87 65 43 21 ");
  EXPECT_EQ(Show(8, kShowDump), "\n      8  03 5A 00 ");
}

TEST(TraceTime, GroupsOfSecondsMillisecondsMicrosecondsAndTenths) {
  EXPECT_EQ(FormatTraceTime(123456789), "000,012,345,678.9us");
  EXPECT_EQ(FormatTraceTime(0), "000,000,000,000.0us");
  EXPECT_EQ(FormatTraceTime(0xFFFFFFFFFEull), "109,951,162,777.4us");
}

TEST_F(TraceDisplayTest, NBeyondTheLastCycleGivesMessage0AndKeepsThePosition) {
  RunLoop("unit_kind 0\n", false);
  int32_t first = 0;
  const int32_t last = ProbeTraceRange(&first);
  g_screen.CommandRows = 8;  // pages of 5 lines
  const test::EngineRun run = Td("N 20\rN " + std::to_string(last + 1) + "\rN 0\r\r.\r");
  const std::string text = Cp932ToUtf8(run.printed);
  // Message 0 twice, and Enter goes on from where the page of N 20 ended.
  const std::string bad = "\n アドレス指定が誤りです\n*";
  const size_t at = text.find(bad);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find(bad, at + 1), std::string::npos) << text;
  const auto pages = Pages(run.printed);
  ASSERT_EQ(pages.size(), 2u) << text;
  ASSERT_EQ(pages[0].size(), 5u);
  EXPECT_EQ(CycleOfLine(pages[0][0]), 20);
  // 20 BNE, 21 NOP, 22 SW with its data line, 23 LW: its data line begins the next page.
  EXPECT_EQ(CycleOfLine(pages[0][4]), 23);
  ASSERT_EQ(pages[1].size(), 5u);
  EXPECT_EQ(pages[1][0].rfind("        8", 0), 0u) << pages[1][0];
  EXPECT_EQ(CycleOfLine(pages[1][1]), 24);
}

// A page of 3 lines; a page's worth of cycles for P and -P is the pane's 6 rows.
TEST_F(TraceDisplayTest, PAndMinusPMoveByPagesWorthOfCyclesFromThePositionAfterThePage) {
  RunLoop("unit_kind 0\n", false);
  g_screen.CommandRows = 6;
  const test::EngineRun run = Td("B\rP 2\r-P 2\r\rP\r-P\r.\r");
  std::vector<int> starts;
  for (const auto& page : Pages(run.printed)) starts.push_back(page.empty() ? -1 : CycleOfLine(page[0]));
  // B: 1-3, the position after it 4. P 2: 4 + 6 = 10; that page ends inside cycle 11
  // (10 SW, its data line, 11 LW). -P 2: 11 - 18, the first cycle. Enter: 4 (after 1-3);
  // that page ends inside 5, so P goes to 5 + 0; -P: 6 - 12, the first cycle.
  EXPECT_EQ(starts, (std::vector<int>{1, 10, 1, 4, 5, 1})) << run.printed;
}

TEST_F(TraceDisplayTest, TheLastPageEndsWithTheLastCycleAndARecordThatDoesNotFitGoesOnOnTheNextPage) {
  RunLoop("", false);  // unit kind 2: a time line under every cycle
  int32_t first = 0;
  const int32_t last = ProbeTraceRange(&first);
  g_screen.CommandRows = 6;  // 3 lines a page: a store's record (4 lines) splits
  const test::EngineRun run = Td("-B\rN 4\r\r.\r");
  const auto pages = Pages(run.printed);
  ASSERT_EQ(pages.size(), 3u) << run.printed;
  const std::regex time(R"(^ {17}time= \d{3},\d{3},\d{3},\d{3}\.\dus$)");
  // -B: the last line of cycle last - 1, then the last cycle and its time.
  ASSERT_EQ(pages[0].size(), 3u);
  EXPECT_TRUE(std::regex_match(pages[0][0], time)) << pages[0][0];
  EXPECT_EQ(CycleOfLine(pages[0][1]), last);
  EXPECT_TRUE(std::regex_match(pages[0][2], time));
  // N 4: the store, its time and its data line; Enter: the data line's time, then 5.
  ASSERT_EQ(pages[1].size(), 3u);
  EXPECT_EQ(CycleOfLine(pages[1][0]), 4);
  EXPECT_TRUE(std::regex_match(pages[1][1], time));
  EXPECT_EQ(pages[1][2].rfind("        8", 0), 0u) << pages[1][2];
  ASSERT_EQ(pages[2].size(), 3u);
  EXPECT_TRUE(std::regex_match(pages[2][0], time));
  EXPECT_EQ(CycleOfLine(pages[2][1]), 5);
}

TEST_F(TraceDisplayTest, KeysOutsideTheTableAndBadRangesAreRefusedAndTdLeavesOnQ) {
  RunLoop("unit_kind 0\n", false);
  const test::EngineRun run = Td("X\rD 5,3\rD 2,3\rq\r");
  const std::string text = Cp932ToUtf8(run.printed);
  EXPECT_NE(text.find(" コマンド エラー"), std::string::npos) << text;
  EXPECT_NE(text.find(" アドレス指定が誤りです"), std::string::npos) << text;
  EXPECT_NE(text.find("  Cycle Cnt 00 01 02"), std::string::npos) << text;
  EXPECT_NE(text.find("\n      2  08 "), std::string::npos) << text;
  EXPECT_NE(text.find("\n      3  08 "), std::string::npos) << text;
  EXPECT_EQ(text.find("\n      4  08 "), std::string::npos) << text;
  EXPECT_EQ(g_trace.TdControl, 0);
  EXPECT_EQ(g_parse.CommandErrorFlag, 0);
}

TEST_F(TraceDisplayTest, WhileTheTraceIsUnavailableTdTgAndTsGiveTheCommandErrorAndChangeNothing) {
  RunLoop("trace_size 0\n", false);  // no recorder: the probe reports no trace
  EXPECT_TRUE(g_trace.TraceSettingsWord & kTraceUnavailable);
  for (const char* command : {"TD", "TG", "TS", "EV"}) {
    SCOPED_TRACE(command);
    const test::EngineRun run = test::RunCommands({command});
    EXPECT_NE(Cp932ToUtf8(run.printed).find(" コマンド エラー"), std::string::npos);
    EXPECT_EQ(g_parse.CommandErrorFlag, 1);
  }
  EXPECT_EQ(g_trace.TdControl, 0);
  EXPECT_EQ(CallLogText(), "");
}

TEST_F(TraceDisplayTest, TdWithoutDataGivesMessage65) {
  Open();
  InitProbe(0);
  const test::EngineRun run = test::RunCommands({"TD"});
  EXPECT_EQ(Cp932ToUtf8(run.printed), "\nトレースデータがありません");
  EXPECT_EQ(g_trace.TdControl, 0);
}

TEST_F(TraceDisplayTest, TgAndTsSwitchTracingOnlyWhileTheTargetRuns) {
  Open();
  InitProbe(0);
  probetest::ClearCallLog();
  g_trace.TraceStopRequest = 1;
  test::RunCommands({"TG"});
  EXPECT_EQ(g_trace.TraceStopRequest, 0);
  test::RunCommands({"TS"});
  EXPECT_EQ(g_trace.TraceStopRequest, 0);
  EXPECT_EQ(g_trace.TraceStateWord, 0);
  EXPECT_EQ(Calls(probetest::Fn::Trace), 0);

  SetRunning(true);
  test::RunCommands({"TG"});
  EXPECT_EQ(g_trace.trace_stopped, kTraceRunning);
  EXPECT_TRUE(TakeHistoryRefresh());
  EXPECT_FALSE(TakeHistoryRefresh());
  test::RunCommands({"TS"});
  EXPECT_EQ(g_trace.trace_stopped, kTraceStopped);
  EXPECT_EQ(g_trace.TraceStopRequest, 1);
  EXPECT_EQ(CallLogText(), "PrbTrace(1)=0\nPrbTrace(0)=0\n");
  SetRunning(false);
}

// A recorder of 64 records filling while the loop runs forever (the branch back to
// itself): in overwrite mode the notice is reported once; with stop-when-full tracing stops.
TEST_F(TraceDisplayTest, ATraceMemoryThatFillsIsReportedOnceOrStopsTracing) {
  // Filling without stopping is reported only for a trace the user started with TG; the
  // recording every run starts fills silently.
  struct Variant {
    bool stop_when_full;
    bool by_tg;
  };
  for (const Variant variant : {Variant{false, true}, Variant{false, false}, Variant{true, false}}) {
    const bool stop_when_full = variant.stop_when_full;
    SCOPED_TRACE(::testing::Message() << stop_when_full << variant.by_tg);
    ResetAll();
    LoadBuiltinDefinitions();
    Open("trace_size 64\n");
    InitProbe(0);
    const PrbHandle h = g_probe.ProbeHandle;
    uint8_t word[4];
    PrbPutU32(word, 0, 0x1000FFFF);  // b . (with its nop)
    uint32_t count = 4;
    const PrbAccessSpec spec = PrbMakeSpec(4, 0x80000000);
    ASSERT_EQ(PrbWriteMemory(h, spec.data(), &count, word), kPrbOk);
    ASSERT_EQ(PrbSetReg64(h, kPrbRegPc, 0x80000000, 0xFFFFFFFF), kPrbOk);
    g_trace.TraceSettingsWord = stop_when_full ? kTraceStopWhenFull : 0;
    StartRunTrace();
    ASSERT_EQ(PrbRun(h), kPrbOk);
    uint8_t info[kPrbInfoSize];
    ASSERT_EQ(PrbInfo(h, info), kPrbOk);  // a poll budget of instructions
    SetRunning(true);
    if (variant.by_tg) TraceGoCommand();
    probetest::ClearCallLog();
    test::EngineRun run = test::RunInEngine([] {
      for (int i = 0; i < 3; ++i) CheckTraceFull();
    });
    if (stop_when_full) {
      EXPECT_EQ(CheckTraceFull(), 0x80);
      EXPECT_TRUE(IsTraceAvailable());
      EXPECT_EQ(Calls(probetest::Fn::Trace), 1);  // the recorder switched off
      EXPECT_TRUE(run.status_words.empty());
    } else if (!variant.by_tg) {
      EXPECT_EQ(CheckTraceFull(), 0);
      EXPECT_FALSE(IsTraceAvailable());
      EXPECT_TRUE(run.status_words.empty());
    } else {
      EXPECT_EQ(CheckTraceFull(), 0);
      EXPECT_FALSE(IsTraceAvailable());
      ASSERT_EQ(run.status_words.size(), 1u);
      EXPECT_EQ(StatusTextOf(run.status_words[0]).text, Utf8ToCp932("トレースが終了しました。ブレークをしてください"));
    }
    SetRunning(false);
    PrbBreak(h);
  }
}

TEST_F(TraceDisplayTest, HistoryFormatterDecodesFramesAndCountsTheirLines) {
  RunLoop("unit_kind 0\n", false);
  HistoryDecodeRecord record;
  const int count = ResetTraceHistory(record);
  ASSERT_GT(count, 64);
  EXPECT_EQ(record.first_frame, 1);
  EXPECT_EQ(record.last_frame_index, count - 64);

  // Without a cache: the heading.
  FetchTraceHistoryLine(record);
  EXPECT_STREQ(record.frame_text, "  Cycle Address  Stat  EXT  Data/Code Instruction");

  std::vector<uint16_t> cache(kHistoryFrames, kHistoryNotDecoded);
  record.line_cache = cache.data();
  record.frame_index = 3;  // cycle 4: the first store, with its data cycle
  FetchTraceHistoryLine(record);
  EXPECT_EQ(record.frame_index, 4);
  EXPECT_EQ(cache[3], 2);
  EXPECT_EQ(CycleOfLine(record.frame_text), 4) << record.frame_text;
  const char* second = record.frame_text + std::strlen(record.frame_text) + 1;
  EXPECT_EQ(std::string(second).rfind("        8", 0), 0u) << second;
  // Past the last frame: -1.
  record.frame_index = record.last_frame_index + 1;
  FetchTraceHistoryLine(record);
  EXPECT_EQ(record.frame_index, -1);

  // While the program runs the disassembly form is refused once with string 730.
  SetRunning(true);
  HistoryDecodeRecord running;
  test::EngineRun run = test::RunInEngine([&] {
    EXPECT_EQ(ResetTraceHistory(running), 1);
    EXPECT_EQ(ResetTraceHistory(running), 1);
  });
  ASSERT_EQ(run.status_words.size(), 1u);
  EXPECT_EQ(g_trace.TraceStateWord, 2);
  const std::string text = StatusTextOf(run.status_words[0]).text;
  EXPECT_EQ(text, Utf8ToCp932("CPUが実行中のため逆ｱｾﾝﾌﾞﾙ表示ができません"));
  // Half-width katakana take one byte, one cell, each: 3 ASCII, 8 + 8 full-width, 6 half-width.
  EXPECT_EQ(text.size(), 3u + 2 * 8 + 6 + 2 * 8);
  SetRunning(false);
}

}  // namespace
}  // namespace zl
