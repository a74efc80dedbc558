// The simulated probe's board file, named by ZLPROBE_BOARD and read when the probe is
// opened. A board that opens is toured: every region it lists holds what the probe
// writes at its first and last word (a flash device refuses the write and reads erased), and the
// target runs from the reset vector with a breakpoint, the trace on and the probe's settings read.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zl;
using namespace zl::fuzz;

namespace {

constexpr uint32_t kKseg1 = 0xA0000000;
constexpr uint32_t kKseg1Span = 0x20000000;
constexpr int kPollLimit = 50;

// Flash takes no plain write (the flash items program it) and reads erased.
void CheckWord(PrbHandle h, uint32_t address, bool flash) {
  auto spec = PrbMakeSpec(4, address);
  uint8_t out[4] = {0x12, 0x34, 0x56, 0x78}, in[4] = {};
  uint32_t count = sizeof out;
  int32_t wrote = PrbWriteMemory(h, spec.data(), &count, out);
  count = sizeof in;
  int32_t read = PrbReadMemory(h, spec.data(), &count, in);
  if (flash) {
    std::memset(out, 0xFF, sizeof out);
    if (wrote == kPrbErrReadOnly) wrote = kPrbOk;
  }
  if (wrote != kPrbOk || read != kPrbOk || std::memcmp(in, out, sizeof in) != 0) {
    std::fprintf(stderr,
                 "zlfuzz: the board's word at %08X does not hold what the probe wrote (%d, %d)\n",
                 address, wrote, read);
    std::abort();
  }
}

void Tour(PrbHandle h) {
  uint8_t map[16 * kPrbMapEntrySize];
  PrbMapList(h, map, 16);
  for (size_t i = 0; i < 16; ++i) {
    const uint8_t* e = map + i * kPrbMapEntrySize;
    uint64_t base = PrbGetU32(e, 0), size = PrbGetU32(e, 4);
    if (size == 0 || base + size > kKseg1Span) continue;  // beyond kseg1 only the TLB reaches it
    const bool flash = PrbGetU16(e, 8) == kPrbMapFlash;
    CheckWord(h, kKseg1 + static_cast<uint32_t>(base), flash);
    CheckWord(h, kKseg1 + static_cast<uint32_t>(base + size - 4), flash);
  }
  uint8_t info[kPrbEnvInfoSize], env[kPrbEnvSize];
  PrbGetEnv(h, info, env);
  uint8_t counts[4];
  PrbGetDataEx(h, kPrbItemHwBreak, counts, 0);

  PrbReset(h);
  auto at = PrbMakeSpec(0, 0xBFC00010);
  PrbSetBreakpoint(h, at.data());
  PrbTrace(h, 1);
  PrbStep(h);
  PrbRun(h);
  uint8_t state[kPrbInfoSize] = {};
  for (int i = 0; i < kPollLimit; ++i) {
    PrbInfo(h, state);
    if (!(state[0] & kPrbInfoRunning)) break;
  }
  PrbBreak(h);
  uint32_t status = 0;
  PrbGetBreakStatus(h, &status);
  PrbTrace(h, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = EnterCleanWorkDir() + "/board.txt";
  EnterCleanWorkDir();
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  setenv("ZLPROBE_BOARD", path.c_str(), 1);
  probetest::ResetAll();
  probetest::SetDeterministic(true, 10000);
  PrbSetIFNo(kPrbInterfaceSim);
  uint8_t block[kPrbOpenBlockSize] = {};
  PrbPutU32(block, kPrbOpenVersionOff, 1);
  PrbHandle h = PrbOpen(block);
  if (!h) {
    char text[kPrbErrorTextSize];
    PrbGetErrorString(0, PrbGetU16(block, kPrbOpenErrorOff), text, sizeof text);
    return 0;
  }
  Tour(h);
  PrbClose(h);
  return 0;
}
