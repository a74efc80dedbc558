// The Register, Stack and Back-trace windows against gdb on QEMU's 4Kc (Malta board; gdb
// loads the program into its RAM): stopped in the leaf of the frames fixture's call chain,
// the Register window's R0-R31, PC, HI and LO are gdb's "info registers" (k0 and k1 aside:
// the boards' exception code differs), the Back-trace window's frames are gdb's "bt" and
// the Stack window's words are gdb's "x/128wx $sp".
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "tests/windows/window_harness.h"
#include "windows/register_windows.h"

namespace zl::win::test {
namespace {

const std::string kFixtures = ZL_FRAME_FIXTURES;

// Returns what the shell command writes to its standard output. The exit status from pclose is
// dropped and a failed popen gives an empty string, so callers judge success by the text alone.
std::string Run(const std::string& command) {
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The shell's "command -v" prints something when it finds the name and nothing otherwise, so a
// non-empty answer means the tool is there.
bool HaveTool(const std::string& name) { return Run("command -v " + name + " 2>/dev/null").size() > 0; }

std::string Upper(std::string s) {
  // The cast to unsigned char comes first because toupper is undefined for a negative char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// What AskGdb parsed, with the raw gdb text kept in output so that a failed assertion can print
// it.
struct GdbView {
  std::map<std::string, std::string> registers;   // "R4", "PC", "HI", "LO" → 8 upper-case digits
  std::vector<std::pair<std::string, std::string>> frames;  // {function, address}, innermost first
  std::vector<std::string> stack;                 // 128 words from the SP
  std::string output;
};

// gdb's answers to the commands, the program loaded into QEMU's RAM and started at _start.
std::string AskGdbOnQemu(const std::string& elf, bool big, const std::string& commands) {
  // The directory is deleted with this object, so it has to outlive the Run call below: gdb reads
  // ask.gdb from it and QEMU reads zero.bin.
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  WriteFile(QString::fromStdString(d + "/zero.bin"), std::string(4, '\0'));
  const std::string qemu = big ? "qemu-system-mips" : "qemu-system-mipsel";
  // gdb starts QEMU as its own child and talks to it over a pipe, so no port is needed; monitor
  // and serial are off because that pipe is QEMU's standard input and output. -S holds the CPU
  // until the program is loaded and the PC set. The caller's commands must end with a newline,
  // since "kill" is appended directly.
  WriteFile(QString::fromStdString(d + "/ask.gdb"),
            "set pagination off\nset confirm off\ntarget remote | exec " + qemu +
                " -M malta -cpu 4Kc -m 64 -display none -monitor none -serial none -nodefaults -bios '" + d +
                "/zero.bin' -gdb stdio -S\nload\nset $pc = _start\n" + commands + "kill\nquit\n");
  // The timeout ends a run that never reaches its breakpoint, and 2>&1 puts gdb's error messages
  // into the text the assertions print.
  return Run("timeout 60 gdb-multiarch -batch -nx -x '" + d + "/ask.gdb' '" + elf + "' 2>&1");
}

// A window's layout line of the project file.
std::string LayoutLine(const char* key, int left, int order) {
  // For example, "Stack Window" with left 420 and order 3 starts "Stack
  // Window=[420,0,840,600],0,3": a place 420 wide, with the 0 after it opening the window
  // unminimised.
  return std::string(key) + "=[" + std::to_string(left) + ",0," + std::to_string(left + 420) + ",600],0," +
         std::to_string(order) + ",[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n";
}

// Sorts gdb's text line by line into registers, frames and stack words; the first pattern that
// fits a line takes it. Text that fits none is skipped, so missing answers show up as short
// containers, which the test checks before using them.
GdbView AskGdb(const std::string& elf, bool big) {
  GdbView v;
  v.output = AskGdbOnQemu(elf, big, "break leaf\ncontinue\ninfo registers\nbt\nx/128wx $sp\n");
  std::istringstream lines(v.output);
  std::string line, header;
  const std::regex row(R"(^ R(\d+)\s+((?:[0-9a-f]{8}\s*){8}))"), frame(R"(^#\d+\s+(?:(0x[0-9a-f]+) in )?(\w+) )"),
      words(R"(^0x[0-9a-f]+:\s+(.*)$)");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_search(line, m, row)) {
      std::istringstream values(m[2].str());
      std::string value;
      // The row's own number starts the count: the row beginning " R8" fills R8 to R15.
      for (int r = std::stoi(m[1].str()); values >> value; ++r) v.registers["R" + std::to_string(r)] = Upper(value);
    } else if (header.find(" pc") != std::string::npos && header.find(" hi") != std::string::npos) {
      // The special registers come as a line of names above a line of values, so the previous line
      // supplies the names and the two are paired by position. Upper-casing turns "pc" into the
      // key "PC".
      std::istringstream names(header), values(line);
      std::string name, value;
      while (names >> name && values >> value) v.registers[Upper(name)] = Upper(value);
    } else if (std::regex_search(line, m, frame)) {
      // gdb leaves out the address of a frame stopped at the start of a source line, as the
      // innermost one can be; its address then stays empty.
      v.frames.push_back({m[2].str(), m[1].matched ? Upper(m[1].str().substr(2)) : std::string()});
    } else if (std::regex_search(line, m, words)) {
      std::istringstream values(m[1].str());
      std::string value;
      while (values >> value) v.stack.push_back(Upper(value.substr(2)));
    }
    // Kept for the next pass, where this line may prove to be the names above a line of values.
    header = line;
  }
  return v;
}

// A test name of a build: "gcc-O0-el" as "gcc_O0_el".
std::string BuildName(const ::testing::TestParamInfo<std::string>& info) {
  // Googletest accepts only letters, digits and underscores in a parameterised test's name, so the
  // dashes have to go.
  std::string n = info.param;
  for (char& c : n)
    if (c == '-') c = '_';
  return n;
}

// Runs once per build name, which gives both the program's path and its byte order. Start is
// separate from SetUp so that a derived fixture can check and open another program.
class DataWindowsVsQemu : public WindowTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override { Start(kFixtures + "/" + GetParam() + ".elf"); }

