// Benchmark driver of scripts/bench-run (not a test): run control's speed through the
// whole program beside its peers, in one run.
//   steps:  T with a large count (headless, the console into a log) over an ordinary loop,
//           in steps per second, beside gdb-multiarch's stepi over QEMU's gdb stub on the
//           same loop; each step shows its own listing
//   go:     G to a breakpoint behind a long loop, in instructions per second (twice CP0
//           Count): a G with an address, a plain G (which records the trace) and a G with
//           break channels on the running page, each beside the probe library running the
//           same loop to the same breakpoint alone with the same breakpoints and channels,
//           and with the trace and channels off; best of three, rows interleaved; then a
//           plain G and the probe alone with the trace, each in pairs beside the probe
//           alone with the trace off run right before it (min and median of the ratios)
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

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
  const std::string out = BenchSession(FixturePath("steploop.srec"), line, &threaded, false);
  // Each step shows its own listing: as many PC lines as steps, each one the next PC.
  size_t listings = 0, advancing = 0;
  uint32_t last_pc = 0;
  for (size_t at = out.find("    PC:"); at != std::string::npos; at = out.find("    PC:", at + 1)) {
    const uint32_t pc = static_cast<uint32_t>(std::stoul(out.substr(at + 7, 8), nullptr, 16));
    if (listings++ && pc != last_pc) ++advancing;
    last_pc = pc;
  }
  std::printf("zelmaro T %u, default board: %.2f s, %.0f steps/s (%zu listings, %zu with a new PC)\n", count,
              threaded, count / threaded, listings, advancing + (listings ? 1 : 0));
  BenchSession(FixturePath("steploop.srec"), line, &seconds, true);
  std::printf("zelmaro T %u, deterministic board: %.2f s, %.0f steps/s\n", count, seconds, count / seconds);

  // gdb's rate without its start-up: stepi n against stepi 1, each in a fresh session.
  const uint32_t gdb_steps = count / 16;
  const auto gdb_run = [](uint32_t steps) {
    const auto script = std::filesystem::temp_directory_path() / ("zl_run_bench_" + std::to_string(::getpid()) + ".gdb");
    std::ofstream(script) << "set pagination off\nset confirm off\n"
                          << "target remote | exec qemu-system-mipsel -M malta -cpu 4Kc -m 64 -display none "
                             "-monitor none -serial none -nodefaults -bios '"
                          << FixturePath("steploop.bin") << "' -gdb stdio -S\n"
                          << "stepi " << steps << "\nkill\nquit\n";
    const auto start = Clock::now();
    RunTool({"gdb-multiarch", "-batch", "-nx", "-x", script.string(), FixturePath("steploop.elf")});
    const double seconds = Seconds(start);
    std::filesystem::remove(script);
    return seconds;
  };
  const double gdb_seconds = gdb_run(gdb_steps) - gdb_run(1);
  std::printf("gdb-multiarch stepi %u on QEMU, the same loop (start-up taken off): %.2f s, %.0f steps/s\n",
              gdb_steps - 1, gdb_seconds, (gdb_steps - 1) / gdb_seconds);
  const double gdb_rate = (gdb_steps - 1) / gdb_seconds;
  std::printf("ratio: %.1f default board, %.1f deterministic board (the goal: at least 50)\n",
              (count / threaded) / gdb_rate, (count / seconds) / gdb_rate);
}

// CP0 Count after the run, from the session's last CP0 listing.
uint32_t CountOf(const std::string& out) {
  const size_t at = out.rfind("COUNT(9)");
  return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(out.substr(at + 18, 8), nullptr, 16));
}

// The probe alone: the spin image, breakpoints at never and done, the engine's channels
// when asked (instruction channel 1 at never, data channel 1 on writes to unrelated) and
// the trace; run and polled every millisecond, as a debugger polls, until it stops.
// Answers instructions per second.
double ProbeAlone(const std::map<std::string, uint32_t>& symbols, bool channels, bool trace) {
  probetest::ResetAll();
  uint8_t block[kPrbOpenBlockSize] = {1};
  const PrbHandle h = PrbOpen(block);
  for (const ImagePiece& p : ReadSRecords(FixturePath("spin.srec"))) {
    const PrbAccessSpec spec = PrbMakeSpec(1, p.address);
    uint32_t n = static_cast<uint32_t>(p.bytes.size());
    PrbWriteMemory(h, spec.data(), &n, reinterpret_cast<const uint8_t*>(p.bytes.data()));
  }
  PrbSetReg64(h, kPrbRegPc, symbols.at("_start"), 0);
  for (const char* name : {"done", "never"}) {
    const PrbAccessSpec bp = PrbMakeSpec(0, symbols.at(name));
    PrbSetBreakpoint(h, bp.data());
  }
  if (channels) {
    std::array<uint8_t, kPrbHwBreakSize> table{};
    PrbGetDataEx(h, kPrbItemHwBreak, table.data(), kPrbHwBreakSize);
    PrbPutU16(table.data() + kPrbHwInstOff, kPrbHwKindOff, kPrbHwInstOn);
    PrbPutU32(table.data() + kPrbHwInstOff, kPrbHwAddressOff, symbols.at("never"));
    PrbPutU16(table.data() + kPrbHwDataOff, kPrbHwKindOff, kPrbHwWrite);
    PrbPutU32(table.data() + kPrbHwDataOff, kPrbHwAddressOff, symbols.at("unrelated"));
    PrbSetDataEx(h, kPrbItemHwBreak, table.data(), kPrbHwBreakSize);
  }
  if (trace) PrbTrace(h, 1);
  const auto start = Clock::now();
  PrbRun(h);
  uint8_t info[kPrbInfoSize] = {};
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    PrbInfo(h, info);
  } while (info[0] & kPrbInfoRunning);
  const double seconds = Seconds(start);
  uint64_t count = 0;
  PrbGetReg64(h, PrbRegCp0(9), &count);
  PrbClose(h);
  return 2.0 * static_cast<uint32_t>(count) / seconds;
}

