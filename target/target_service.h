// The target subsystem's provider of the engine's target port: the probe connection,
// target memory, flash, the configuration file and target initialisation serve the
// engine through it. wiring/subsystems.cpp connects it.
#pragma once

#include "engine/target_port.h"

namespace zl {

class TargetService : public TargetPort {
 public:
  void InitializeTarget(int reinit) override;
  void PrintProbeVersion() override;
  std::string_view ProbeErrorText() override;
  void FlushFlash() override;
  void DropFlashCopies() override;
  void EndCommand() override;
  bool IsRunning() override;
  uint32_t RunState() override;
  bool ReadByte(uint32_t address, uint8_t* value) override;
  bool ReadWord(uint32_t address, uint32_t* value) override;
};

}  // namespace zl
