/*
 * Buffers flash in host memory so that single bytes can be changed. AddFlashArea fills the area
 * table, SetUpFlashAreas builds from it a copy with one state per sector, and buffer reads and
 * writes go through ForEachBufferPiece, which fetches an Invalid sector before touching it. A
 * changed sector becomes Dirty and reaches the target when FlushFlashBuffer erases and programs
 * it. The functions share g_flash: table, layouts and host areas use the same index and must move
 * together, and FindFlashArea sets the CurrentFlashArea that FlashSectorOf and FlashSectorRange
 * rely on.
 */
#include "target/flash_area.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/args.h"
#include "engine/dispatch.h"
#include "engine/line_exec.h"
#include "engine/interpreter.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/string_helpers.h"
#include "probe/prb_layout.h"
#include "target/flash_program.h"
#include "target/memory_layer.h"
#include "target/memory_router.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"
#include "target/run_control.h"

namespace zl {

FlashState g_flash;

namespace {

constexpr uint32_t kBufferPieceBoundary = 0x2000;  // buffer pieces end at 8 KB boundaries
constexpr uint32_t kSectorReadPiece = 4096;
constexpr uint32_t kFillStep = 0x10000;
constexpr int16_t kInFlashMark = 16;

// Scales per-chip sector sizes to bus addresses: a 4-byte bus with 2-byte chips gives 2, so a 64
// KB chip sector spans 128 KB. An unused area has chip width 0 and gets 1 instead of a division by
// zero.
uint32_t Ratio(uint32_t bus_width, uint32_t chip_width) { return chip_width ? bus_width / chip_width : 1; }

FlashArea& Area(int i) { return g_flash.FlashAreas[static_cast<size_t>(i)]; }
const std::vector<FlashGroup>& Groups(int i) { return g_flash.FlashSectorLayout[static_cast<size_t>(i)].groups; }

// Calls f(sector) for each sector of host area i that starts below its size, in order,
// until f answers false.
template <class F>
void ForEachSector(int i, F f) {
  const FlashArea& a = Area(i);
  const uint64_t ratio = Ratio(a.bus_width, a.chip_width);
  uint64_t offset = 0;
  uint32_t number = 0;
  for (const FlashGroup& g : Groups(i)) {
    const uint64_t bytes = g.size * ratio;
    for (uint32_t k = 0; k < g.count; ++k, ++number, offset += bytes) {
      if (offset >= a.size) return;
      // The last sector is cut at the area's end: with 64 KB sectors and an area of 0x18000 bytes,
      // sector 1 is given 0x8000 bytes.
      const FlashSector s{number, static_cast<uint32_t>(a.start + offset),
                          static_cast<uint32_t>(std::min<uint64_t>(bytes, a.size - offset))};
      if (!f(s)) return;
    }
  }
}

// The sector of host area i at offset; a number past the state table when none holds it.
FlashSector SectorAt(int i, uint64_t offset) {
  // Computes the sector group by group instead of visiting each one, and must number them as
  // ForEachSector does. With ratio 1 and groups of 8 x 8 KB and then 64 KB, offset 0x12345 skips
  // the first group (span 0x10000, numbers 0 to 7) and gives sector 8, starting at offset 0x10000.
  const FlashArea& a = Area(i);
  const uint64_t ratio = Ratio(a.bus_width, a.chip_width);
  uint64_t at = 0;
  uint32_t number = 0;
  for (const FlashGroup& g : Groups(i)) {
    const uint64_t bytes = g.size * ratio;
    const uint64_t span = bytes * g.count;
    if (bytes && offset < at + span) {
      const uint64_t k = (offset - at) / bytes;
      const uint64_t start = at + k * bytes;
      return {number + static_cast<uint32_t>(k), static_cast<uint32_t>(a.start + start),
              static_cast<uint32_t>(std::min<uint64_t>(bytes, a.size - start))};
    }
    at += span;
    number += g.count;
  }
  return {UINT32_MAX, static_cast<uint32_t>(a.start + offset), static_cast<uint32_t>(a.size - offset)};
}

uint32_t SectorCount(int i) {
  uint32_t n = 0;
  ForEachSector(i, [&](const FlashSector&) { return ++n, true; });
  return n;
}

// A number past the table reads as Invalid, and SetSectorState ignores it, so the UINT32_MAX that
// SectorAt returns for no match never indexes the vector.
uint8_t SectorState(int i, uint32_t number) {
  const std::vector<uint8_t>& states = Area(i).sectors;
  return number < states.size() ? states[number] : static_cast<uint8_t>(kSectorInvalid);
}

void SetSectorState(int i, uint32_t number, uint8_t state) {
  std::vector<uint8_t>& states = Area(i).sectors;
  if (number < states.size()) states[number] = state;
}

// The exclusive end needs 64 bits: an area of 0x10000 bytes at 0xFFFF0000 ends at 0x100000000,
// which 32 bits would turn into 0 and so break the range tests.
uint64_t End(uint32_t start, uint32_t size) { return uint64_t{start} + size; }

// The layout as the probe takes it: neighbouring groups of one size joined, empty groups left out.
std::vector<FlashGroup> ProbeGroups(const std::vector<FlashGroup>& groups) {
  std::vector<FlashGroup> out;
  for (const FlashGroup& g : groups) {
    if (g.count == 0) continue;
    // The groups {8 KB, 1}, {8 KB, 7}, {64 KB, 15} become {8 KB, 8}, {64 KB, 15}. An empty group
    // between two of one size does not keep them apart.
    if (!out.empty() && out.back().size == g.size) out.back().count += g.count;
    else out.push_back(g);
  }
  return out;
}

void ClearTableRecord(size_t i) {
  g_flash.FlashAreaTable[i] = FlashAreaRecord{};
  g_flash.FlashSectorLayout[i] = FlashSectorLayoutRow{};
}

// Removes record i; the records behind it move up, so that those in use stay first.
void RemoveTableRecord(size_t i) {
  FlashState& f = g_flash;
  for (size_t k = i; k + 1 < kFlashAreaMax; ++k) {
    f.FlashAreaTable[k] = f.FlashAreaTable[k + 1];
    f.FlashSectorLayout[k] = std::move(f.FlashSectorLayout[k + 1]);
  }
  ClearTableRecord(kFlashAreaMax - 1);
  if (f.FlashAreaCount) --f.FlashAreaCount;
}

// Walks the pieces of [address, address + count) that stay inside one sector and one
// 8 KB block, reading an Invalid sector first; piece(area, sector number, offset in the
// copy, offset in the data, length). Returns the first failing sector read's code.
template <class Piece>
int32_t ForEachBufferPiece(uint32_t address, uint32_t count, Piece piece) {
  const uint64_t end = uint64_t{address} + count;
  uint64_t at = address;
  while (at < end) {
    // Looked up anew for each piece, because a range may run from one area into an adjoining one.
    // A failure here or in the sector read leaves the earlier pieces done, so part of the range
    // may already have been moved.
    if (FindFlashArea(static_cast<uint32_t>(at))) return kFlashAddressError;
    const int i = g_flash.CurrentFlashArea;
    const FlashSector s = FlashSectorOf(static_cast<uint32_t>(at));
    // With address 0x1FF0 and count 0x20 inside one sector, block_end is 0x2000 and the range
    // splits into two pieces of 0x10 bytes.
    const uint64_t block_end = (at / kBufferPieceBoundary + 1) * kBufferPieceBoundary;
    const uint64_t to = std::min({end, End(s.start, s.size), block_end});
    // Needed before a write as well: a flush erases the whole sector and programs it from the
    // copy, so the bytes around a small write must be the target's own.
    if (SectorState(i, s.number) == kSectorInvalid) {
      if (const int32_t code = ReadFlashSector(static_cast<uint32_t>(at))) return code;
    }
    piece(i, s.number, static_cast<uint32_t>(at - Area(i).start), static_cast<uint32_t>(at - address),
          static_cast<uint32_t>(to - at));
    at = to;
  }
  return kFlashOk;
}

void PrintAreaStatus(int i, const FlashSector* only) {
  static const char* const kStateNames[] = {"Invalid", "Valid", "Dirty"};
  const FlashArea& a = Area(i);
  PrintMessage("\n=== Flash ROM status / Address:%08lx - %08lx", {a.start, a.start + a.size - 1});
  PrintMessage("\n Sec.,      Address      , Status");
  auto line = [&](const FlashSector& s) {
    // Limited to the last state so that it can index kStateNames.
    const uint8_t state = std::min<uint8_t>(SectorState(i, s.number), kSectorDirty);
    PrintMessage("\n %3d , %08lx-%08lx , %s", {s.number, s.start, s.start + s.size - 1, kStateNames[state]});
    return true;
  };
  if (only) line(*only);
  else ForEachSector(i, line);
}

// The rest of ZF's letter word, then an optional "," and address. False without an
// address; an address that does not evaluate reports message 0.
bool OptionalAddress(uint32_t* address) {
  // On entry the cursor stands on the command letter, so "Erase" and "E" end up at the same place.
  // The comma may be missing, as in "ZF E 1000".
  char*& p = g_parse.ParseCursor;
  while (static_cast<uint8_t>(*p) > ' ' && *p != ',') ++p;
  SkipBlanks();
  if (*p == ',') ++p;
  if (*SkipBlanks() == '\0') return false;
  *address = ArgAddress();
  // True tells only that some address text was there; the caller must test CommandErrorFlag before
  // it uses the value.
  return true;
}

}  // namespace

void ResetFlashState() { g_flash = FlashState{}; }

bool AddFlashArea(uint32_t type, uint32_t start, uint32_t size, uint32_t chip_width, uint32_t bus_width,
                  std::vector<FlashGroup> groups) {
  // The checks all come before the first change, so a refused area leaves the table as it was.
  FlashState& f = g_flash;
  if (f.FlashAreaCount >= kFlashAreaMax || size == 0 || chip_width == 0) return false;
  const uint64_t end = End(start, size);
  for (uint32_t i = 0; i < f.FlashAreaCount; ++i) {
    const FlashAreaRecord& r = f.FlashAreaTable[i];
    // The ranges are half-open, so areas that merely touch, such as one ending at 0xFFFF and one
    // starting at 0x10000, are accepted.
    if (start < End(r.start, r.size) && r.start < end) return false;
  }
  // The sectors must cover the area, 32768 at most, and the probe takes five groups.
  if (groups.size() > kFlashGroupsMax || ProbeGroups(groups).size() > kPrbFlashGroups) return false;
  uint64_t sectors = 0;
  for (const FlashGroup& g : groups) {
    if (g.size == 0) return false;
    sectors += g.count;
  }
  if (sectors > kFlashSectorsMax) return false;
  const uint64_t ratio = Ratio(bus_width, chip_width);
  uint64_t bytes = 0;
  for (const FlashGroup& g : groups) bytes += uint64_t{g.size} * ratio * g.count;
  // The layout may reach beyond the area, since ForEachSector cuts it, but must not fall short, or
  // addresses near the end would have no sector. A group still at count 0 adds nothing to the sum,
  // and a bus narrower than the chip gives ratio 0, so both can lead to a refusal here.
  if (bytes < size) return false;
  const size_t slot = f.FlashAreaCount++;
  f.FlashAreaTable[slot] = {type, start, size, chip_width, bus_width};
  f.FlashSectorLayout[slot] = {type == 0 ? 1 : 0, std::move(groups)};
  return true;
}

int FindFlashArea(uint32_t address) {
  for (int i = 0; i < kFlashAreaMax; ++i) {
    const FlashArea& a = Area(i);
    // The unsigned subtraction tests both bounds at once: an address below start wraps to a large
    // value and fails. When no area matches, CurrentFlashArea keeps its previous value.
    if (a.size && address - a.start < a.size) {
      g_flash.CurrentFlashArea = i;
      return 0;
    }
  }
  return 1;
}

int FlashBufferState(uint32_t address) {
  if (FindFlashArea(address)) {
    g_flash.LastAccessInFlash = 0;
    return kFlashStateOutside;
  }
  g_flash.LastAccessInFlash = kInFlashMark;
  const int i = g_flash.CurrentFlashArea;
  // Gives 0x80, 0x81 or 0x82 for Invalid, Valid or Dirty, so that even an Invalid sector differs
  // from the 0 for an address outside.
  return kFlashStateInArea | SectorState(i, SectorAt(i, address - Area(i).start).number);
}

FlashSector FlashSectorOf(uint32_t address) {
  // Takes CurrentFlashArea as it is, so a successful FindFlashArea for the same address must come
  // first.
  const int i = g_flash.CurrentFlashArea;
  return SectorAt(i, address - Area(i).start);
}

FlashSector FlashSectorRange(uint32_t number) {
  FlashSector found{UINT32_MAX, 0, 0};
  ForEachSector(g_flash.CurrentFlashArea, [&](const FlashSector& s) {
    if (s.number != number) return true;
    found = s;
    return false;
  });
  return found;
}

uint64_t FlashSpanEnd(uint32_t address) {
  if (FindFlashArea(address) == 0) {
    const FlashSector s = FlashSectorOf(address);
    return End(s.start, s.size);
  }
  // Starts at 2^32, the end of the address space, which is why the result is 64 bits wide.
  uint64_t next = uint64_t{1} << 32;
  for (const FlashArea& a : g_flash.FlashAreas)
    if (a.size && a.start > address) next = std::min<uint64_t>(next, a.start);
  return next;
}

int32_t ReadFlashBuffer(uint32_t address, uint8_t* destination, uint32_t count) {
  return ForEachBufferPiece(address, count, [&](int i, uint32_t, uint32_t copy_at, uint32_t data_at, uint32_t n) {
    std::memcpy(destination + data_at, Area(i).copy.get() + copy_at, n);
  });
}

int32_t WriteFlashBuffer(uint32_t address, const uint8_t* source, uint32_t count) {
  return ForEachBufferPiece(address, count, [&](int i, uint32_t number, uint32_t copy_at, uint32_t data_at, uint32_t n) {
    uint8_t* copy = Area(i).copy.get() + copy_at;
    // Bytes that are already there leave the state alone, which spares the sector an erase and a
    // programming at the next flush.
    if (std::memcmp(copy, source + data_at, n) == 0) return;
    std::memcpy(copy, source + data_at, n);
    SetSectorState(i, number, kSectorDirty);
  });
}

// A unit whose sector could not be read into the copy is unknown, as a failed probe read is.
uint32_t ReadFlashBufferUnit(uint32_t address, int size) {
  uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (ReadFlashBuffer(address, bytes, static_cast<uint32_t>(size)) != kFlashOk) {
    g_memory.AccessErrorWord = kAccessProbeError;
    return 0;
  }
  return ToTargetUnit(LoadLittle(bytes, size), size);
}

// A write whose sector could not be read is not made: the command fails, also when the probe
// only warned while moving fewer bytes than asked (which flags no error of its own).
void WriteFlashBufferUnit(uint32_t address, uint32_t value, int size) {
  uint8_t bytes[4];
  StoreLittle(bytes, ToTargetUnit(value, size), size);
  const int32_t code = WriteFlashBuffer(address, bytes, static_cast<uint32_t>(size));
  if (code != kFlashOk && g_parse.CommandErrorFlag == 0) SetCommandError(static_cast<int16_t>(code));
}

// Overwrites the copy whatever the sector's state, so on a Dirty sector it would lose the pending
// changes; ForEachBufferPiece calls it only for Invalid ones.
int32_t ReadFlashSector(uint32_t address) {
  FlashState& f = g_flash;
  if (FindFlashArea(address)) return kFlashAddressError;
  const int i = f.CurrentFlashArea;
  const FlashSector s = FlashSectorOf(address);
  if (FlushCacheForRead(address) != kFlashOk) return kFlashCacheError;
  const uint32_t last = s.start + s.size - 1;
  ShowFlashProgress(kFlashMsgSectorRead, s.start, last);
  f.FlashOperationStatus = kFlashOk;
  f.ProgressDone = 0;
  f.ProgressTotal = s.size;
  uint8_t* copy = Area(i).copy.get() + (s.start - Area(i).start);
  for (uint32_t off = 0; off < s.size; off += kSectorReadPiece) {
    const uint32_t n = std::min(kSectorReadPiece, s.size - off);
    if (ProbeReadBlock(copy + off, s.start + off, static_cast<uint16_t>(n)) != kPrbOk) {
      EndFailedFlashProgress();
      return f.FlashOperationStatus = kFlashProbeError;
    }
    f.ProgressDone += n;
    // Asked after every piece, the last one included, so a cancel can leave even a completely
    // copied sector Invalid. The sector becomes Valid only behind the loop, because a partly
    // filled copy must not be used.
    if (FlashCancelRequested()) {
      ReportFlashResult(kFlashCancelled);
      return f.FlashOperationStatus = kFlashCancelled;
    }
  }
  SetSectorState(i, s.number, kSectorValid);
  ShowFlashDone(kFlashMsgComplete, s.start, last, "Sect.Read.");
  return kFlashOk;
}

int32_t FlushFlashBuffer(int forget) {
  FlashState& f = g_flash;
  if (!f.FlashBuffersReady) return kFlashOk;
  // An error code set before the flush is kept here and put back at the end; the flush's own code
  // is stored only when there was none.
  const int16_t kept = g_parse.CommandErrorFlag;
  int32_t code = kFlashOk;
  bool changed = false;
  for (int i = 0; i < kFlashAreaMax && code == kFlashOk; ++i) {
    if (!Area(i).size) continue;
    ForEachSector(i, [&](const FlashSector& s) {
      if (SectorState(i, s.number) != kSectorDirty) return true;
      changed = true;
      const uint32_t last = s.start + s.size - 1;
      ShowFlashProgress(kFlashMsgSectorErase, s.start, last);
      // The erase must come before the programming, which then writes the whole sector from the
      // copy. Only when both succeed does the sector turn Valid. After a failure it stays Dirty,
      // so the copy still counts as unwritten and a later flush tries again. The first failure
      // ends both loops.
      if ((code = EraseFlashSector(s.start)) != kFlashOk) return false;
      ShowFlashDone(kFlashMsgComplete, s.start, last, "Sect.Erase.");
      if ((code = WriteFlashBlock(s.start, Area(i).copy.get() + (s.start - Area(i).start), s.size)) != kFlashOk)
        return false;
      ShowFlashDone(kFlashMsgComplete, s.start, last, "Sect.Write.");
      SetSectorState(i, s.number, kSectorValid);
      return true;
    });
  }
  if (changed) TargetMemoryChangedHook();
  ReportFlashResult(code);
  // The copies are forgotten only after full success, since dropping a Dirty sector would lose its
  // data.
  if (forget && code == kFlashOk) ClearFlashBuffer();
  SetCommandError(kept ? kept : static_cast<int16_t>(code));
  return code;
}

int HasDirtyFlashSectors() {
  for (const FlashArea& a : g_flash.FlashAreas)
    if (a.size && std::find(a.sectors.begin(), a.sectors.end(), kSectorDirty) != a.sectors.end()) return 1;
  return 0;
}

// Drops Dirty sectors too, without writing them. The areas in use come first, so the first unused
// one ends the loop.
void ClearFlashBuffer() {
  for (FlashArea& a : g_flash.FlashAreas) {
    if (!a.size) break;
    std::fill(a.sectors.begin(), a.sectors.end(), kSectorInvalid);
  }
}

void DropFlashAreas() {
  FlashState& f = g_flash;
  for (size_t i = 0; i < kFlashAreaMax; ++i) {
    f.FlashAreas[i] = FlashArea{};
    ClearTableRecord(i);
  }
  f.FlashAreaCount = 0;
}

void SetUpFlashAreas() {
  FlashState& f = g_flash;
  f.CurrentFlashArea = 0;
  for (size_t i = 0; i < f.FlashAreaCount && f.FlashAreaTable[i].size;) {
    const FlashAreaRecord& r = f.FlashAreaTable[i];
    FlashArea& a = f.FlashAreas[i];
    a = FlashArea{};
    a.copy.reset(new (std::nothrow) uint8_t[r.size]);
    if (!a.copy) {
      // No room for the copy: the area is dropped, and the ones behind it move up.
      for (size_t k = i; k + 1 < kFlashAreaMax; ++k) f.FlashAreas[k] = std::move(f.FlashAreas[k + 1]);
      f.FlashAreas[kFlashAreaMax - 1] = FlashArea{};
      RemoveTableRecord(i);
      // The index is not advanced: after the shift the next record stands at i and is tried in
      // turn. Table, layout and host areas have all moved by one, which keeps their common index.
      continue;
    }
    a.start = r.start;
    a.size = r.size;
    a.chip_width = static_cast<uint8_t>(r.chip_width);
    a.bus_width = static_cast<uint8_t>(r.bus_width);
    // SectorCount reads the size and widths set just above, so this must follow them. The sectors
    // start Invalid because the new copy holds no target data yet.
    a.sectors.assign(SectorCount(static_cast<int>(i)), kSectorInvalid);
    ++i;
  }
  f.FlashBuffersReady = 1;
}

int32_t SendFlashAreaTable() {
  FlashState& f = g_flash;
  // With no areas nothing goes to the probe, yet the table still counts as sent.
  if (f.FlashAreaCount > 0) {
    uint8_t table[kPrbFlashTableSize] = {};
    PrbEncode(PrbFlashTableHead{f.FlashAreaCount}, table);
    for (size_t i = 0; i < f.FlashAreaCount; ++i) {
      const FlashAreaRecord& r = f.FlashAreaTable[i];
      uint8_t* record = table + PrbFlashRecordOffset(i);
      PrbEncode(PrbFlashArea{r.type, r.start, r.size, r.chip_width, r.bus_width}, record);
      const std::vector<FlashGroup> groups = ProbeGroups(f.FlashSectorLayout[i].groups);
      for (size_t g = 0; g < groups.size() && g < kPrbFlashGroups; ++g)
        PrbEncode(PrbFlashGroup{groups[g].size, groups[g].count},
                  record + kPrbFlashGroupsOff + PrbFlashGroupOffset(g));
    }
    if (CheckProbeResult(CallPrbSetDataEx(g_probe.ProbeHandle, kPrbItemFlashAreas, table, sizeof table)) != kPrbOk) {
      for (size_t i = 0; i < kFlashAreaMax; ++i) ClearTableRecord(i);
      f.FlashAreaCount = 0;
      // No table holds now: the next INIT reads the configuration's areas again.
      f.FlashAreaTableSent = 0;
      return kFlashProbeError;
    }
  }
  f.FlashAreaTableSent = 1;
  return kFlashOk;
}

int32_t EraseFlashArea(uint32_t address) {
  if (FindFlashArea(address)) return kFlashAddressError;
  const int i = g_flash.CurrentFlashArea;
  FlashArea& a = Area(i);
  // Done before the erase, so that one that fails halfway cannot leave a sector marked Valid whose
  // copy no longer matches the chip. Changes not yet flushed in this area are given up.
  std::fill(a.sectors.begin(), a.sectors.end(), kSectorInvalid);
  if (g_flash.FlashSectorLayout[static_cast<size_t>(i)].whole_device) return EraseFlashDevice(address);
  int32_t status = kFlashOk;
  ForEachSector(i, [&](const FlashSector& s) { return (status = EraseFlashSector(s.start)) == kFlashOk; });
  return status;
}

// Expands the values into a byte pattern, then takes one of three ways: byte by byte through the
// router when the range touches a flash area, probe fills for a single unit, or probe writes of a
// prepared chunk for several units. With size code 1 and two units the pattern is 4 bytes long.
int MemoryRouterFill(uint32_t start, uint32_t count, int units, const uint32_t* values, int size_code) {
  if (count == 0) return 0;
  const int unit = 1 << std::clamp(size_code, 0, 2);
  units = std::clamp(units, 1, 16);
  uint8_t pattern[16 * 4];
  for (int k = 0; k < units; ++k) StoreLittle(pattern + k * unit, ToTargetUnit(values[k], unit), unit);
  const uint32_t length = static_cast<uint32_t>(units * unit);
  const uint64_t end = uint64_t{start} + count;
  bool touches_flash = false;
  for (const FlashArea& a : g_flash.FlashAreas)
    touches_flash |= a.size && start < End(a.start, a.size) && a.start < end;
  if (touches_flash) {
    // Cleared first, so that a failure left from an earlier operation does not stop the fill after
    // its first byte.
    g_flash.FlashOperationStatus = kFlashOk;
    for (uint32_t k = 0; k < count; ++k) {
      MemoryRouterWrite(start + k, pattern[k % length], 1);
      if (g_flash.FlashOperationStatus != kFlashOk) return 1;
    }
    return 0;
  }
  const PrbHandle h = g_probe.ProbeHandle;
  if (units == 1) {
    for (uint32_t done = 0; done < count; done += kFillStep) {
      const PrbAccessSpec spec = PrbMakeSpec(static_cast<uint16_t>(unit), start + done);
      const uint32_t n = std::min(kFillStep, count - done);
      if (CheckProbeResult(CallPrbFillMemory(h, spec.data(), n, length, pattern)) != kPrbOk) return 1;
    }
    return 0;
  }
  // Several units: the pattern again and again, written in pieces that keep its phase.
  std::vector<uint8_t> chunk(kFillStep - kFillStep % length);
  // The chunk's length is a multiple of the pattern's: three 4-byte units make 12 bytes and a
  // chunk of 65532 instead of 65536, so the next chunk begins with the pattern's first byte again.
  for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = pattern[k % length];
  for (uint32_t done = 0; done < count;) {
    const PrbAccessSpec spec = PrbMakeSpec(static_cast<uint16_t>(unit), start + done);
    uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(chunk.size()), count - done);
    if (CheckProbeResult(CallPrbWriteMemory(h, spec.data(), &n, chunk.data())) != kPrbOk) return 1;
    // The step is worked out again instead of taken from n, which was passed by address to the
    // write call.
    done += std::min<uint32_t>(static_cast<uint32_t>(chunk.size()), count - done);
  }
  return 0;
}

