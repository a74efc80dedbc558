// The register table's rules, the register copy against the simulated probe (reads,
// write-back of changed rows only, errors), bit fields, TLB entries, the Register
// window's lines and actions, and the FPU view.
#include "target/registers.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/codec.h"
#include "probe/prb_api.h"
#include "engine/errors.h"
#include "engine/ports.h"
#include "target/register_commands.h"
#include "target/target_views.h"
#include "tests/target/target_fixture.h"

namespace zl {
namespace {

using probetest::Fn;

std::vector<std::string> LogLines(Fn fn) {
  std::vector<std::string> out;
  for (const auto& call : probetest::CallLog())
    if (call.fn == fn) out.push_back(probetest::FormatCall(call));
  return out;
}

std::string SetReg(uint32_t number, uint32_t low, uint32_t high) {
  char b[96];
  std::snprintf(b, sizeof b, "PrbSetReg64(%X,%X,%X,%X)=0", g_probe.ProbeHandle, number, low, high);
  return b;
}

class RegistersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetTargetState();
    ASSERT_TRUE(test::OpenSimulatedTarget());
  }
  void TearDown() override { test::CloseSimulatedTarget(); }
};

TEST(RegisterTable, RowsFollowTheNumberingRules) {
  const auto rows = RegisterTable();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRegisterRows));
  std::set<uint16_t> slots_of_named;
  for (int r = 0; r < kRegisterRows; ++r) {
    const RegisterDescriptor& d = rows[static_cast<size_t>(r)];
    SCOPED_TRACE(r);
    EXPECT_LT(d.DumpSlot(), kPrbRegSlots);
    EXPECT_EQ(d.probe % 2, 0);
    if (r < 32) {
      EXPECT_EQ(d.probe, PrbRegGpr(static_cast<uint32_t>(r)));
      EXPECT_EQ(d.value, r);
      EXPECT_EQ(d.high, kWordHigh + r);
      EXPECT_EQ(d.name, "R" + std::to_string(r));
    } else if (!*d.name) {
      // A second line repeats the register of the line above.
      const RegisterDescriptor& above = rows[static_cast<size_t>(r - 1)];
      EXPECT_EQ(d.probe, above.probe);
      EXPECT_EQ(d.value, above.value);
      EXPECT_EQ(d.flags, above.flags);
      EXPECT_FALSE(d.fields.empty());
      continue;
    } else if (IsCp0Row(r)) {
      const int n = std::stoi(d.alias);
      const bool select1 = std::string(d.name) == "CONFIG1" || std::string(d.name) == "DATALO";
      if (!select1) {
        EXPECT_EQ(d.probe, PrbRegCp0(static_cast<uint32_t>(n)));
        EXPECT_EQ(d.value, kWordCp0 + n);
        if (d.HasHigh()) {
          EXPECT_EQ(d.high, kWordCp0High + n);
        }
      }
    }
    EXPECT_TRUE(slots_of_named.insert(d.DumpSlot()).second) << "dump slot twice";
    EXPECT_EQ(FindRegisterRow(d.name), r) << "a name finds its row";
  }
  EXPECT_EQ(rows[kRowPc].probe, kPrbRegPc);
  EXPECT_EQ(rows[kRowHi].probe, kPrbRegHi);
  EXPECT_EQ(rows[kRowLo].probe, kPrbRegLo);
  EXPECT_EQ(rows[static_cast<size_t>(FindRegisterRow("CONFIG1"))].probe, kPrbRegConfig1);
  EXPECT_EQ(rows[static_cast<size_t>(FindRegisterRow("DATALO"))].probe, kPrbRegDataLo);
  // The last match wins: "28" is TAGLO's and DATALO's number.
  EXPECT_EQ(FindRegisterRow("28"), FindRegisterRow("DATALO"));
  EXPECT_EQ(FindRegisterRow("sp"), 29);
  EXPECT_EQ(FindRegisterRow("nosuch"), -1);

  // Bit fields of one register (its two lines together) do not overlap.
  for (int r = kFirstCp0Row; r < kRegisterRows; ++r) {
    if (!*rows[static_cast<size_t>(r)].name) continue;
    uint32_t seen = 0;
    for (int k = r; k < kRegisterRows && (k == r || !*rows[static_cast<size_t>(k)].name); ++k)
      for (const BitField& f : rows[static_cast<size_t>(k)].fields) {
        EXPECT_EQ(seen & f.mask, 0u) << rows[static_cast<size_t>(r)].name << " " << f.name;
        seen |= f.mask;
      }
  }
  EXPECT_EQ(ExceptionNames().size(), 32u);
}

