/*
 * Moves target memory in units of 1, 2 or 4 bytes and in blocks, with the settings, error word and
 * read cache shared in g_memory. A unit is range-checked first; a write then runs under a hold,
 * while a read goes straight to the memory router on a stopped target and through the cache on a
 * running one. The router calls back into the probe functions near the end, which build the access
 * spec and judge the answer. Unit failures show only in the access error word, so it must be
 * cleared beforehand to be meaningful; block transfers return a code.
 */
#include "target/memory_layer.h"

#include <cstring>

#include "engine/args.h"
#include "engine/coroutine.h"
#include "probe/prb_layout.h"
#include "target/flash_area.h"
#include "target/memory_router.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"
#include "target/run_control.h"

namespace zl {

MemoryState g_memory;

namespace {

constexpr uint32_t kLowAddressLimit = 0x100000;
constexpr uint64_t kUnheldBlockLimit = 0x400;  // blocks wholly below it are read without a hold

// The configured pair that holds the address, or -1.
int PairHolding(uint32_t address) {
  const MemoryState& m = g_memory;
  // An odd last word has no partner and is ignored; where pairs overlap, the first one wins.
  for (int i = 0; i + 1 < m.MemoryRangeCount; i += 2)
    if (address >= m.MemoryRangeTable[i] && address <= m.MemoryRangeTable[i + 1]) return i / 2;
  return -1;
}

// Size 4 is a case of its own because shifting a 32-bit value by 32 is undefined; size 2 gives
// 0xFFFF.
uint32_t UnitMask(int size) { return size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1; }

// A byte of a running target, from the cache; the line is read with a hold and kept only
// when it was really read.
uint8_t CachedByte(uint32_t address) {
  MemoryState& m = g_memory;
  if (m.ReadCacheLine != kReadCacheEmpty && address - m.ReadCacheLine < kReadCacheBytes)
    return m.ReadCache[address - m.ReadCacheLine];
  // Rounds down to a multiple of 16, so 0x2013 gives 0x2010. An aligned line can never equal the
  // empty mark, nor run past the end of the address space.
  const uint32_t line = address & ~uint32_t{kReadCacheBytes - 1};
  uint8_t bytes[kReadCacheBytes];
  // Read into a local buffer, so that a failed read leaves the cached line intact; bytes that
  // never arrive read as 0xFF.
  std::memset(bytes, 0xFF, sizeof bytes);
  const int code = ReadTargetBlock(bytes, line, kReadCacheBytes);
  if (code == 0) {
    std::memcpy(m.ReadCache, bytes, sizeof bytes);
    m.ReadCacheLine = line;
  } else if (code != kBlockNotRead) {
    // A block that was merely not read is no access error: the caller gets 0xFF and the error word
    // stays as it is.
    m.AccessErrorWord = kAccessProbeError;
  }
  return bytes[address - line];
}

uint32_t ReadUnit(uint32_t address, int size) {
  if (!CheckUnitRange(address, size)) return UnitMask(size);
  if (!TargetRunning()) return MemoryRouterRead(address, size);
  uint8_t bytes[4];
  for (int i = 0; i < size; ++i) bytes[i] = CachedByte(address + static_cast<uint32_t>(i));
  return ToTargetUnit(LoadLittle(bytes, size), size);
}

// A running target is held once around the whole unit, so that it never sees half of it.
void WriteUnit(uint32_t address, uint32_t value, int size) {
  InvalidateReadCache();
  if (!CheckUnitRange(address, size)) return;
  ScopedTargetHold hold;
  MemoryRouterWrite(address, value, size);
}

void VerifyUnit(uint32_t address, uint32_t value, int size) {
  if (!g_memory.VerifyFlag || g_flash.LastAccessInFlash) return;
  // The write has emptied the cache, so this reads the target afresh. The mask drops the bits of
  // value that a narrower unit never wrote.
  if (ReadUnit(address, size) != (value & UnitMask(size))) SetCommandError(1);
}

}  // namespace

void ResetMemoryLayerState() { g_memory = MemoryState{}; }

int CheckMemoryRange(uint32_t address) {
  if (g_memory.MemoryRangeCount == 0 || PairHolding(address) >= 0) return 1;
  g_memory.AccessErrorWord = kAccessOutOfRange;
  return 0;
}

bool CheckUnitRange(uint32_t address, int size) {
  // Computed in 64 bits so that the overflow shows: 4 bytes at 0xFFFFFFFE end at 0x100000001 and
  // are refused, where 32 bits would wrap to 1.
  const uint64_t last = uint64_t{address} + static_cast<uint64_t>(size) - 1;
  if (last > 0xFFFFFFFFu) {
    g_memory.AccessErrorWord = kAccessOutOfRange;
    return false;
  }
  return CheckMemoryRange(address) && CheckMemoryRange(static_cast<uint32_t>(last));
}

bool FindAddressRange(uint32_t address, uint32_t* start, uint32_t* end) {
  const MemoryState& m = g_memory;
  if (m.MemoryRangeCount == 0) {
    *start = 0;
    *end = 0xFFFFFFFF;
    return true;
  }
  const int pair = address == 0xFFFFFFFF ? 0 : PairHolding(address);
  if (pair < 0) return false;
  *start = m.MemoryRangeTable[2 * pair];
  *end = m.MemoryRangeTable[2 * pair + 1];
  return true;
}

uint32_t ToTargetWord(uint32_t value) { return g_memory.TargetByteOrder ? value : __builtin_bswap32(value); }
uint16_t ToTargetHalf(uint16_t value) { return g_memory.TargetByteOrder ? value : __builtin_bswap16(value); }

// Swaps only for a big-endian target: the bytes 12 34 56 78 load as 0x78563412 and become
// 0x12345678. The swap is its own inverse, so reads and writes share it.
uint32_t ToTargetUnit(uint32_t value, int size) {
  switch (size) {
    case 1:
      return value & 0xFF;
    case 2:
      return ToTargetHalf(static_cast<uint16_t>(value));
    default:
      return ToTargetWord(value);
  }
}

uint32_t LoadLittle(const uint8_t* bytes, int size) {
  uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | bytes[i];
  return v;
}

void StoreLittle(uint8_t* bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

int IsLowAddress(uint32_t address) { return address < kLowAddressLimit ? 1 : 0; }

uint8_t ReadTargetByte(uint32_t address) { return static_cast<uint8_t>(ReadUnit(address, 1)); }
uint16_t ReadTargetHalf(uint32_t address) { return static_cast<uint16_t>(ReadUnit(address, 2)); }
uint32_t ReadTargetWord(uint32_t address) { return ReadUnit(address, 4); }

namespace {

// A unit read for a display or a value: false when it cannot be read. The access error
// word stays as it was.
bool PeekUnit(uint32_t address, int size, uint32_t* value) {
  // ReadUnit reports failure only through the error word, so it is zeroed for this one read and
  // the caller's value put back afterwards.
  const int16_t kept = g_memory.AccessErrorWord;
  g_memory.AccessErrorWord = 0;
  *value = ReadUnit(address, size);
  const bool read = g_memory.AccessErrorWord == 0;
  g_memory.AccessErrorWord = kept;
  return read;
}

}  // namespace

bool PeekTargetWord(uint32_t address, uint32_t* value) { return PeekUnit(address, 4, value); }
// The value is stored even when the result is false, so it must not be used without checking the
// result.
bool TryReadTargetByte(uint32_t address, uint8_t* value) {
  uint32_t word = 0;
  const bool read = PeekUnit(address, 1, &word);
  *value = static_cast<uint8_t>(word);
  return read;
}

void WriteTargetByte(uint32_t address, uint8_t value) { WriteUnit(address, value, 1); }
void WriteTargetHalf(uint32_t address, uint16_t value) { WriteUnit(address, value, 2); }
void WriteTargetWord(uint32_t address, uint32_t value) { WriteUnit(address, value, 4); }

int ReadTargetBlock(uint8_t* buffer, uint32_t address, uint16_t count) {
  if (count == 0) return 0;
  // The last byte decides: 16 bytes at 0x3F0 end at 0x3FF and need no hold, 17 bytes do. The zero
  // count was returned above, so the subtraction is sound.
  const bool below_hold_limit = uint64_t{address} + count - 1 < kUnheldBlockLimit;
  if (TargetRunning() && !below_hold_limit && !g_core.CoreActive) {
    std::memset(buffer, 0xFF, count);
    return kBlockNotRead;
  }
  // Nothing may return between here and ResumeTarget, or a target held here would not be resumed.
  const bool held = below_hold_limit ? false : HoldTarget();
  const int code = MemoryRouterReadBlock(buffer, address, count);
  ResumeTarget(held);
  return code;
}

// Takes no hold and does not ask whether the target runs; that is left to the caller.
bool PeekTargetBlock(uint8_t* buffer, uint32_t address, uint16_t count) {
  return count == 0 || MemoryRouterPeekBlock(buffer, address, count);
}

bool RangeHoldsAll(uint32_t start, uint32_t end) {
  const MemoryState& m = g_memory;
  if (m.MemoryRangeCount == 0) return true;
  // Jumps from the end of one pair to the byte behind it: with 0 to 0xFFF and 0x1000 to 0x1FFF, a
  // check of 0x800 to 0x17FF goes 0x800, 0x1000, 0x2000 and succeeds. The 64-bit counter lets a
  // pair ending at 0xFFFFFFFF finish the loop instead of wrapping to 0. A start above end gives
  // true.
  for (uint64_t at = start; at <= end;) {
    const int pair = PairHolding(static_cast<uint32_t>(at));
    if (pair < 0) return false;
    at = uint64_t{m.MemoryRangeTable[2 * pair + 1]} + 1;
  }
  return true;
}

int WriteTargetBlock(const uint8_t* data, uint32_t address, uint16_t count) {
  if (count == 0) return 0;
  InvalidateReadCache();
  ScopedTargetHold hold;
  return MemoryRouterWriteBlock(data, address, count);
}

void WriteTargetByteVerified(uint32_t address, uint8_t value) {
  WriteTargetByte(address, value);
  VerifyUnit(address, value, 1);
}
void WriteTargetHalfVerified(uint32_t address, uint16_t value) {
  WriteTargetHalf(address, value);
  VerifyUnit(address, value, 2);
}
void WriteTargetWordVerified(uint32_t address, uint32_t value) {
  WriteTargetWord(address, value);
  VerifyUnit(address, value, 4);
}

void InvalidateReadCache() { g_memory.ReadCacheLine = kReadCacheEmpty; }

namespace {
// A unit access failed: any code but 0 and the warning 116, which is only shown, and a
// warning with which fewer bytes moved than asked.
bool UnitFailed(int32_t code, uint32_t moved, int size) {
  return (code != kPrbOk && code != kPrbWarning) || moved != static_cast<uint32_t>(size);
}
}  // namespace

uint32_t ProbeReadUnit(uint32_t address, int size) {
  uint8_t bytes[4] = {};
  const PrbAccessSpec spec = PrbMakeSpec(static_cast<uint16_t>(size), address);
  // Carries the size asked for into the call and the number of bytes moved out of it.
  uint32_t count = static_cast<uint32_t>(size);
  const int32_t code = ReportProbeError(CallPrbReadMemory(g_probe.ProbeHandle, spec.data(), &count, bytes));
  if (UnitFailed(code, count, size)) {
    g_memory.AccessErrorWord = kAccessProbeError;
    // A failed probe read gives 0, whereas a range failure in ReadUnit gives all ones, so neither
    // value by itself proves an error.
    return 0;
  }
  return ToTargetUnit(LoadLittle(bytes, size), size);
}

void ProbeWriteUnit(uint32_t address, uint32_t value, int size) {
  uint8_t bytes[4];
  StoreLittle(bytes, ToTargetUnit(value, size), size);
  const PrbAccessSpec spec = PrbMakeSpec(static_cast<uint16_t>(size), address);
  uint32_t count = static_cast<uint32_t>(size);
  const int32_t code = ReportProbeError(CallPrbWriteMemory(g_probe.ProbeHandle, spec.data(), &count, bytes));
  if (UnitFailed(code, count, size))
    g_memory.AccessErrorWord = kAccessProbeError;
}

uint8_t ProbeReadByte(uint32_t address) { return static_cast<uint8_t>(ProbeReadUnit(address, 1)); }
uint16_t ProbeReadHalf(uint32_t address) { return static_cast<uint16_t>(ProbeReadUnit(address, 2)); }
uint32_t ProbeReadWord(uint32_t address) { return ProbeReadUnit(address, 4); }
void ProbeWriteByte(uint32_t address, uint8_t value) { ProbeWriteUnit(address, value, 1); }
void ProbeWriteHalf(uint32_t address, uint16_t value) { ProbeWriteUnit(address, value, 2); }
void ProbeWriteWord(uint32_t address, uint32_t value) { ProbeWriteUnit(address, value, 4); }

namespace {
// A transfer the probe answers with its warning (116) is done when every byte moved; one
// that moved fewer bytes than asked failed, whatever the probe answered.
int32_t BlockResult(int32_t code, uint32_t moved, uint16_t count) {
  if (code != kPrbOk && code != kPrbWarning) return code;
  return moved == count ? kPrbOk : kBlockShort;
}
}  // namespace

int32_t ProbeReadBlock(uint8_t* buffer, uint32_t address, uint16_t count) {
  const PrbAccessSpec spec = PrbMakeSpec(g_memory.BlockAccessSize, address);
  uint32_t n = count;
  const int32_t code = CheckProbeResult(CallPrbReadMemory(g_probe.ProbeHandle, spec.data(), &n, buffer));
  return BlockResult(code, n, count);
}

bool ProbePeekBlock(uint8_t* buffer, uint32_t address, uint16_t count) {
  const PrbAccessSpec spec = PrbMakeSpec(g_memory.BlockAccessSize, address);
  uint32_t n = count;
  // Stricter than ProbeReadBlock: the warning 116 counts as failure here even if every byte moved.
  // The answer bypasses CheckProbeResult to stay silent, which is why the lost-connection mark is
  // cleared by hand below.
  if (CallPrbReadMemory(g_probe.ProbeHandle, spec.data(), &n, buffer) != kPrbOk || n != count) return false;
  ClearLostConnection();
  return true;
}

int32_t ProbeWriteBlock(const uint8_t* data, uint32_t address, uint16_t count) {
  const PrbAccessSpec spec = PrbMakeSpec(g_memory.BlockAccessSize, address);
  uint32_t n = count;
  const int32_t code = CheckProbeResult(CallPrbWriteMemory(g_probe.ProbeHandle, spec.data(), &n, data));
  return BlockResult(code, n, count);
}

bool MemoryRangeOf(uint32_t address, uint32_t* start, uint32_t* end) {
  // The finder takes 0xFFFFFFFF for "the first range".
  if (address != 0xFFFFFFFF || g_memory.MemoryRangeCount == 0) return FindAddressRange(address, start, end);
  // Only a pair that ends at 0xFFFFFFFF can hold that address, so comparing the end is enough.
  for (int pair = 0; 2 * pair + 1 < g_memory.MemoryRangeCount; ++pair)
    if (g_memory.MemoryRangeTable[2 * pair + 1] == 0xFFFFFFFF) {
      *start = g_memory.MemoryRangeTable[2 * pair];
      *end = 0xFFFFFFFF;
      return true;
    }
  return false;
}

}  // namespace zl
