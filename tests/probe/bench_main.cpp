// Speed of the simulated 4Kc against qemu-mipsel on the call-heavy fixture
// loop: instructions per second with no breakpoint, with a breakpoint in a
// page that never runs and with one in the page that runs the loop.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "tests/probe/sim_harness.h"

using namespace zl;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Wall time of one qemu-mipsel run; -1 when it could not run. exit_code gets its status.
double RunQemu(const std::string& qemu, const std::string& elf, int& exit_code) {
  const auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execlp(qemu.c_str(), qemu.c_str(), "-cpu", "4Kc", elf.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
  const auto t1 = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
  exit_code = WEXITSTATUS(status);
  return Seconds(t0, t1);
}

struct SimRun {
  double seconds = -1;
  uint64_t instructions = 0;
  uint32_t v0 = 0;
};

SimRun RunSim(const test::ElfImage& image, uint32_t extra_bp) {
  SimRun out;
  test::SimSession sim(image.big_endian ? "endian big\n" : "", /*deterministic=*/false);
  if (!sim.ok() || !sim.Load(image)) return out;
  auto exit_spec = PrbMakeSpec(0, image.Symbol("bench_exit"));
  PrbSetBreakpoint(sim.h(), exit_spec.data());
  if (extra_bp) {
    auto spec = PrbMakeSpec(0, extra_bp);
    PrbSetBreakpoint(sim.h(), spec.data());
  }
  const auto t0 = Clock::now();
  PrbRun(sim.h());
  while (sim.Running() && Seconds(t0, Clock::now()) < 300)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  PrbBreak(sim.h());
  const auto t1 = Clock::now();
  if (sim.Pc() != image.Symbol("bench_exit")) return out;
  out.seconds = Seconds(t0, t1);
  out.instructions = probetest::InstructionCount();
  out.v0 = sim.Reg(PrbRegGpr(2));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s bench.elf [qemu-mipsel]\n", argv[0]);
    return 2;
  }
  const std::string elf = argv[1], qemu = argc > 2 ? argv[2] : "qemu-mipsel";
  test::ElfImage image;
  std::string error;
  if (!test::ReadElf(elf, image, error) || !image.Symbol("bench_exit") || !image.Symbol("bench_unreached")) {
    std::fprintf(stderr, "%s\n", error.empty() ? "bench program without its symbols" : error.c_str());
    return 1;
  }
  int qemu_exit = -1;
  double qemu_s = -1;
  for (int i = 0; i < 3; ++i) {
    const double s = RunQemu(qemu, elf, qemu_exit);
    if (s > 0 && (qemu_s < 0 || s < qemu_s)) qemu_s = s;
  }
  struct Case {
    const char* name;
    uint32_t bp;
  };
  const Case cases[] = {
      {"no breakpoint", 0},
      {"breakpoint in a page never run", 0x00480000},
      {"breakpoint in the running page", image.Symbol("bench_unreached")},
  };
  std::printf("program %s\n", elf.c_str());
  bool ok = true;
  uint64_t insns = 0;
  for (const auto& c : cases) {
    SimRun best;
    for (int i = 0; i < 2; ++i) {
      SimRun r = RunSim(image, c.bp);
      if (r.seconds > 0 && (best.seconds < 0 || r.seconds < best.seconds)) best = r;
    }
    if (best.seconds <= 0) {
      std::printf("zlprobe, %-32s: did not reach bench_exit\n", c.name);
      ok = false;
      continue;
    }
    insns = best.instructions;
    const double ips = best.instructions / best.seconds;
    std::printf("zlprobe, %-32s: %12llu instructions in %6.3f s = %7.1f M instructions/s", c.name,
                static_cast<unsigned long long>(best.instructions), best.seconds, ips / 1e6);
    if (qemu_s > 0) std::printf("  (%.3f of qemu)", ips / (best.instructions / qemu_s));
    std::printf("\n");
    if (qemu_exit >= 0 && static_cast<int>(best.v0 & 0xFF) != qemu_exit) {
      std::printf("  result %u differs from qemu's exit code %d\n", best.v0 & 0xFF, qemu_exit);
      ok = false;
    }
  }
  if (qemu_s > 0)
    std::printf("%-11s -cpu 4Kc %-20s: %12llu instructions in %6.3f s = %7.1f M instructions/s\n", qemu.c_str(), "",
                static_cast<unsigned long long>(insns), qemu_s, insns / qemu_s / 1e6);
  else
    std::printf("qemu-mipsel could not run %s\n", elf.c_str());
  return ok ? 0 : 1;
}