TEST_F(RegistersTest, BitFieldsAndExceptionNames) {
  const int cause = FindRegisterRow("CAUSE");
  struct Case {
    uint32_t value;
    const char* text;
  } cases[] = {
      {0x00000024, " BD:0 CE:00 IV:0 WP:0 IP:000000 SW:00 EXC:9(Bp)"},
      {0x0000007C, " BD:0 CE:00 IV:0 WP:0 IP:000000 SW:00 EXC:31(----)"},
      {0x0000005C, " BD:0 CE:00 IV:0 WP:0 IP:000000 SW:00 EXC:23(WATCH)"},
      {0xB0808308, " BD:1 CE:11 IV:1 WP:0 IP:100000 SW:11 EXC:2(TLBL)"},
  };
  for (const Case& c : cases) {
    RegisterWord(kWordCp0 + 13) = c.value;
    EXPECT_EQ(FormatBitFields(cause), c.text) << std::hex << c.value;
  }
}

TEST_F(RegistersTest, WriteBackSendsOnlyChangedRows) {
  probetest::ClearCallLog();
  test::RunInEngine([] { EXPECT_TRUE(AssignRegisterLine("_R5=80000000")); });
  // The assignment writes R5 (the high word is the sign extension) and reads it back; the
  // write-back before the next run then has nothing to send.
  EXPECT_EQ(WriteChangedRegisters(), kPrbOk);
  EXPECT_EQ(LogLines(Fn::SetReg64), std::vector<std::string>{SetReg(0x0A, 0x80000000, 0xFFFFFFFF)});
  EXPECT_EQ(RegisterWord(5), 0x80000000u);

  // Changed in the copy only (as the loader or the initial PC does): written back in row order.
  probetest::ClearCallLog();
  RegisterWord(kWordPc) = 0x80001000;
  RegisterWord(7) = 7;
  EXPECT_TRUE(RegisterChanged(7));
  EXPECT_EQ(WriteChangedRegisters(), kPrbOk);
  EXPECT_EQ(LogLines(Fn::SetReg64), (std::vector<std::string>{SetReg(0x0E, 7, 0), SetReg(0x40, 0x80001000, 0xFFFFFFFF)}));
  EXPECT_FALSE(RegisterChanged(7));

  // 64-bit mode sends the copy's high word.
  g_registers.RegisterViewFlags = kView64Bit;
  probetest::ClearCallLog();
  RegisterWord(6) = 1;
  RegisterWord(kWordHigh + 6) = 2;
  EXPECT_EQ(WriteChangedRegisters(), kPrbOk);
  EXPECT_EQ(LogLines(Fn::SetReg64), std::vector<std::string>{SetReg(0x0C, 1, 2)});

  // The first error ends the write-back; the row stays changed.
  g_registers.RegisterViewFlags = 0;
  RegisterWord(8) = 8;
  RegisterWord(9) = 9;
  probetest::InjectFault(Fn::SetReg64, kPrbErrRegister);
  probetest::ClearCallLog();
  EXPECT_EQ(WriteChangedRegisters(), kPrbErrRegister);
  EXPECT_EQ(LogLines(Fn::SetReg64).size(), 1u);
  EXPECT_TRUE(RegisterChanged(8));
  EXPECT_TRUE(RegisterChanged(9));
}

