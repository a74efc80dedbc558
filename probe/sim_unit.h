// The probe unit around the simulated CPU: hardware break channels, flash,
// trace recorder, probe environment and settings items, and the probe's text
// commands. prb_api.cpp hands the data items and these calls to it; it
// watches the CPU only while a channel is on, and has the CPU record the
// trace into its ring while the trace is on.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "probe/prb_layout.h"
#include "probe/sim_board.h"
#include "probe/sim_cpu.h"
#include "probe/sim_flash.h"
#include "probe/sim_hwbreak.h"
#include "probe/sim_trace.h"

namespace zl::sim {

class DebugUnit final : public CpuWatch {
 public:
  DebugUnit(const Board& board, Cpu& cpu);
  ~DebugUnit() override { cpu_.SetWatch(nullptr, {}); }
  DebugUnit(const DebugUnit&) = delete;
  DebugUnit& operator=(const DebugUnit&) = delete;

  // PrbGetDataEx / PrbSetDataEx for the items this unit serves.
  int32_t GetItem(uint32_t code, uint8_t* buffer, uint32_t length);
  int32_t SetItem(uint32_t code, const uint8_t* buffer, uint32_t length);
  int32_t GetEnv(uint8_t* info, uint8_t* environment) const;
  int32_t SetEnv(const uint8_t* environment);
  // Reply to a text command (the text after the 0xFC lead byte).
  std::string Command(const std::string& text) const;
  int32_t SetTrace(bool on);
  int32_t OpenTrace(const uint8_t* block) { return trace_.Open(cpu_.TraceRing(), block); }
  int32_t ReadTrace(uint8_t* record) { return trace_.Read(record); }
  uint32_t StatusBits() const { return trace_.Full(cpu_.TraceFrames()) ? kPrbStatusTraceFull : 0; }
  void Init();  // PrbInit: channels off, trace off, a flash erase dropped
  const std::string& LastError() const { return error_; }
  FlashUnit& Flash() { return flash_; }

  // An enabled instruction channel matches the instruction at va.
  bool InstChannelAt(uint32_t va) const { return breaks_.AnyInst() && breaks_.MatchFetch(va, cpu_.Asid()); }
  // Whether the last stop was a data break, which the next run or step
  // must step off with the data channels quiet.
  bool OnDataBreak(uint32_t break_status) const { return break_status & PrbCauseBit(kPrbCauseDataBreak); }

  // CpuWatch.
  bool OnFetch(Cpu& cpu, uint32_t va, bool in_slot, bool first) override;

 private:
  void UpdateWatch();

  const Board& board_;
  Cpu& cpu_;
  HwBreaks breaks_;
  FlashUnit flash_;
  TraceRecorder trace_;
  std::array<uint8_t, kPrbEnvSize> env_{};
  std::array<std::array<uint8_t, kPrbRomSlotSize>, 8> rom_slots_{};
  std::string error_;  // detail of the last kPrbErrFlashArea
};

}  // namespace zl::sim
