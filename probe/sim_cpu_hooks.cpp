// The CPU's side of the hardware break channels, the trace ring and the flash
// regions: what the channels claim, the ring's recording and the mapping of
// flash regions over physical memory.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "probe/sim_cpu.h"

namespace zl::sim {

void Cpu::SetWatch(CpuWatch* watch, WatchClaims claims) {
  watch_ = watch;
  claims_ = std::move(claims);
  ClearMarks();    // the instruction channels' words are marked again as their pages are fetched
  FlushSoftTlb();  // the data channels' pages leave the soft TLB
}

void Cpu::StartTrace(uint32_t capacity) {
  // The newest capacity records come from the slots after the oldest flow record
  // held, and a page's worth of instructions, each with an access, may come before it.
  uint64_t size = 1;
  while (size < uint64_t{capacity} + 2 * kPageWords + 8) size <<= 1;
  if (trace_slots_.size() != size) trace_slots_.assign(size, TraceSlot{});
  trace_mask_ = size - 1;
  size = 1;
  while (size < capacity) size <<= 1;
  if (trace_words_.size() != size) trace_words_.assign(size, 0);
  trace_words_mask_ = size - 1;
  trace_written_ = trace_flows_ = trace_gaps_ = 0;
  trace_start_ = trace_end_ = icount_;  // the first instruction recorded runs next
  trace_start_cycles_ = Cycles();
  trace_idle_.assign(1, TraceIdleMark{icount_, idle_});
  trace_cap_slot_ = 0;
  trace_cap_host_ = nullptr;
  trace_exception_ = false;
  ++trace_recording_;
  trace_on_ = true;
}

void Cpu::AddIdleMark(uint64_t insn) {
  trace_idle_.push_back({insn, idle_});
  // Marks older than the instructions whose words are kept go, but the one in force there.
  const uint64_t keep = trace_words_mask_ + 1;
  if (trace_idle_.size() > 2 * keep + 16 && insn > keep) {
    size_t k = 0;
    while (k + 1 < trace_idle_.size() && trace_idle_[k + 1].insn <= insn - keep) ++k;
    trace_idle_.erase(trace_idle_.begin(), trace_idle_.begin() + static_cast<ptrdiff_t>(k));
  }
}

void Cpu::CaptureTraceWords(uint64_t upto) {
  if (trace_words_.empty()) return;
  const uint64_t keep = trace_words_mask_ + 1;
  // The words of instructions trace_cap_insn_ .. to - 1, which ran in sequence from trace_cap_host_.
  const auto take = [&](uint64_t to) {
    if (!trace_cap_host_ || to <= trace_cap_insn_) return;
    if (to - trace_cap_insn_ > keep) {
      const uint64_t skip = to - keep - trace_cap_insn_;
      trace_cap_host_ = skip < 1024 ? trace_cap_host_ + 4 * skip : trace_cap_limit_;
      trace_cap_insn_ = to - keep;
    }
    for (; trace_cap_insn_ < to && trace_cap_host_ < trace_cap_limit_; ++trace_cap_insn_, trace_cap_host_ += 4) {
      uint32_t w;
      std::memcpy(&w, trace_cap_host_, 4);
      if (big_endian_ == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)) w = __builtin_bswap32(w);
      trace_words_[trace_cap_insn_ & trace_words_mask_] = w;
    }
    trace_cap_insn_ = to;
  };
  // The full number of an instruction from its low 32 bits: none is upto - 2^32 or older.
  const auto number = [upto](uint32_t low) { return upto - static_cast<uint32_t>(static_cast<uint32_t>(upto) - low); };
  uint64_t n = trace_cap_slot_;
  if (trace_written_ - n > trace_mask_ + 1) {  // the ring has gone on past what was taken
    n = trace_written_ - (trace_mask_ + 1);
    trace_cap_host_ = nullptr;
  }
  for (; n < trace_written_; ++n) {
    const TraceSlot& t = trace_slots_[n & trace_mask_];
    if (t.stamp & 1) continue;  // an access
    take(number(t.value));
    trace_cap_host_ = nullptr;
    if (t.stamp & kTraceSlotExtra) continue;  // carries its word
    const auto* host = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(t.stamp & ~uint64_t{3}));
    if (!host) continue;  // a fetch that faulted
    trace_cap_host_ = host;
    trace_cap_insn_ = number(t.value);
    trace_cap_limit_ = host - (t.address & 0xFFF) + 0x1000;
  }
  trace_cap_slot_ = n;
  take(upto);
}