  void Start(const std::string& elf) {
    elf_ = elf;
    // "gcc-O2-eb" and "gcc-eb" are big-endian; "gcc-O0-el" and plain "gcc" count as little-endian.
    big_ = GetParam().ends_with("eb");
    if (!std::filesystem::exists(elf_)) GTEST_SKIP() << GetParam() << " not built";
    if (!HaveTool("gdb-multiarch") || !HaveTool(big_ ? "qemu-system-mips" : "qemu-system-mipsel"))
      GTEST_SKIP() << "QEMU or gdb-multiarch missing";
    WindowTest::SetUp();
  }

  // Takes a line of the whole list, moves the cursor there so that it is in view, then formats the
  // cursor's row. An index past the end stops when CursorDown fails. The text is copied out of the
  // shared g_line, which the next FormatLine overwrites, and keeps its trailing blanks.
  static std::string RowText(TListWindow* w, uint32_t index) {
    while (w->cursor_line() < index && w->CursorDown()) {}
    while (w->cursor_line() > index) w->CursorUp();
    int length = w->FormatLine(w->cursor_row());
    return std::string(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length));
  }

  std::string elf_;
  bool big_ = false;
};

TEST_P(DataWindowsVsQemu, RegistersFramesAndStackWordsAreGdbs) {
  const GdbView gdb = AskGdb(elf_, big_);
  ASSERT_EQ(gdb.registers.count("PC"), 1u) << gdb.output;
  ASSERT_GE(gdb.frames.size(), 5u) << gdb.output;
  ASSERT_EQ(gdb.stack.size(), 128u) << gdb.output;
  if (big_) {
    WriteFile(QStringLiteral("eb.board"), "endian big\n");
    ::setenv("ZLPROBE_BOARD", "eb.board", 1);
  }
  WriteFile(QStringLiteral("ZLXQM32X.CFG"), "; every address is valid\n");
  Open("-XG -B40000", QSize(600, 300),
       LayoutLine("Register Window", 0, 2) + LayoutLine("Stack Window", 420, 3) +
           LayoutLine("Back Trace Window", 840, 5));
  ::unsetenv("ZLPROBE_BOARD");
  Command(QString::fromStdString("L " + elf_));
  // Runs to gdb's own PC, not to the name leaf: gdb's breakpoint on a function lies behind its
  // prologue, where the SP and registers can already differ from those at the entry.
  Command(QString::fromStdString("G " + gdb.registers.at("PC")));
  // The bound turns a program that never stops into a failed assertion instead of a hang.
  for (int i = 0; i < 2000 && host::TargetRunning(); ++i) Tick();
  ASSERT_FALSE(host::TargetRunning());
  RefreshDataWindows();

  // Register window: each line's first word after its name.
  auto* regs = dynamic_cast<TRegWindow*>(WindowOf(kRegisterWindow));
  ASSERT_NE(regs, nullptr);
  std::map<std::string, std::string> shown;
  const std::regex named(R"(^\s*(R\d+|PC|HI|LO)\b\S*\s+([0-9A-F]{8}))");
  for (uint32_t i = 0; i < regs->line_count(); ++i) {
    std::smatch m;
    const std::string text = RowText(regs, i);
    // The first row for a name wins, so a later row that starts alike cannot replace its value.
    if (std::regex_search(text, m, named) && !shown.count(m[1].str())) shown[m[1].str()] = m[2].str();
  }
  // 32 general registers plus PC, HI and LO.
  EXPECT_GE(shown.size(), 35u);
  for (const char* name : {"PC", "HI", "LO"}) EXPECT_EQ(shown[name], gdb.registers.at(name)) << name;
  for (int r = 0; r < 32; ++r) {
    if (r == 26 || r == 27) continue;
    const std::string name = "R" + std::to_string(r);
    EXPECT_EQ(shown[name], gdb.registers.at(name)) << name;
  }

  // Back-trace window with its address word: gdb's frames and return addresses.
  auto* bt = dynamic_cast<TBtraceWindow*>(WindowOf(kBacktraceWindow));
  ASSERT_NE(bt, nullptr);
  bt->ExecuteCommand(kCmdBtAddress);
  ASSERT_EQ(bt->line_count(), gdb.frames.size());
  // A row such as " 8002020C main+24()" yields "8002020C" and "main"; the offset and arguments are
  // left out, as gdb's side holds the bare function name.
  const std::regex frame(R"(^ ([0-9A-F]{8}) (\w+))");
  for (uint32_t i = 0; i < bt->line_count(); ++i) {
    std::smatch m;
    const std::string text = RowText(bt, i);
    ASSERT_TRUE(std::regex_search(text, m, frame)) << text;
    EXPECT_EQ(m[2].str(), gdb.frames[i].first) << i;
    if (i > 0) {
      EXPECT_EQ(m[1].str(), gdb.frames[i].second) << i;
    }
  }

  // Stack window: the 128 words.
  auto* stack = dynamic_cast<TStackWindow*>(WindowOf(kStackWindow));
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->line_count(), 128u);
  for (uint32_t i = 0; i < 128; ++i) {
    const std::string text = RowText(stack, i);
    // In a row such as " SP+  4 : 0000000A" the word fills columns 10 to 17, so a shorter row has
    // no complete word to compare.
    ASSERT_GE(text.size(), 18u) << i;
    EXPECT_EQ(text.substr(10, 8), gdb.stack[i]) << i << ": " << text;
  }
  services_.answers = {shell::BoxAnswer::kOk};
  frame_->close();
}