TEST_F(RegistersTest, AReadErrorKeepsTheCopy) {
  RegisterWord(3) = 0x33;
  probetest::InjectFault(Fn::ReadAllReg64, kPrbErrLost);
  EXPECT_EQ(ReadAllRegisters(), kPrbErrLost);
  EXPECT_EQ(RegisterWord(3), 0x33u);
  EXPECT_EQ(g_errors.PendingErrorWord, kErrorWordProbeText);
  EXPECT_EQ(ReadAllRegisters(), kPrbOk);
  EXPECT_EQ(RegisterWord(3), 0u);
}

TEST_F(RegistersTest, AssignmentLinesAndNames) {
  // Not a register: the line is left to the symbol definition.
  EXPECT_FALSE(AssignRegisterLine("R5=1"));
  EXPECT_FALSE(AssignRegisterLine("_NOSUCH=1"));
  auto run = test::RunInEngine([] {
    EXPECT_TRUE(AssignRegisterLine(" _sp = 80001000 "));
    EXPECT_TRUE(AssignRegisterLine("_PC=_SP+4"));   // an expression
    EXPECT_TRUE(AssignRegisterLine("_R4=_SP-1"));   // also with a high word: a MIPS32 core has none
    EXPECT_TRUE(AssignRegisterLine("_R0=1"));       // not changeable
    // The 64-bit view: a register with a high word takes hex digits only.
    g_registers.RegisterViewFlags = kView64Bit;
    EXPECT_TRUE(AssignRegisterLine("_R6=_SP"));
    EXPECT_TRUE(AssignRegisterLine("_HI=123456789"));  // 9 digits: the ninth goes high
    g_registers.RegisterViewFlags = 0;
  });
  EXPECT_EQ(RegisterWord(29), 0x80001000u);
  EXPECT_EQ(RegisterWord(kWordPc), 0x80001004u);
  EXPECT_EQ(RegisterWord(4), 0x80000FFFu);
  EXPECT_EQ(RegisterWord(kWordHigh + 4), 0xFFFFFFFFu);  // the sign extended
  EXPECT_EQ(RegisterWord(6), 0u);
  EXPECT_EQ(RegisterWord(0), 0u);
  EXPECT_EQ(RegisterWord(kWordHi), 0x23456789u);
  EXPECT_EQ(Cp932ToUtf8(run.printed), "\n データ指定が誤りです\n データ指定が誤りです");
  uint32_t v = 0;
  EXPECT_TRUE(RegisterValueByName("SP", &v));
  EXPECT_EQ(v, 0x80001000u);
  EXPECT_FALSE(RegisterValueByName("STATUS", &v));  // general rows only
}

TEST_F(RegistersTest, TlbEntriesWrittenThroughTheProbeAreListed) {
  for (uint16_t i = 0; i < kTlbEntries; ++i) {
    uint8_t record[kPrbTlbRecordSize] = {};
    PrbPutU16(record, kPrbTlbIndexOff, i);
    PrbPutU16(record, kPrbTlbOneOff, 1);
    PrbPutU16(record, kPrbTlbIndex2Off, i);
    PrbPutU32(record, kPrbTlbEntryHiOff, 0x00010000u * i + i);
    PrbPutU32(record, kPrbTlbEntryLo0Off, 0x40u * i + 0x16);
    PrbPutU32(record, kPrbTlbEntryLo1Off, 0x40u * i + 0x17);
    ASSERT_EQ(PrbSetData(g_probe.ProbeHandle, record, sizeof record), kPrbOk);
  }
  probetest::ClearCallLog();
  auto run = test::RunCommands({"TLB 3,20"});
  std::istringstream lines(run.printed);
  std::string line;
  std::getline(lines, line);  // the empty start of the first line
  std::vector<std::string> got;
  while (std::getline(lines, line)) got.push_back(line);
  ASSERT_EQ(got.size(), 13u);
  EXPECT_EQ(got.front(), "  3 M:00000000 HI:00030003(ASID:03) L0:000000D6(000003000) L1:000000D6(000003000)");
  EXPECT_EQ(got.back().substr(0, 3), " 15");
  // Each entry is read with the whole 38-byte record.
  const auto reads = LogLines(Fn::GetData);
  ASSERT_EQ(reads.size(), 13u);
  EXPECT_NE(reads[0].find(",26)=0"), std::string::npos) << reads[0];
}

