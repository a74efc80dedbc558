// The Break window's action word as the engine carries it out: its line toggles or deletes a
// software breakpoint or a hardware channel, the headings change nothing, 0x8000 deletes
// everything and 0x2000 only asks for the refresh. What reaches the probe is read back from
// its breakpoint calls and its channel table.
#include <gtest/gtest.h>

#include "engine/gui_request.h"
#include "target/breakpoints.h"
#include "tests/target/target_fixture.h"

namespace zl {
namespace {

class BreakWindowActionTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetTargetState(); }
  void TearDown() override { test::CloseSimulatedTarget(); }
};

uint32_t ProbeChannel(int n, size_t field) {
  std::array<uint8_t, kPrbHwBreakSize> t{};
  EXPECT_EQ(PrbGetDataEx(g_probe.ProbeHandle, kPrbItemHwBreak, t.data(), kPrbHwBreakSize), kPrbOk);
  const uint8_t* record = t.data() + kPrbHwInstOff + static_cast<size_t>(n - 1) * kPrbHwRecordSize;
  return field == kPrbHwKindOff ? PrbGetU16(record, field) : PrbGetU32(record, field);
}

bool ProbeBreakRemoved(uint32_t address) {
  for (const probetest::Call& c : probetest::CallLog())
    if (c.fn == probetest::Fn::RemoveBreakPoint && c.args.size() > 1 && c.args[1] == address) return true;
  return false;
}

TEST_F(BreakWindowActionTest, TheWordActsOnTheLineItNames) {
  struct Case {
    const char* what;
    uint16_t word;
    int entries;           // software breakpoints left
    uint8_t first_flags;   // the first one's enable flag
    uint32_t ibp1_kind;    // IBP1 in the probe: 1 enabled, 0 disabled
    uint32_t ibp1_address;
    bool removed_first;    // the probe's breakpoint at the first address came out
    uint32_t refresh;      // request 7's parameter
  } cases[] = {
      // Lines: 0 heading, 1 and 2 the breakpoints, 3 the hardware heading, 4 IBP1, 5 IBP2.
      {"toggle line 1", 1, 2, 0, 1, 0x80002000, true, 0},
      {"delete line 2", 2 | 0x4000, 1, kBreakEnabled, 1, 0x80002000, false, 0},
      {"delete line 1", 1 | 0x4000, 1, kBreakEnabled, 1, 0x80002000, true, 0},
      {"toggle the heading", 0, 2, kBreakEnabled, 1, 0x80002000, false, 0xFFFF},
      {"toggle the hardware heading", 3, 2, kBreakEnabled, 1, 0x80002000, false, 0xFFFF},
      {"delete the hardware heading", 3 | 0x4000, 2, kBreakEnabled, 1, 0x80002000, false, 0xFFFF},
      {"toggle IBP1", 4, 2, kBreakEnabled, 0, 0x80002000, false, 0},
      {"delete IBP1", 4 | 0x4000, 2, kBreakEnabled, 0, 0, false, 0},
      {"toggle IBP2, never set", 5, 2, kBreakEnabled, 1, 0x80002000, false, 0},
      {"delete all", 0x8000, 0, 0, 0, 0, true, 0},
      {"refresh to the last line", 0x2001, 2, kBreakEnabled, 1, 0x80002000, false, 1},
  };
  for (const Case& c : cases) {
    test::ResetTargetState();
    ASSERT_TRUE(test::OpenSimulatedTarget());
    test::RunCommands({"BP 80001000", "BP 80001010", "BH IBP1 80002000"});
    ASSERT_EQ(g_breaks.count, 2);
    probetest::ClearCallLog();
    auto run = test::RunInEngine([&] { BreakWindowAction(c.word); });
    EXPECT_EQ(g_breaks.count, c.entries) << c.what;
    if (c.entries > 0) {
      EXPECT_EQ(g_breaks.table[0].flags, c.first_flags) << c.what;
    }
    EXPECT_EQ(ProbeChannel(1, kPrbHwKindOff), c.ibp1_kind) << c.what;
    EXPECT_EQ(ProbeChannel(1, kPrbHwAddressOff), c.ibp1_address) << c.what;
    EXPECT_EQ(ProbeChannel(2, kPrbHwKindOff), 0u) << c.what;
    EXPECT_EQ(ProbeBreakRemoved(0x80001000), c.removed_first) << c.what;
    const bool refreshed = std::count(run.requests.begin(), run.requests.end(), kReqRefreshBreak) > 0;
    EXPECT_EQ(refreshed, c.refresh != 0xFFFF) << c.what;
    if (refreshed) EXPECT_EQ(g_gui_request.p1, c.refresh) << c.what;
  }
}

// The Break window's lines: the heading, the entries, the channels' heading and a line per
// channel the probe has, as BH lists them.
TEST_F(BreakWindowActionTest, RowsListTheChannelsAfterTheEntries) {
  ASSERT_TRUE(test::OpenSimulatedTarget());
  test::RunCommands({"BP 80001000", "BH IBP1 80002000"});
  RefreshHardwareBreakRows();
  EXPECT_EQ(CountBreakpointRows(), 1 + 2 + HardwareBreakRowCount());
  EXPECT_EQ(FormatBreakpointRow(2), " BP  Kind     Addr/Mask     ASID Size      Data/Mask");
  EXPECT_EQ(FormatBreakpointRow(3), "IBP1  --  80002000/00000000  --  ----- --------/--------");
  EXPECT_EQ(FormatBreakpointRow(4), "IBP2 Disable");
  EXPECT_EQ(FormatBreakpointRow(2 + HardwareBreakRowCount()), "ABP2 Disable");
}

}  // namespace
}  // namespace zl
