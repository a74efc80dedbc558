#include "probe/sim_flash.h"

#include <algorithm>
#include <cstring>

namespace zl::sim {

namespace {

constexpr uint32_t kDefaultSector = 0x10000;  // per chip, without a group

// kseg0/kseg1 addresses map to physical memory; lower ones are physical.
bool Physical(uint32_t va, uint32_t& pa) {
  if (va >= 0xC0000000u) return false;
  pa = va >= 0x80000000u ? va & 0x1FFFFFFF : va;
  return true;
}

}  // namespace

int32_t FlashUnit::SetTable(Cpu& cpu, const uint8_t* in, std::string& error) {
  op_ = Op{};
  std::vector<Area> areas;
  std::vector<FlashMapping> maps;
  const uint32_t count = std::min<uint32_t>(PrbGetU32(in, 0), kPrbFlashAreas);
  auto bad = [&](size_t i, const std::string& why) {
    error = "flash area " + std::to_string(i) + ": " + why;
    return kPrbErrFlashArea;
  };
  int32_t result = kPrbOk;
  for (size_t i = 0; i < count && result == kPrbOk; ++i) {
    const uint8_t* r = in + 4 + i * kPrbFlashRecordSize;
    Area a{};
    a.start = PrbGetU32(r, kPrbFlashStartOff);
    a.size = PrbGetU32(r, kPrbFlashSizeOff);
    if (a.size == 0) break;
    const uint32_t chip = PrbGetU32(r, kPrbFlashChipOff), bus = PrbGetU32(r, kPrbFlashBusOff);
    uint32_t phys;
    if (!(bus == 1 || bus == 2 || bus == 4) || !(chip == 1 || chip == 2) || chip > bus) {
      result = bad(i, "chip and bus widths must be 1 or 2 and 1, 2 or 4 bytes");
    } else if (!Physical(a.start, phys) || (a.start & 0xFFF) || (a.size & 0xFFF) ||
               uint64_t{phys} + a.size > (a.start >= 0x80000000u ? 0x20000000ull : 0x80000000ull)) {
      result = bad(i, "start and size must be 4 KB multiples in kseg0, kseg1 or physical memory");
    } else {
      const uint32_t ratio = bus / chip;
      for (size_t g = 0; g < kPrbFlashGroups; ++g) {
        const uint32_t size = PrbGetU32(r, kPrbFlashGroupsOff + 8 * g);
        if (size == 0) break;
        const uint64_t bytes = uint64_t{size} * ratio;
        if (bytes > a.size || bytes == 0) {
          result = bad(i, "sector larger than the area");
          break;
        }
        a.groups.push_back({static_cast<uint32_t>(bytes), PrbGetU32(r, kPrbFlashGroupsOff + 8 * g + 4)});
      }
      if (a.groups.empty()) a.groups.push_back({std::min<uint32_t>(kDefaultSector * ratio, a.size), 0});
      a.groups.back().count = 0;  // the last group goes on to the end
      areas.push_back(std::move(a));
      maps.push_back({phys, areas.back().size});
    }
  }
  std::vector<uint8_t*> hosts;
  if (result == kPrbOk && !cpu.MapFlash(maps, hosts, error)) result = kPrbErrFlashArea;
  if (result != kPrbOk) {
    std::string ignored;
    cpu.MapFlash({}, hosts, ignored);
    areas_.clear();
    table_.fill(0);
    return result;
  }
  for (size_t i = 0; i < areas.size(); ++i) areas[i].host = hosts[i];
  areas_ = std::move(areas);
  std::copy(in, in + kPrbFlashTableSize, table_.begin());
  return kPrbOk;
}

FlashUnit::Area* FlashUnit::Find(uint32_t address, uint32_t n) {
  for (Area& a : areas_)
    if (address - a.start < a.size && n <= a.size - (address - a.start)) return &a;
  return nullptr;
}

void FlashUnit::SectorOf(const Area& a, uint32_t off, uint32_t& start, uint32_t& size) {
  uint32_t at = 0;
  for (const Group& g : a.groups) {
    const uint64_t span = g.count ? uint64_t{g.size} * g.count : uint64_t{a.size} - at;
    if (off - at < span || g.count == 0) {
      start = at + (off - at) / g.size * g.size;
      size = std::min<uint32_t>(g.size, a.size - start);
      return;
    }
    at += static_cast<uint32_t>(span);
  }
  start = 0;
  size = a.size;  // not reached: the last group has no count
}

int32_t FlashUnit::Write(const uint8_t* in, uint32_t length) {
  if (length < kPrbFlashWriteHeader) return kPrbErrArgument;
  const uint32_t n = PrbGetU32(in, 0), address = PrbGetU32(in, 8);
  if (n == 0 || n > kPrbFlashWriteMax || length < kPrbFlashWriteHeader + n) return kPrbErrArgument;
  Area* a = Find(address, n);
  if (!a) return kPrbErrNotFlash;
  if (op_.running) return kPrbErrFlashBusy;
  uint8_t* p = a->host + (address - a->start);
  const uint8_t* data = in + kPrbFlashWriteHeader;
  bool ok = true;
  for (uint32_t i = 0; i < n; ++i) {
    p[i] &= data[i];  // programming only clears bits
    ok &= p[i] == data[i];
  }
  return ok ? kPrbOk : kPrbErrFlashProgram;
}

int32_t FlashUnit::Erase(const uint8_t* in, uint32_t length) {
  if (length < 12) return kPrbErrArgument;
  const uint32_t mode = PrbGetU32(in, 0), address = PrbGetU32(in, 8);
  if (mode > 1) return kPrbErrArgument;
  Area* a = Find(address, 1);
  if (!a) return kPrbErrNotFlash;
  if (op_.running) return kPrbErrFlashBusy;
  uint32_t start = 0, size = a->size;
  if (mode == 1) SectorOf(*a, address - a->start, start, size);
  op_ = Op{true, busy_polls_, a->host + start, size, fail_next_};
  fail_next_ = false;
  return kPrbOk;
}

uint32_t FlashUnit::Status() {
  if (!op_.running) return op_.fail ? kPrbFlashFailed : kPrbFlashDone;
  if (op_.polls_left > 0) {
    --op_.polls_left;
    return kPrbFlashBusy;
  }
  op_.running = false;
  if (op_.fail) return kPrbFlashFailed;
  std::memset(op_.host, 0xFF, op_.size);
  return kPrbFlashDone;
}

int32_t FlashUnit::Abort(const uint8_t* in, uint32_t length) {
  if (length < 8) return kPrbErrArgument;
  (void)in;
  op_ = Op{};
  return kPrbOk;
}

}  // namespace zl::sim