TEST_F(RegistersTest, RegisterWindowLinesAndActions) {
  EXPECT_EQ(CountRegisterLines(), kGeneralRows);
  g_registers.RegisterViewFlags = kViewCp0 | kViewTlb | kViewFpu | kViewDecimal;
  const int lines = CountRegisterLines();
  // R0-LO, the CP0 block (separator and 26 rows), the TLB block (separator and 16
  // entries), the FPU block (separator, the no-FPU line, 32 registers and FCR31).
  EXPECT_EQ(lines, 35 + 27 + 17 + 1 + 1 + 32 + 1);
  RegisterWord(5) = 0x80000000;
  char buffer[256];
  auto line = [&](int n) {
    FormatRegisterLine(buffer, sizeof buffer, n);
    return std::string(buffer);
  };
  EXPECT_EQ(line(5), " R5(a1)          80000000  (-2147483648)");
  EXPECT_EQ(line(35), "");  // separator
  EXPECT_EQ(line(36), " INDEX(0)        00000000  ");
  EXPECT_EQ(line(35 + 13), std::string(27, ' ') + " IM:00000000 UM:0 ERL:1 EXL:0 IE:0");  // STATUS, line 2
  EXPECT_EQ(line(62 + 1 + 2).substr(0, 16), " TLB 2 M:0000000");
  EXPECT_EQ(line(79 + 1), NoFpuNote());
  EXPECT_EQ(line(79 + 2), " F0  0.000000e+000");
  EXPECT_EQ(line(lines - 1), " FCR31 00000000  FS:0 C:0 ______ _____ _____ RM=00");
  EXPECT_EQ(line(lines), "");

  // Actions: increment on R5 reaches the probe; R0, a CP0 line and a refusal do nothing.
  RegisterWord(5) = 0x10;
  EXPECT_EQ(RegisterLineAction(0, 4, 5), 1);
  uint64_t value = 0;
  ASSERT_EQ(PrbGetReg64(g_probe.ProbeHandle, PrbRegGpr(5), &value), kPrbOk);
  EXPECT_EQ(static_cast<uint32_t>(value), 0x11u);
  EXPECT_EQ(RegisterLineAction(0, 5, 5), 1);
  EXPECT_EQ(RegisterLineAction(0, 3, 5), 1);
  EXPECT_EQ(RegisterWord(5), 0u);
  EXPECT_EQ(RegisterLineAction(0, 4, 0), 0);
  EXPECT_EQ(RegisterLineAction(0, 4, 36), 0);
  EXPECT_EQ(RegisterLineAction(1, 4, 5), 0);
}

// The Register window's view offers on each line what the line's actions serve, and its
// actions reach the target.
TEST_F(RegistersTest, RegisterViewOffersWhatItsActionsServe) {
  g_registers.RegisterViewFlags = kViewCp0 | kViewTlb | kViewFpu;
  RegisterView view;
  const uint32_t lines = view.LineCount();
  const uint32_t all = kViewChange | kViewZero | kViewIncrement | kViewDecrement;
  struct {
    uint32_t line;
    uint32_t actions;
  } cases[] = {
      {0, 0},              // R0
      {5, all},            // R5
      {35, 0},             // the CP0 block's separator
      {36, kViewChange},   // INDEX
      {63, kViewChange},   // TLB entry 0
      {80, 0},             // the no-FPU note
      {81, kViewChange},   // F0
      {lines, 0},          // past the end
  };
  for (const auto& c : cases) EXPECT_EQ(view.Actions(c.line), c.actions) << c.line;
  ViewLine line;
  ASSERT_TRUE(view.Line(5, &line));
  EXPECT_EQ(line.text.substr(0, 7), " R5(a1)");
  EXPECT_FALSE(view.Line(lines, &line));

  RegisterWord(5) = 0x10;
  EXPECT_EQ(view.Act(5, kViewIncrement), 0);
  uint64_t value = 0;
  ASSERT_EQ(PrbGetReg64(g_probe.ProbeHandle, PrbRegGpr(5), &value), kPrbOk);
  EXPECT_EQ(static_cast<uint32_t>(value), 0x11u);
  EXPECT_EQ(view.Act(36, kViewIncrement), 1);  // not offered: refused
  EXPECT_EQ(view.Act(0, kViewZero), 1);
}

