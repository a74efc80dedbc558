// The memory commands inside the engine over the simulated target, for what the
// whole-program cases cannot reach: a connection lost in the middle of a dump, the Memory
// window's and the watches' dump lines, the probe accesses of the port commands, the
// refusals while the target runs, ESC during RD and WR, and the float texts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/dispatch.h"
#include "engine/input.h"
#include "engine/line_exec.h"
#include "engine/macro_store.h"
#include "engine/source_files.h"
#include "engine/strings.h"
#include "target/float_text.h"
#include "target/memory_dump.h"
#include "target/memory_enter.h"
#include "target/memory_image.h"
#include "tests/target/target_fixture.h"

namespace zl {
namespace {

using probetest::Fn;

class MemoryCommandsTest : public test::TargetTest {
 protected:
  void SetUp() override {
    TargetTest::SetUp();
    LoadBuiltinDefinitions();
  }
  // The fixture's memory: 8 MB of RAM at 0x80000000.
  static void Configure() {
    std::istringstream in("MAP 80000000,807FFFFF\n");
    ASSERT_EQ(ReadConfigText(in, 0), 0);
  }
  // Runs command lines as the command loop runs them; returns what they printed.
  static test::EngineRun Run(const std::vector<std::string>& lines) {
    return test::RunInEngine([lines] {
      for (const std::string& line : lines) {
        g_exec.CurrentLine = line;
        ExecuteInputLine();
      }
    });
  }
  // A key typed once the wait's clock has been read n times (each read moves it a second
  // on, so that every poll reaches the window side).
  static void TypeKeyAfterClockReads(int n, uint8_t key) {
    static int reads_left;
    static uint8_t typed;
    static uint64_t now;
    reads_left = n;
    typed = key;
    TestWindow().clock = [] {
      now += 1000;
      if (--reads_left == 0) CoreInputEvent.character = typed;
      return now;
    };
  }
};

TEST_F(MemoryCommandsTest, ALostConnectionShowsQuestionMarksAndTheNextCommandIsClean) {
  Open();
  Configure();
  PutProbeBytes(0x80001000, "0123456789ABCDEF");
  probetest::InjectFault(Fn::ReadMemory, kPrbErrLost);
  const test::EngineRun run = Run({"D 80001000", "D 80001000"});
  EXPECT_EQ(run.printed, "\n80001000  ????" + std::string(62, ' ') +
                             "\n80001000  30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  0123456789ABCDEF");
  EXPECT_EQ(run.status_words, std::vector<uint16_t>{kErrorWordProbeText});
  EXPECT_EQ(g_probe.LostConnectionMark, 0);
}

TEST_F(MemoryCommandsTest, MemoryWindowLinesCompleteTheirSettings) {
  Open();
  PutProbeBytes(0x80001000, "0123456789ABCDEFghijklmnopqrstuv");
  char line[256];
  MemoryViewSettings s;
  s.base = 0x80001000;
  FormatMemoryLine(line, sizeof line, 0, s, 0);
  EXPECT_STREQ(line, "80001000   30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  0123456789ABCDEF");
  EXPECT_EQ(s.layout_state, 0);
  EXPECT_EQ(s.unit_chars, 2);
  FormatMemoryLine(line, sizeof line, 1, s, 4);  // scrolled sideways by 4 units of a byte
  EXPECT_STREQ(line, "80001010+4 67 68 69 6A 6B 6C 6D 6E  6F 70 71 72 73 74 75 76  ghijklmnopqrstuv");
  FormatMemoryLine(line, sizeof line, 0, s, 20);
  EXPECT_EQ(std::string(line, 11), "80001000+* ");

  // A new kind: state 2 only completes the settings (then 1); the next line lays out.
  s.unit_kind = 1;  // W
  s.units_per_line = 0;
  s.layout_state = 2;
  line[0] = 'x';
  FormatMemoryLine(line, sizeof line, 0, s, 0);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(s.layout_state, 1);
  EXPECT_EQ(s.units_per_line, 8);
  EXPECT_EQ(s.unit_size, 2);
  EXPECT_EQ(s.unit_chars, 4);
  s.radix = kRadixDecimal;
  s.units_per_line = 2;
  FormatMemoryLine(line, sizeof line, 1, s, 0);
  EXPECT_STREQ(line, "80001004    13620   14134  4567");
  s.unit_kind = 3;  // S: one unit of four bytes
  s.layout_state = 1;
  FormatMemoryLine(line, sizeof line, 0, s, 0);
  EXPECT_EQ(s.unit_chars, 14);  // the sign's place and the 13 characters of the text
  EXPECT_EQ(s.units_per_line, 1);
  EXPECT_STREQ(line, "80001000   30 31 32 33      4.148859e-008");

  // Units beyond what a line holds are cut to the most (32), whatever the window asks.
  s = MemoryViewSettings{};
  s.base = 0x80001000;
  s.units_per_line = 100000;
  FormatMemoryLine(line, sizeof line, 0, s, 0);
  EXPECT_EQ(s.units_per_line, 32);
  EXPECT_EQ(std::string(line).substr(11, 6), "30 31 ");

  // Nothing while a message waits for the window side.
  g_output.pending_message = 1;
  FormatMemoryLine(line, sizeof line, 0, s, 0);
  EXPECT_STREQ(line, "");
}

TEST_F(MemoryCommandsTest, WatchArgumentsAndWatchLines) {
  Open();
  PutProbeBytes(0x80001000, std::string("0123\x00\x00\xC0\x3F", 8));
  struct Case {
    const char* text;
    bool ok;
    uint32_t start;
    uint8_t radix;
    char size;
    int units;
  } cases[] = {
      {"80001000,4,/D", true, 0x80001000, kRadixDecimal, 'B', 4},
      {"D80001000", true, 0x80001000, kRadixHex, 'D', 1},
      {"A 80001000", true, 0x80001000, kRadixHex, 'A', 32},
      {"", false, 0, 0, 0, 0},                  // a start is required: message 0
      {"80001000,80001010", false, 0, 0, 0, 0},  // no end: the field is the unit count, too many: message 1
      {"80001000,4,/D,1", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SetParseText(c.text);
    ClearCommandError();
    uint32_t start = 0;
    DumpLayout layout;
    ASSERT_EQ(ReadDumpWatchArguments(&start, &layout), c.ok) << c.text;
    if (!c.ok) {
      // Message n + 1, outside the engine: a count no line holds is wrong data, the rest a
      // wrong address.
      const bool count = std::string_view(c.text) == "80001000,80001010";
      EXPECT_EQ(g_output.pending_message, count ? 2 : 1) << c.text;
      g_output.pending_message = 0;
      continue;
    }
    EXPECT_EQ(start, c.start) << c.text;
    EXPECT_EQ(layout.radix, c.radix) << c.text;
    EXPECT_EQ(layout.size, c.size) << c.text;
    EXPECT_EQ(layout.units, c.units) << c.text;
  }
  // A watch line has no character column; its floats leave their bytes out.
  char line[128];
  ArmCapture(line, sizeof line);
  DumpLine(0x80001000, {kRadixHex, 'D', 2}, kDumpWatch);
  EndCapture();
  EXPECT_STREQ(line, "80001000  33323130  3FC00000 ");
  ArmCapture(line, sizeof line);
  DumpLine(0x80001004, {kRadixHex, 'S', 1}, kDumpWatch);
  EndCapture();
  EXPECT_STREQ(line, "80001004       1.500000e+000");
}

TEST_F(MemoryCommandsTest, PortsMakeOneProbeAccessOfTheUnitsSizePerUnit) {
  Open();
  Configure();
  struct Case {
    const char* line;
    const char* calls;
  } cases[] = {
      {"PID 80001000,8000100B",
       "PrbReadMemory(4,80001000,4)=0\nPrbReadMemory(4,80001004,4)=0\nPrbReadMemory(4,80001008,4)=0\n"},
      {"PIQ 80001000", "PrbReadMemory(8,80001000,8)=0\n"},
      {"PIW 80001001", ""},  // misaligned: message 0, no access
      {"POW 80001002,1234", "PrbWriteMemory(2,80001002,2)=0\n"},
      {"PO 90000000,1", "PrbWriteMemory(1,90000000,1)=5\nPrbGetErrorString(5,80)=0\n"},  // no range check: the probe answers
  };
  for (const Case& c : cases) {
    probetest::ClearCallLog();
    Run({c.line});
    EXPECT_EQ(CallLogText(), c.calls) << c.line;
  }
  EXPECT_EQ(ProbeBytes(0x80001002, 2), "\x34\x12");
}

TEST_F(MemoryCommandsTest, ContinuousPortReadsStopAtAKeyWithTheLastReadingShown) {
  Open();
  Configure();
  PutProbeBytes(0x80001000, "\x5A");
  for (bool separate : {false, true}) {
    SCOPED_TRACE(separate ? "/S" : "in place");
    probetest::ClearCallLog();
    TypeKeyAfterClockReads(3, 'x');
    const test::EngineRun run = Run({separate ? "PIB 80001000,/C,/S" : "PIB 80001000,/C"});
    const int readings = Calls(Fn::ReadMemory);
    EXPECT_GE(readings, 2);
    std::string expected = "\naddress  : data     : bit data\n";
    for (int i = 0; i < readings; ++i) expected += std::string(i ? 1 : 0, separate ? '\n' : '\r') + "80001000    5A        0101 1010";
    EXPECT_EQ(run.printed, expected);
  }
}

TEST_F(MemoryCommandsTest, BlockAndPortCommandsAreRefusedWhileTheTargetRuns) {
  Open();
  Configure();
  ASSERT_EQ(PrbRun(g_probe.ProbeHandle), 0);
  g_run.RunState = 1;
  g_run.TargetStartedFlag = 1;
  probetest::ClearCallLog();
  for (const char* line : {"M 80001000,8000100F,80002000", "F 80001000,8000100F,1", "S 80001000,8000100F,1",
                           "C 80001000,8000100F,80002000", "PI 80001000", "PO 80001000,1"}) {
    const test::EngineRun run = Run({line});
    EXPECT_EQ(run.printed, MessageText(125)) << line;
  }
  EXPECT_EQ(CallLogText(), "");
  // The dump reads a running target without holding it.
  Run({"D 80001000"});
  EXPECT_EQ(CallLogText(), "PrbReadMemory(4,80001000,10)=0\n");
}

TEST_F(MemoryCommandsTest, EscStopsRdAndWr) {
  Open();
  Configure();
  std::string records;
  for (int i = 0; i < 64; ++i) records += "S1040000AA51\r\n";
  records += "S9030000FC\r\n";
  WriteFile("many.s", records);
  TypeKeyAfterClockReads(2, 27);
  test::EngineRun run = Run({"RD many.s,80001000"});
  EXPECT_NE(run.printed.find("\rCancel" + std::string(25, ' ')), std::string::npos) << run.printed;
  EXPECT_EQ(run.printed.find("Complete"), std::string::npos);
  EXPECT_EQ(g_parse.last_error, 1);
  EXPECT_EQ(g_memory.TransferCancel, 0);
  EXPECT_EQ(ProbeBytes(0x80001000, 1), "\xAA");  // the first record was loaded before ESC

  // WR stops at once: no end record, and the buffered records are not written out.
  TypeKeyAfterClockReads(2, 27);
  run = Run({"WR cut.s,80000000,80007FFF"});
  EXPECT_NE(run.printed.find("\rCancel"), std::string::npos);
  std::ifstream cut(dir_ / "cut.s", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(cut)), {});
  EXPECT_EQ(written, "");
  EXPECT_EQ(g_memory.TransferCancel, 0);
}

TEST_F(MemoryCommandsTest, RelativeImageNamesGoBehindTheDebugFileDirectory) {
  Open();
  Configure();
  std::filesystem::create_directories(dir_ / "images");
  ASSERT_TRUE(SetSourceDir("images"));
  PutProbeBytes(0x80001000, "0123456789ABCDEF");
  const test::EngineRun run = Run({"WR Part.s,80001000,8000100F", "F 80001000,8000100F,0", "RD Part.s"});
  EXPECT_TRUE(std::filesystem::exists(dir_ / "images" / "Part.s")) << run.printed;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Part.s"));
  EXPECT_EQ(ProbeBytes(0x80001000, 16), "0123456789ABCDEF");
  EXPECT_NE(run.printed.find("\nRead " + (dir_ / "images" / "Part.s").string() + "\n"), std::string::npos) << run.printed;
}

TEST_F(MemoryCommandsTest, FloatTextsHaveAThreeDigitExponent) {
  struct Case {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {123456.0, kDoublePrecisionDigits, "1.234560000000000e+005"},
      {1.5, kSinglePrecisionDigits, "1.500000e+000"},
      {-1.5, kSinglePrecisionDigits, "-1.500000e+000"},
      {1e-300, kDoublePrecisionDigits, "1.000000000000000e-300"},  // three digits already
      {0.0, kSinglePrecisionDigits, "0.000000e+000"},
      {1.0 / 0.0, kSinglePrecisionDigits, "         inf"},            // padded to the width
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloatText(c.value, c.digits), c.text) << c.value;
  EXPECT_EQ(FloatToDouble(DoubleToFloat(0.1)), static_cast<double>(0.1f));
}

}  // namespace
}  // namespace zl
