// Speed of the simulated 4Kc beside QEMU user mode on the call-heavy fixture
// loop, in instructions per second: with no breakpoint, with an unhit
// breakpoint on the page that runs the loop, and with one on a page that
// never runs. The program ends by its exit system call; the simulator stops
// at the SDBBP planted in the boot-time exception vector that the call
// enters, so that no breakpoint but the measured one is planted.
// With --spread: a loop calling five small functions on one page against the
// same loop with each function on a page of its own, in pairs of runs.
// With --pages: a loop calling, through a table, one small function on each of
// n pages (8, 80, 1,000), against the same calls to functions on the loop's own
// page; and the program of 16 pages with 15 unhit breakpoints on 15 of the pages
// that run (the loop's and 14 functions') against the same program without them;
// in pairs of runs, each pair on one CPU (the one the bench is on as the pair
// begins): the two runs of a pair share that CPU's caches and neighbours.
// Rates are per second of CPU time (the simulator's process while it runs,
// QEMU's child process), which a machine shared with other work disturbs
// less than wall time; the best of three runs counts.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "tests/probe/sim_harness.h"

using namespace zl;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kBevGeneralVector = 0xBFC00380;  // general exception vector while BEV is set
constexpr uint32_t kSdbbp = 0x7000003F;
constexpr uint32_t kNeverRunPage = 0x00480000;      // RAM the program never touches
constexpr int kRounds = 3;                          // best of three, rows interleaved

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// CPU time of one run under QEMU user mode; -1 when it could not run.
// exit_code gets the program's exit status.
double RunQemu(const std::string& qemu, const std::string& elf, int& exit_code) {
  pid_t pid = fork();
  if (pid == 0) {
    execlp(qemu.c_str(), qemu.c_str(), "-cpu", "4Kc", elf.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
  exit_code = WEXITSTATUS(status);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

struct SimRun {
  double seconds = -1;
  uint64_t instructions = 0;
  uint32_t result = 0;  // a0 of the exit call
};

// One run from the entry to the exit call, on the worker thread.
SimRun RunSim(const test::ElfImage& image, uint32_t unhit_bp) {
  SimRun out;
  test::SimSession sim(image.big_endian ? "endian big\n" : "", /*deterministic=*/false);
  if (!sim.ok() || !sim.Load(image) || !sim.WriteWords(kBevGeneralVector, {kSdbbp}, image.big_endian)) return out;
  if (unhit_bp) {
    auto spec = PrbMakeSpec(0, unhit_bp);
    if (PrbSetBreakpoint(sim.h(), spec.data()) != kPrbOk) return out;
  }
  const auto t0 = Clock::now();
  const double cpu0 = ProcessCpuSeconds();
  PrbRun(sim.h());
  while (sim.Running() && Seconds(t0, Clock::now()) < 300)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const double cpu1 = ProcessCpuSeconds();
  uint32_t status = 0;
  PrbBreak(sim.h());
  PrbGetBreakStatus(sim.h(), &status);
  // Stopped at the vector by the exit call, which sits right behind bench_exit.
  if (status != PrbCauseBit(kPrbCauseSdbbp) || sim.Pc() != kBevGeneralVector ||
      sim.Reg(PrbRegCp0(14)) != image.Symbol("bench_exit") + 8)
    return out;
  out.seconds = cpu1 - cpu0;
  out.instructions = probetest::InstructionCount();
  out.result = sim.Reg(PrbRegGpr(4));
  return out;
}

// The same calls with the five functions on the caller's page and each on a
// page of its own: main calls f0..f4 in a loop of kSpreadPasses passes.
constexpr uint32_t kSpreadMain = 0x80001000, kSpreadPasses = 2000000;

std::vector<uint32_t> SpreadFunction(uint32_t i) {
  // addiu v1,v1,i+1 ; addu t0,t0,v1 ; xor t1,t1,t0 ; jr ra ; nop
  return {0x24630000u | (i + 1), 0x01034021u, 0x01284826u, 0x03E00008u, 0u};
}

uint32_t SpreadAddress(bool spread, uint32_t i) {
  return spread ? 0x80002000 + 0x1000 * i + 0x80 * i : kSpreadMain + 0x100 + 0x40 * i;
}

// CPU seconds of one run of the loop; -1 when it did not end at its SDBBP.
double RunSpread(bool spread, bool big_endian) {
  test::SimSession sim(big_endian ? "endian big\n" : "", /*deterministic=*/false);
  if (!sim.ok()) return -1;
  std::vector<uint32_t> main = {0x3C040000u | (kSpreadPasses >> 16), 0x34840000u | (kSpreadPasses & 0xFFFF)};
  for (uint32_t i = 0; i < 5; ++i) {
    if (!sim.WriteWords(SpreadAddress(spread, i), SpreadFunction(i), big_endian)) return -1;
    main.push_back((3u << 26) | ((SpreadAddress(spread, i) >> 2) & 0x03FFFFFF));  // jal fi
    main.push_back(0);
  }
  // addiu a0,a0,-1 ; bne a0,zero,loop ; nop ; sdbbp
  const uint32_t back = static_cast<uint32_t>(-(2 * 5 + 2)) & 0xFFFF;
  main.insert(main.end(), {0x2484FFFFu, 0x14800000u | back, 0u, kSdbbp});
  if (!sim.WriteWords(kSpreadMain, main, big_endian)) return -1;
  sim.SetReg(kPrbRegPc, kSpreadMain);
  const auto t0 = Clock::now();
  const double cpu0 = ProcessCpuSeconds();
  PrbRun(sim.h());
  while (sim.Running() && Seconds(t0, Clock::now()) < 300) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const double cpu1 = ProcessCpuSeconds();
  uint32_t status = 0;
  PrbBreak(sim.h());
  PrbGetBreakStatus(sim.h(), &status);
  if (status != PrbCauseBit(kPrbCauseSdbbp) || sim.Pc() != kSpreadMain + 4 * (main.size() - 1)) return -1;
  return cpu1 - cpu0;
}

// Pairs of runs, one-page then spread; prints the spread program's speed as a
// fraction of the one-page program's, min and median over the pairs.
int SpreadBench(int pairs) {
  for (const bool be : {false, true}) {
    std::vector<double> ratios;
    double one_best = -1, spread_best = -1;
    for (int n = 0; n < pairs; ++n) {
      const double one = RunSpread(false, be), spread = RunSpread(true, be);
      if (one <= 0 || spread <= 0) {
        std::printf("  %s: the loop did not reach its end\n", be ? "big-endian" : "little-endian");
        return 1;
      }
      ratios.push_back(one / spread);
      if (one_best < 0 || one < one_best) one_best = one;
      if (spread_best < 0 || spread < spread_best) spread_best = spread;
    }
    std::sort(ratios.begin(), ratios.end());
    const double insns = kSpreadPasses * (2.0 * 5 + 3 + 5 * 5);
    std::printf("  %s: one page %6.1f M/s, five pages %6.1f M/s (best); five pages / one page over %d pairs: "
                "min %.2f, median %.2f (the goal: at least 0.75)\n",
                be ? "big-endian   " : "little-endian", insns / one_best / 1e6, insns / spread_best / 1e6, pairs,
                ratios.front(), ratios[ratios.size() / 2]);
  }
  return 0;
}


// Calls through a table to one small function on each of n pages, or (one page) to
// eight functions on the loop's own page, in the same order and number:
//   outer: addu a0,s0,zero
//   inner: lw t9,0(a0) ; jalr t9 ; addiu a0,a0,4 ; bne a0,t3,inner ; nop
//          addiu s1,s1,-1 ; bne s1,zero,outer ; nop ; sdbbp
// Function i: addiu v1,v1,i+1 ; addu t0,t0,v1 ; xor t1,t1,t0 ; jr ra ; nop
constexpr uint32_t kPagesMain = 0x80001000, kPagesTable = 0x80800000, kPagesFirst = 0x80010000;
// About this many per run: enough that making the tables of 1,000 pages (the host's
// page faults among it, 10-50 ms on a loaded machine) stays a small part of a run.
constexpr uint64_t kPagesInstructions = 200000000;
constexpr uint64_t kPagesGuestInstructions = 20000000;  // under callgrind

// Where the functions lie.
enum class PagesLayout : uint8_t {
  Spread,    // function i on page i
  OnePage,   // eight functions on the loop's own page, called in turn (the twin)
  Other,     // the same eight on one other page: the call's link misses at every call
  OtherOne,  // one function on another page, called every time: every link holds
};

struct PagesProgram {
  PagesLayout layout;
  uint32_t calls;       // calls per pass
  uint32_t passes;
  uint32_t breakpoints; // unhit breakpoints on pages that run: the loop's and functions' pages
};

// The number of the function call i reaches (it adds the number + 1).
uint32_t PagesCallee(const PagesProgram& p, uint32_t i) {
  switch (p.layout) {
    case PagesLayout::Spread: return i;
    case PagesLayout::OtherOne: return 0;
    default: return i % 8;
  }
}

uint32_t PagesFunction(const PagesProgram& p, uint32_t i) {
  const uint32_t f = PagesCallee(p, i);
  switch (p.layout) {
    case PagesLayout::Spread: return kPagesFirst + 0x1000 * f + ((0x80 * f) & 0xF80);
    case PagesLayout::OnePage: return kPagesMain + 0x100 + 0x40 * f;
    default: return kPagesFirst + 0x100 + 0x40 * f;
  }
}

uint64_t PagesInstructions(const PagesProgram& p) { return uint64_t{p.passes} * (10ull * p.calls + 4); }

PagesProgram MakePages(uint32_t pages, PagesLayout layout, uint32_t breakpoints = 0,
                       uint64_t instructions = kPagesInstructions) {
  PagesProgram p{layout, pages, 0, breakpoints};
  p.passes = static_cast<uint32_t>(std::max<uint64_t>(1, instructions / (10ull * pages + 4)));
  return p;
}

// Loads the program into a fresh session; the PC at the loop.
bool LoadPages(test::SimSession& sim, const PagesProgram& p, bool big_endian) {
  std::vector<uint32_t> table;
  for (uint32_t i = 0; i < p.calls; ++i) {
    table.push_back(PagesFunction(p, i));
    if (PagesCallee(p, i) == i) {
      const std::vector<uint32_t> f = {0x24630000u | (i + 1), 0x01034021u, 0x01284826u, 0x03E00008u, 0u};
      if (!sim.WriteWords(PagesFunction(p, i), f, big_endian)) return false;
    }
  }
  const std::vector<uint32_t> main = {0x02002021u, 0x8C990000u, 0x0320F809u, 0x24840004u, 0x148BFFFCu,
                                      0u,          0x2631FFFFu, 0x1620FFF8u, 0u,          kSdbbp};
  if (!sim.WriteWords(kPagesTable, table, big_endian) || !sim.WriteWords(kPagesMain, main, big_endian)) return false;
  sim.SetReg(PrbRegGpr(16), kPagesTable);                 // s0
  sim.SetReg(PrbRegGpr(11), kPagesTable + 4 * p.calls);   // t3
  sim.SetReg(PrbRegGpr(17), p.passes);                    // s1
  sim.SetReg(kPrbRegPc, kPagesMain);
  // Unhit breakpoints: one behind the loop's SDBBP, the others behind functions, on
  // pages spread over those of the functions.
  for (uint32_t b = 0; b < p.breakpoints; ++b) {
    const uint32_t at = b == 0 ? kPagesMain + 0x80 : PagesFunction(p, (b - 1) * p.calls / (p.breakpoints - 1)) + 0x40;
    if (PrbSetBreakpoint(sim.h(), PrbMakeSpec(0, at).data()) != kPrbOk) return false;
  }
  return true;
}

// The run stopped at the loop's SDBBP with the sum the calls make.
bool PagesEndHolds(test::SimSession& sim, const PagesProgram& p) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < p.calls; ++i) sum += PagesCallee(p, i) + 1;
  return sim.Pc() == kPagesMain + 0x24 && sim.Reg(PrbRegGpr(3)) == sum * p.passes &&
         probetest::InstructionCount() == PagesInstructions(p);
}

// CPU seconds of one run; -1 when it did not end at its SDBBP with the sum it must have.
double RunPages(const PagesProgram& p, bool big_endian) {
  test::SimSession sim(big_endian ? "endian big\n" : "", /*deterministic=*/false);
  if (!sim.ok() || !LoadPages(sim, p, big_endian)) return -1;
  const auto t0 = Clock::now();
  const double cpu0 = ProcessCpuSeconds();
  PrbRun(sim.h());
  while (sim.Running() && Seconds(t0, Clock::now()) < 600) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const double cpu1 = ProcessCpuSeconds();
  uint32_t status = 0;
  PrbBreak(sim.h());
  PrbGetBreakStatus(sim.h(), &status);
  if (status != PrbCauseBit(kPrbCauseSdbbp) || !PagesEndHolds(sim, p)) return -1;
  return cpu1 - cpu0;
}

// Keeps this thread, and the threads it starts, on the CPU it is on until it goes.
struct PinToThisCpu {
  cpu_set_t was{};
  bool pinned = false;
  int cpu = sched_getcpu();
  PinToThisCpu() {
    cpu_set_t one;
    CPU_ZERO(&one);
    if (cpu < 0 || sched_getaffinity(0, sizeof was, &was) != 0) return;
    CPU_SET(cpu, &one);
    pinned = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~PinToThisCpu() {
    if (pinned) sched_setaffinity(0, sizeof was, &was);
  }
  PinToThisCpu(const PinToThisCpu&) = delete;
  PinToThisCpu& operator=(const PinToThisCpu&) = delete;
};

// Pairs of runs, the twin first, each pair on one CPU; prints the program's speed
// as a fraction of the twin's.
bool PagesPairs(const char* what, const PagesProgram& twin, const PagesProgram& prog, bool big_endian, int pairs,
                const char* goal) {
  std::vector<double> ratios;
  double twin_best = -1, best = -1;
  std::string cpus;
  for (int n = 0; n < pairs; ++n) {
    const PinToThisCpu pin;
    if (n) cpus += ',';
    cpus += std::to_string(pin.cpu);
    const double a = RunPages(twin, big_endian), b = RunPages(prog, big_endian);
    if (a <= 0 || b <= 0) {
      std::printf("  %s: the loop did not reach its end with its sum\n", what);
      return false;
    }
    ratios.push_back(a / b);
    if (twin_best < 0 || a < twin_best) twin_best = a;
    if (best < 0 || b < best) best = b;
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("  %-40s %7.1f M/s, twin %7.1f M/s (best); over %d pairs: min %.2f, median %.2f (the goal: at least %s);"
              " CPUs %s\n",
              what, PagesInstructions(prog) / best / 1e6, PagesInstructions(twin) / twin_best / 1e6, pairs,
              ratios.front(), ratios[ratios.size() / 2], goal, cpus.c_str());
  return true;
}

int PagesBench(int pairs) {
  bool ok = true;
  for (const bool be : {false, true}) {
    const char* order = be ? "big-endian" : "little-endian";
    for (const uint32_t n : {8u, 80u, 1000u}) {
      char what[80];
      std::snprintf(what, sizeof what, "%s, %u pages / one page:", order, n);
      ok = PagesPairs(what, MakePages(n, PagesLayout::OnePage), MakePages(n, PagesLayout::Spread), be, pairs, "0.75") &&
           ok;
    }
    char what[80];
    std::snprintf(what, sizeof what, "%s, 16 pages, 15 breakpoints / none:", order);
    ok = PagesPairs(what, MakePages(16, PagesLayout::Spread), MakePages(16, PagesLayout::Spread, 15), be, pairs, "0.9") &&
         ok;
  }
  return ok ? 0 : 1;
}

// --pages-guest n one|spread|bp|other|other-one [le|be [instructions]]: the program on the
// deterministic board in this thread, for callgrind's count of host instructions inside
// Cpu::Run (scripts/bench) and for cachegrind's and perf's looks at one kind alone. other
// and other-one take the functions off the loop's page without spreading them: the cost
// of a call whose link misses beside one whose link holds.
int PagesGuest(uint32_t n, const std::string& kind, bool big_endian, uint64_t instructions) {
  const PagesLayout layout = kind == "one"         ? PagesLayout::OnePage
                             : kind == "other"     ? PagesLayout::Other
                             : kind == "other-one" ? PagesLayout::OtherOne
                                                   : PagesLayout::Spread;
  if (kind != "one" && kind != "spread" && kind != "bp" && kind != "other" && kind != "other-one") {
    std::fprintf(stderr, "unknown program kind %s\n", kind.c_str());
    return 2;
  }
  const PagesProgram p = MakePages(n, layout, kind == "bp" ? 15 : 0, instructions);
  test::SimSession sim(big_endian ? "endian big\n" : "", /*deterministic=*/true, PagesInstructions(p) + 10);
  if (!sim.ok() || !LoadPages(sim, p, big_endian)) return 1;
  PrbRun(sim.h());
  uint8_t info[kPrbInfoSize] = {};
  PrbInfo(sim.h(), info);  // runs the budget
  std::printf("guest instructions: %llu\n", static_cast<unsigned long long>(probetest::InstructionCount()));
  if (!PagesEndHolds(sim, p)) {
    std::fprintf(stderr, "the loop did not reach its end with its sum\n");
    return 1;
  }
  return 0;
}

}  // namespace

// --guest n [trace]: n guest instructions of the loop in this thread (deterministic board),
// with the trace recording when asked, for callgrind's count of host instructions inside
// Cpu::Run (scripts/bench).
int GuestRun(const std::string& elf, uint64_t n, bool trace) {
  test::ElfImage image;
  std::string error;
  if (!test::ReadElf(elf, image, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  test::SimSession sim(image.big_endian ? "endian big\n" : "", /*deterministic=*/true, n);
  if (!sim.ok() || !sim.Load(image) || (trace && PrbTrace(sim.h(), 1) != kPrbOk)) return 1;
  PrbRun(sim.h());
  uint8_t info[kPrbInfoSize] = {};
  PrbInfo(sim.h(), info);  // runs the budget
  std::printf("guest instructions: %llu\n", static_cast<unsigned long long>(probetest::InstructionCount()));
  return 0;
}

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--guest")
    return GuestRun(argv[2], std::stoull(argv[3]), argc == 5 && std::string(argv[4]) == "trace");
  if (argc >= 2 && std::string(argv[1]) == "--pages") return PagesBench(argc > 2 ? std::stoi(argv[2]) : 7);
  if (argc >= 4 && argc <= 6 && std::string(argv[1]) == "--pages-guest")
    return PagesGuest(static_cast<uint32_t>(std::stoul(argv[2])), argv[3], argc > 4 && std::string(argv[4]) == "be",
                      argc > 5 ? std::stoull(argv[5]) : kPagesGuestInstructions);
  if (argc >= 2 && std::string(argv[1]) == "--spread") return SpreadBench(argc > 2 ? std::stoi(argv[2]) : 7);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s bench.elf [qemu-mipsel] | --guest bench.elf count\n", argv[0]);
    return 2;
  }
  const std::string elf = argv[1], qemu = argc > 2 ? argv[2] : "qemu-mipsel";
  test::ElfImage image;
  std::string error;
  if (!test::ReadElf(elf, image, error) || !image.Symbol("bench_exit") || !image.Symbol("bench_unreached") ||
      !image.Symbol("main")) {
    std::fprintf(stderr, "%s\n", error.empty() ? "bench program without its symbols" : error.c_str());
    return 1;
  }
  const uint32_t hot_bp = image.Symbol("bench_unreached");
  if ((hot_bp ^ image.Symbol("main")) & ~0xFFFu) {
    std::fprintf(stderr, "bench_unreached is not on the page of main's loop\n");
    return 1;
  }
  struct Row {
    const char* name;
    uint32_t bp;
    SimRun best;
  };
  Row rows[] = {
      {"no breakpoint", 0, {}},
      {"unhit breakpoint, hottest page", hot_bp, {}},
      {"unhit breakpoint, page never run", kNeverRunPage, {}},
  };
  int qemu_exit = -1;
  double qemu_s = -1;
  for (int round = 0; round < kRounds; ++round) {
    for (Row& row : rows) {
      const SimRun r = RunSim(image, row.bp);
      if (r.seconds > 0 && (row.best.seconds < 0 || r.seconds < row.best.seconds)) row.best = r;
    }
    int code = -1;
    const double s = RunQemu(qemu, elf, code);
    if (s > 0 && (qemu_s < 0 || s < qemu_s)) {
      qemu_s = s;
      qemu_exit = code;
    }
  }

  std::printf("program %s\n", elf.c_str());
  bool ok = true;
  uint64_t insns = 0;
  double base_ips = 0;
  for (const Row& row : rows) {
    if (row.best.seconds <= 0) {
      std::printf("  zlprobe, %-34s: did not reach the exit call\n", row.name);
      ok = false;
      continue;
    }
    insns = row.best.instructions;
    const double ips = row.best.instructions / row.best.seconds;
    if (row.bp == 0) base_ips = ips;
    std::printf("  zlprobe, %-34s: %10llu instructions in %6.3f s CPU = %6.1f M/s", row.name,
                static_cast<unsigned long long>(row.best.instructions), row.best.seconds, ips / 1e6);
    if (row.bp && base_ips > 0) std::printf("  %5.1f %% of no breakpoint", 100 * ips / base_ips);
    if (qemu_s > 0) std::printf("  (%.3f of qemu)", ips / (row.best.instructions / qemu_s));
    std::printf("\n");
    if (qemu_exit >= 0 && static_cast<int>(row.best.result & 0xFF) != qemu_exit) {
      std::printf("  result %u differs from qemu's exit code %d\n", row.best.result & 0xFF, qemu_exit);
      ok = false;
    }
  }
  std::printf("  the goal: at least 1000 M/s with no breakpoint\n");
  if (qemu_s > 0)
    std::printf("  %-43s: %10llu instructions in %6.3f s CPU = %6.1f M/s\n", (qemu + " -cpu 4Kc, user mode").c_str(),
                static_cast<unsigned long long>(insns), qemu_s, insns / qemu_s / 1e6);
  else
    std::printf("  %s could not run %s\n", qemu.c_str(), elf.c_str());
  return ok ? 0 : 1;
}
