// The option dialog's data flow through a fake of the window side: each settings dialog
// filled from the probe, changed as a user would, read back and sent to the probe (read
// back from it here); dependent enabling; the register, TLB and value-error paths.
#include "target/option_dialog.h"

#include <gtest/gtest.h>

#include "engine/args.h"
#include "engine/strings.h"
#include "engine/errors.h"
#include "target/probe_calls.h"
#include "target/registers.h"
#include "tests/target/target_fixture.h"

namespace zl {
namespace {

using test::FakeDialogView;
using test::PressOk;
using test::ScriptDialogs;
using Step = OptionDialog::Step;
using Items = std::vector<std::string>;

class OptionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetTargetState(); }
  void TearDown() override { test::CloseSimulatedTarget(); }
};

std::array<uint8_t, kPrbHwBreakSize> ProbeChannels() {
  std::array<uint8_t, kPrbHwBreakSize> t{};
  EXPECT_EQ(PrbGetDataEx(g_probe.ProbeHandle, kPrbItemHwBreak, t.data(), kPrbHwBreakSize), kPrbOk);
  return t;
}

TEST_F(OptionDialogTest, HardwareBreaksFillChangeAndReadBack) {
  ASSERT_TRUE(test::OpenSimulatedTarget());
  g_parse.InputRadix = 10;  // the dialog's hex fields stay hex
  ScriptDialogs([](OptionDialog& d, FakeDialogView& v) {
    EXPECT_EQ(d.resource(), kBhDialog);
    EXPECT_EQ(d.help_context(), kBhHelp);
    // The selector lists the channels the board has; channel 1 is shown, and an
    // instruction channel has no data, kind or size.
    EXPECT_EQ(v[107].items, (Items{"IBP1", "IBP2", "IBP3", "IBP4", "ABP1", "ABP2"}));
    EXPECT_EQ(v[107].selected, "IBP1");
    EXPECT_EQ(v[111].text, "00000000");
    EXPECT_FALSE(v[108].checked);
    EXPECT_TRUE(v[111].enabled);
    for (uint16_t data_control : {112, 141, 109, 114}) EXPECT_FALSE(v[data_control].enabled) << data_control;
    v[108].checked = true;
    v[111].text = "80001011";
    // Another channel: the first one's edits are kept; a disabled data channel shows ACC.
    v[107].selected = "ABP1";
    EXPECT_EQ(d.Command(107), Step::kStay);
    EXPECT_TRUE(v[112].enabled);
    EXPECT_EQ(v[109].items, (Items{"RD", "WT", "ACC"}));
    EXPECT_EQ(v[109].selected, "ACC");
    EXPECT_EQ(v[114].selected, "/D");
    EXPECT_FALSE(v[1114].checked);  // any ASID
    v[108].checked = true;
    v[111].text = "80002000";
    v[109].selected = "WT";
    v[114].selected = "/B";
    v[112].text = "5A";
    v[141].text = "0";
    v[1114].checked = true;
    v[1111].text = "3";
    return PressOk(d);
  });
  EXPECT_EQ(HardwareBreakSettings(nullptr, 0, kActionDialog, 0), 1u);
  EXPECT_EQ(test::DialogsRun(), 1);

  const auto t = ProbeChannels();
  const uint8_t* ibp1 = t.data() + kPrbHwInstOff;
  EXPECT_EQ(PrbGetU16(ibp1, kPrbHwKindOff), kPrbHwInstOn);
  EXPECT_EQ(PrbGetU32(ibp1, kPrbHwAddressOff), 0x80001010u);  // hex, and bit 0 cleared
  const uint8_t* abp1 = t.data() + kPrbHwDataOff;
  EXPECT_EQ(PrbGetU16(abp1, kPrbHwKindOff), kPrbHwWrite);
  EXPECT_EQ(PrbGetU32(abp1, kPrbHwAddressOff), 0x80002000u);
  EXPECT_EQ(PrbGetU16(abp1, kPrbHwSizeOff), 1);
  EXPECT_EQ(PrbGetU32(abp1, kPrbHwDataLowOff), 0x5Au);
  EXPECT_EQ(PrbGetU32(abp1, kPrbHwDataMaskLowOff), 0u);
  EXPECT_EQ(PrbGetU16(abp1, kPrbHwAsidOff), 3);
  EXPECT_EQ(HardwareBreakSettings(nullptr, 9, kActionQuery, 2), 1u);
  EXPECT_EQ(HardwareBreakSettings(nullptr, 2, kActionQuery, 2), 0u);

  // Cancel changes nothing in the probe.
  ScriptDialogs([](OptionDialog& d, FakeDialogView& v) {
    EXPECT_TRUE(v[108].checked);
    EXPECT_EQ(v[111].text, "80001010");
    v[108].checked = false;
    return d.Command(kCancelControl) == Step::kEndOk ? 1 : 0;
  });
  EXPECT_EQ(HardwareBreakSettings(nullptr, 0, kActionDialog, 0), 0u);
  EXPECT_EQ(PrbGetU16(ProbeChannels().data() + kPrbHwInstOff, kPrbHwKindOff), kPrbHwInstOn);
}

