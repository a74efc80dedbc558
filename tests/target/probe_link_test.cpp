// The probe connection on the simulated target: the interface option, the open with its
// failure box and the version text, the result routines for the codes with a meaning of
// their own (116, 101, 117), the dispatcher's clear of the lost-connection mark, and the
// single-call operations.
#include "target/probe_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/args.h"
#include "engine/dispatch.h"
#include "engine/errors.h"
#include "engine/ports.h"
#include "probe/prb_test.h"
#include "target/probe_calls.h"
#include "tests/engine/engine_harness.h"

namespace zl {
namespace {

using probetest::Fn;

int g_beeps = 0;
std::vector<std::string> g_boxes;

// Counts the beeps and records the boxes shown outside the engine.
struct RecordingWindow : WindowPort {
  void Beep() override { ++g_beeps; }
  uint32_t ShowMessageBox(std::string_view caption, std::string_view text, BoxKind) override {
    g_boxes.push_back(std::string(caption) + ": " + std::string(text));
    return 0;
  }
};
RecordingWindow g_window;

class ProbeLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetEngineState();
    ConnectWindow(&g_window);
    probetest::ResetAll();
    probetest::SetDeterministic(true);
    g_beeps = 0;
    g_boxes.clear();
  }
  void TearDown() override {
    test::ResetEngineState();
    probetest::ResetAll();
  }
};

