// A target port over the simulated probe for the loader's tests: what a load asks of the
// target (run state, byte order, block writes, the PC) served by the probe library on the
// connection of the -PRB interface, opened at the first use. The target subsystem's
// provider serves the same calls through its memory layer and register copy.
#pragma once

#include <array>
#include <cstdint>

#include "engine/settings.h"
#include "engine/target_port.h"
#include "probe/prb_api.h"

namespace zl::test {

class ProbeTarget final : public TargetPort {
 public:
  ~ProbeTarget() override { Close(); }

  // The connection (0 when it cannot be opened; the open is then tried again next time).
  uint32_t Handle() {
    if (handle_ == 0) {
      PrbSetIFNo(static_cast<uint32_t>(g_settings.startup.ProbeInterfaceNumber));
      std::array<uint8_t, kPrbOpenBlockSize> block{};
      PrbPutU32(block.data(), kPrbOpenVersionOff, 1);
      handle_ = PrbOpen(block.data());
    }
    return handle_;
  }
  void Close() {
    if (handle_) PrbClose(handle_);
    handle_ = 0;
  }

  bool IsRunning() override {
    std::array<uint8_t, kPrbInfoSize> info{};
    return Handle() && PrbInfo(handle_, info.data()) == kPrbOk && (info[0] & kInfoRunning);
  }
  bool BigEndian() override {
    uint64_t config = 0;
    return Handle() && PrbGetReg64(handle_, PrbRegCp0(kConfigRegister), &config) == kPrbOk &&
           (config & kConfigBigEndian);
  }
  bool WriteBlock(uint32_t address, const uint8_t* bytes, uint32_t n) override {
    uint32_t count = n;
    PrbAccessSpec spec = PrbMakeSpec(1, address);
    return Handle() && PrbWriteMemory(handle_, spec.data(), &count, bytes) == kPrbOk;
  }
  uint32_t RegisterWord(unsigned index) override {
    uint64_t pc = 0;
    if (index == kRegisterWordPc && Handle()) PrbGetReg64(handle_, kPrbRegPc, &pc);
    return static_cast<uint32_t>(pc);
  }
  void SetPc(uint32_t pc) override {
    if (Handle()) PrbSetReg64(handle_, kPrbRegPc, pc, 0);
  }

 private:
  static constexpr uint32_t kConfigBigEndian = 1u << 15;  // CP0 Config: the board's byte order
  static constexpr uint32_t kConfigRegister = 16;
  static constexpr uint8_t kInfoRunning = 0x08;  // PrbInfo byte 0
  uint32_t handle_ = 0;
};

}  // namespace zl::test