TEST_F(OptionDialogTest, BadValuesKeepTheDialogOpenWithTheMessageInTheStatusBar) {
  ASSERT_TRUE(test::OpenSimulatedTarget());
  ScriptDialogs([](OptionDialog& d, FakeDialogView& v) {
    // Not a number; then a text longer than the 31 characters read back (which would
    // otherwise lose its last digits).
    for (std::string bad : {std::string("zz"), std::string(32, '0') + "80001000"}) {
      v[111].text = bad;
      g_errors.PendingErrorWord = 0;
      EXPECT_EQ(d.Command(kOkControl), Step::kStay) << bad;
      EXPECT_EQ(g_errors.PendingErrorWord, kErrorWordMessageText);
      EXPECT_EQ(std::string(g_errors.message_text), std::string(MessageText(kOptionDataError)));
      EXPECT_EQ(std::string(g_output.detail_text), std::string(MessageText(kOptionDataError)));
      EXPECT_EQ(g_parse.CommandErrorFlag, 0);
    }
    EXPECT_EQ(d.Command(kHelpControl), Step::kHelp);
    v[111].text = "1000";
    return PressOk(d);
  });
  EXPECT_EQ(HardwareBreakSettings(nullptr, 0, kActionDialog, 0), 1u);
  EXPECT_EQ(PrbGetU32(ProbeChannels().data() + kPrbHwInstOff, kPrbHwAddressOff), 0x1000u);
}

