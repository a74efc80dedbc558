// The probe and CPU settings commands against the simulated probe: what reaches the probe
// (read back through its data items and call log), the channel counts and unit kinds of
// other boards, and the settings functions' actions for the other subsystems. The texts
// the commands print are checked through zelmaro-cli (tests/cli/cases/settings.case).
#include "target/probe_settings.h"

#include <gtest/gtest.h>

#include "engine/codec.h"
#include "engine/gui_request.h"
#include "probe/prb_api.h"
#include "target/config_file.h"
#include "target/memory_layer.h"
#include "tests/target/target_fixture.h"

namespace zl {
namespace {

using probetest::Fn;
using test::RunCommands;

class ProbeSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetTargetState(); }
  void TearDown() override { test::CloseSimulatedTarget(); }
};

std::array<uint8_t, kPrbHwBreakSize> ProbeChannels() {
  std::array<uint8_t, kPrbHwBreakSize> t{};
  EXPECT_EQ(PrbGetDataEx(g_probe.ProbeHandle, kPrbItemHwBreak, t.data(), kPrbHwBreakSize), kPrbOk);
  return t;
}
const uint8_t* Inst(const std::array<uint8_t, kPrbHwBreakSize>& t, int n) {
  return t.data() + kPrbHwInstOff + (n - 1) * kPrbHwRecordSize;
}
const uint8_t* Data(const std::array<uint8_t, kPrbHwBreakSize>& t, int n) {
  return t.data() + kPrbHwDataOff + (n - 1) * kPrbHwRecordSize;
}
std::string Printed(const test::EngineRun& run) { return Cp932ToUtf8(run.printed); }
const std::string kDataError = "\n データ指定が誤りです";

TEST_F(ProbeSettingsTest, BhArmsAndDisarmsChannels) {
  ASSERT_TRUE(test::OpenSimulatedTarget());
  auto run = RunCommands({"BH IBP1 80001001", "BH ABP1 80002000 0 CAFE FFFF0000 RD /W ASID 5"});
  EXPECT_EQ(std::count(run.requests.begin(), run.requests.end(), kReqRefreshBreak), 2);
  auto t = ProbeChannels();
  EXPECT_EQ(PrbGetU16(Inst(t, 1), kPrbHwKindOff), kPrbHwInstOn);
  EXPECT_EQ(PrbGetU32(Inst(t, 1), kPrbHwAddressOff), 0x80001000u);  // bit 0 cleared
  EXPECT_EQ(PrbGetU16(Data(t, 1), kPrbHwKindOff), kPrbHwRead);
  EXPECT_EQ(PrbGetU32(Data(t, 1), kPrbHwAddressOff), 0x80002000u);
  EXPECT_EQ(PrbGetU32(Data(t, 1), kPrbHwDataLowOff), 0xCAFEu);
  EXPECT_EQ(PrbGetU32(Data(t, 1), kPrbHwDataMaskLowOff), 0xFFFF0000u);
  EXPECT_EQ(PrbGetU16(Data(t, 1), kPrbHwSizeOff), 2);
  EXPECT_EQ(PrbGetU16(Data(t, 1), kPrbHwAsidOff), 5);

  // Disabling keeps the channel's record.
  run = RunCommands({"BH !ABP1", "BH ABP1 !ASID"});
  t = ProbeChannels();
  EXPECT_EQ(PrbGetU32(Data(t, 1), kPrbHwAddressOff), 0x80002000u);
  EXPECT_EQ(PrbGetU16(Data(t, 1), kPrbHwAsidOff), kPrbHwAnyAsid);
  // A disabled data channel comes back as an access channel.
  EXPECT_EQ(PrbGetU16(Data(t, 1), kPrbHwKindOff), kPrbHwAccess);
  EXPECT_EQ(PrbGetU16(Inst(t, 1), kPrbHwKindOff), kPrbHwInstOn);

  // Refused: a channel the board lacks, data values for an instruction channel, a stray
  // value; nothing changes in the probe.
  probetest::ClearCallLog();
  for (const char* line : {"BH IBP5 80003000", "BH ABP3", "BH IBP2 80003000 0 1", "BH IBP2 RD", "BH ABP2 1 2 3 4 5 6"}) {
    run = RunCommands({line});
    EXPECT_EQ(Printed(run), kDataError) << line;
  }
  EXPECT_TRUE(probetest::CallLogText({Fn::GetDataEx}).empty()) << probetest::CallLogText();
}

