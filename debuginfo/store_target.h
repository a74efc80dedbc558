// What the debug-information store needs of the target: words of target memory for the
// function-entry breaks, the PC, run control's note of a break at the PC, and the byte
// order for argument slots. The target side implements it; until it is installed the
// store uses the least target: nothing is readable, the PC is 0, the target is
// little-endian.
#pragma once

#include <cstdint>

namespace zl {

class StoreTarget {
 public:
  virtual ~StoreTarget() = default;
  // A word of target memory through the memory layer; false when it cannot be read.
  virtual bool ReadWord(uint32_t address, uint32_t* word) = 0;
  // Writes a word; false when it cannot be written.
  virtual bool WriteWord(uint32_t address, uint32_t word) = 0;
  virtual uint32_t Pc() = 0;
  // A function-entry break belongs at the PC: run control stops there itself.
  virtual void NoteBreakAtPc() = 0;
  virtual bool BigEndian() = 0;
};

// The installed target, or the least one.
StoreTarget& CurrentStoreTarget();
// Installs the target (nullptr: the least one again).
void InstallStoreTarget(StoreTarget* target);

}  // namespace zl
