// Run control through the whole program: G, T, P, breakpoints, hardware break channels,
// ESC and the target's system calls, on fixture programs built by the cross compiler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/cli/run_session.h"

namespace zl::test {
namespace {

class RunControlTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (!std::filesystem::exists(FixturePath("prog.srec"))) GTEST_SKIP() << "fixtures not built (no cross tools)";
    prog_ = FixtureSymbols(FixturePath("prog.elf"));
  }
  std::string Prog(const std::string& input) { return Session(FixturePath("prog.srec"), input); }
  std::map<std::string, uint32_t> prog_;
};

constexpr size_t kA0 = 4, kA1 = 5, kPc = 32;

TEST_F(RunControlTest, APassCountStopsOnTheThirdPassAndTheSavedTextRestoresTheTable) {
  const std::string body = Hex(prog_["loop_body"]), add = Hex(prog_["add"]);
  const std::string out = Prog("BP " + body + ",3\nBP " + add + ",5,R\nBD 2\nBS\nBC *\nBP\nBL\nBD 3\nG =" +
                               Hex(prog_["_start"]) + "\nBP\n");
  // BS, BC * and BL: the enabled and the disabled entry come back with count and command.
  EXPECT_NE(out.find("\nSave Break Point\n"), std::string::npos) << out;
  EXPECT_EQ(LinesStartingWith(out, " 1  E  " + body).size(), 2u) << out;  // after BL, and at the end
  EXPECT_EQ(LinesStartingWith(out, " 2  D  " + add).size(), 2u) << out;
  EXPECT_NE(out.find(" 2  D  " + add + "          5                 : R"), std::string::npos) << out;
  // BD of an entry that does not exist.
  EXPECT_NE(out.find("指定された設定がありません"), std::string::npos) << out;
  // The stop on the third pass: loop_body(2), reported in the status line.
  EXPECT_NE(out.find("[status] ﾌﾞﾚｰｸ No.= 1"), std::string::npos) << out;
  const std::vector<uint32_t> regs = LastRegisterListing(out);
  ASSERT_EQ(regs.size(), 35u) << out;
  EXPECT_EQ(regs[kPc], prog_["loop_body"]);
  EXPECT_EQ(regs[kA0], 2u);
  // The pass count was used up; the disabled entry never stopped the run.
  EXPECT_NE(out.find(" 1  E  " + body + "          1"), std::string::npos) << out;
}

TEST_F(RunControlTest, APlainGoReturnsAtOnceAndTheStopIsReportedLaterOrByEsc) {
  // No breakpoint: the program spins in done() until ESC.
  const std::string out = Prog("G =" + Hex(prog_["_start"]) + "\n\x1b\nR\n");
  const std::vector<uint32_t> regs = LastRegisterListing(out);
  ASSERT_EQ(regs.size(), 35u) << out;
  EXPECT_EQ(regs[kPc], prog_["done"]);
  EXPECT_EQ(regs[kA0], 45u);  // 0 + 1 + ... + 9
  // The stop has no cause or hit to report (a running notice may have come before it).
  EXPECT_EQ(out.find("[status] ﾌﾞﾚｰｸ"), std::string::npos) << out;
}

TEST_F(RunControlTest, HardwareBreakChannelsStopAtTheAddressAndAtTheStore) {
  // The store of loop_body as objdump shows it.
  const std::string dump = RunTool({"mipsel-linux-gnu-objdump", "-d", FixturePath("prog.elf")}).output;
  const size_t at = dump.find("<loop_body>:");
  ASSERT_NE(at, std::string::npos);
  const size_t sw = dump.find("\tsw\t", at);
  ASSERT_NE(sw, std::string::npos);
  const size_t line = dump.rfind('\n', sw) + 1;
  const uint32_t store = static_cast<uint32_t>(std::stoul(dump.substr(line, dump.find(':', line) - line), nullptr, 16));

  const std::string out = Prog("BH IBP1 " + Hex(prog_["add"]) + "\nG =" + Hex(prog_["_start"]) + "\nR\nBH !IBP1\nBH ABP1 WT " +
                               Hex(prog_["global_store"]) + "\nG\nR\n");
  const size_t second = out.find(">BH !IBP1");
  ASSERT_NE(second, std::string::npos) << out;
  const std::vector<uint32_t> first_stop = LastRegisterListing(out.substr(0, second));
  ASSERT_EQ(first_stop.size(), 35u) << out;
  EXPECT_EQ(first_stop[kPc], prog_["add"]);
  const std::vector<uint32_t> store_stop = LastRegisterListing(out);
  ASSERT_EQ(store_stop.size(), 35u) << out;
  EXPECT_EQ(store_stop[kPc], store);
  // Break causes carry no text: neither stop reports one.
  EXPECT_EQ(out.find("[status]"), std::string::npos) << out;
}

