// The least load target: the probe library reached directly, on the connection of the
// -PRB interface, opened at the first use. It stands in until the memory layer and run
// control implement LoadTarget: no memory ranges are checked, no breakpoints exist to be
// saved or cleared, and a refused write is reported with the probe's text.
#pragma once

#include <cstdint>

#include "debuginfo/load_ports.h"

namespace zl {

class ProbeLoadTarget final : public LoadTarget {
 public:
  ~ProbeLoadTarget() override;
  // The connection (0 when it cannot be opened; the open is then tried again next time).
  uint32_t Handle();
  void Close();

  bool Running() override;
  bool BigEndian() override;
  bool WriteBlock(uint32_t address, const uint8_t* bytes, uint32_t n) override;
  uint32_t Pc() override;
  void SetPc(uint32_t pc) override;
  void SaveBreakpoints() override {}
  void ClearAfterLoad() override {}
  void DownloadDone() override {}

 private:
  uint32_t handle_ = 0;
  uint32_t failed_end_ = 0;   // end of the last refused write: a refusal right behind it
  bool failed_last_ = false;  //   is not reported again
};

// The instance that serves while no target is installed.
ProbeLoadTarget& LeastLoadTarget();

}  // namespace zl