void TargetMemoryChangedHook() {}

void FlashCommand() {
  char*& p = g_parse.ParseCursor;
  if (UpperAscii(*p) != 'F') {
    CommandError();
    return;
  }
  ++p;
  if (RefusedWhileRunning()) return;
  InterpreterStateScope working(kInterpFlashCommand);
  const char letter = UpperAscii(*SkipBlanks());
  uint32_t address = 0;
  switch (letter) {
    case '\0':
      PrintMessage("\nZF command  (Flash ROM command)  *** Flash Rev. 1.30 ***");
      PrintMessage("\nZF Erase,adr\t... Erase Chip");
      PrintMessage("\nZF Flush\t... buffer flush(Write Flash ROM)");
      PrintMessage("\nZF Clear\t... buffer Clear");
      PrintMessage("\nZF Stat[,adr]\t... Flash ROM Staus display");
      return;
    case 'E': {
      if (!OptionalAddress(&address) || g_parse.CommandErrorFlag) {
        ReportCommandError(kMsgBadAddress);
        return;
      }
      if (FindFlashArea(address)) {
        SetCommandError(static_cast<int16_t>(ReportFlashResult(kFlashAddressError)));
        return;
      }
      // The lookup above has set CurrentFlashArea, so an address anywhere in the area is enough to
      // select all of it.
      const FlashArea& a = Area(g_flash.CurrentFlashArea);
      const uint32_t first = a.start, last = a.start + a.size - 1;
      ShowFlashProgress(kFlashMsgChipErase, first, last);
      const int32_t status = EraseFlashArea(first);
      if (status == kFlashOk) {
        ShowFlashDone(kFlashMsgComplete, first, last, "CHIP-Erase.");
        TargetMemoryChangedHook();
      }
      SetCommandError(static_cast<int16_t>(ReportFlashResult(status)));
      return;
    }
    case 'F':
      // The 0 keeps the copies usable after the flush. The flush reports its result and sets the
      // error code itself.
      FlushFlashBuffer(0);
      return;
    case 'S':
    case 'C': {
      const bool has_address = OptionalAddress(&address);
      if (g_parse.CommandErrorFlag) {
        ReportCommandError(kMsgBadAddress);
        return;
      }
      if (has_address && FindFlashArea(address)) {
        ReportFlashResult(kFlashAddressError);
        return;
      }
      if (letter == 'S') {
        if (has_address) {
          const FlashSector s = FlashSectorOf(address);
          PrintAreaStatus(g_flash.CurrentFlashArea, &s);
          return;
        }
        for (int i = 0; i < kFlashAreaMax; ++i) {
          if (!Area(i).size) continue;
          if (i > 0 && PauseOutput()) return;
          OutChar('\n');
          PrintAreaStatus(i, nullptr);
        }
        return;
      }
      if (has_address) {
        const FlashSector s = FlashSectorOf(address);
        // The next buffered access reads this sector from the target again; changes in it that
        // were not flushed are lost.
        SetSectorState(g_flash.CurrentFlashArea, s.number, kSectorInvalid);
        ShowFlashDone(kFlashMsgComplete, s.start, s.start + s.size - 1, "Buffer clear");
      } else if (Area(0).size) {
        // Testing area 0 is enough, because the areas in use come first.
        ShowFlashProgress(kFlashMsgAllClear, 0, 0);
        ClearFlashBuffer();
      }
      return;
    }
    default:
      ReportCommandError(kMsgBadFormat);
      return;
  }
}

}  // namespace zl
