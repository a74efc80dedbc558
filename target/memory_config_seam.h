// Pieces of the target memory layer and of the configuration reader that the register and
// settings commands use, built elsewhere and not merged here yet. The names are theirs:
// when they are merged, this header and memory_config_seam.cpp go, and the includes
// become target/memory_layer.h and target/config_file.h.
#pragma once

#include <cstdint>

namespace zl {

struct MemoryState {
  uint16_t BlockAccessSize = 4;  // access size of block transfers (ACCS)
};
extern MemoryState g_memory;

struct ConfigState {
  int16_t ProbeUnitKind = 0;  // 0, 1 or 2, from the probe's environment record
};
extern ConfigState g_config;

// A word of target memory in the target's byte order (CP0 Config bit 15 of the register
// copy); a probe error is reported to the status bar and reads all ones.
uint32_t ReadTargetWord(uint32_t address);

// What the configuration reader does first at every initialisation: the unit kind from
// byte 19 of the probe's environment record (bit 7 clear: 0; else bit 4 set: 2, clear: 1).
void ReadProbeUnitKind();

}  // namespace zl
