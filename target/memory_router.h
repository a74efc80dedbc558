// The memory router: sends each access of the memory layer to the host-side flash buffer
// or to the probe. Writes into a flash area go to the buffer; reads come from the buffer
// only where the sector holds data still to be programmed (Dirty), from the probe
// everywhere else. A block is split at every flash-area and sector edge, so that each
// piece goes where its own addresses belong.
#pragma once

#include <cstdint>

namespace zl {

// A unit of 1, 2 or 4 bytes; values are the target's numbers.
uint32_t MemoryRouterRead(uint32_t address, int size);
void MemoryRouterWrite(uint32_t address, uint32_t value, int size);

// 0, or 1 without any access while the transfer-cancel flag is set, or the first failing
// piece's code (a probe code, or a flash status when a sector could not be read).
int MemoryRouterReadBlock(uint8_t* buffer, uint32_t address, uint16_t count);
// The block read without a report (ProbePeekBlock for the probe's pieces): true when every
// piece was read; false at once while the transfer-cancel flag is set.
bool MemoryRouterPeekBlock(uint8_t* buffer, uint32_t address, uint16_t count);
int MemoryRouterWriteBlock(const uint8_t* data, uint32_t address, uint16_t count);

}  // namespace zl