INSTANTIATE_TEST_SUITE_P(Builds, DataWindowsVsQemu, ::testing::Values("gcc-O0-el", "gcc-O2-eb", "clang-O0-el"),
                         BuildName);

// The labels of the Stack and Register windows against gdb's, stopped in the third call
// of labels_a.c's static fact: each stack word that gdb's "x/64a $sp" names (by the
// function holding it, not by the linker's marker at its address) the Stack window names
// alike, gdb's decimal offset in hexadecimal; a word gdb leaves bare stays bare; the
// Register window's symbol column names ra as gdb's "info symbol $ra".
struct GdbLabels {
  std::string pc;                                          // 8 upper-case digits
  std::vector<std::pair<std::string, std::string>> words;  // word, label ("" none)
  std::string ra_label;
  std::string output;
};

// "name + 68" (gdb's decimal offset) as "name+44".
std::string HexOffsetLabel(const std::string& name, const std::string& decimal) {
  if (decimal.empty() || decimal == "0") return name;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "+%X", static_cast<unsigned>(std::stoul(decimal)));
  return name + buffer;
}

// Three continues reach the third hit of the breakpoint. The PC is the first value printed in the
// session, which is why its line is recognised by "$1".
GdbLabels AskGdbLabels(const std::string& elf, bool big) {
  GdbLabels g;
  g.output = AskGdbOnQemu(elf, big,
                          "break labels_a.c:13\ncontinue\ncontinue\ncontinue\np/x $pc\ninfo symbol $ra\n"
                          "x/64a $sp\n");
  std::istringstream lines(g.output);
  std::string line;
  const std::regex pc(R"(^\$1 = 0x([0-9a-f]+))"), ra(R"(^(\w+)(?: \+ (\d+))? in section)"),
      row(R"(^0x[0-9a-f]+:\t(.*)$)"), word(R"(0x([0-9a-f]+)(?: <(\w+)(?:\+(\d+))?>)?)");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_search(line, m, pc)) {
      char buffer[16];
      // p/x drops leading zeros, so the number is padded back to the eight digits the windows
      // show.
      std::snprintf(buffer, sizeof buffer, "%08lX", std::stoul(m[1].str(), nullptr, 16));
      g.pc = buffer;
    } else if (std::regex_search(line, m, ra)) {
      g.ra_label = HexOffsetLabel(m[1].str(), m[2].str());
    } else if (std::regex_search(line, m, row)) {
      // The iterator points into this string, so it needs a named copy that lives as long as the
      // loop.
      const std::string words = m[1].str();
      for (std::sregex_iterator it(words.begin(), words.end(), word), end; it != end; ++it) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%08lX", std::stoul((*it)[1].str(), nullptr, 16));
        g.words.push_back({buffer, (*it)[2].matched ? HexOffsetLabel((*it)[2].str(), (*it)[3].str()) : ""});
      }
    }
  }
  return g;
}

