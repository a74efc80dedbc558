// The store's address look-ups against GNU binutils on a program built by the cross
// compiler: its function and variable symbols (objdump -t) and line rows (objdump --dwarf=decodedline)
// go into the store through its API, as a loader would add them; then every instruction's
// symbol text must be the label objdump gives it, and its source line the one addr2line
// gives it.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/debuginfo/store_fixture.h"
#include "tests/symbolic/tool_run.h"

namespace zl::test {
namespace {

const char* const kProgram = R"(static int counter;
int table[4];

static int helper(int a, int b)
{
	int s = a + b;
	if (s > 10)
		s -= 10;
	return s;
}

int add(int x)
{
	int i, t = 0;
	for (i = 0; i < x; i++)
		t += helper(i, table[i & 3]);
	counter++;
	return t;
}

void _start(void)
{
	table[1] = add(5);
	for (;;)
		;
}
)";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// objdump's "name+0x1c" as the store writes it: "name+1C".
std::string StoreForm(const std::string& label) {
  size_t plus = label.find("+0x");
  if (plus == std::string::npos) return label;
  std::string offset = label.substr(plus + 3);
  for (char& c : offset) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return label.substr(0, plus + 1) + offset;
}

TEST(StoreVsBinutils, SymbolsAndLinesOfEachInstruction) {
  for (const char* tool : {"mipsel-linux-gnu-gcc", "mipsel-linux-gnu-objdump", "mipsel-linux-gnu-addr2line"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  ScratchDir dir("store_binutils");
  WriteFile(dir.File("t.c"), kProgram);
  ToolResult cc = RunTool({"mipsel-linux-gnu-gcc", "-march=4kc", "-mno-abicalls", "-fno-pic", "-G0", "-O0", "-nostdlib",
                           "-static", "-gdwarf-2", "-gstrict-dwarf", "-fno-merge-debug-strings", "-Wl,-Ttext=0x80020000",
                           "-Wl,-e,_start", "-o", dir.File("t.elf"), dir.File("t.c")});
  ASSERT_EQ(cc.status, 0) << cc.output;

  ResetStore();
  // Functions and variables: "80020000 l     F .text	00000058 helper", "80030140 g     O .bss	...".
  std::regex symbol(R"(^([0-9a-f]+) .{6}[FO] \S+\s+[0-9a-f]+ (\S+)$)");
  for (const std::string& line : Lines(RunTool({"mipsel-linux-gnu-objdump", "-t", dir.File("t.elf")}).output)) {
    std::smatch m;
    if (std::regex_match(line, m, symbol)) {
      ASSERT_EQ(AddGlobalSymbol(m[2].str(), static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)), 0), 0);
    }
  }
  ASSERT_EQ(g_symbols.count, 5u);
  // Line rows: "t.c    5    0x80020000    x"; "-" marks the end of a sequence, which adds no row.
  std::regex row(R"(^(\S+)\s+(\d+)\s+0x([0-9a-f]+).*$)");
  ASSERT_EQ(OpenModule("t.c", ""), 0);
  int rows = 0;
  for (const std::string& line : Lines(RunTool({"mipsel-linux-gnu-objdump", "--dwarf=decodedline", dir.File("t.elf")}).output)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    ASSERT_EQ(AddLineRecord(static_cast<uint32_t>(std::stoul(m[2])), static_cast<uint32_t>(std::stoul(m[3], nullptr, 16))), 0);
    ++rows;
  }
  ASSERT_GT(rows, 10);
  CloseModule();
  SortSymbolIndex();
  const uint32_t last_line_start = ModuleAt(0).highest;

  // Every instruction: "80020004 <helper+0x4> sw	s8,12(sp)".
  std::regex insn(R"(^([0-9a-f]{8}) <([^>]+)> .*$)");
  std::vector<uint32_t> addresses;
  std::vector<std::string> arguments = {"mipsel-linux-gnu-addr2line", "-e", dir.File("t.elf")};
  for (const std::string& line :
       Lines(RunTool({"mipsel-linux-gnu-objdump", "-d", "--prefix-addresses", dir.File("t.elf")}).output)) {
    std::smatch m;
    if (!std::regex_match(line, m, insn)) continue;
    uint32_t address = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    EXPECT_EQ(AddressToSymbol(address, true).value_or("(none)"), StoreForm(m[2])) << std::hex << address;
    addresses.push_back(address);
    arguments.push_back(m[1]);
  }
  ASSERT_GT(addresses.size(), 50u);
  std::vector<std::string> where = Lines(RunTool(arguments).output);
  ASSERT_EQ(where.size(), addresses.size());
  for (size_t i = 0; i < addresses.size(); ++i) {
    std::optional<SourcePosition> ours = AddressToSourceLine(addresses[i]);
    if (addresses[i] > last_line_start) {
      // The module's range ends at the start of its last line.
      EXPECT_FALSE(ours) << std::hex << addresses[i];
      continue;
    }
    std::string theirs = where[i].substr(where[i].rfind('/') + 1);
    theirs = theirs.substr(0, theirs.find(' '));
    ASSERT_TRUE(ours) << std::hex << addresses[i];
    EXPECT_EQ("t.c:" + std::to_string(ours->line), theirs) << std::hex << addresses[i];
    EXPECT_EQ(ours->file, "T.C");
  }
}

}  // namespace
}  // namespace zl::test