TEST_F(RunControlTest, BreakpointCommandsRefuseBadInput) {
  const std::string out = Prog("BP\nBP zz\nBP 80001000,zz\nBC 1\nG @\nT zz\n");
  EXPECT_NE(out.find("NO E/D Address"), std::string::npos) << out;
  for (const char* text : {"アドレス指定が誤りです", "データ指定が誤りです", "指定された設定がありません"})
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
}

class SystemCallTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (!std::filesystem::exists(FixturePath("sysc.srec"))) GTEST_SKIP() << "fixtures not built (no cross tools)";
    sysc_ = FixtureSymbols(FixturePath("sysc.elf"));
    std::ofstream("in.txt") << "input\n";
  }
  std::map<std::string, uint32_t> sysc_;
};

TEST_F(SystemCallTest, TheProgramPrintsWritesAFileAndItsSeventeenthOpenFails) {
  const std::string out = Session(FixturePath("sysc.srec"), "SYSC " + Hex(sysc_["velda_syscall"]) + "\nSYSC\nBP " +
                                                                Hex(sysc_["done"]) + "\nG =" + Hex(sysc_["_start"]) +
                                                                "\nR\n");
  EXPECT_NE(out.find("SYSTEM CALL = ON Entry Point=" + Hex(sysc_["velda_syscall"])), std::string::npos)
      << out;
  EXPECT_NE(out.find("\nhello\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[status] ﾌﾞﾚｰｸ No.= 1"), std::string::npos) << out;
  const std::vector<uint32_t> regs = LastRegisterListing(out);
  ASSERT_EQ(regs.size(), 35u) << out;
  EXPECT_EQ(regs[kPc], sysc_["done"]);
  EXPECT_EQ(regs[kA0], 0xFFFFFFFFu);  // the 17th open
  EXPECT_EQ(regs[kA1], 16u);
  std::ifstream written("out.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), std::string("ZL\0\xFF\r\nx", 7));
}

TEST_F(SystemCallTest, TheEntryMustHoldANopAndOffSwitchesTheServiceOff) {
  const std::string out =
      Session(FixturePath("sysc.srec"), "SYSC " + Hex(sysc_["sys_call"]) + "\nSYSC " + Hex(sysc_["velda_syscall"]) +
                                            "\nSYSC OFF\nSYSC\n");
  EXPECT_NE(out.find("アドレス指定が誤りです"), std::string::npos) << out;
  EXPECT_NE(out.find("SYSTEM CALL = OFF"), std::string::npos) << out;
}

// A load keeps the breakpoints only as saved text, switches off the hardware break
// channels and moves the system-call entry to the program's velda_syscall; a load of a
// file that is not there leaves the service as it was.
TEST_F(SystemCallTest, ALoadClearsTheBreaksAndTheEntryFollowsVeldaSyscall) {
  const std::string main = Hex(sysc_["main"]), done = Hex(sysc_["done"]), entry = Hex(sysc_["velda_syscall"]);
  const std::string out = Session("", "BP " + main + "\nBP " + done + "\nBD 2\nBH IBP1 " + main + "\nL " +
                                          FixturePath("sysc.elf") + "\nBP\nBH\nSYSC\nBL\nBD 1\nBE 2\nG =" +
                                          Hex(sysc_["_start"]) + "\nR\nL nosuch\nSYSC\n");
  EXPECT_NE(out.find("[status] Sysc ON：velda_syscallを登録しました"), std::string::npos) << out;
  EXPECT_NE(out.find(">SYSC\nSYSTEM CALL = ON Entry Point=" + entry + "\n"), std::string::npos) << out;
  // The listing after the load is empty; BL brings both entries back, once each.
  EXPECT_NE(out.find(">BP\nNO E/D Address        Pass                  Command\n>BH"), std::string::npos) << out;
  EXPECT_EQ(LinesStartingWith(out, " 1  E  " + main).size(), 1u) << out;
  EXPECT_EQ(LinesStartingWith(out, " 2  D  " + done).size(), 1u) << out;
  EXPECT_NE(out.find("\nIBP1 Disable\n"), std::string::npos) << out;
  // The program's system calls are served through the entry the load set.
  EXPECT_NE(out.find("\nhello\n"), std::string::npos) << out;
  const std::vector<uint32_t> regs = LastRegisterListing(out);
  ASSERT_EQ(regs.size(), 35u) << out;
  EXPECT_EQ(regs[kPc], sysc_["done"]);
  EXPECT_NE(out.find("nosuch.out\nError\n 指定ファイルがありません\n>SYSC\nSYSTEM CALL = ON Entry Point=" + entry + "\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace zl::test