// The symbol column names the symbol at a register's value, with its offset.
TEST_F(RegistersTest, SymbolColumnNamesTheValue) {
  static struct Store : SymbolPort {
    bool AddressLabel(uint32_t address, bool exact, SymbolLabel* out) override {
      if (address < 0x80001000 || (exact && address != 0x80001000)) return false;
      out->offset = address - 0x80001000;
      out->text = out->offset ? "main+0x" + std::to_string(out->offset) : "main";
      return true;
    }
  } store;
  ConnectSymbols(&store);
  g_registers.RegisterViewFlags = kViewSymbol;
  char buffer[256];
  auto line = [&](int n) {
    FormatRegisterLine(buffer, sizeof buffer, n);
    return std::string(buffer);
  };
  RegisterWord(5) = 0x80001004;
  RegisterWord(6) = 0x80001000;
  RegisterWord(7) = 0x10;
  EXPECT_TRUE(line(5).ends_with("80001004   main+0x4")) << line(5);
  EXPECT_TRUE(line(6).ends_with(" main")) << line(6);
  EXPECT_TRUE(line(7).ends_with("00000010  ")) << line(7);  // no symbol below the value
  g_registers.RegisterViewFlags = 0;
  EXPECT_TRUE(line(5).ends_with("80001004  ")) << line(5);
  ConnectSymbols(nullptr);
}

TEST_F(RegistersTest, SixtyFourBitListing) {
  g_registers.RegisterViewFlags = kView64Bit;
  RegisterWord(31) = 0x80001234;
  RegisterWord(kWordHigh + 31) = 0xFFFFFFFF;
  RegisterWord(kWordLo) = 2;
  RegisterWord(74) = 1;  // LO's high half
  const std::string printed = test::RunCommands({"R"}).printed;
  const std::string zero = "0000000000000000  ";
  const std::string first = "\n R0      = " + zero + " R1      = " + zero + "\n R2(v0)  = ";
  EXPECT_EQ(printed.substr(0, first.size()), first);
  EXPECT_NE(printed.find("\n R30(fp) = " + zero + " R31(ra) = FFFFFFFF80001234  \n PC      = BFC00000"),
            std::string::npos);
  EXPECT_EQ(printed.substr(printed.rfind('\n')),
            "\n LO      = 0000000100000002   HI      = 0000000000000000");
}

TEST_F(RegistersTest, FpuViewIsTheHostsCopyAndSaysSo) {
  EXPECT_EQ(Cp932ToUtf8(test::RunCommands({"FPU"}).printed), "\n コマンド エラー");  // view off
  g_registers.RegisterViewFlags = kViewFpu;
  auto run = test::RunCommands({"FPU F2=1.5", "FPU F31=-2", "FPU FCR31=01800003", "FPU"});
  EXPECT_NE(run.printed.find(std::string("\n") + NoFpuNote() + "\n F0 = 0.000000e+000"), std::string::npos);
  EXPECT_NE(run.printed.find("\n F2 = 1.500000e+000\n"), std::string::npos);
  EXPECT_NE(run.printed.find("\n F31= -2.000000e+000\n"), std::string::npos);
  EXPECT_NE(run.printed.find("\n FCR31= 01800003  FS:1 C:1 ______ _____ _____ RM=11"), std::string::npos);
  run = test::RunCommands({"FPU D F2=0.25", "FPU D F3=1", "FPU D"});
  EXPECT_NE(run.printed.find("\n F2 = 2.500000000000000e-001\n"), std::string::npos);
  EXPECT_NE(Cp932ToUtf8(run.printed).find(" データ指定が誤りです"), std::string::npos) << "an odd register in double precision";
}

}  // namespace
}  // namespace zl
