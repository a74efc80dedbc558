#include "probe/sim_trace.h"

#include <algorithm>
#include <cstring>

namespace zl::sim {

TraceRecorder::TraceRecorder(uint32_t capacity, bool time_stamps, bool big_endian)
    : capacity_(capacity), time_stamps_(time_stamps), big_endian_(big_endian) {}

void TraceRecorder::SetOn(bool on) {
  if (on && !on_) open_ = false;  // a new recording
  on_ = on && capacity_ > 0;
}

void TraceRecorder::Sync(const TraceRingView& ring) {
  if (ring.recording == synced_recording_ && ring.written == synced_written_ && ring.end == synced_end_) return;
  synced_recording_ = ring.recording;
  synced_written_ = ring.written;
  synced_end_ = ring.end;
  open_ = false;
  if (ring_.size() != capacity_) ring_.assign(capacity_, Entry{});
  head_ = count_ = 0;
  seq_ = 0;
  have_last_ = false;
  if (capacity_ == 0 || ring.written == 0) return;
  // Each instruction gives a record: those older than the newest capacity_ (or than the
  // words kept) are passed over.
  const uint64_t kept = std::min<uint64_t>(ring.words_mask + 1, capacity_);
  const uint64_t oldest = std::max(ring.start, ring.end > kept ? ring.end - kept : 0);
  const auto number = [&](uint32_t low) { return ring.end - static_cast<uint32_t>(static_cast<uint32_t>(ring.end) - low); };
  // Idle cycles in force at an instruction; asked in ascending order.
  const std::vector<TraceIdleMark>& idle = *ring.idle;
  size_t mark = 0;
  const auto time = [&](uint64_t insn) {
    while (mark + 1 < idle.size() && idle[mark + 1].insn <= insn) ++mark;
    return insn + (idle.empty() ? 0 : idle[mark].idle) - ring.start_cycles;
  };
  // The run of sequential instructions that began at run_va, number run_insn; next to take.
  bool in_run = false, run_exception = false;
  uint32_t run_va = 0;
  uint64_t run_insn = 0, next = 0;
  const auto run_to = [&](uint64_t to) {  // the run's instructions before number to
    if (!in_run || next >= to) return;
    if (next < oldest) {
      const uint64_t skip_to = std::min(oldest, to);
      last_va_ = run_va + static_cast<uint32_t>(4 * (skip_to - 1 - run_insn));
      have_last_ = true;
      next = skip_to;
    }
    for (; next < to; ++next)
      Instruction(run_va + static_cast<uint32_t>(4 * (next - run_insn)), ring.words[next & ring.words_mask], time(next),
                  run_exception && next == run_insn);
  };
  const uint64_t held = ring.mask + 1;
  for (uint64_t n = ring.written > held ? ring.written - held : 0; n < ring.written; ++n) {
    const TraceSlot& slot = ring.slots[n & ring.mask];
    if (slot.stamp & 1) {  // an access of the instruction numbered in bits 32-63
      if (!in_run) continue;
      const uint64_t insn = number(static_cast<uint32_t>(slot.stamp >> 32));
      run_to(insn + 1);
      if (insn >= oldest) Data(slot);
      continue;
    }
    const uint64_t insn = number(slot.value);
    run_to(insn);
    // A vector's first instruction that stopped the CPU before it ran (its run is
    // empty) stays the vector's first when it is recorded.
    const bool carried = in_run && run_exception && insn == run_insn;
    in_run = false;
    const bool exception = (slot.stamp & 2) != 0 || carried;
    if (slot.stamp & kTraceSlotExtra) {
      if (insn >= oldest) Instruction(slot.address, static_cast<uint32_t>(slot.stamp >> 8), time(insn), exception);
    } else if (slot.stamp & ~uint64_t{3}) {
      in_run = true;
      run_exception = exception;
      run_va = slot.address;
      run_insn = next = insn;
    }
  }
  run_to(ring.end);
}

void TraceRecorder::Push(const Entry& e) {
  if (count_ == ring_.size()) {
    head_ = (head_ + 1) % ring_.size();
    --count_;
  }
  ring_[(head_ + count_) % ring_.size()] = e;
  ++count_;
}

void TraceRecorder::Instruction(uint32_t va, uint32_t word, uint64_t time, bool exception) {
  Entry e{};
  e.seq = ++seq_;
  e.time = time;
  e.address = va;
  e.second = word;
  e.insn = word;
  e.status = exception ? kPrbTraceExp : (have_last_ && va == last_va_ + 4) ? kPrbTraceLseq : kPrbTraceNseq;
  e.size = kPrbTraceInsnCycle;
  e.raw_len = 4;
  for (int i = 0; i < 4; ++i) e.raw[i] = static_cast<uint8_t>(word >> (big_endian_ ? 24 - 8 * i : 8 * i));
  last_va_ = va;
  have_last_ = true;
  Push(e);
}

void TraceRecorder::Data(const TraceSlot& slot) {
  const uint32_t size = static_cast<uint32_t>(slot.stamp >> 3) & 0x1FFFFFFF, value = slot.value;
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
  uint64_t t = 0xFFFFFFFFFFFFFFFFull;
  if (time_stamps_) {
    t = e.time;
    if (!absolute_time_) {
      // from the previous cycle's instruction record
      size_t i = cursor_;
      while (i > 0 && At(i - 1).seq == e.seq) --i;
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
