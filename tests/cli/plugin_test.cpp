// The debugging plug-in (tests/fixtures/plugin): where zelmaro-cli looks for it, the
// notices it gets and the services it calls, on a fixture program in the simulated target.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/plugin_api.h"
#include "engine/plugin_host.h"
#include "engine/ports.h"
#include "engine/settings.h"
#include "symbolic/code_pane_service.h"
#include "symbolic/plugin_services.h"
#include "target/registers.h"
#include "tests/cli/run_session.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

fs::path PluginFolder() {
  return fs::path(ZL_TEST_BINARY_DIR) / "tests/fixtures/plugin";
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program folder (bin/) holding a copy of zelmaro-cli, a working folder (work/) with the
// configuration file and the fixture program; the plug-in's log is log.txt beside them.
class PluginProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(FixturePath("prog.elf"))) GTEST_SKIP() << "fixtures not built (no cross tools)";
    root_ = fs::temp_directory_path() /
            ("zl_plugin_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
             std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "work");
    fs::copy_file(ZL_CLI_PATH, root_ / "bin/zelmaro-cli");
    fs::copy_file(FixturePath("prog.elf"), root_ / "work/prog.elf");
    std::ofstream(root_ / "work/ZLXQM32X.CFG") << "; every address is valid\n";
    start_ = Hex(FixtureSymbols(FixturePath("prog.elf"))["_start"]);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the program copy in work/ with the lines; the console text.
  std::string Run(const std::string& input, const std::string& options = "",
                  const std::string& env = "", int expected_status = 0) {
    std::ofstream(root_ / "work/input.txt") << input;
    const std::string command =
        "cd '" + (root_ / "work").string() + "' && env ZL_TEST_PLUGIN_LOG='" + Log().string() +
        "' " + env + " ./../bin/zelmaro-cli --input input.txt " + options + " > output.txt 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), expected_status);
    return ReadText(root_ / "work/output.txt");
  }
  fs::path Log() const { return root_ / "log.txt"; }

  fs::path root_;
  std::string start_;
};

// The PC as the plug-in notes it.
std::string NotedPc(uint32_t pc) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", pc);
  return text;
}

TEST_F(PluginProgramTest, BesideTheProgramItIsToldEveryStatusAndReadsInsideANoticeWhileTheTargetStands) {
  fs::copy_file(PluginFolder() / "qexdbg.so", root_ / "bin/qexdbg.so");
  const std::string out = Run("_LO=11223344\n_HI=55667788\nLP prog.elf\n_PC=" + start_ + "\nT\n");
  // The load's notice comes as it starts, the step's before and after it. Inside each the
  // services that change the target or run it refuse (the engine runs): the PC is not
  // written, the target not started; the PC and memory are read while the target stands (at
  // the reset vector before the load; after the step one instruction behind _start, where
  // the start-up code calls main).
  const uint32_t start = static_cast<uint32_t>(std::stoul(start_, nullptr, 16));
  const uint32_t jal_main = 0x0C000000u | ((FixtureSymbols(FixturePath("prog.elf"))["main"] & 0x0FFFFFFFu) >> 2);
  EXPECT_EQ(ReadText(Log()),
            "init 0 0\n"
            "notice 80 read-pc=0:bfc00000 read-mem=0:00000000 write-pc=402 go=402\n"
            "notice 4 read-pc=402 read-mem=402 write-pc=402 go=402\n"
            "notice 104 read-pc=0:" + NotedPc(start + 4) + " read-mem=0:" + NotedPc(jal_main) +
                " write-pc=402 go=402\n"
            "exit r33=11223344/0 r34=55667788/0 r40=300 s30=1000\n")
      << out;
  EXPECT_EQ(out.find("[box"), std::string::npos) << out;
}

