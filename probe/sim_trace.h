// The trace recorder: a ring of the records of executed instructions and
// their loads and stores, read back through PrbOpenTraceEx2/PrbReadTraceEx2.
// Record layout and numbering: prb_layout.h.
#pragma once

#include <cstdint>
#include <vector>

#include "probe/prb_layout.h"

namespace zl::sim {

class TraceRecorder {
 public:
  // capacity: records held (0 = no recorder); time_stamps: the unit gives them.
  TraceRecorder(uint32_t capacity, bool time_stamps);

  void SetOn(bool on);  // on while off: a new recording
  bool On() const { return on_; }
  bool Full() const { return full_; }

  // An instruction about to execute; exception: first one of a vector.
  void Instruction(uint32_t va, uint32_t word, bool big_endian, bool exception, uint64_t cycles);
  // A load or store made by the last instruction recorded.
  void Data(uint32_t va, bool store, uint32_t size, uint32_t value, bool big_endian);

  int32_t Open(const uint8_t* block);
  int32_t Read(uint8_t* record);

 private:
  struct Entry {
    uint64_t seq;      // instruction number within the recording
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
  void Push(const Entry& e);
  const Entry& At(size_t i) const { return ring_[(head_ + i) % ring_.size()]; }
  int32_t CycleOf(const Entry& e) const { return static_cast<int32_t>(e.seq - At(0).seq + 1); }

  uint32_t capacity_;
  bool time_stamps_;
  bool on_ = false;
  bool full_ = false;
  std::vector<Entry> ring_;  // capacity_ entries once recording began
  size_t head_ = 0;          // oldest entry
  size_t count_ = 0;
  uint64_t seq_ = 0;         // instructions recorded
  uint64_t start_cycles_ = 0;
  uint32_t last_va_ = 0;
  bool have_last_ = false;
  // Reading.
  bool open_ = false;
  size_t cursor_ = 0;        // index from the oldest entry
  bool absolute_time_ = false;
};

}  // namespace zl::sim
