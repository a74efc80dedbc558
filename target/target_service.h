// The target subsystem's provider of the engine's target port: the probe connection,
// target memory, flash, the configuration file and target initialisation, the register
// copy and the probe text commands serve the engine through it. wiring/subsystems.cpp
// connects it. The run state is the stand-in's of target/target_hold.h until run control
// takes it over.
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
  void ClearDumpContinuation() override;
  bool ContinueDump() override;
  bool ReadByte(uint32_t address, uint8_t* value) override;
  bool ReadWord(uint32_t address, uint32_t* value) override;
  bool WriteWord(uint32_t address, uint32_t value) override;
  bool BigEndian() override;
  uint32_t RegisterWord(unsigned index) override;
  bool RegisterValue(std::string_view name, uint32_t* value) override;
  bool AssignRegister(const char* line) override;
  void ProbeTextCommand(const char* text) override;
};

}  // namespace zl
