#include "target/memory_router.h"

#include <algorithm>

#include "target/flash_area.h"
#include "target/memory_layer.h"

namespace zl {

namespace {

enum class Route { kProbe, kBuffer };

Route ReadRoute(uint32_t address) {
  return FlashBufferState(address) == kFlashStateDirty ? Route::kBuffer : Route::kProbe;
}
Route WriteRoute(uint32_t address) {
  return FlashBufferState(address) != kFlashStateOutside ? Route::kBuffer : Route::kProbe;
}

// Cuts [address, address + count) into pieces that route alike (neighbouring spans of one
// route are joined) and hands each to piece(route, address, offset, length). Stops at the
// first piece that answers nonzero and returns that code. The address space ends at 2^32:
// bytes of a range that would run past it are not transferred (1).
template <class RouteOf, class Piece>
int SplitByRoute(uint32_t address, uint32_t count, RouteOf route_of, Piece piece) {
  constexpr uint64_t kSpaceEnd = uint64_t{1} << 32;
  const uint64_t end = std::min(uint64_t{address} + count, kSpaceEnd);
  uint64_t at = address;
  while (at < end) {
    const Route route = route_of(static_cast<uint32_t>(at));
    uint64_t to = std::min(FlashSpanEnd(static_cast<uint32_t>(at)), end);
    while (to < end && route_of(static_cast<uint32_t>(to)) == route)
      to = std::min(FlashSpanEnd(static_cast<uint32_t>(to)), end);
    if (const int code = piece(route, static_cast<uint32_t>(at), static_cast<uint32_t>(at - address),
                               static_cast<uint32_t>(to - at)))
      return code;
    at = to;
  }
  return uint64_t{address} + count > kSpaceEnd ? 1 : 0;
}

// A unit that does not lie wholly in one span (an area edge or a sector edge inside it).
bool UnitSplits(uint32_t address, int size) {
  return size > 1 && FlashSpanEnd(address) < uint64_t{address} + static_cast<uint64_t>(size);
}

}  // namespace

uint32_t MemoryRouterRead(uint32_t address, int size) {
  if (UnitSplits(address, size)) {
    uint8_t bytes[4];
    for (int i = 0; i < size; ++i)
      bytes[i] = static_cast<uint8_t>(MemoryRouterRead(address + static_cast<uint32_t>(i), 1));
    return ToTargetUnit(LoadLittle(bytes, size), size);
  }
  return ReadRoute(address) == Route::kBuffer ? ReadFlashBufferUnit(address, size) : ProbeReadUnit(address, size);
}

void MemoryRouterWrite(uint32_t address, uint32_t value, int size) {
  if (UnitSplits(address, size)) {
    uint8_t bytes[4];
    StoreLittle(bytes, ToTargetUnit(value, size), size);
    for (int i = 0; i < size; ++i) MemoryRouterWrite(address + static_cast<uint32_t>(i), bytes[i], 1);
    return;
  }
  if (WriteRoute(address) == Route::kBuffer)
    WriteFlashBufferUnit(address, value, size);
  else
    ProbeWriteUnit(address, value, size);
}

int MemoryRouterReadBlock(uint8_t* buffer, uint32_t address, uint16_t count) {
  if (g_memory.TransferCancel) return 1;
  return SplitByRoute(address, count, ReadRoute, [&](Route route, uint32_t at, uint32_t offset, uint32_t n) {
    if (route == Route::kBuffer) return static_cast<int>(ReadFlashBuffer(at, buffer + offset, n));
    return static_cast<int>(ProbeReadBlock(buffer + offset, at, static_cast<uint16_t>(n)));
  });
}

bool MemoryRouterPeekBlock(uint8_t* buffer, uint32_t address, uint16_t count) {
  if (g_memory.TransferCancel) return false;
  return SplitByRoute(address, count, ReadRoute, [&](Route route, uint32_t at, uint32_t offset, uint32_t n) {
           if (route == Route::kBuffer) return static_cast<int>(ReadFlashBuffer(at, buffer + offset, n));
           return ProbePeekBlock(buffer + offset, at, static_cast<uint16_t>(n)) ? 0 : 1;
         }) == 0;
}

int MemoryRouterWriteBlock(const uint8_t* data, uint32_t address, uint16_t count) {
  if (g_memory.TransferCancel) return 1;
  return SplitByRoute(address, count, WriteRoute, [&](Route route, uint32_t at, uint32_t offset, uint32_t n) {
    if (route == Route::kBuffer) return static_cast<int>(WriteFlashBuffer(at, data + offset, n));
    return static_cast<int>(ProbeWriteBlock(data + offset, at, static_cast<uint16_t>(n)));
  });
}

}  // namespace zl
