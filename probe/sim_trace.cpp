#include "probe/sim_trace.h"

#include <algorithm>
#include <cstring>

namespace zl::sim {

TraceRecorder::TraceRecorder(uint32_t capacity, bool time_stamps)
    : capacity_(capacity), time_stamps_(time_stamps) {}

void TraceRecorder::SetOn(bool on) {
  if (on && !on_ && capacity_ > 0) {
    if (ring_.size() != capacity_) ring_.assign(capacity_, Entry{});
    head_ = count_ = 0;
    seq_ = 0;
    full_ = false;
    have_last_ = false;
    open_ = false;
    start_cycles_ = ~0ull;  // taken from the first instruction
  }
  on_ = on && capacity_ > 0;
}

void TraceRecorder::Push(const Entry& e) {
  if (count_ == ring_.size()) {
    head_ = (head_ + 1) % ring_.size();
    --count_;
  }
  ring_[(head_ + count_) % ring_.size()] = e;
  if (++count_ == ring_.size()) full_ = true;
}

void TraceRecorder::Instruction(uint32_t va, uint32_t word, bool big_endian, bool exception, uint64_t cycles) {
  if (start_cycles_ == ~0ull) start_cycles_ = cycles;
  Entry e{};
  e.seq = ++seq_;
  e.time = cycles - start_cycles_;
  e.address = va;
  e.second = word;
  e.insn = word;
  e.status = exception ? kPrbTraceExp : (have_last_ && va == last_va_ + 4) ? kPrbTraceLseq : kPrbTraceNseq;
  e.size = kPrbTraceInsnCycle;
  e.raw_len = 4;
  for (int i = 0; i < 4; ++i) e.raw[i] = static_cast<uint8_t>(word >> (big_endian ? 24 - 8 * i : 8 * i));
  last_va_ = va;
  have_last_ = true;
  Push(e);
}

void TraceRecorder::Data(uint32_t va, bool store, uint32_t size, uint32_t value, bool big_endian) {
  if (seq_ == 0) return;
  Entry e{};
  e.seq = seq_;
  e.time = count_ ? At(count_ - 1).time : 0;
  e.address = va;
  e.second = value;
  e.status = kPrbTraceData;
  e.size = kPrbTraceDataCycle;
  e.flags = store ? 1 : 2;
  const uint32_t n = size < sizeof e.raw ? size : sizeof e.raw;
  e.raw_len = static_cast<uint8_t>(n);
  for (uint32_t i = 0; i < n; ++i) e.raw[i] = static_cast<uint8_t>(value >> (big_endian ? 8 * (n - 1 - i) : 8 * i));
  Push(e);
}

int32_t TraceRecorder::Open(const uint8_t* block) {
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