TEST_F(ProbeLinkTest, InterfaceNumberFromTheStartUpOptions) {
  struct Case {
    const char* options;
    uint32_t number;
  } cases[] = {
      {"", 0},           {"-PRB2", 2},         {"-prb3", 3},         {"-PRB5", 0},
      {"-PRB", 0},       {"-B 100 -PRB1", 1},  {"-PRB1 -PRB2", 2},   {"-D -TAB4 -PRB3 p.elf", 3},
      {"p.elf -PRB2", 0},  // a word that is not an option ends the scan
      {"-PRB99999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ProbeInterfaceFromOptions(c.options), c.number) << c.options;
}

TEST_F(ProbeLinkTest, OpenReadsTheVersionTextUpToTheFirstControlByte) {
  ASSERT_EQ(OpenProbe("-PRB0"), 0);
  EXPECT_NE(g_probe.ProbeHandle, 0u);
  // The library answers its name with CR LF behind it.
  EXPECT_STREQ(g_probe.ProbeVersionText, "ZLPROBE MIPS32 4Kc simulator 1.00");
  EXPECT_TRUE(g_boxes.empty());
  CloseProbeSession();
  EXPECT_EQ(g_probe.ProbeHandle, 0u);

  // A version query the probe does not answer leaves the lone CR: an empty text.
  probetest::InjectFault(Fn::Command, kPrbErrTimeout);
  ASSERT_EQ(OpenProbe(""), 0);
  EXPECT_STREQ(g_probe.ProbeVersionText, "");
}

TEST_F(ProbeLinkTest, AFailedOpenShowsTheLibraryTextAndEndsTheProgram) {
  struct Case {
    const char* options;
    int32_t injected;  // 0: none
    const char* text;
  } cases[] = {
      {"-PRB2", 0, "No probe on this interface"},
      {"", kPrbErrLost, "Connection to the probe lost"},
  };
  for (const Case& c : cases) {
    g_boxes.clear();
    if (c.injected) probetest::InjectFault(Fn::Open, c.injected);
    EXPECT_EQ(OpenProbe(c.options), 1) << c.options;
    EXPECT_EQ(g_probe.ProbeHandle, 0u);
    EXPECT_EQ(g_boxes, std::vector<std::string>{std::string("ZELMARO ERROR: ") + c.text + "\nExit ZELMARO"});
    EXPECT_STREQ(g_probe.ProbeErrorText, c.text);
  }
}

// A memory read as the memory layer will make it, through the wrapper and a result routine.
int32_t ReadWord(int32_t (*routine)(int32_t)) {
  const PrbAccessSpec spec = PrbMakeSpec(4, 0x80000000);
  uint32_t count = 4;
  uint8_t bytes[4] = {};
  return routine(CallPrbReadMemory(g_probe.ProbeHandle, spec.data(), &count, bytes));
}

TEST_F(ProbeLinkTest, ResultCodesReachTheStatusBarWithoutABeep) {
  ASSERT_EQ(OpenProbe(""), 0);
  struct Case {
    int32_t code;
    bool check;            // CheckProbeResult, else ReportProbeError
    int16_t error_flag;    // CommandErrorFlag afterwards
    int16_t lost_mark;
    const char* text;
  } cases[] = {
      {kPrbWarning, true, 0, 0, "Probe warning"},  // shown; the command goes on without error
      {kPrbErrLost, true, kPrbErrLost, 1, "Connection to the probe lost"},
      {kPrbErrTimeout, true, kPrbErrTimeout, 1, "Probe does not answer (time-out)"},
      {kPrbErrLost, false, 0, 1, "Connection to the probe lost"},
      {kPrbErrArgument, true, kPrbErrArgument, 0, "Bad argument to the probe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    g_parse.CommandErrorFlag = 0;
    g_probe.LostConnectionMark = 0;
    probetest::InjectFault(Fn::ReadMemory, c.code);
    EXPECT_EQ(ReadWord(c.check ? CheckProbeResult : ReportProbeError), c.code);
    EXPECT_EQ(g_parse.CommandErrorFlag, c.error_flag);
    EXPECT_EQ(g_probe.LostConnectionMark, c.lost_mark);
    EXPECT_EQ(g_errors.PendingErrorWord, kErrorWordProbeText);
    EXPECT_EQ(StatusTextOf(g_errors.PendingErrorWord).text, c.text);
    EXPECT_EQ(g_beeps, 0);
    EXPECT_EQ(g_errors.ProbeErrorFlag, 0);  // the report took it
    // The next call that succeeds clears the mark and reports nothing.
    g_errors.PendingErrorWord = 0;
    EXPECT_EQ(ReadWord(c.check ? CheckProbeResult : ReportProbeError), kPrbOk);
    EXPECT_EQ(g_probe.LostConnectionMark, 0);
    EXPECT_EQ(g_errors.PendingErrorWord, 0);
  }
}

TEST_F(ProbeLinkTest, TheLostConnectionMarkLastsUntilTheCommandEnds) {
  ASSERT_EQ(OpenProbe(""), 0);
  int16_t mark_inside = 0;
  auto run = test::RunInEngine([&] {
    // A read answers 101: the mark stays while the command goes on, and the dispatcher
    // clears it when a command ends.
    probetest::InjectFault(Fn::ReadMemory, kPrbErrLost);
    ReadWord(CheckProbeResult);
    mark_inside = g_probe.LostConnectionMark;
    RunBuiltinCommand(0xD0, "MEM", 3);
  });
  EXPECT_FALSE(run.aborted);
  EXPECT_EQ(mark_inside, 1);
  EXPECT_EQ(g_probe.LostConnectionMark, 0);
  EXPECT_EQ(run.status_words, std::vector<uint16_t>{kErrorWordProbeText});
}

TEST_F(ProbeLinkTest, SingleCallOperations) {
  ASSERT_EQ(OpenProbe(""), 0);
  probetest::RecordCalls(true);
  probetest::ClearCallLog();
  EXPECT_EQ(ProbeSetBreakpoint(0x80000100), kPrbOk);
  EXPECT_EQ(SetEntryBreakpoint(0x80000200), kPrbOk);
  EXPECT_EQ(RemoveEntryBreakpoint(0x80000200), kPrbOk);
  EXPECT_EQ(ProbeBreak(false), 0);  // never started: no break is sent
  EXPECT_EQ(ProbeBreak(true), 1);
  ProbeBreakAlways();
  EXPECT_EQ(ProbeGetBreakStatus(), 0u);
  EXPECT_EQ(ProbeTraceSwitch(1), kPrbOk);
  EXPECT_EQ(ResetTarget(), kPrbOk);
  EXPECT_EQ(InitProbe(1), 0);
  const std::string h = [] {
    char b[16];
    std::snprintf(b, sizeof b, "%X", g_probe.ProbeHandle);
    return std::string(b);
  }();
  EXPECT_EQ(probetest::CallLogText(),
            "PrbSetBreakpoint(" + h + ",80000100)=0\n" +
            "PrbSetBreakpoint(" + h + ",80000200)=0\n" +
            "PrbRemoveBreakPoint(" + h + ",80000200)=0\n" +
            "PrbBreak(" + h + ")=0\n" +
            "PrbBreak(" + h + ")=0\n" +
            "PrbGetBreakStatus(" + h + ",0)=0\n" +
            "PrbTrace(" + h + ",1)=0\n" +
            "PrbReset(" + h + ")=0\n" +
            "PrbInit(" + h + ")=0\n" +
            // Initialising reads the registers, counts the break channels (item 16 with
            // length 0) and reads the emulation memory list (item 54).
            "PrbReadAllReg64(" + h + ")=0\n" +
            "PrbGetDataEx(" + h + ",10,0)=0\n" +
            "PrbGetDataEx(" + h + ",36,36)=0\n");

  // The breakpoint operations leave the code in CommandErrorFlag, 116 too; a refusal's
  // text reaches the status bar.
  struct Case {
    int32_t (*operation)(uint32_t);
    Fn fn;
    int32_t code;
  } cases[] = {
      {ProbeSetBreakpoint, Fn::SetBreakpoint, kPrbWarning},
      {ProbeRemoveBreakpoint, Fn::RemoveBreakPoint, kPrbErrLost},
      {SetEntryBreakpoint, Fn::SetBreakpoint, kPrbErrBreakFull},
  };
  for (const Case& c : cases) {
    probetest::InjectFault(c.fn, c.code);
    EXPECT_EQ(c.operation(0x80000100), c.code);
    EXPECT_EQ(g_parse.CommandErrorFlag, c.code);
    EXPECT_EQ(g_errors.PendingErrorWord, kErrorWordProbeText);
  }
  g_parse.CommandErrorFlag = 0;
  EXPECT_EQ(ProbeSetBreakpoint(0x80000102), 8);  // the library refuses an unaligned address
  EXPECT_EQ(g_parse.CommandErrorFlag, 8);
  EXPECT_EQ(StatusTextOf(g_errors.PendingErrorWord).text, "Breakpoint address is not a multiple of 4");
}

}  // namespace
}  // namespace zl
