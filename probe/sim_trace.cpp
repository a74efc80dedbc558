/*
 * Turns the CPU's trace ring into numbered trace records and serves them one at a time. Open calls
 * Sync, which rebuilds the whole local ring when the CPU's ring has changed, then places the
 * cursor; Read only walks that local copy and never looks at the CPU's ring. An instruction and
 * the accesses after it share one sequence number, and cycles are counted from the oldest entry
 * held, which is cycle 1.
 */
#include "probe/sim_trace.h"

#include <algorithm>
#include <cstring>

namespace zl::sim {

TraceRecorder::TraceRecorder(uint32_t capacity, bool time_stamps, bool big_endian)
    : capacity_(capacity), time_stamps_(time_stamps), big_endian_(big_endian) {}

void TraceRecorder::SetOn(bool on) {
  // Only the change from off to on closes the reader; switching off leaves an opened trace
  // readable.
  if (on && !on_) open_ = false;  // a new recording
  on_ = on && capacity_ > 0;
}

void TraceRecorder::Sync(const TraceRingView& ring) {
  if (ring.recording == synced_recording_ && ring.written == synced_written_) return;
  synced_recording_ = ring.recording;
  synced_written_ = ring.written;
  open_ = false;
  if (ring_.size() != capacity_) ring_.assign(capacity_, Entry{});
  head_ = count_ = 0;
  seq_ = 0;
  have_last_ = false;
  // Must come before any Push or At, whose index arithmetic divides by the ring size.
  if (capacity_ == 0) return;
  const uint64_t first = ring.written - std::min<uint64_t>(ring.written, capacity_);
  // The instruction before the oldest record taken, while the ring still holds it,
  // tells whether that one ran in sequence. The slot of record written - held may hold
  // an instruction a stop took back.
  const uint64_t held = ring.mask + 1;
  // With 1024 slots and 5000 records written, oldest is 3977, one later than the 3976 the ring
  // size alone would give.
  const uint64_t oldest = ring.written >= held ? ring.written - held + 1 : 0;
  for (uint64_t n = first; n > oldest;) {
    const TraceSlot& slot = ring.slots[--n & ring.mask];
    if (!(slot.stamp & 1)) {
      last_va_ = slot.address;
      have_last_ = true;
      break;
    }
  }
  for (uint64_t n = first; n < ring.written; ++n) {
    const TraceSlot& slot = ring.slots[n & ring.mask];
    if (slot.stamp & 1) Data(slot);
    else Instruction(slot, ring.start_cycles);
  }
}

void TraceRecorder::Push(const Entry& e) {
  if (count_ == ring_.size()) {
    head_ = (head_ + 1) % ring_.size();
    --count_;
  }
  ring_[(head_ + count_) % ring_.size()] = e;
  ++count_;
}

void TraceRecorder::Instruction(const TraceSlot& slot, uint64_t start_cycles) {
  const uint32_t va = slot.address, word = slot.value;
  Entry e{};
  e.seq = ++seq_;
  e.time = (slot.stamp >> 3) - start_cycles;
  e.address = va;
  e.second = word;
  e.insn = word;
  // An exception mark wins over the sequence test. Without a known predecessor the instruction
  // counts as non-sequential, even if it did follow the one before.
  e.status = (slot.stamp & 2) ? kPrbTraceExp : (have_last_ && va == last_va_ + 4) ? kPrbTraceLseq : kPrbTraceNseq;
  e.size = kPrbTraceInsnCycle;
  e.raw_len = 4;
  for (int i = 0; i < 4; ++i) e.raw[i] = static_cast<uint8_t>(word >> (big_endian_ ? 24 - 8 * i : 8 * i));
  last_va_ = va;
  have_last_ = true;
  Push(e);
}

void TraceRecorder::Data(const TraceSlot& slot) {
  const uint32_t size = static_cast<uint32_t>(slot.stamp >> 3), value = slot.value;
  // Numbering this access 1 makes the next instruction 2, so the two don't fall into the same
  // cycle.
  if (seq_ == 0) seq_ = 1;  // the oldest record held: its instruction gave way
  Entry e{};
  e.seq = seq_;
  e.time = count_ ? At(count_ - 1).time : 0;
  e.address = slot.address;
  e.second = value;
  e.status = kPrbTraceData;
  e.size = kPrbTraceDataCycle;
  e.flags = (slot.stamp & 2) ? 1 : 2;
  const uint32_t n = size < sizeof e.raw ? size : sizeof e.raw;
  e.raw_len = static_cast<uint8_t>(n);
  // Bytes go out in target memory order: a 2-byte value 0x1234 becomes 12 34 on a big-endian board
  // and 34 12 on a little-endian one.
  for (uint32_t i = 0; i < n; ++i) e.raw[i] = static_cast<uint8_t>(value >> (big_endian_ ? 8 * (n - 1 - i) : 8 * i));
  Push(e);
}

int32_t TraceRecorder::Open(const TraceRingView& ring, const uint8_t* block) {
  Sync(ring);
  open_ = false;
  if (count_ == 0) return kPrbTraceNoData;
  const PrbTraceOpen open = PrbDecode<PrbTraceOpen>(block);
  const int32_t start = static_cast<int32_t>(open.cycle);
  absolute_time_ = (open.mode & 2) != 0;
  const int32_t last = CycleOf(At(count_ - 1));
  // A start past the end is pulled back to the last cycle, and one below 1 finds entry 0. With
  // entries in cycles 1, 1, 2, 3, 3, a start of 3 puts the cursor at index 3, the first entry of
  // that cycle.
  const int32_t want = start > last ? last : start;
  // First entry whose cycle is at or after the wanted one (cycles ascend).
  size_t lo = 0, hi = count_;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (CycleOf(At(mid)) < want) lo = mid + 1;
    else hi = mid;
  }
  cursor_ = lo;
  open_ = true;
  return kPrbOk;
}

int32_t TraceRecorder::Read(uint8_t* out) {
  if (!open_ || cursor_ >= count_) return kPrbTraceEnd;
  const Entry& e = At(cursor_);
  std::memset(out, 0, kPrbTraceRecordSize);
  PrbTraceRecord r;
  r.cycle = static_cast<uint32_t>(CycleOf(e));
  r.address = e.address;
  r.second = e.second;
  r.insn = e.insn;
  r.status = e.status;
  r.size = e.size;
  r.flags = e.flags;
  r.raw_nibbles = static_cast<uint16_t>(2 * e.raw_len);
  std::copy_n(e.raw, std::min<size_t>(e.raw_len, kPrbTraceRawBytes), r.raw.begin());
  // All ones in both time words tells the reader that the unit gives no time stamps.
  uint64_t t = 0xFFFFFFFFFFFFFFFFull;
  if (time_stamps_) {
    t = e.time;
    if (!absolute_time_) {
      // from the previous cycle's instruction record
      size_t i = cursor_;
      while (i > 0 && At(i - 1).seq == e.seq) --i;
      // Data copies the time of the entry before it, so the last entry of the previous cycle
      // serves as well as its instruction. The oldest cycle has no predecessor and reads 0.
      t = i > 0 ? e.time - At(i - 1).time : 0;
    }
    t &= 0xFFFFFFFFFFull;
  }
  r.time_low = static_cast<uint32_t>(t);
  r.time_high = static_cast<uint32_t>(t >> 32);
  PrbEncode(r, out);
  ++cursor_;
  return kPrbOk;
}

}  // namespace zl::sim
