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
  DropCodeCopies();  // the instruction channels' words are marked in the copies
}

void Cpu::StartTrace(uint32_t capacity) {
  // One slot more than the recorder takes: a stop before an instruction runs writes its
  // slot and takes it back, over the oldest slot of a full ring.
  uint64_t size = 1;
  while (size <= capacity) size <<= 1;
  if (trace_slots_.size() != size) trace_slots_.assign(size, TraceSlot{});
  trace_mask_ = size - 1;
  trace_written_ = 0;
  trace_start_cycles_ = Cycles();  // the first instruction recorded runs next
  trace_exception_ = false;
  ++trace_recording_;
  trace_on_ = true;
}

bool Cpu::MapFlash(const std::vector<FlashMapping>& mappings, std::vector<uint8_t*>& hosts, std::string& error) {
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
    Region a{{"flash" + std::to_string(i), RegionKind::Flash, m.base, m.size},
             nullptr,
             true,
             under[i] == nullptr};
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
  DropCodeCopies();
  return true;
}

}  // namespace zl::sim
