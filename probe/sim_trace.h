// The trace recorder: rebuilds the records of executed instructions and their
// loads and stores from the CPU's trace ring (sim_cpu.h), which the run loop
// writes (where runs of sequential instructions began, and the accesses), and
// the words the CPU kept, and answers PrbOpenTraceEx2/PrbReadTraceEx2 from
// them. Record layout and numbering: prb_layout.h.
#pragma once

#include <cstdint>
#include <vector>

#include "probe/prb_layout.h"
#include "probe/sim_cpu.h"

namespace zl::sim {

class TraceRecorder {
 public:
  // capacity: records held (0 = no recorder); time_stamps: the unit gives them.
  TraceRecorder(uint32_t capacity, bool time_stamps, bool big_endian);

  uint32_t Capacity() const { return capacity_; }
  void SetOn(bool on);  // the CPU's ring starts a recording when it goes on
  bool On() const { return on_; }
  // The recording has filled the recorder: the oldest records gave way.
  bool Full(uint64_t frames) const { return capacity_ > 0 && frames >= capacity_; }

  int32_t Open(const TraceRingView& ring, const uint8_t* block);
  int32_t Read(uint8_t* record);

 private:
  struct Entry {
    uint64_t seq;      // instruction number within the records held
    uint64_t time;     // 100 ns units since the recording began
    uint32_t address;
    uint32_t second;
    uint32_t insn;
    uint16_t status;
    uint16_t size;     // address size: 6 instruction, 5 data
    uint16_t flags;
    uint8_t raw_len;   // bytes
    uint8_t raw[4];
  };
  // Takes the newest capacity_ records the ring gives, once per change of the ring.
  void Sync(const TraceRingView& ring);
  void Instruction(uint32_t va, uint32_t word, uint64_t time, bool exception);
  void Data(const TraceSlot& slot);
  void Push(const Entry& e);
  const Entry& At(size_t i) const { return ring_[(head_ + i) % ring_.size()]; }
  int32_t CycleOf(const Entry& e) const { return static_cast<int32_t>(e.seq - At(0).seq + 1); }

  uint32_t capacity_;
  bool time_stamps_;
  bool big_endian_;
  bool on_ = false;
  std::vector<Entry> ring_;  // capacity_ entries once a recording was read
  size_t head_ = 0;          // oldest entry
  size_t count_ = 0;
  uint64_t seq_ = 0;         // instructions taken
  uint32_t last_va_ = 0;
  bool have_last_ = false;
  uint64_t synced_recording_ = 0;  // the ring's recording, slot and instruction counts last taken
  uint64_t synced_written_ = 0;
  uint64_t synced_end_ = 0;
  // Reading.
  bool open_ = false;
  size_t cursor_ = 0;        // index from the oldest entry
  bool absolute_time_ = false;
};

}  // namespace zl::sim
