/*
 * Reads single target words and the probe's unit kind directly through the probe handle, passing
 * results to ReportProbeError.
 */
#include "target/memory_config_seam.h"

#include "probe/prb_layout.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"
#include "target/registers.h"

namespace zl {

MemoryState g_memory;
ConfigState g_config;

namespace {
constexpr uint32_t kConfigBigEndian = 0x8000;
}

uint32_t ReadTargetWord(uint32_t address) {
  uint8_t bytes[4] = {};
  uint32_t count = 4;
  const PrbAccessSpec spec = PrbMakeSpec(4, address);
  if (ReportProbeError(CallPrbReadMemory(g_probe.ProbeHandle, spec.data(), &count, bytes)) != kPrbOk)
    return 0xFFFFFFFF;
  const uint32_t little = PrbGetU32(bytes, 0);
  // The register copy is consulted at each read, so a changed byte order applies from the next
  // word on.
  if (!(RegisterWord(kWordCp0 + 16) & kConfigBigEndian)) return little;
  return (little >> 24) | (little >> 8 & 0xFF00) | (little << 8 & 0xFF0000) | (little << 24);
}

void ReadProbeUnitKind() {
  uint8_t info[kPrbEnvInfoSize] = {};
  uint8_t env[kPrbEnvSize] = {};
  // On failure the former kind stays.
  if (ReportProbeError(CallPrbGetEnv(g_probe.ProbeHandle, info, env)) != kPrbOk) return;
  const uint8_t kind = env[kPrbEnvUnitOff];
  // 0x90 gives 2, 0x80 gives 1, 0x10 gives 0.
  g_config.ProbeUnitKind = !(kind & 0x80) ? 0 : (kind & 0x10) ? 2 : 1;
}

}  // namespace zl
