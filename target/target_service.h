// The target subsystem's provider of the engine's target port: the probe connection,
// target memory, flash, the configuration file and target initialisation, the register
// copy and the probe text commands serve the engine through it. wiring/subsystems.cpp
// connects it. Run control, breakpoints and the system calls serve it too.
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
  void CheckTargetStopped() override;
  void FinishStop() override;
  bool StopReportPending() override;
  void PollRunningTarget() override;
  bool IsRunning() override;
  uint32_t RunState() override;
  bool TakeHistoryRefresh() override;
  void RunControl(int kind) override;
  void SetEscapeWatch(int value) override;
  void ClearHangNotice() override;
  const char* BreakCommandName(uint16_t n) override;
  void BreakWindowAction(uint16_t word) override;
  void ClearDumpContinuation() override;
  bool ContinueDump() override;
  bool ReadByte(uint32_t address, uint8_t* value) override;
  bool ReadWord(uint32_t address, uint32_t* value) override;
  bool WriteWord(uint32_t address, uint32_t value) override;
  bool WriteBlock(uint32_t address, const uint8_t* bytes, uint32_t n) override;
  bool BigEndian() override;
  uint32_t RegisterWord(unsigned index) override;
  void SetPc(uint32_t pc) override;
  bool RegisterValue(std::string_view name, uint32_t* value) override;
  bool AssignRegister(const char* line) override;
  bool SetRegisterForNextRun(unsigned index, uint32_t value) override;
  void ProbeTextCommand(const char* text) override;
  void SaveBreakpoints() override;
  void ClearAfterLoad() override;
  void DownloadDone() override;
  void SetMainRun(uint32_t symbol, uint32_t address) override;
  void ProgramWritten(bool complete) override;
};

}  // namespace zl
