// The CPU's side of the hardware break channels, the trace recorder and the
// flash regions: the slow-path hooks the run loop calls and the mapping of
// flash regions over physical memory.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "probe/sim_cpu.h"

namespace zl::sim {

void Cpu::SetWatch(CpuWatch* watch, WatchClaims claims) {
  watch_ = watch;
  claims_ = std::move(claims);
  access_kept_ = false;
  FlushSoftTlb();
}

bool Cpu::TakeAccess(DataAccess& out) {
  if (!access_kept_) return false;
  out = kept_;
  access_kept_ = false;
  return true;
}

bool Cpu::MapFlash(const std::vector<FlashMapping>& mappings, std::vector<uint8_t*>& hosts, std::string& error) {
  // Check everything before changing anything.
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
      if (r.spec.kind == RegionKind::Flash) continue;
      const uint64_t rend = uint64_t{r.spec.base} + r.spec.size;
      if (!(m.base < rend && r.spec.base < end)) continue;
      if (r.spec.kind == RegionKind::Ram || m.base < r.spec.base || end > rend) {
        error = "flash area " + std::to_string(i) + " overlaps memory region '" + r.spec.name + "'";
        return false;
      }
    }
  }
  std::vector<uint8_t*> fresh;
  for (const FlashMapping& m : mappings) {
    void* p = mmap(nullptr, m.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      for (size_t j = 0; j < fresh.size(); ++j) munmap(fresh[j], mappings[j].size);
      error = "cannot allocate flash memory";
      return false;
    }
    fresh.push_back(static_cast<uint8_t*>(p));
  }
  // Drop the old flash regions, then put the new ones first so that they
  // shadow the ROM they lie in.
  for (auto it = regions_.begin(); it != regions_.end();) {
    if (it->spec.kind == RegionKind::Flash) {
      munmap(it->host, it->spec.size);
      it = regions_.erase(it);
    } else {
      ++it;
    }
  }
  for (size_t i = 0; i < mappings.size(); ++i) {
    const FlashMapping& m = mappings[i];
    const Region* under = FindRegion(m.base);
    if (under) std::memcpy(fresh[i], under->host + (m.base - under->spec.base), m.size);
    else std::memset(fresh[i], 0xFF, m.size);
  }
  std::vector<Region> flash;
  for (size_t i = 0; i < mappings.size(); ++i)
    flash.push_back({{"flash" + std::to_string(i), RegionKind::Flash, mappings[i].base, mappings[i].size}, fresh[i]});
  regions_.insert(regions_.begin(), flash.begin(), flash.end());
  hosts = std::move(fresh);
  DropCodeCopies();
  return true;
}

}  // namespace zl::sim
