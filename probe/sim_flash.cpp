/*
 * Keeps a table of flash areas over the host memory that the simulated CPU maps for them, and
 * plays sector layouts, programming and erasing on it. SetTable has to succeed first, since the
 * other requests look up areas by table place or by address. Programming changes bytes at once,
 * while an erase is only noted down and takes effect through repeated Status polls. One operation
 * record is shared by all areas, so a running erase anywhere holds off both writes and further
 * erases.
 */
#include "probe/sim_flash.h"

#include <algorithm>
#include <cstring>

namespace zl::sim {

namespace {

constexpr uint32_t kDefaultSector = 0x10000;  // per chip, without a group

// kseg0/kseg1 addresses map to physical memory; lower ones are physical.
bool Physical(uint32_t va, uint32_t& pa) {
  // Both windows fold onto the same 512 MB: 0x9FC00000 and 0xBFC00000 each give 0x1FC00000.
  if (va >= 0xC0000000u) return false;
  pa = va >= 0x80000000u ? va & 0x1FFFFFFF : va;
  return true;
}

std::string AreaError(size_t place, const std::string& why) {
  return "flash area " + std::to_string(place) + ": " + why;
}

}  // namespace

bool FlashUnit::ReadGroups(const Area& a, size_t place, const uint8_t* p, size_t n,
                           bool ended_by_zero, std::vector<Group>& out, std::string& error) {
  out.clear();
  for (size_t g = 0; g < n; ++g) {
    const PrbFlashGroup read = PrbDecode<PrbFlashGroup>(p + PrbFlashGroupOffset(g));
    const Group group{read.size, read.count};
    // A zero in the very first group leaves the list empty and still succeeds; SectorOf then falls
    // back to the default sector size.
    if (group.size == 0 && ended_by_zero) break;
    // The product is taken in 64 bits so that a huge sector size cannot wrap and pass as small.
    if (group.size == 0 || uint64_t{group.size} * a.ratio > a.size) {
      error = AreaError(place, group.size ? "sector larger than the area" : "sector size 0");
      return false;
    }
    out.push_back(group);
  }
  return true;
}

int32_t FlashUnit::SetTable(Cpu& cpu, const uint8_t* in, std::string& error) {
  // The pending erase holds a raw pointer into the old mapping, so it is dropped before the areas
  // are replaced, even if the new table is then refused.
  op_ = Op{};
  std::vector<Area> areas;
  std::vector<FlashMapping> maps;
  const uint32_t count = std::min<uint32_t>(PrbDecode<PrbFlashTableHead>(in).count, kPrbFlashAreas);
  bool ok = true;
  for (size_t i = 0; i < count && ok; ++i) {
    const uint8_t* r = in + PrbFlashRecordOffset(i);
    const PrbFlashArea record = PrbDecode<PrbFlashArea>(r);
    Area a{};
    a.start = record.start;
    a.size = record.size;
    if (a.size == 0) break;
    const uint32_t chip = record.chip, bus = record.bus;
    uint32_t phys;
    // Refusing a chip wider than the bus keeps the ratio at 1 or more, and SectorOf divides by a
    // product of it. The address limit stops an area from running out of its segment: 0xBFC00000
    // with size 0x400000 ends exactly at physical 0x20000000 and is still accepted.
    if (!(bus == 1 || bus == 2 || bus == 4) || !(chip == 1 || chip == 2) || chip > bus) {
      error = AreaError(i, "chip and bus widths must be 1 or 2 and 1, 2 or 4 bytes");
      ok = false;
    } else if (!Physical(a.start, phys) || (a.start & 0xFFF) || (a.size & 0xFFF) ||
               uint64_t{phys} + a.size > (a.start >= 0x80000000u ? 0x20000000ull : 0x80000000ull)) {
      error =
          AreaError(i, "start and size must be 4 KB multiples in kseg0, kseg1 or physical memory");
      ok = false;
    } else {
      // Must be set before ReadGroups, which scales each sector by it.
      a.ratio = bus / chip;
      ok = ReadGroups(a, i, r + kPrbFlashGroupsOff, kPrbFlashGroups, true, a.groups, error);
      maps.push_back({phys, a.size});
      areas.push_back(std::move(a));
    }
  }
  std::vector<uint8_t*> hosts;
  if (ok && !cpu.MapFlash(maps, hosts, error)) ok = false;
  // A refused table also removes the previous one. The second error string keeps the unmapping
  // from overwriting the reason already reported.
  if (!ok) {
    std::string ignored;
    cpu.MapFlash({}, hosts, ignored);
    areas_.clear();
    table_.fill(0);
    return kPrbErrFlashArea;
  }
  for (size_t i = 0; i < areas.size(); ++i) areas[i].host = hosts[i];
  areas_ = std::move(areas);
  // Kept raw because SetSectors goes back to these records when asked for zero groups.
  std::copy(in, in + kPrbFlashTableSize, table_.begin());
  return kPrbOk;
}

int32_t FlashUnit::GetSectors(uint8_t* out, uint32_t length) const {
  if (length < kPrbFlashSectorTableSize) return kPrbErrArgument;
  // The buffer is request and answer in one, so the place is read before the memset wipes it.
  const uint32_t place = PrbDecode<PrbFlashSectorHead>(out).place;
  if (place >= areas_.size()) return kPrbErrArgument;
  const Area& a = areas_[place];
  std::memset(out, 0, kPrbFlashSectorTableSize);
  PrbEncode(PrbFlashSectorHead{place, static_cast<uint32_t>(a.groups.size())}, out);
  for (size_t g = 0; g < a.groups.size(); ++g)
    PrbEncode(PrbFlashGroup{a.groups[g].size, a.groups[g].count},
              out + kPrbFlashSectorGroupsOff + PrbFlashGroupOffset(g));
  return kPrbOk;
}

int32_t FlashUnit::SetSectors(const uint8_t* in, uint32_t length, std::string& error) {
  if (length < kPrbFlashSectorGroupsOff) return kPrbErrArgument;
  const PrbFlashSectorHead head = PrbDecode<PrbFlashSectorHead>(in);
  const uint32_t place = head.place, n = head.count;
  if (place >= areas_.size() || n > kPrbFlashSectorGroupsMax ||
      length < kPrbFlashSectorGroupsOff + 8 * n)
    return kPrbErrArgument;
  Area& a = areas_[place];
  // Parsed into a local list, so a refused layout leaves the current one in force.
  std::vector<Group> groups;
  const bool ok =
      n == 0 ? ReadGroups(a, place,
                          table_.data() + PrbFlashRecordOffset(place) + kPrbFlashGroupsOff,
                          kPrbFlashGroups, true, groups, error)
             : ReadGroups(a, place, in + kPrbFlashSectorGroupsOff, n, false, groups, error);
  if (!ok) return kPrbErrFlashArea;
  a.groups = std::move(groups);
  return kPrbOk;
}

FlashUnit::Area* FlashUnit::Find(uint32_t address, uint32_t n) {
  // An address below the start wraps to a large offset and fails the first test. Comparing n with
  // the bytes left avoids an overflowing end address.
  for (Area& a : areas_)
    if (address - a.start < a.size && n <= a.size - (address - a.start)) return &a;
  return nullptr;
}

// With groups of 8 x 0x2000 and then 0x10000 at ratio 1, offset 0x25000 passes the first span of
// 0x10000 and lands in the sector at 0x20000. The last group matches whatever its count.
void FlashUnit::SectorOf(const Area& a, uint32_t off, uint32_t& start, uint32_t& size) {
  static const std::vector<Group> kDefault{{kDefaultSector, 0}};
  const std::vector<Group>& groups = a.groups.empty() ? kDefault : a.groups;
  uint64_t at = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    const uint64_t bytes = uint64_t{groups[g].size} * a.ratio;
    const bool last = g + 1 == groups.size();
    const uint64_t span = bytes * groups[g].count;
    if (last || off - at < span) {
      start = static_cast<uint32_t>(at + (off - at) / bytes * bytes);
      // The final sector is cut at the end of the area: in 0x18000 bytes of 0x10000 sectors, the
      // second has only 0x8000.
      size = static_cast<uint32_t>(std::min<uint64_t>(bytes, a.size - start));
      return;
    }
    at += span;
  }
  start = 0;
  size = a.size;  // not reached: off lies in the area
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
    // Writing 0x3C over 0xF0 leaves 0x30 and reports failure, but the remaining bytes are still
    // programmed.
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
  // Mode 0 keeps the whole area, though the address must still lie inside one.
  if (mode == 1) SectorOf(*a, address - a->start, start, size);
  // No byte changes yet. The failure flag is used up only by an erase that gets this far; a
  // refused one leaves it armed.
  op_ = Op{true, busy_polls_, a->host + start, size, fail_next_};
  fail_next_ = false;
  return kPrbOk;
}

// With two busy polls, the first two calls answer busy and the third finishes the erase. Later
// calls repeat that result until the record is replaced.
uint32_t FlashUnit::Status() {
  if (!op_.running) return op_.fail ? kPrbFlashFailed : kPrbFlashDone;
  if (op_.polls_left > 0) {
    --op_.polls_left;
    return kPrbFlashBusy;
  }
  op_.running = false;
  if (op_.fail) return kPrbFlashFailed;
  // Reached only on success, so a failed erase leaves the old contents.
  std::memset(op_.host, 0xFF, op_.size);
  return kPrbFlashDone;
}

int32_t FlashUnit::Abort(const uint8_t* in, uint32_t length) {
  if (length < 8) return kPrbErrArgument;
  (void)in;
  // Memory is filled only at the final poll, so an aborted erase changes nothing, and Status then
  // answers done.
  op_ = Op{};
  return kPrbOk;
}

}  // namespace zl::sim