void Go() {
  const auto symbols = FixtureSymbols(FixturePath("spin.elf"));
  const std::string start = Hex(symbols.at("_start")), done = Hex(symbols.at("done"));
  const std::string bps = "BP " + Hex(symbols.at("never")) + "\n";
  const std::string channels =
      "BH IBP1 " + Hex(symbols.at("never")) + "\nBH ABP1 WT " + Hex(symbols.at("unrelated")) + "\n";
  // A session's rate: its instructions over its time less that of the same session without the run.
  const auto engine = [&](const std::string& input) {
    double seconds = 0, idle = 0;
    const std::string out = BenchSession(FixturePath("spin.srec"), input + "CP0\n", &seconds, false);
    BenchSession(FixturePath("spin.srec"), "CP0\n", &idle, false);
    return 2.0 * CountOf(out) / std::max(seconds - idle, 1e-3);
  };
  struct Row {
    const char* name;
    std::function<double()> run;
    double best = 0;
  };
  Row rows[] = {
      {"probe alone, breakpoints", [&] { return ProbeAlone(symbols, false, false); }},
      {"probe alone, breakpoints, trace", [&] { return ProbeAlone(symbols, false, true); }},
      {"probe alone, breakpoints, channels", [&] { return ProbeAlone(symbols, true, false); }},
      {"zelmaro G address, breakpoints", [&] { return engine(bps + "G =" + start + " " + done + "\n"); }},
      {"zelmaro G plain (trace on), breakpoints", [&] { return engine(bps + "BP " + done + "\nG =" + start + "\n"); }},
      {"zelmaro G address, breakpoints, channels",
       [&] { return engine(bps + channels + "G =" + start + " " + done + "\n"); }},
  };
  for (int round = 0; round < 3; ++round)
    for (Row& row : rows) row.best = std::max(row.best, row.run());
  const double off = rows[0].best;
  std::printf("G to a breakpoint over 100 M instructions (best of 3), in instructions per second:\n");
  for (const Row& row : rows) std::printf("  %-44s %7.1f M/s  %.2f of the probe alone, settings off\n", row.name,
                                          row.best / 1e6, row.best / off);
  std::printf("  zelmaro G address: %.2f of the probe alone (the goal: at least 0.9)\n", rows[3].best / off);
  std::printf("  zelmaro G with the trace: %.2f of the probe alone, settings off (the goal: at least 0.5); "
              "%.2f of the probe alone with the trace\n",
              rows[4].best / off, rows[4].best / rows[1].best);
  std::printf("  zelmaro G with channels: %.2f of the probe alone, settings off (the goal: at least 0.5); "
              "%.2f of the probe alone with the channels\n",
              rows[5].best / off, rows[5].best / rows[2].best);

  // A plain G (the trace on) and the probe alone with the trace on, each in pairs beside
  // the probe alone with the trace off, run right after it.
  constexpr int kPairs = 7;
  std::vector<double> plain, recorder;
  for (int i = 0; i < kPairs; ++i) {
    const double twin = ProbeAlone(symbols, false, false);
    plain.push_back(engine(bps + "BP " + done + "\nG =" + start + "\n") / twin);
    const double twin2 = ProbeAlone(symbols, false, false);
    recorder.push_back(ProbeAlone(symbols, false, true) / twin2);
  }
  const auto report = [](const char* what, std::vector<double> v, const char* goal) {
    std::sort(v.begin(), v.end());
    std::printf("  %s: min %.2f median %.2f of the probe alone with the trace off (%zu pairs)%s\n", what, v.front(),
                v[v.size() / 2], v.size(), goal);
  };
  report("zelmaro G plain (trace on)", plain, " (the goal: at least 0.6)");
  report("probe alone, trace on", recorder, "");
}

}  // namespace
}  // namespace zl::test

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "all";
  if (what == "steps" || what == "all") zl::test::Steps(argc > 2 ? static_cast<uint32_t>(std::stoul(argv[2])) : 0xFFFF);
  if (what == "go" || what == "all") zl::test::Go();
  return 0;
}
