/*
 * Carves 32 KB and 4 KB pages out of 1 MB chunks and builds a pool of length-prefixed blobs on top
 * of them. Page requests end in AllocStoreBytes, which advances one counter in the newest chunk;
 * PoolAppend and PoolGrow do the same in the newest pool segment. AllocDebugStore must set the
 * capacities before a table can take a page, since a capacity of 0 counts as full. A reset frees
 * the chunks, so pointers and views into them end there.
 */
#include "debuginfo/store.h"

#include <algorithm>
#include <cstring>

#include "debuginfo/call_frames.h"
#include "debuginfo/modules.h"
#include "debuginfo/scopes.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_slots.h"
#include "engine/source_files.h"

namespace zl {

DebugStore g_store;

namespace {

constexpr uint32_t kGrowPiece = 2048;   // StoreLongBlob's pieces
constexpr uint32_t kCopyPiece = 1024;   // PoolGrow copies a moving blob in pieces
constexpr uint32_t kPrefixedLimit = 32767;

uint32_t PrefixBytes(uint32_t n) { return n < 128 ? 1 : 2; }

// A length under 128 takes one byte; a longer one takes two, high byte first with its top bit set.
// 300 (0x12C) becomes 0x81 0x2C, and ReadLenPrefix gets 0x01 << 8 | 0x2C back.
void WritePrefix(uint8_t* p, uint32_t n) {
  if (n < 128) {
    p[0] = static_cast<uint8_t>(n);
  } else {
    p[0] = static_cast<uint8_t>((n >> 8) | 0x80);
    p[1] = static_cast<uint8_t>(n);
  }
}

// Opens a new pool segment; false when the pool is at its capacity or no page is left.
bool OpenPoolSegment() {
  if (!AddTablePage(g_store.pool.segments)) return false;
  g_store.pool.newest_used = 0;
  return true;
}

uint32_t NewestSegmentId() { return static_cast<uint32_t>(g_store.pool.segments.pages.size() - 1) << 16; }

bool Printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

void ResetDebugStoreState() { g_store = DebugStore{}; }

void AllocDebugStore(uint32_t units) {
  uint32_t u = std::max(kMinStoreUnits, units);
  g_store.arena.units = u;
  g_store.pool.segments.capacity = 10 * u;
  g_symbols.pages.capacity = 2 * u;
  g_symbols.index_pages.capacity = 8 * u / 26 + 1;
  g_modules.pages.capacity = 4 * u;
  g_types.pages.capacity = 2 * u;
  g_types.xref_pages.capacity = 10 * u;
  g_scopes.pages.capacity = 2 * u;
  ResetDebugStore();
}

void ResetDebugStore() {
  StoreArena& a = g_store.arena;
  a.chunks.clear();
  a.newest_used = kChunkBytes;
  g_store.pool.segments.pages.clear();
  g_store.pool.newest_used = kStorePageBytes;
  g_store.current = StoreCurrent{};
  g_store.index = AddressIndex{};
  g_store.breakpoint_text = kNoName;
  ResetSymbolTable();
  ResetModuleTable();
  ResetScopeTable();
  ResetTypeSlots();
  ResetCallFrameState();
  // These two reservations must come before other pool use: the first takes segment 0, offset 0,
  // whose handle would equal kNoName. The next blob then starts at offset 5496.
  PoolAppend(kReservedFirstBlob, nullptr);
  PoolAppend(kReservedHistoryBlob, nullptr);
  ForgetSourceFiles();
}

void ResetDebugStoreKeepState() {
  // The text is copied out first because BlobBytes points into a chunk that the reset frees.
  std::string breakpoints(BlobBytes(g_store.breakpoint_text));
  ResetDebugStore();
  if (!breakpoints.empty())
    g_store.breakpoint_text = StoreLongBlob(static_cast<uint32_t>(breakpoints.size()), breakpoints.data());
}

uint8_t* AllocStoreBytes(uint32_t n) {
  StoreArena& a = g_store.arena;
  if (n > kChunkBytes) return nullptr;
  if (a.chunks.empty() || n + a.newest_used > kChunkBytes) {
    if (a.chunks.size() > a.units || a.chunks.size() >= kMaxChunks) return nullptr;
    a.chunks.push_back(std::make_unique_for_overwrite<uint8_t[]>(kChunkBytes));
    a.newest_used = 0;
  }
  uint8_t* p = a.chunks.back().get() + a.newest_used;
  a.newest_used += n;
  return p;
}

uint8_t* AllocStorePage() { return AllocStoreBytes(kStorePageBytes); }
uint8_t* AllocLinePage() { return AllocStoreBytes(kLinePageBytes); }

uint32_t AllocLinePageRef() {
  uint8_t* p = AllocLinePage();
  if (!p) return kAllOnes;
  const StoreArena& a = g_store.arena;
  // Offsets in a 1 MB chunk need 20 bits, so chunk 3 at offset 0x8000 gives 0x00308000. With at
  // most 200 chunks no reference can equal kAllOnes.
  return static_cast<uint32_t>(a.chunks.size() - 1) << 20 | static_cast<uint32_t>(p - a.chunks.back().get());
}

uint8_t* StoreRefPtr(uint32_t ref) { return g_store.arena.chunks[ref >> 20].get() + (ref & (kChunkBytes - 1)); }

uint8_t* AllocZeroedPage() {
  uint8_t* p = AllocStorePage();
  if (p) std::memset(p, 0, kStorePageBytes);
  return p;
}

uint8_t* AddTablePage(PageTable& table, bool zeroed) {
  if (table.full()) return nullptr;
  uint8_t* p = zeroed ? AllocZeroedPage() : AllocStorePage();
  if (p) table.pages.push_back(p);
  return p;
}

uint32_t PoolAppend(uint32_t n, const void* data) {
  NamePool& pool = g_store.pool;
  if (n > kPoolBlobLimit) return 0;
  // The test leaves out the prefix: a blob ending at 32765 by this count ends at 32767 with two
  // prefix bytes, still inside the 32768-byte segment.
  if (n + pool.newest_used > kPoolBlobLimit && !OpenPoolSegment()) return 0;
  uint32_t offset = pool.newest_used;
  uint8_t* p = pool.segments.pages.back() + offset;
  if (data) {
    WritePrefix(p, n);
    std::memcpy(p + PrefixBytes(n), data, n);
    pool.newest_used += n + PrefixBytes(n);
  } else {
    pool.newest_used += n;
  }
  return NewestSegmentId() | offset;
}

uint32_t PoolGrow(uint32_t id, uint32_t n, const void* data) {
  if (id == kNoName) return PoolAppend(n, data);
  uint8_t* p = PoolPtr(id);
  if (!p) return 0;
  uint32_t c = 0;
  ReadLenPrefix(p, &c);
  // A one-byte prefix cannot be widened without moving the bytes behind it, so short blobs are
  // refused. The upper limit keeps prefix and bytes within one segment.
  if (c < 128 || c + n >= kPrefixedLimit) return 0;
  NamePool& pool = g_store.pool;
  // Growing in place needs the blob to be the last thing in the newest segment, or the new bytes
  // would overwrite its neighbour.
  bool at_end = (id >> 16) == pool.segments.pages.size() - 1 && (id & 0xFFFF) + 2 + c == pool.newest_used;
  if (!at_end || n + pool.newest_used >= kPoolBlobLimit + 1) {
    if (!OpenPoolSegment()) return 0;
    // The old copy stays where it was and its room is not reused, so the caller must switch to the
    // returned handle.
    uint8_t* dst = pool.segments.pages.back();
    for (uint32_t done = 0; done < c + 2; done += kCopyPiece)
      std::memcpy(dst + done, p + done, std::min(kCopyPiece, c + 2 - done));
    pool.newest_used = c + 2;
    id = NewestSegmentId();
    p = dst;
  }
  if (data) {
    WritePrefix(p, c + n);
    std::memcpy(p + 2 + c, data, n);
  }
  pool.newest_used += n;
  return id;
}

uint32_t StoreLongBlob(uint32_t n, const void* data) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // 5000 bytes go in as 2048, 2048 and 904. When more pieces follow, the first is long enough for
  // the two-byte prefix that PoolGrow requires.
  uint32_t first = std::min(n, kGrowPiece);
  uint32_t id = PoolAppend(first, bytes);
  for (uint32_t done = first; id != 0 && done < n; done += kGrowPiece)
    id = PoolGrow(id, std::min(kGrowPiece, n - done), bytes + done);
  return id;
}

uint32_t MakeNameId(std::string_view name) {
  size_t len = name.find('\0');
  if (len != std::string_view::npos) name = name.substr(0, len);
  const auto at = [&](size_t i) -> uint32_t { return i < name.size() ? static_cast<uint8_t>(name[i]) : 0; };
  if (!name.empty() && name[0] == '_') {
    // "_main" packs as 'm' with its top bit set, then "ain": 0xED61696E; plain "main" gives
    // 0x6D61696E. A printable character is below 0x80, which leaves that bit free to stand for the
    // underscore.
    if (name.size() <= 5 && (name.size() == 1 || Printable(at(1))))
      return (at(1) | 0x80) << 24 | at(2) << 16 | at(3) << 8 | at(4);
  } else if (!name.empty() && name.size() <= 4 && Printable(at(0))) {
    return at(0) << 24 | at(1) << 16 | at(2) << 8 | at(3);
  }
  std::string text(name);
  return PoolAppend(static_cast<uint32_t>(text.size() + 1), text.c_str());
}

uint8_t* PoolPtr(uint32_t id) {
  if (id == kNoName || IsPackedName(id)) return nullptr;
  uint32_t segment = id >> 16, offset = id & 0xFFFF;
  const auto& pages = g_store.pool.segments.pages;
  if (segment >= pages.size() || offset > kPoolBlobLimit) return nullptr;
  return pages[segment] + offset;
}

const uint8_t* ReadLenPrefix(const uint8_t* p, uint32_t* n) {
  if (p[0] < 0x80) {
    *n = p[0];
    return p + 1;
  }
  *n = static_cast<uint32_t>(p[0] & 0x7F) << 8 | p[1];
  return p + 2;
}

uint8_t* BlobData(uint32_t id, uint32_t* n) {
  *n = 0;
  uint8_t* p = PoolPtr(id);
  if (!p) return nullptr;
  uint32_t length = 0;
  // PoolPtr holds the offset to 32765 or less, so start is at most 32767 and the subtraction below
  // cannot wrap.
  uint32_t prefix = static_cast<uint32_t>(ReadLenPrefix(p, &length) - p);
  // A blob never runs past its segment; an id from outside the store is cut there.
  uint32_t start = (id & 0xFFFF) + prefix;
  *n = std::min(length, kStorePageBytes - start);
  return p + prefix;
}

std::string_view BlobBytes(uint32_t id) {
  uint32_t n = 0;
  uint8_t* bytes = BlobData(id, &n);
  return bytes ? std::string_view(reinterpret_cast<const char*>(bytes), n) : std::string_view();
}

std::string NameText(uint32_t id) {
  if (!IsPackedName(id)) {
    std::string_view bytes = BlobBytes(id);
    return std::string(bytes.substr(0, bytes.find('\0')));
  }
  std::string text;
  if (id & 0x80000000u) {
    text += '_';
    id &= 0x7FFFFFFF;
  }
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>(id >> shift);
    // Packed names shorter than four characters are padded with zero bytes, so the first one ends
    // the text.
    if (c == 0) break;
    text += c;
  }
  return text;
}

}  // namespace zl
