// The store's size through zelmaro-cli: symbols defined one by one fill a store sized
// without -B at the 10081st (8 pages of 1260), which reports message 45; a larger -B takes
// the same symbols.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/symbolic/tool_run.h"

namespace zl::test {
namespace {

// Feeds one generated script of definitions, ending in a wildcard listing, to two runs of the tool
// that differ only in their options. The default run must refuse just the last definition, and the
// larger store must take them all.
constexpr int kDefinitions = 10081;
const std::string kStoreFull = " デバッグ情報領域がいっぱいです(起動時の-Bｵﾌﾟｼｮﾝ参照)";

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // Resuming one character after each hit also counts overlapping matches; an empty `what` would
  // count every position.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(StoreCli, DefinitionsFillTheStoreWhereItsSizeSays) {
  ScratchDir dir("store_cli");
  std::string input;
  char line[64];
  for (int i = 1; i <= kDefinitions; ++i) {
    std::snprintf(line, sizeof line, ".S%d=%X\n", i, 0x80000000u + 4 * i);
    input += line;
  }
  // Not a printf format, so both percent signs of each pair reach the tool.
  input += "X %%GLOBAL%% S1008?\n";
  WriteFile(dir.File("input.txt"), input);

  auto run = [&](const std::string& options) {
    // The cd lets the relative input.txt resolve in the scratch directory.
    return RunTool({"sh", "-c", "cd '" + dir.path() + "' && exec '" ZL_CLI_PATH "' --input input.txt " + options});
  };
  ToolResult small = run("");
  ASSERT_EQ(small.status, 0) << small.output.substr(0, 2000);
  EXPECT_EQ(Count(small.output, kStoreFull), 1);
  size_t last = small.output.find(">.S10081=");
  ASSERT_NE(last, std::string::npos);
  // The message must start right after the echoed line, which ties the refusal to that definition.
  EXPECT_EQ(small.output.compare(small.output.find('\n', last) + 1, kStoreFull.size(), kStoreFull), 0)
      << "the 10081st definition is the one refused";
  // The leading space and newline match listing rows, not the echoed ".S10080=" input.
  EXPECT_EQ(Count(small.output, " S10080\n"), 1);
  EXPECT_EQ(Count(small.output, " S10081\n"), 0);

  // U becomes 8, so 16 pages hold 20160 symbols.
  ToolResult large = run("-B8000");
  ASSERT_EQ(large.status, 0) << large.output.substr(0, 2000);
  EXPECT_EQ(Count(large.output, kStoreFull), 0);
  EXPECT_EQ(Count(large.output, " S10080\n"), 1);
  EXPECT_EQ(Count(large.output, " S10081\n"), 1);
}

}  // namespace
}  // namespace zl::test