// A plug-in that ends the process in its exit function: the engine's state file (here the
// command history) was written before.
TEST_F(PluginProgramTest, APlugInThatFailsInItsExitLeavesTheStateFileWritten) {
  fs::copy_file(PluginFolder() / "qexdbg.so", root_ / "bin/qexdbg.so");
  const std::string out = Run("PF 'kept in the history'\n", "", "ZL_TEST_PLUGIN_CRASH_AT_EXIT=1", 128 + SIGABRT);
  EXPECT_NE(ReadText(Log()).find("\nexit r33="), std::string::npos) << out;  // it did fail there
  EXPECT_NE(ReadText(root_ / "work/ZLXQM32X.DAT").find("PF 'kept in the history'"), std::string::npos) << out;
}

TEST_F(PluginProgramTest, InTheWorkingFolderOrOnTheLibraryPathItIsNotLoaded) {
  fs::copy_file(PluginFolder() / "qexdbg.so", root_ / "work/qexdbg.so");
  const std::string out = Run("_PC=" + start_ + "\nT\n", "", "LD_LIBRARY_PATH=.");
  EXPECT_FALSE(fs::exists(Log())) << ReadText(Log());
  EXPECT_EQ(out.find("[box"), std::string::npos) << out;
}

TEST_F(PluginProgramTest, TheOptionNamesTheLibraryInAnyFolder) {
  fs::copy_file(PluginFolder() / "qexdbg.so", root_ / "work/mine.so");
  // Relative to the working folder, as the user wrote it; nothing beside the program.
  Run("LP prog.elf\n", "-PLGmine.so");
  EXPECT_EQ(ReadText(Log()).substr(0, 19), "init 0 0\nnotice 80 ");
}

