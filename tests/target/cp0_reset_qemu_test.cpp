// The CP0 reset values zelmaro-cli shows after start-up against what a program reads with
// mfc0 on QEMU's 4Kc from the reset vector (Malta board, through its gdb stub), for both
// byte orders: PRId, Config, Config1 and Status.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Run(const std::string& command) {
  std::string output;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) output.append(buf.data(), n);
    pclose(p);
  }
  return output;
}

bool HaveTool(const std::string& name) { return !Run("command -v " + name + " 2>/dev/null").empty(); }

// The four registers from the lines of out that match line (name, then hex value).
std::map<std::string, uint32_t> Values(const std::string& out, const std::regex& line) {
  std::map<std::string, uint32_t> values;
  std::smatch m;
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);)
    if (std::regex_match(l, m, line)) values[m[1]] = static_cast<uint32_t>(std::stoul(m[2], nullptr, 16));
  EXPECT_EQ(values.size(), 4u) << out;
  return values;
}

// PRId, Config, Config1 and Status as QEMU's CPU has them after reset (read into t0-t3).
std::map<std::string, uint32_t> QemuValues(const std::string& stem, bool big_endian) {
  const fs::path script = fs::temp_directory_path() / ("zl-cp0-" + std::to_string(getpid()) + ".gdb");
  {
    std::ofstream out(script);
    out << "set pagination off\nset confirm off\n"
        << "target remote | exec " << (big_endian ? "qemu-system-mips" : "qemu-system-mipsel")
        << " -M malta -cpu 4Kc -m 64 -display none -monitor none -serial none -nodefaults -bios " << stem
        << ".bin -gdb stdio -S\n"
        << "break done\ncontinue\n"
        << "printf \"PRID=%08x\\n\", $t0\nprintf \"CONFIG=%08x\\n\", $t1\n"
        << "printf \"CONFIG1=%08x\\n\", $t2\nprintf \"STATUS=%08x\\n\", $t3\nkill\nquit\n";
  }
  const std::string out = Run("timeout 60 gdb-multiarch -batch -nx -x '" + script.string() + "' '" + stem + ".elf' 2>&1");
  fs::remove(script);
  return Values(out, std::regex("^(PRID|CONFIG|CONFIG1|STATUS)=([0-9a-f]{8})$"));
}

// The same registers as CP0 lists them in zelmaro-cli right after start-up.
std::map<std::string, uint32_t> ShownValues(bool big_endian) {
  const fs::path work = fs::temp_directory_path() / ("zl-cp0-cli-" + std::to_string(getpid()));
  fs::create_directories(work);
  std::ofstream(work / "input.txt") << "CP0\n";
  std::ofstream(work / "board.txt") << (big_endian ? "endian big\n" : "");
  std::ofstream(work / "ZLXQM32X.CFG") << "; every address is valid\n";
  const std::string out =
      Run("cd '" + work.string() + "' && ZLPROBE_BOARD=board.txt '" ZL_CLI_PATH "' --input input.txt 2>&1");
  fs::remove_all(work);
  return Values(out, std::regex("^(PRID|CONFIG|CONFIG1|STATUS)\\(\\d+\\) += ([0-9A-F]{8}).*$"));
}

class Cp0ResetVsQemu : public testing::TestWithParam<bool> {};

TEST_P(Cp0ResetVsQemu, CP0ShowsTheResetValuesOfA4Kc) {
  const bool big_endian = GetParam();
  const std::string stem =
      std::string(ZL_TEST_BINARY_DIR) + "/tests/fixtures/cp0/cp0_reset-" + (big_endian ? "eb" : "el");
  if (!fs::exists(stem + ".bin")) GTEST_SKIP() << "fixture not built (no cross tools): " << stem;
  if (!HaveTool("gdb-multiarch") || !HaveTool(big_endian ? "qemu-system-mips" : "qemu-system-mipsel"))
    GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  auto qemu = QemuValues(stem, big_endian);
  auto shown = ShownValues(big_endian);
  EXPECT_EQ(shown["PRID"], qemu["PRID"]);
  EXPECT_EQ(shown["CONFIG"], qemu["CONFIG"]);
  EXPECT_EQ(shown["STATUS"], qemu["STATUS"]);
  EXPECT_EQ(shown["CONFIG1"], qemu["CONFIG1"]);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, Cp0ResetVsQemu, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "eb" : "el"; });

}  // namespace