TEST_F(ProbeSettingsTest, ChannelCountsComeFromTheProbe) {
  struct Case {
    const char* board;
    uint16_t inst, data;
    const char* refused;
  } cases[] = {
      {"ibreak_channels 2\ndbreak_channels 1\n", 2, 1, "BH IBP3 1000"},
      {"ibreak_channels 16\ndbreak_channels 16\n", 8, 4, nullptr},  // the program offers 8 and 4
      {"ibreak_channels 0\n", 0, 2, "BH IBP1 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    ASSERT_TRUE(test::OpenSimulatedTarget(c.board));
    EXPECT_EQ(g_probe_settings.InstChannels, c.inst);
    EXPECT_EQ(g_probe_settings.DataChannels, c.data);
    EXPECT_EQ(g_probe_settings.ChannelTotal, c.inst + c.data);
    if (c.refused) {
      EXPECT_EQ(Printed(RunCommands({c.refused})), kDataError);
    }
    test::CloseSimulatedTarget();
  }
  // A probe that refuses the count: 2 and 1; no emulation memory list: none.
  ASSERT_TRUE(test::OpenSimulatedTarget());
  probetest::InjectFault(Fn::GetDataEx, kPrbErrNotSupported, 2);
  QueryBreakCapability();
  EXPECT_EQ(g_probe_settings.InstChannels, 2);
  EXPECT_EQ(g_probe_settings.DataChannels, 1);
  EXPECT_EQ(g_probe_settings.EmemCount, 0);
}

TEST_F(ProbeSettingsTest, BreakChannelActionsForOtherSubsystems) {
  ASSERT_TRUE(test::OpenSimulatedTarget());
  // The query knows nothing before item 16 was read.
  EXPECT_EQ(HardwareBreakSettings(nullptr, 0xFFFF, kActionQuery, 2), 0u);
  RunCommands({"BH IBP2 80001000", "BH ABP2 80002000"});
  EXPECT_EQ(HardwareBreakSettings(nullptr, 2, kActionQuery, 2), 1u);
  EXPECT_EQ(HardwareBreakSettings(nullptr, 1, kActionQuery, 2), 0u);
  EXPECT_EQ(HardwareBreakSettings(nullptr, 0xFFFF, kActionQuery, 2), 1u);
  // Run control's call before each run does nothing; a load disables every channel.
  probetest::ClearCallLog();
  EXPECT_EQ(HardwareBreakSettings(nullptr, 0xFFFF, kActionDisable, 0), 1u);
  EXPECT_TRUE(probetest::CallLogText().empty());
  EXPECT_EQ(HardwareBreakSettings(nullptr, 10, kActionDisable, 2), 1u);  // ABP2
  auto t = ProbeChannels();
  EXPECT_EQ(PrbGetU16(Inst(t, 2), kPrbHwKindOff), kPrbHwInstOn);
  EXPECT_EQ(PrbGetU16(Data(t, 2), kPrbHwKindOff), kPrbHwOff);
  EXPECT_EQ(HardwareBreakSettings(nullptr, 0xFFFF, kActionDisable, 2), 1u);
  EXPECT_EQ(PrbGetU16(Inst(ProbeChannels(), 2), kPrbHwKindOff), kPrbHwOff);
  EXPECT_EQ(HardwareBreakSettings(nullptr, 0xFFFF, kActionQuery, 2), 0u);
}

TEST_F(ProbeSettingsTest, EnvironmentChangesReachTheProbe) {
  ASSERT_TRUE(test::OpenSimulatedTarget("unit_kind 0\n"));
  EXPECT_EQ(g_config.ProbeUnitKind, 0);
  uint8_t info[kPrbEnvInfoSize], env[kPrbEnvSize];
  // A unit of kind 0 offers two clocks only: the others are refused before the probe sees them.
  EXPECT_NE(Printed(RunCommands({"ENV JTAG5M"})).find(kDataError), std::string::npos);
  RunCommands({"ENV AUTO NMI JTAG25 !VERIFY"});
  ASSERT_EQ(PrbGetEnv(g_probe.ProbeHandle, info, env), kPrbOk);
  EXPECT_EQ(PrbGetU16(env, kPrbEnvAutoRunOff), 1);
  EXPECT_EQ(PrbGetU16(env, kPrbEnvNmiMaskOff), 1);
  EXPECT_EQ(PrbGetU16(env, kPrbEnvJtagOff), 1);
  EXPECT_EQ(PrbGetU16(env, kPrbEnvVerifyOff), 0);
  RunCommands({"ENV !AUTO"});
  ASSERT_EQ(PrbGetEnv(g_probe.ProbeHandle, info, env), kPrbOk);
  EXPECT_EQ(PrbGetU16(env, kPrbEnvAutoRunOff), 0);
  EXPECT_EQ(PrbGetU16(env, kPrbEnvNmiMaskOff), 1);
}

TEST_F(ProbeSettingsTest, RomSlotsByUnitKind) {
  ASSERT_TRUE(test::OpenSimulatedTarget("unit_kind 1\n"));
  // One slot; the slot number only counts for a unit of kind 2, which alone can enable writes.
  EXPECT_EQ(Printed(RunCommands({"ROM 5 80000000 100000 2M ROM16 BUS16 /B"})),
            "\n No   Addr    Length  Kind  Size    BusSize Endian\n"
            "  1 80000000 00100000 16bit   2M 16bit   Big   \n");
  EXPECT_EQ(Printed(RunCommands({"ROM 1 WREN"})), kDataError);
  test::CloseSimulatedTarget();

  ASSERT_TRUE(test::OpenSimulatedTarget());
  EXPECT_EQ(Printed(RunCommands({"ROM 9"})), kDataError);
  RunCommands({"ROM 3 A0000000 200000 WREN /L"});
  std::array<uint8_t, kPrbRomSlotSize> slot{};
  PrbPutU16(slot.data(), kPrbRomSlotOff, 3);
  ASSERT_EQ(PrbGetDataEx(g_probe.ProbeHandle, kPrbItemRomSlots, slot.data(), kPrbRomSlotSize), kPrbOk);
  EXPECT_EQ(PrbGetU32(slot.data(), 16), 0xA0000000u);
  EXPECT_EQ(PrbGetU16(slot.data(), 30) & 0xC0, 0xC0);  // write enable and little-endian folded in
}

TEST_F(ProbeSettingsTest, CacheAccessSizeAndProbeText) {
  ASSERT_TRUE(test::OpenSimulatedTarget());
  probetest::ClearCallLog();
  EXPECT_EQ(Printed(RunCommands({"CACHE INIT"})), "\nCache initialyzed.\n");
  EXPECT_EQ(g_probe_settings.cache.length, 0u);
  RunCommands({"CACHE 80000000,1000", "CACHE"});  // without arguments the last record again
  EXPECT_EQ(probetest::CallLogText({Fn::GetErrorString}).find("PrbSetData2("), 0u);
  int sent = 0;
  for (const auto& call : probetest::CallLog()) sent += call.fn == Fn::SetData2 && call.args.at(1) == 8;
  EXPECT_EQ(sent, 3);
  EXPECT_EQ(g_probe_settings.cache.start, 0x80000000u);
  EXPECT_EQ(g_probe_settings.cache.length, 0x1000u);
  probetest::InjectFault(Fn::SetData2, kPrbErrArgument);
  EXPECT_EQ(Printed(RunCommands({"CACHE"})), "");  // the probe's refusal goes to the status bar

  struct Case {
    const char* line;
    uint16_t size;
    bool refused;
  } sizes[] = {{"ACCS 64", 8, false}, {"ACCS b", 1, false}, {"ACCS W", 2, false}, {"ACCS 12", 2, true},
               {"ACCS 32 X", 2, true}, {"ACCS", 2, false}};
  for (const Case& c : sizes) {
    const std::string printed = Printed(RunCommands({c.line}));
    EXPECT_EQ(g_memory.BlockAccessSize, c.size) << c.line;
    EXPECT_EQ(printed, (c.refused ? kDataError : "") + "\nAccess size = " + std::to_string(c.size * 8) + " bits\n")
        << c.line;
  }

  // NC alone sends "nc" once; a text that does not fit the probe's buffer is refused.
  probetest::ClearCallLog();
  EXPECT_EQ(Printed(RunCommands({"NC"})).substr(0, 5), "\nnc: ");
  EXPECT_EQ(probetest::CallLogText({Fn::GetErrorString}).find("PrbCommand("), 0u);
  EXPECT_EQ(probetest::CallLog().size(), 1u);
  EXPECT_EQ(Printed(RunCommands({"NC " + std::string(300, 'x')})), "\n" + kDataError);
}

}  // namespace
}  // namespace zl