TEST_F(PluginProgramTest, ALibraryThatCannotBeKeptIsNamedInABoxAndNeverCalled) {
  struct Case {
    const char* what;
    fs::path library;
    const char* env;
    const char* reason;  // a word of the box's text
    const char* log;     // what the plug-in noted
  };
  std::ofstream(root_ / "work/text.so") << "not a library\n";
  const Case cases[] = {
      {"lacks QexNtcStsChg", PluginFolder() / "lacking/qexdbg.so", "", "QexNtcStsChg", ""},
      {"is no shared object", root_ / "work/text.so", "", "text.so", ""},
      {"is not there", root_ / "work/none.so", "", "No such file", ""},
      {"refuses in QexInit", PluginFolder() / "qexdbg.so", "ZL_TEST_PLUGIN_REFUSE=1", "QexInit = 5",
       "init refused\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Log());
    const std::string out = Run("_PC=" + start_ + "\nT\nR\n", "-PLG" + c.library.string(), c.env);
    const size_t box = out.find("[box ZELMARO ERROR] デバッグ プラグインを組み込めません");
    ASSERT_NE(box, std::string::npos) << out;
    EXPECT_NE(out.find(c.reason, box), std::string::npos) << out;
    EXPECT_EQ(ReadText(Log()), c.log);                         // no notice, no exit
    EXPECT_NE(out.find("    PC:"), std::string::npos) << out;  // the session went on
  }
}

// Without an engine that waits for a command, reads are served and requests refused; after
// unloading, every entry is a stub that answers -1.
TEST_F(PluginProgramTest, OutsideTheEngineAndAfterUnloading) {
  ResetAllState();
  ::setenv("ZL_TEST_PLUGIN_LOG", Log().c_str(), 1);
  std::string error;
  ASSERT_EQ(
      LoadPlugin((PluginFolder() / "qexdbg.so").string(), nullptr, PluginServiceTable(), &error), 0)
      << error;
  EXPECT_EQ(NotifyPlugin(kPluginTargetStopped), 0);
  UnloadPlugin();
  EXPECT_FALSE(PluginLoaded());
  EXPECT_EQ(NotifyPlugin(kPluginTargetStopped), -1);
  UnloadPlugin();  // a second time: nothing to call
  ::unsetenv("ZL_TEST_PLUGIN_LOG");
  EXPECT_EQ(ReadText(Log()),
            "init 0 0\n"
            "notice 104 read-pc=0:00000000 read-mem=201 write-pc=402 go=402\n"
            "exit r33=0/0 r34=0/0 r40=300 s30=1000\n");
}

// The code pane with its PC placing noted.
class NotingCodePane : public CodePaneService {
 public:
  void ShowCodeAtPc() override { shown_pcs.push_back(GetTargetPc()); }
  std::vector<uint32_t> shown_pcs;
};

class PluginServicesTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (!fs::exists(FixturePath("prog.elf"))) GTEST_SKIP() << "fixtures not built (no cross tools)";
    fs::copy_file(FixturePath("prog.elf"), "prog.elf");
    symbols_ = FixtureSymbols(FixturePath("prog.elf"));
  }

  // Runs the script with the test plug-in named by the option; the console text.
  std::string RunScript(ScriptBuffer& script) {
    ResetAllState();
    probetest::ResetAll();
    probetest::SetDeterministic(true);
    g_settings.StartupText = "-PLG" + (PluginFolder() / "qexdbg.so").string();
    std::istream in(&script);
    std::ostringstream out;
    HostOptions options;
    options.open_probe = true;
    HeadlessHost host(in, out, options);
    host.Run(CoreMain);
    return out.str();
  }

  // The services as the plug-in was handed them.
  static const QexServiceTable& Services() {
    void* library = dlopen((PluginFolder() / "qexdbg.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(library, nullptr);
    auto get = reinterpret_cast<const QexServiceTable* (*)()>(dlsym(library, "TestPluginServices"));
    const QexServiceTable* table = get ? get() : nullptr;
    dlclose(library);
    EXPECT_NE(table, nullptr);
    return *table;
  }

  std::map<std::string, uint32_t> symbols_;
};

// The bytes of the dump line at address: its first count hexadecimal columns.
std::vector<uint32_t> DumpBytes(const std::string& out, uint32_t address, size_t count) {
  std::vector<uint32_t> bytes;
  const std::vector<std::string> lines = LinesStartingWith(out, Hex(address) + "  ");
  if (lines.empty()) return bytes;
  std::istringstream words(lines.back().substr(10));
  std::string w;
  while (bytes.size() < count && words >> w)
    bytes.push_back(static_cast<uint32_t>(std::stoul(w, nullptr, 16)));
  return bytes;
}

TEST_F(PluginServicesTest, MemoryAndRegistersAgreeWithTheCommandsAndAPcWriteShowsTheCodeThere) {
  const uint32_t main = symbols_["main"];
  constexpr uint32_t kScratch = 0x80003000;
  const uint32_t new_pc = symbols_["add"];
  NotingCodePane noting;
  uint8_t read[16] = {};
  ScriptBuffer script;
  script.Line("L prog.elf");
  script.Line("_LO=11223344");
  script.Line("_HI=55667788");
  script.Call([&] {
    ConnectCodePane(&noting);
    const QexServiceTable& s = Services();
    uint16_t busy = 9, n = 0;
    EXPECT_EQ(s.IsBusy(&busy), 0u);
    EXPECT_EQ(busy, 0u);
    EXPECT_EQ(s.ReadMemory(main, 16, &n, read), 0u);
    EXPECT_EQ(n, 16u);
    const uint8_t word[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_EQ(s.WriteMemory(kScratch, 4, word, &n), 0u);
    EXPECT_EQ(n, 4u);
    // Register numbers: LO before HI; nothing between 35 and 63 or above 95.
    struct {
      uint32_t reg, status, value;
    } const registers[] = {
        {33, 0, 0x11223344}, {34, 0, 0x55667788}, {40, 0x300, 0}, {96, 0x300, 0}};
    for (const auto& r : registers) {
      uint32_t value = 0;
      EXPECT_EQ(s.ReadRegister(r.reg, &value), r.status) << r.reg;
      if (r.status == 0) {
        EXPECT_EQ(value, r.value) << r.reg;
      }
    }
    EXPECT_EQ(s.WriteRegister(40, 1), 0x300u);
    EXPECT_EQ(s.WriteRegister(0, 1), 0x302u);  // R0 stays zero
    // CP0 registers go to the target at once: COMPARE (11) reads back what was written.
    uint32_t compare = 0;
    EXPECT_EQ(s.WriteRegister(QEX_REG_CP0 + 11, 0x12345), 0u);
    EXPECT_EQ(s.ReadRegister(QEX_REG_CP0 + 11, &compare), 0u);
    EXPECT_EQ(compare, 0x12345u);
    EXPECT_EQ(s.Unsupported17(), 0x1000u);
    EXPECT_EQ(s.Unsupported[30 - 22](), 0x1000u);
    EXPECT_EQ(s.WriteRegister(QEX_REG_PC, new_pc), 0u);
    EXPECT_EQ(g_plugin.request.code, kPluginRequestNone);  // carried out at once
    // The status report is a notice given while the engine carries out the request: the
    // services called inside it read (the new PC), but do not write or run; the engine is
    // not resumed from there.
    ::setenv("ZL_TEST_PLUGIN_LOG", "notices.txt", 1);
    EXPECT_EQ(s.StatusReport(), 0u);
    ::unsetenv("ZL_TEST_PLUGIN_LOG");
    const std::string noted = ReadText("notices.txt");
    const std::string head = "notice 104 read-pc=0:" + NotedPc(new_pc) + " read-mem=0:";
    EXPECT_EQ(noted.substr(0, head.size()), head) << noted;
    EXPECT_EQ(noted.substr(head.size() + 8), " write-pc=402 go=402\n") << noted;
    EXPECT_EQ(s.SetBreakpoint(new_pc), 0u);
    EXPECT_EQ(s.SetBreakpoint(main), 0u);
    EXPECT_EQ(s.DeleteBreakpoint(new_pc), 0u);
  });
  script.Line("BP");
  script.Line("CP0 11");
  script.Call([&] {
    // The command waits for a new value: reads are served, requests refused.
    const QexServiceTable& s = Services();
    uint16_t busy = 0;
    uint32_t value = 0;
    EXPECT_EQ(s.IsBusy(&busy), 0u);
    EXPECT_EQ(busy, 1u);
    EXPECT_EQ(s.ReadRegister(QEX_REG_CP0 + 11, &value), 0u);
    EXPECT_EQ(s.Go(), 0x402u);
    EXPECT_EQ(s.WriteRegister(QEX_REG_PC, 0), 0x402u);
  });
  script.Line(".");
  script.Line("D " + Hex(main) + "," + Hex(main + 15));
  script.Line("D " + Hex(kScratch) + "," + Hex(kScratch + 3));
  script.Line("R");
  const std::string out = RunScript(script);
  EXPECT_EQ(DumpBytes(out, main, 16), std::vector<uint32_t>(read, read + 16)) << out;
  EXPECT_EQ(DumpBytes(out, kScratch, 4), (std::vector<uint32_t>{0xDE, 0xAD, 0xBE, 0xEF})) << out;
  const std::vector<uint32_t> regs = LastRegisterListing(out);
  ASSERT_EQ(regs.size(), 35u) << out;
  EXPECT_EQ(regs[32], new_pc);
  EXPECT_EQ(noting.shown_pcs, std::vector<uint32_t>{new_pc});
  EXPECT_NE(out.find("COMPARE = 00012345"), std::string::npos) << out;
  // The breakpoints set and deleted through the services, as BP lists them.
  const size_t bp = out.rfind(">BP");
  const std::string listing = out.substr(bp, out.find("\n>", bp) - bp);
  EXPECT_EQ(LinesStartingWith(listing, " 1  E  " + Hex(main)).size(), 1u) << out;
  EXPECT_EQ(listing.find(Hex(new_pc)), std::string::npos) << out;
}

// The [code] blocks of the console text, each as its title line and its rows.
std::vector<std::vector<std::string>> CodeBlocks(const std::string& out) {
  std::vector<std::vector<std::string>> blocks;
  std::istringstream lines(out);
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    const bool code = line.rfind("[code]", 0) == 0;
    if (code && !inside) blocks.emplace_back();
    if (code) blocks.back().push_back(line);
    inside = code;
  }
  return blocks;
}

// The line number of a source row of a [code] block, 0 for another row.
uint32_t SourceRowLine(const std::string& row) {
  std::istringstream cells(row.substr(7));
  uint32_t n = 0;
  char bar = 0;
  return cells >> n >> bar && bar == '|' ? n : 0;
}

// Requests 1 and 2 and a PC write show their place in the pane: the source line (where
// addr2line puts an address) near the middle of the rows, the address (nm) on the top row,
// the new PC on the marked row.
TEST_F(PluginServicesTest, ShowingALineAnAddressAndANewPcPlacesThePane) {
  const uint32_t main = symbols_["main"];
  const uint32_t add = symbols_["add"];
  const uint32_t new_pc = add + 4;
  const std::string where =
      RunTool({"mipsel-linux-gnu-addr2line", "-e", FixturePath("prog.elf"), Hex(main)}).output;
  const uint32_t line = static_cast<uint32_t>(std::stoul(where.substr(where.rfind(':') + 1)));
  fs::copy_file(where.substr(0, where.rfind(':')), "prog.c");
  const std::string add_where =
      RunTool({"mipsel-linux-gnu-addr2line", "-e", FixturePath("prog.elf"), Hex(add)}).output;
  const uint32_t add_line =
      static_cast<uint32_t>(std::stoul(add_where.substr(add_where.rfind(':') + 1)));
  ScriptBuffer script;
  script.Line("L prog.elf");
  script.Line("U " + Hex(add));  // disassembly: the request switches to source
  script.Call([&] { EXPECT_EQ(Services().ShowSourceAt(main), 0u); });
  script.Line("_R5=1");
  script.Call([&] {
    EXPECT_EQ(Services().ShowSourceAt(0x80003000), 0x500u);  // past the program
    EXPECT_EQ(Services().ShowCodeAt(add), 0u);
  });
  script.Line("_R5=2");
  script.Call([&] { EXPECT_EQ(Services().WriteRegister(QEX_REG_PC, new_pc), 0u); });
  script.Line("_R5=3");
  const std::string out = RunScript(script);
  const std::vector<std::vector<std::string>> blocks = CodeBlocks(out);
  ASSERT_GE(blocks.size(), 4u) << out;
  const std::vector<std::string>& source = blocks[blocks.size() - 3];
  const std::vector<std::string>& code = blocks[blocks.size() - 2];
  const std::vector<std::string>& pc = blocks.back();

  // Source mode, the line centred: the pane starts half its rows above it (at line 1 at
  // the latest). A disassembly block shows every row of the pane.
  ASSERT_GE(source.size(), 2u) << out;
  EXPECT_EQ(source[0], "[code] PROG.C") << out;
  const uint32_t rows = static_cast<uint32_t>(code.size() - 1);
  EXPECT_EQ(SourceRowLine(source[1]), line > rows / 2 ? line - rows / 2 : 1) << out;
  const auto at = std::find_if(source.begin() + 1, source.end(),
                               [&](const std::string& r) { return SourceRowLine(r) == line; });
  ASSERT_NE(at, source.end()) << out;
  EXPECT_NE(at->find("int main(void)"), std::string::npos) << out;

  // Disassembly from the address: a label row for the symbol, its source line, then its
  // first instruction.
  ASSERT_GE(code.size(), 4u) << out;
  EXPECT_EQ(code[0], "[code] add") << out;
  EXPECT_EQ(code[1].substr(7), "add:") << out;
  EXPECT_EQ(SourceRowLine(code[2]), add_line) << out;
  EXPECT_EQ(code[3].substr(7, 9), Hex(add) + " ") << out;

  // The PC row is the new PC's.
  const std::vector<std::string> marked = LinesStartingWith(out.substr(out.rfind(pc[0])), "[code]>");
  ASSERT_EQ(marked.size(), 1u) << out;
  EXPECT_EQ(marked[0].substr(7, 9), Hex(new_pc) + " ") << out;
}

TEST_F(PluginServicesTest, TraceStepsOneInstructionAndGoLeavesTheTargetRunning) {
  const uint32_t start = symbols_["_start"];
  ScriptBuffer script;
  script.Line("L prog.elf");
  script.Line("_PC=" + Hex(start));
  script.Call([&] {
    EXPECT_EQ(Services().Trace(), 0u);
    EXPECT_EQ(GetTargetPc(), start + 4);
    EXPECT_EQ(Services().Go(), 0u);
    EXPECT_TRUE(Target().IsRunning());
    uint16_t busy = 0;
    EXPECT_EQ(Services().IsBusy(&busy), 0u);
    EXPECT_EQ(busy, 0u);  // the engine waits for a command while the target runs
    uint32_t pc = 0;
    EXPECT_EQ(Services().ReadRegister(QEX_REG_PC, &pc), 0x402u);  // known at the stop only
    // A request while the target runs is carried out whole before the service returns.
    EXPECT_EQ(Services().ShowCodeAt(start), 0u);
    EXPECT_EQ(g_plugin.request.code, kPluginRequestNone);
  });
  script.Line("\x1b");
  script.Line("R");
  const std::string out = RunScript(script);
  const std::vector<uint32_t> regs = LastRegisterListing(out);
  ASSERT_EQ(regs.size(), 35u) << out;
  EXPECT_EQ(regs[32], symbols_["done"]) << out;
}

TEST_F(PluginServicesTest, SymbolsAndLinesAgreeWithBinutilsAndNamesAreCutToTheBuffer) {
  const uint32_t main = symbols_["main"];
  // addr2line: "…/prog.c:<line>" of main's first address.
  const std::string where =
      RunTool({"mipsel-linux-gnu-addr2line", "-e", FixturePath("prog.elf"), Hex(main)}).output;
  const std::string file = where.substr(0, where.rfind(':'));
  const uint32_t line = static_cast<uint32_t>(std::stoul(where.substr(where.rfind(':') + 1)));
  ScriptBuffer script;
  script.Line("L prog.elf");
  script.Call([&] {
    const QexServiceTable& s = Services();
    uint32_t value = 0, offset = 0;
    EXPECT_EQ(s.SymbolValue("main", &value), 0u);
    EXPECT_EQ(value, main);
    EXPECT_EQ(s.SymbolValue("no_such_symbol", &value), 0x501u);
    char name[QEX_NAME_SIZE];
    EXPECT_EQ(s.SymbolAt(main + 4, name, sizeof name, &offset), 0u);
    EXPECT_STREQ(name, "main");
    EXPECT_EQ(offset, 4u);
    char small[3] = {'x', 'x', 'x'};
    EXPECT_EQ(s.SymbolAt(main + 4, small, sizeof small, &offset), 0u);
    EXPECT_STREQ(small, "ma");
    char source[QEX_FILE_SIZE], function[QEX_NAME_SIZE];
    uint16_t at_line = 0;
    EXPECT_EQ(s.LineAt(main, source, sizeof source, function, sizeof function, &at_line), 0u);
    // The store keeps module names as the loader made them (upper case).
    EXPECT_TRUE(
        strcasecmp(fs::path(source).filename().c_str(), fs::path(file).filename().c_str()) == 0)
        << source;
    EXPECT_EQ(at_line, line);
    EXPECT_STREQ(function, "main");
    EXPECT_EQ(s.LineAt(main + 2, source, sizeof source, function, sizeof function, &at_line),
              0x501u);
  });
  RunScript(script);
}

}  // namespace
}  // namespace zl::test
