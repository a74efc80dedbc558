// Benchmark driver of scripts/bench-run (not a test): run control's speed through the
// whole program beside its peers, in one run.
//   steps:  T with a large count (headless, the console into a log), in steps per second,
//           beside gdb-multiarch's stepi over QEMU's gdb stub
//   go:     G to a breakpoint behind a long loop with break channels and software
//           breakpoints planted, in instructions per second (twice CP0 Count), beside
//           the probe library running the same loop to the same breakpoint alone
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "tests/cli/run_session.h"

namespace zl::test {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A session in a fresh folder; the console text goes to run.log there.
std::string BenchSession(const std::string& srec, const std::string& input, double* seconds, bool deterministic) {
  const auto dir = std::filesystem::temp_directory_path() / ("zl_run_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ofstream("ZLXQM32X.CFG") << "; every address is valid\n";
  ResetAllState();
  probetest::ResetAll();
  probetest::SetDeterministic(deterministic);
  std::istringstream in(WithFixture(srec, input));
  std::ofstream log("run.log");
  std::ostringstream out;
  HostOptions options;
  options.open_probe = true;
  HeadlessHost host(in, out, options);
  const auto start = Clock::now();
  host.Run(CoreMain);
  *seconds = Seconds(start);
  log << out.str();
  ResetAllState();
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
  return out.str();
}

void Steps(uint32_t count) {
  char line[64];
  std::snprintf(line, sizeof line, "T %X\n", count);
  double seconds = 0, threaded = 0;
  BenchSession(FixturePath("steps.srec"), line, &threaded, false);
  std::printf("zelmaro T %u, default board: %.2f s, %.0f steps/s\n", count, threaded, count / threaded);
  BenchSession(FixturePath("steps.srec"), line, &seconds, true);
  std::printf("zelmaro T %u, deterministic board: %.2f s, %.0f steps/s\n", count, seconds, count / seconds);

  // gdb's rate without its start-up: stepi n against stepi 1, each in a fresh session.
  const uint32_t gdb_steps = count / 16;
  const auto gdb_run = [](uint32_t steps) {
    const auto script = std::filesystem::temp_directory_path() / ("zl_run_bench_" + std::to_string(::getpid()) + ".gdb");
    std::ofstream(script) << "set pagination off\nset confirm off\n"
                          << "target remote | exec qemu-system-mipsel -M malta -cpu 4Kc -m 64 -display none "
                             "-monitor none -serial none -nodefaults -bios '"
                          << FixturePath("steps.bin") << "' -gdb stdio -S\n"
                          << "stepi " << steps << "\nkill\nquit\n";
    const auto start = Clock::now();
    RunTool({"gdb-multiarch", "-batch", "-nx", "-x", script.string(), FixturePath("steps.elf")});
    const double seconds = Seconds(start);
    std::filesystem::remove(script);
    return seconds;
  };
  const double gdb_seconds = gdb_run(gdb_steps) - gdb_run(1);
  std::printf("gdb-multiarch stepi %u on QEMU (start-up taken off): %.2f s, %.0f steps/s\n", gdb_steps - 1,
              gdb_seconds, (gdb_steps - 1) / gdb_seconds);
  const double gdb_rate = (gdb_steps - 1) / gdb_seconds;
  std::printf("ratio: %.1f default board, %.1f deterministic board (the goal: at least 50)\n",
              (count / threaded) / gdb_rate, (count / seconds) / gdb_rate);
}

void Go() {
  const auto symbols = FixtureSymbols(FixturePath("spin.elf"));
  double seconds = 0;
  const std::string out = BenchSession(
      FixturePath("spin.srec"),
      "BP " + Hex(symbols.at("never")) + "\nBH IBP1 " + Hex(symbols.at("never")) + "\nBH ABP1 WT " +
          Hex(symbols.at("unrelated")) + "\nG =" + Hex(symbols.at("_start")) + " " + Hex(symbols.at("done")) + "\nCP0\n",
      &seconds, false);
  const size_t at = out.rfind("COUNT(9)");
  const uint32_t count = at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(out.substr(at + 18, 8), nullptr, 16));
  std::printf("zelmaro G to a breakpoint: %.2f s (session), %.0f instructions/s\n", seconds, 2.0 * count / seconds);

  // The probe alone: the same image, the same breakpoint, polled until it stops.
  probetest::ResetAll();
  uint8_t block[kPrbOpenBlockSize] = {1};
  const PrbHandle h = PrbOpen(block);
  for (const ImagePiece& p : ReadSRecords(FixturePath("spin.srec"))) {
    const PrbAccessSpec spec = PrbMakeSpec(1, p.address);
    uint32_t n = static_cast<uint32_t>(p.bytes.size());
    PrbWriteMemory(h, spec.data(), &n, reinterpret_cast<const uint8_t*>(p.bytes.data()));
  }
  PrbSetReg64(h, kPrbRegPc, symbols.at("_start"), 0);
  const PrbAccessSpec bp = PrbMakeSpec(0, symbols.at("done"));
  PrbSetBreakpoint(h, bp.data());
  const PrbAccessSpec never = PrbMakeSpec(0, symbols.at("never"));
  PrbSetBreakpoint(h, never.data());
  const auto start = Clock::now();
  PrbRun(h);
  uint8_t info[kPrbInfoSize] = {};
  do {
    PrbInfo(h, info);
  } while (info[0] & kPrbInfoRunning);
  const double probe_seconds = Seconds(start);
  uint64_t probe_count = 0;
  PrbGetReg64(h, PrbRegCp0(9), &probe_count);
  PrbClose(h);
  std::printf("probe library alone (software breakpoints, no channels): %.2f s, %.0f instructions/s\n",
              probe_seconds, 2.0 * static_cast<uint32_t>(probe_count) / probe_seconds);
}

}  // namespace
}  // namespace zl::test

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "all";
  if (what == "steps" || what == "all") zl::test::Steps(argc > 2 ? static_cast<uint32_t>(std::stoul(argv[2])) : 0xFFFF);
  if (what == "go" || what == "all") zl::test::Go();
  return 0;
}