TraceRingView Cpu::TraceRing() {
  CaptureTraceWords(trace_end_);
  return {trace_slots_.data(), trace_mask_,  trace_written_, trace_words_.data(), trace_words_mask_,
          &trace_idle_,        trace_start_, trace_end_,     trace_start_cycles_, TraceFrames(),
          trace_recording_};
}

bool Cpu::MapFlash(const std::vector<FlashMapping>& mappings, std::vector<uint8_t*>& hosts, std::string& error) {
  KeepTraceWords();  // an area's own memory may go
  // Check everything before changing anything, and find the board region
  // each area lies in.
  std::vector<const Region*> under(mappings.size(), nullptr);
  for (size_t i = 0; i < mappings.size(); ++i) {
    const FlashMapping& m = mappings[i];
    const uint64_t end = uint64_t{m.base} + m.size;
    if (m.size == 0 || (m.base & 0xFFF) || (m.size & 0xFFF) || end > 0x100000000ull) {
      error = "flash area " + std::to_string(i) + " is not a whole number of 4 KB pages";
      return false;
    }
    for (size_t j = 0; j < i; ++j)
      if (m.base < uint64_t{mappings[j].base} + mappings[j].size && mappings[j].base < end) {
        error = "flash areas " + std::to_string(j) + " and " + std::to_string(i) + " overlap";
        return false;
      }
    for (const Region& r : regions_) {
      if (r.area) continue;
      const uint64_t rend = uint64_t{r.spec.base} + r.spec.size;
      if (!(m.base < rend && r.spec.base < end)) continue;
      if (r.spec.kind == RegionKind::Ram || m.base < r.spec.base || end > rend) {
        error = "flash area " + std::to_string(i) + " overlaps memory region '" + r.spec.name + "'";
        return false;
      }
      under[i] = &r;
    }
  }
  std::vector<Region> fresh;
  for (size_t i = 0; i < mappings.size(); ++i) {
    const FlashMapping& m = mappings[i];
    Region a;
    a.spec = {"flash" + std::to_string(i), RegionKind::Flash, m.base, m.size};
    a.area = true;
    a.owned = under[i] == nullptr;
    a.tables.assign(m.size / 4096, 0);
    if (under[i]) {
      a.host = under[i]->host + (m.base - under[i]->spec.base);
    } else {
      void* p = mmap(nullptr, m.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) {
        for (const Region& f : fresh)
          if (f.owned) munmap(f.host, f.spec.size);
        error = "cannot allocate flash memory";
        return false;
      }
      a.host = static_cast<uint8_t*>(p);
      std::memset(a.host, 0xFF, m.size);
      // The bytes an area of the old table held at the same addresses stay.
      for (const Region& old : regions_) {
        if (!old.area || !old.owned) continue;
        const uint32_t lo = std::max(m.base, old.spec.base);
        const uint64_t hi =
            std::min(uint64_t{m.base} + m.size, uint64_t{old.spec.base} + old.spec.size);
        if (lo < hi) std::memcpy(a.host + (lo - m.base), old.host + (lo - old.spec.base), hi - lo);
      }
    }
    fresh.push_back(a);
  }
  DropDecodedCode();  // before the regions whose pages name the tables change
  // Drop the old areas, then put the new ones first so that they are found
  // before the region they lie in.
  for (auto it = regions_.begin(); it != regions_.end();) {
    if (!it->area) {
      ++it;
      continue;
    }
    if (it->owned) munmap(it->host, it->spec.size);
    it = regions_.erase(it);
  }
  hosts.clear();
  for (const Region& a : fresh) hosts.push_back(a.host);
  regions_.insert(regions_.begin(), fresh.begin(), fresh.end());
  return true;
}

}  // namespace zl::sim