class LabelWindowsVsQemu : public DataWindowsVsQemu {
 protected:
  void SetUp() override { Start(std::string(ZL_TEST_BINARY_DIR) + "/tests/fixtures/run/labels-" + GetParam() + ".elf"); }
};

TEST_P(LabelWindowsVsQemu, StackWordsAndTheReturnAddressAreNamedAsGdbNamesThem) {
  const GdbLabels gdb = AskGdbLabels(elf_, big_);
  ASSERT_EQ(gdb.words.size(), 64u) << gdb.output;
  ASSERT_FALSE(gdb.ra_label.empty()) << gdb.output;
  ASSERT_TRUE(gdb.ra_label.starts_with("fact+")) << gdb.output;
  if (big_) {
    WriteFile(QStringLiteral("eb.board"), "endian big\n");
    ::setenv("ZLPROBE_BOARD", "eb.board", 1);
  }
  WriteFile(QStringLiteral("ZLXQM32X.CFG"), "; every address is valid\n");
  Open("-XG -B40000", QSize(600, 300), LayoutLine("Register Window", 0, 2) + LayoutLine("Stack Window", 420, 3));
  ::unsetenv("ZLPROBE_BOARD");
  Command(QString::fromStdString("L " + elf_));
  // The count of 3 matches gdb's three continues, so both sides stop in the same call.
  Command(QString::fromStdString("BP " + gdb.pc + ",3"));
  Command(QStringLiteral("G"));
  for (int i = 0; i < 2000 && host::TargetRunning(); ++i) Tick();
  ASSERT_FALSE(host::TargetRunning());

  auto* stack = dynamic_cast<TStackWindow*>(WindowOf(kStackWindow));
  auto* regs = dynamic_cast<TRegWindow*>(WindowOf(kRegisterWindow));
  ASSERT_NE(stack, nullptr);
  ASSERT_NE(regs, nullptr);
  stack->ExecuteCommand(kCmdStackSymbol);
  regs->ExecuteCommand(kCmdRegSymbol);
  RefreshDataWindows();
  size_t named = 0;
  for (uint32_t i = 0; i < gdb.words.size(); ++i) {
    std::string text = RowText(stack, i);
    // On an all-blank row find_last_not_of gives npos, and adding 1 wraps to 0, so the whole row
    // is erased and the size check below fails.
    text.erase(text.find_last_not_of(' ') + 1);
    ASSERT_GE(text.size(), 18u) << i;
    EXPECT_EQ(text.substr(10, 8), gdb.words[i].first) << i << ": " << text;
    // A label starts at column 19, after one blank. A bare word's row is 18 long, where substr(19)
    // would throw, hence the size test.
    EXPECT_EQ(text.size() > 19 ? text.substr(19) : "", gdb.words[i].second) << i << ": " << text;
    named += !gdb.words[i].second.empty();
  }
  // Without this minimum the comparison would also pass if gdb and the window both named nothing.
  EXPECT_GE(named, 3u) << "the return addresses into fact, a_entry and main";
  std::string ra;
  for (uint32_t i = 0; i < regs->line_count() && ra.empty(); ++i) {
    std::string text = RowText(regs, i);
    if (text.find("R31") == std::string::npos) continue;
    text.erase(text.find_last_not_of(' ') + 1);
    // The symbol is the last column, so the text after the last blank is the label.
    ra = text.substr(text.find_last_of(' ') + 1);
  }
  EXPECT_EQ(ra, gdb.ra_label);
  services_.answers = {shell::BoxAnswer::kOk};
  frame_->close();
}

INSTANTIATE_TEST_SUITE_P(Builds, LabelWindowsVsQemu, ::testing::Values("gcc", "gcc-eb", "clang"),
                         BuildName);

}  // namespace
}  // namespace zl::win::test