TEST_F(OptionDialogTest, EnvironmentByUnitKind) {
  struct Case {
    const char* board;
    Items clocks;
  } cases[] = {
      {"", {"25MHz", "12.5MHz", "5MHz", "2.5MHz", "1MHz", "500KHz", "250KHz", "100KHz"}},
      {"unit_kind 0\n", {"25MHz", "12.5MHz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    ASSERT_TRUE(test::OpenSimulatedTarget(c.board));
    ScriptDialogs([&c](OptionDialog& d, FakeDialogView& v) {
      EXPECT_EQ(v[109].items, c.clocks);
      EXPECT_EQ(v[109].selected, "12.5MHz");
      EXPECT_FALSE(v[111].checked);
      EXPECT_TRUE(v[115].checked);  // verify mode
      v[111].checked = true;
      v[115].checked = false;
      v[105].checked = true;
      v[109].selected = "25MHz";
      return PressOk(d);
    });
    EXPECT_EQ(CpuSettings(nullptr, 0, kActionDialog, 0), 1u);
    uint8_t info[kPrbEnvInfoSize], env[kPrbEnvSize];
    ASSERT_EQ(PrbGetEnv(g_probe.ProbeHandle, info, env), kPrbOk);
    EXPECT_EQ(PrbGetU16(env, kPrbEnvAutoRunOff), 1);
    EXPECT_EQ(PrbGetU16(env, kPrbEnvVerifyOff), 0);
    EXPECT_EQ(PrbGetU16(env, kPrbEnvIntMaskOff), 1);
    EXPECT_EQ(PrbGetU16(env, kPrbEnvJtagOff), 1);
    test::CloseSimulatedTarget();
  }
}

TEST_F(OptionDialogTest, RomSlotsWithTheirBusRules) {
  ASSERT_TRUE(test::OpenSimulatedTarget());
  ScriptDialogs([](OptionDialog& d, FakeDialogView& v) {
    EXPECT_EQ(v[120].items, (Items{"ROM1", "ROM2", "ROM3", "ROM4", "ROM5", "ROM6", "ROM7", "ROM8"}));
    EXPECT_EQ(v[120].selected, "ROM1");
    EXPECT_FALSE(v[121].checked);  // an unused slot: the range is off
    EXPECT_FALSE(v[122].enabled);
    EXPECT_TRUE(v[111].enabled);   // slot 1 takes a 32-bit bus ...
    EXPECT_TRUE(v[118].enabled);   // ... and a 64-bit one
    v[120].selected = "ROM2";
    EXPECT_EQ(d.Command(120), Step::kStay);
    EXPECT_FALSE(v[111].enabled);  // an even slot takes neither
    EXPECT_FALSE(v[118].enabled);
    EXPECT_FALSE(v[111].checked);  // the slot's 32-bit bus is shown as none
    v[121].checked = true;
    EXPECT_EQ(d.Command(121), Step::kStay);
    EXPECT_TRUE(v[122].enabled);
    v[122].text = "80000000";
    v[123].text = "00100000";
    v[101].checked = false;
    v[104].checked = true;  // 4M
    v[124].checked = true;  // write enable
    v[107].checked = false;
    v[108].checked = true;  // little-endian
    EXPECT_EQ(d.Command(kOkControl), Step::kStay);  // no bus size chosen yet
    v[110].checked = true;                          // 16-bit bus
    return PressOk(d);
  });
  EXPECT_EQ(RomSettings(nullptr, 0, kActionDialog, 0), 1u);
  std::array<uint8_t, kPrbRomSlotSize> slot{};
  PrbPutU16(slot.data(), kPrbRomSlotOff, 2);
  ASSERT_EQ(PrbGetDataEx(g_probe.ProbeHandle, kPrbItemRomSlots, slot.data(), kPrbRomSlotSize), kPrbOk);
  EXPECT_EQ(PrbGetU32(slot.data(), 16), 0x80000000u);
  EXPECT_EQ(PrbGetU32(slot.data(), 24), 0x00100000u);
  EXPECT_EQ(PrbGetU16(slot.data(), 28), 3);            // 4M
  EXPECT_EQ(PrbGetU16(slot.data(), 30), 0x40 | 0x80);  // 8-bit ROM, write enable, little-endian
  EXPECT_EQ(PrbGetU16(slot.data(), 32), 1);            // 16-bit bus

  // The range box: unchecked and checked again keeps the length; unchecked sends length 0.
  for (bool recheck : {true, false}) {
    ScriptDialogs([recheck](OptionDialog& d, FakeDialogView& v) {
      v[120].selected = "ROM2";
      d.Command(120);
      EXPECT_TRUE(v[121].checked);
      v[121].checked = false;
      d.Command(121);
      EXPECT_FALSE(v[123].enabled);
      v[121].checked = recheck;
      d.Command(121);
      return PressOk(d);
    });
    EXPECT_EQ(RomSettings(nullptr, 0, kActionDialog, 0), 1u);
    ASSERT_EQ(PrbGetDataEx(g_probe.ProbeHandle, kPrbItemRomSlots, slot.data(), kPrbRomSlotSize), kPrbOk);
    EXPECT_EQ(PrbGetU32(slot.data(), 24), recheck ? 0x00100000u : 0u);
  }
}

TEST_F(OptionDialogTest, CacheRangeOrInit) {
  ASSERT_TRUE(test::OpenSimulatedTarget());
  ScriptDialogs([](OptionDialog& d, FakeDialogView& v) {
    EXPECT_TRUE(v[103].checked);  // length 0: INIT, and no range
    EXPECT_FALSE(v[101].enabled);
    v[103].checked = false;
    d.Command(103);
    EXPECT_TRUE(v[101].enabled);
    v[101].text = "80000000";
    v[102].text = "2000";
    return PressOk(d);
  });
  probetest::ClearCallLog();
  EXPECT_EQ(CacheSettings(nullptr, 0, kActionDialog, 0), 1u);
  EXPECT_EQ(g_probe_settings.cache.start, 0x80000000u);
  EXPECT_EQ(g_probe_settings.cache.length, 0x2000u);
  EXPECT_NE(probetest::CallLogText().find("PrbSetData2("), std::string::npos);

  ScriptDialogs([](OptionDialog& d, FakeDialogView& v) {
    EXPECT_FALSE(v[103].checked);
    EXPECT_EQ(v[102].text, "00002000");
    v[103].checked = true;
    return PressOk(d);
  });
  EXPECT_EQ(CacheSettings(nullptr, 0, kActionDialog, 0), 1u);
  EXPECT_EQ(g_probe_settings.cache.length, 0u);
}

TEST_F(OptionDialogTest, RegisterAndTlbEditors) {
  ASSERT_TRUE(test::OpenSimulatedTarget());
  constexpr int kR5 = 5;
  ScriptDialogs([](OptionDialog& d, FakeDialogView& v) {
    EXPECT_EQ(d.title(), "R5(a1)");
    EXPECT_EQ(v[101].text, "00000000");
    v[101].text = "12345678";
    return PressOk(d);
  });
  EXPECT_EQ(ChangeRegisterDialog(kR5), 1);
  uint64_t value = 0;
  ASSERT_EQ(PrbGetReg64(g_probe.ProbeHandle, PrbRegGpr(5), &value), kPrbOk);
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_FALSE(RegisterChanged(kR5));

  // In 64-bit mode a register with a high word takes 16 digits.
  g_registers.RegisterViewFlags = kView64Bit;
  ScriptDialogs([](OptionDialog& d, FakeDialogView& v) {
    EXPECT_EQ(v[101].text, "0000000012345678");
    v[101].text = "FFFFFFFF87654321";
    return PressOk(d);
  });
  EXPECT_EQ(ChangeRegisterDialog(kR5), 1);
  EXPECT_EQ(RegisterWord(5), 0x87654321u);
  EXPECT_EQ(RegisterWord(kWordHigh + 5), 0xFFFFFFFFu);

  // R0, DATALO and CONFIG1 open no dialog.
  for (int row : {0, FindRegisterRow("DATALO"), FindRegisterRow("CONFIG1")}) EXPECT_EQ(ChangeRegisterDialog(row), 0);
  EXPECT_EQ(test::DialogsRun(), 1);

  ScriptDialogs([](OptionDialog& d, FakeDialogView& v) {
    v[101].text = "00006000";
    v[102].text = "00408044";
    v[103].text = "00000216";
    v[104].text = "00000256";
    return PressOk(d);
  });
  EXPECT_EQ(EditTlbEntry(9), 1);
  uint8_t record[kPrbTlbRecordSize] = {};
  PrbPutU16(record, kPrbTlbIndexOff, 9);
  PrbPutU16(record, kPrbTlbOneOff, 1);
  PrbPutU16(record, kPrbTlbReadOff, 1);
  PrbPutU16(record, kPrbTlbIndex2Off, 9);
  ASSERT_EQ(PrbGetData(g_probe.ProbeHandle, record, sizeof record), kPrbOk);
  EXPECT_EQ(PrbGetU32(record, kPrbTlbPageMaskOff), 0x6000u);
  EXPECT_EQ(PrbGetU32(record, kPrbTlbEntryHiOff), 0x00408044u);
  EXPECT_EQ(PrbGetU32(record, kPrbTlbEntryLo0Off), 0x216u);
  EXPECT_EQ(PrbGetU32(record, kPrbTlbEntryLo1Off), 0x256u);

  // The FPU lines of the Register window change the host's copy.
  g_registers.RegisterViewFlags = kViewFpu;
  const int lines = CountRegisterLines();
  const int f3 = g_registers.fpu_line + 2 + 3;  // behind the separator and the no-FPU line
  ScriptDialogs([](OptionDialog& d, FakeDialogView& v) {
    EXPECT_EQ(d.title(), "F3");
    EXPECT_EQ(v[101].text, "0.000000000000000e+000");
    v[101].text = "2.5";
    return PressOk(d);
  });
  EXPECT_EQ(RegisterLineAction(0, 0, f3), 1);
  EXPECT_EQ(FpuValue(3, false), 2.5);
  ScriptDialogs([](OptionDialog& d, FakeDialogView& v) {
    EXPECT_EQ(d.title(), "FCR31");
    v[101].text = "01000000";
    return PressOk(d);
  });
  EXPECT_EQ(RegisterLineAction(0, 0, lines - 1), 1);
  EXPECT_EQ(RegisterWord(kWordFcr31), 0x01000000u);
}

// A check box with its dependents: the chain, the inverted box, the gated row, the group
// end and the row that always stays disabled.
TEST(OptionDialogDependents, ACheckBoxEnablesTheRowsBelowIt) {
  using K = OptionKind;
  auto kind = [](K k, uint16_t flags = 0) { return static_cast<uint16_t>(static_cast<uint16_t>(k) | flags); };
  uint16_t on = 0, inner = 0, gate = 0xFFFF, after = 0;
  uint32_t a = 0, b = 0, c = 0;
  std::array<OptionRecord, 8> rows = {{
      {nullptr, 1, nullptr, kind(K::kBits16, kOptStopsChain), &on, nullptr, 1},
      {nullptr, 2, nullptr, kind(K::kHex32, kOptDependent), &a, nullptr, 0},
      {nullptr, 3, nullptr, kind(K::kHex32, kOptDependent | kOptAlwaysDisabled), &b, nullptr, 0},
      {nullptr, 4, nullptr, kind(K::kUnchecked16, kOptDependent | kOptContinue), &gate, nullptr, 0xFFFF},
      {nullptr, 5, nullptr, kind(K::kHex16, kOptDependent), &after, nullptr, 0},
      {nullptr, 6, nullptr, kind(K::kBits16, kOptDependent | kOptStopsChain), &inner, nullptr, 1},
      {nullptr, 7, nullptr, kind(K::kHex32, kOptDependent), &c, nullptr, 0},
      {nullptr, 0, nullptr, kind(K::kGroupEnd, kOptDependent), nullptr, nullptr, 0},
  }};
  OptionDialog d(1, 2, rows);
  FakeDialogView v;
  d.Open(v);
  for (uint16_t id : {2, 3, 4, 6, 7}) EXPECT_FALSE(v[id].enabled) << id;  // the box is unchecked
  v[5].enabled = false;
  v[1].checked = true;
  d.Command(1);
  EXPECT_TRUE(v[2].enabled);
  EXPECT_FALSE(v[3].enabled);  // always disabled
  EXPECT_TRUE(v[4].enabled);   // its value equals its constant
  EXPECT_FALSE(v[5].enabled);  // the row after a gated row is left as it is
  EXPECT_TRUE(v[6].enabled);
  EXPECT_FALSE(v[7].enabled);  // the unchecked inner box ends the chain
  // Read back: the gated box, checked, keeps the next row's value.
  v[4].checked = true;
  v[5].text = "12";
  v[2].text = "1";
  v[3].text = "2";
  v[7].text = "3";
  EXPECT_TRUE(d.ReadBack(false));
  EXPECT_EQ(after, 0x12);
  EXPECT_EQ(on, 1);
  // Unchecked, it stores its constant and the next row is not read.
  v[4].checked = false;
  v[5].text = "34";
  EXPECT_TRUE(d.ReadBack(false));
  EXPECT_EQ(gate, 0xFFFF);
  EXPECT_EQ(after, 0x12);
}

}  // namespace
}  // namespace zl
