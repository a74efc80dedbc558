// Hardware break channels (data item 16): the table as the engine reads and
// writes it, and the matching of fetches and data accesses against it.
// Layout and matching rules: prb_layout.h.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "probe/prb_layout.h"
#include "probe/sim_cpu.h"

namespace zl::sim {

class HwBreaks {
 public:
  HwBreaks(uint32_t inst_channels, uint32_t data_channels);

  void Counts(uint8_t* out) const;  // u16 instruction, u16 data channels
  void Get(uint8_t* out) const { std::copy(table_.begin(), table_.end(), out); }
  // Answers 0 or kPrbErrChannel (table unchanged).
  int32_t Set(const uint8_t* in);
  void DisableAll();  // PrbInit

  bool AnyInst() const { return !inst_.empty(); }
  bool AnyData() const { return !data_.empty(); }
  // The enabled channels as the CPU's slow paths check them.
  void Claims(WatchClaims& claims) const;
  bool MatchFetch(uint32_t va, uint32_t asid) const;

 private:
  using Channel = WatchClaims::DataChannel;  // instruction channels use kind, asid, address, care
  static bool Asid(const Channel& c, uint32_t asid) { return c.asid == kPrbHwAnyAsid || (c.asid & 0xFF) == asid; }
  void Decode();

  uint32_t inst_count_, data_count_;
  std::array<uint8_t, kPrbHwBreakSize> table_{};
  std::vector<Channel> inst_, data_;  // enabled channels only
};

}  // namespace zl::sim
