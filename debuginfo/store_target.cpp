#include "debuginfo/store_target.h"

namespace zl {

namespace {

// No target: nothing is readable or writable, the PC is 0, the target is little-endian.
class LeastStoreTarget final : public StoreTarget {
 public:
  bool ReadWord(uint32_t, uint32_t*) override { return false; }
  bool WriteWord(uint32_t, uint32_t) override { return false; }
  uint32_t Pc() override { return 0; }
  void NoteBreakAtPc() override {}
  bool BigEndian() override { return false; }
};

LeastStoreTarget g_least_target;
StoreTarget* g_target = &g_least_target;

}  // namespace

StoreTarget& CurrentStoreTarget() { return *g_target; }
void InstallStoreTarget(StoreTarget* target) { g_target = target ? target : &g_least_target; }

}  // namespace zl
