/*
 * Gives the format readers bounded access to the program file and turns what they find into
 * entries of the debug store. OpenObjectStreams comes first, because the range checks of later
 * reads compare against the file size it records in g_object. Names then need SetStringTable, and
 * cross-references need PrepareXrefPages and a chosen xref_rule before XrefSlot can answer.
 * Descriptors are built as byte strings with the Put functions and stored under numbers from
 * ReserveTypeNumber. Store failures travel back as result codes or flags, so callers have to check
 * them.
 */
#include "debuginfo/object_file.h"

#include <algorithm>
#include <cstring>

#include "debuginfo/load_progress.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_slots.h"
#include "engine/codec.h"
#include "engine/settings.h"

namespace zl {

ObjectFileState g_object;

namespace {

constexpr uint32_t kNameWhole = 512;  // a name up to this long is always whole in the cache
constexpr uint32_t kCacheBytes = sizeof(StringTableCache::buffer);

// Dividing the file size by 100 first needs a size of at least 100, or the divisor would be 0;
// smaller files multiply first instead. With 250000 bytes in the file and 50000 read, 50000 / 2500
// shows 20. Bytes read twice count twice, so the sum can reach the file size early, and a larger
// file then reports nothing more.
void AddProgress(size_t n) {
  ObjectFileState& f = g_object;
  f.progress_bytes += n;
  if (f.file_size >= 100) {
    if (f.progress_bytes < f.file_size)
      ShowProgressPercent(static_cast<uint32_t>(f.progress_bytes / (f.file_size / 100)));
  } else if (f.file_size > 0) {
    ShowProgressPercent(static_cast<uint32_t>(f.progress_bytes * 100 / f.file_size));
  }
}

// Subtracting from the file size instead of adding offset and n keeps a huge n from wrapping round
// and passing the test.
bool HasAllBytes(uint64_t offset, uint64_t n) {
  return offset <= g_object.file_size && n <= g_object.file_size - offset;
}

// Fills the cache from table offset `from` (bytes beyond the table are not read).
void FillStringCache(uint32_t from) {
  StringTableCache& c = g_object.strings;
  c.cached_from = from;
  c.cached_bytes = 0;
  if (from >= c.table_size) return;
  uint32_t n = std::min(kCacheBytes, c.table_size - from);
  if (SeekObjectPart(kStreamStrings, uint64_t{c.table_offset} + from))
    c.cached_bytes = static_cast<uint32_t>(ReadObjectPart(kStreamStrings, c.buffer, n));
}

}  // namespace

// The streams must be closed before the assignment, which overwrites their pointers.
void ResetObjectFileState() {
  CloseObjectStreams();
  g_object = ObjectFileState{};
}

int OpenObjectStreams(const std::string& host_path) {
  CloseObjectStreams();
  // Each stream is a separate fopen of the same file, so seeking in one leaves the positions of
  // the others alone. One failure closes those already opened.
  for (std::FILE*& s : g_object.streams) {
    s = std::fopen(host_path.c_str(), "rb");
    if (!s) {
      CloseObjectStreams();
      return kLoadNoFile;
    }
  }
  std::FILE* s = g_object.streams[kStreamHeaders];
  if (std::fseek(s, 0, SEEK_END) != 0) {
    CloseObjectStreams();
    return kLoadNoFile;
  }
  long size = std::ftell(s);
  std::rewind(s);
  g_object.file_size = size > 0 ? static_cast<uint64_t>(size) : 0;
  g_object.path = host_path;
  g_object.progress_bytes = 0;
  g_object.strings = StringTableCache{};
  return kLoadOk;
}

// Clearing each pointer makes a second call harmless and lets ObjectStreamsOpen tell the state
// from the headers stream.
void CloseObjectStreams() {
  for (std::FILE*& s : g_object.streams) {
    if (s) std::fclose(s);
    s = nullptr;
  }
}

bool ObjectStreamsOpen() {
  return g_object.streams[kStreamHeaders] != nullptr;
}

size_t ReadObjectPart(ObjectStream stream, void* buffer, size_t n) {
  std::FILE* s = g_object.streams[stream];
  if (g_progress.cancelled || !s || n == 0) return 0;
  size_t got = std::fread(buffer, 1, n, s);
  if (stream == kStreamStrings || stream == kStreamContents) AddProgress(got);
  return got;
}

bool SeekObjectPart(ObjectStream stream, uint64_t offset) {
  std::FILE* s = g_object.streams[stream];
  return s && offset <= g_object.file_size &&
         std::fseek(s, static_cast<long>(offset), SEEK_SET) == 0;
}

// A short read counts as failure, so a cancelled download, for which ReadObjectPart returns 0,
// also ends here as false for any n above 0.
bool ReadAt(ObjectStream stream, uint64_t offset, void* buffer, size_t n) {
  if (!HasAllBytes(offset, n) || !SeekObjectPart(stream, offset)) return false;
  return ReadObjectPart(stream, buffer, n) == n;
}

bool ReadRange(uint64_t offset, uint64_t size, std::vector<uint8_t>* out) {
  out->clear();
  if (!HasAllBytes(offset, size)) return false;
  out->resize(static_cast<size_t>(size));
  return ReadAt(kStreamHeaders, offset, out->data(), out->size());
}

// Cache positions are relative to the table, so the cached bytes must be dropped, or offsets in
// the new table would find names of the old one.
void SetStringTable(uint32_t file_offset, uint32_t size) {
  StringTableCache& c = g_object.strings;
  c.table_offset = file_offset;
  c.table_size = size;
  c.cached_from = 0;
  c.cached_bytes = 0;
}

std::string GetStringTableName(uint32_t offset) {
  StringTableCache& c = g_object.strings;
  if (offset >= c.table_size) return {};
  if (offset < c.cached_from || offset - c.cached_from >= c.cached_bytes) FillStringCache(offset);
  if (offset - c.cached_from >= c.cached_bytes) return {};  // nothing could be read there
  // Fewer than a whole name's bytes left behind the name in the cache: move them to the
  // front and fill the rest, unless the table ends within them anyway.
  uint32_t at = offset - c.cached_from;
  uint32_t left = c.cached_bytes - at;
  // With a table of 10000 bytes, bytes 0 to 4095 cached and offset 4000 asked for, 96 bytes are
  // left: they move to the front, up to 4000 more are read behind them, and the cache then starts
  // at 4000. If that read fails, the name is taken from the 96 bytes alone.
  if (left <= kNameWhole && c.cached_from + c.cached_bytes < c.table_size) {
    std::memmove(c.buffer, c.buffer + at, left);
    uint32_t want = std::min(kCacheBytes - left, c.table_size - (offset + left));
    uint32_t got = 0;
    if (SeekObjectPart(kStreamStrings, uint64_t{c.table_offset} + offset + left))
      got = static_cast<uint32_t>(ReadObjectPart(kStreamStrings, c.buffer + left, want));
    c.cached_from = offset;
    c.cached_bytes = left + got;
    at = 0;
    left = c.cached_bytes;
  }
  const uint8_t* p = c.buffer + at;
  uint32_t limit = std::min(left, kNameWhole);
  const void* nul = std::memchr(p, 0, limit);
  uint32_t n = nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - p) : limit;
  return std::string(reinterpret_cast<const char*>(p), n);
}

int PrepareXrefPages(uint32_t slots) {
  PageTable& pages = g_types.xref_pages;
  // The extra page covers the remainder of the division, so even 0 slots take one page.
  uint32_t needed = slots / kXrefSlotsPerPage + 1;
  if (needed > pages.capacity) return kLoadStoreFull;
  // Pages kept from an earlier reader still hold its type numbers and are cleared here. Those
  // beyond the needed count are not cleared; xref_pages keeps XrefSlot away from them.
  for (uint32_t i = 0; i < std::min<size_t>(needed, pages.pages.size()); ++i)
    std::memset(pages.pages[i], 0, kStorePageBytes);
  while (pages.pages.size() < needed)
    if (!AddXrefPage()) return kLoadStoreFull;
  g_object.xref_pages = needed;
  return kLoadOk;
}

// Neighbouring keys share a slot under the dividing rules: COFF symbols 6 and 7 both give slot 3,
// and DWARF 1 offsets 120 to 129 give slot 12. A DWARF 2 key below the current unit is refused,
// since the subtraction would wrap.
uint32_t* XrefSlot(uint32_t key) {
  uint32_t slot = 0;
  switch (g_object.xref_rule) {
    case XrefRule::kCoff:
      slot = key / 2;
      break;
    case XrefRule::kEcoff:
      slot = key;
      break;
    case XrefRule::kDwarf1:
      slot = key / 10;
      break;
    case XrefRule::kDwarf2:
      if (key < g_object.xref_unit_offset) return nullptr;
      slot = key - g_object.xref_unit_offset;
      break;
  }
  uint32_t page = slot / kXrefSlotsPerPage;
  if (page >= g_object.xref_pages || page >= g_types.xref_pages.pages.size()) return nullptr;
  return reinterpret_cast<uint32_t*>(g_types.xref_pages.pages[page]) + slot % kXrefSlotsPerPage;
}

uint32_t ReserveTypeNumber() {
  TypeTable& t = g_types;
  // A page is taken just when the next number falls behind the last one; on failure the count
  // stays, so no number is lost.
  if (t.count / kTypeSlotsPerPage >= t.pages.pages.size() && NewTypePage()) return 0;
  return kFirstDescriptorType + t.count++;
}

int StoreTypeRecord(uint32_t type, std::string_view bytes) {
  uint32_t id = StoreLongBlob(static_cast<uint32_t>(bytes.size()), bytes.data());
  if (id == kNoName || !SetTypeSlot(type, id)) return kLoadStoreFull;
  return kLoadOk;
}

bool SetGlobalSymbolType(uint32_t type, uint32_t value, std::string_view name, bool* full) {
  if (!name.empty()) {
    uint32_t found = FindSymbol(name, FindMode::kCName);
    // FindSymbol answers with the symbol number plus one, leaving 0 for not found.
    if (found == 0) {
      if (Toolchain() != kToolchainCw) return false;
      if (AddGlobalSymbol(name, value, type)) *full = true;
      return !*full;
    }
    SymbolRecord& r = SymbolAt(found - 1);
    if (r.value != value && value != kAllOnes) return false;
    r.type = type;
    return true;
  }
  // The first symbol with the value wins, but one whose type is all ones is passed over.
  for (uint32_t n = 0; n < g_symbols.count; ++n) {
    SymbolRecord& r = SymbolAt(n);
    if (r.value == value && r.type != kAllOnes) {
      r.type = type;
      return true;
    }
  }
  return false;
}

void SetCodeRange(uint32_t low, uint32_t high) {
  CodeRange& code = g_symbols.code_range;
  // A range already in the store stays, and the open flag stays unset, so WidenCodeRange and
  // FinishCodeRange leave it alone too.
  if (code.start != 0) return;
  code = CodeRange{low, high};
  g_object.code_range_open = true;
}

void WidenCodeRange(uint32_t low, uint32_t high) {
  CodeRange& code = g_symbols.code_range;
  if (!g_object.code_range_open) {
    SetCodeRange(low, high);
    return;
  }
  code.start = std::min(code.start, low);
  code.length = std::max(code.length, high);
}

void FinishCodeRange() {
  CodeRange& code = g_symbols.code_range;
  // Start 0x1000 and end 0x5000 become length 0x4000. Clearing the flag afterwards keeps a second
  // call from subtracting the start again.
  if (g_object.code_range_open)
    code.length = code.length > code.start ? code.length - code.start : 0;
  g_object.code_range_open = false;
}

void PutU16(std::string& out, uint16_t v) {
  const char bytes[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  out.append(bytes, sizeof bytes);
}

void PutU32(std::string& out, uint32_t v) {
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 24)};
  out.append(bytes, sizeof bytes);
}

// The value 300 (0x012C) is written as 0x89 0x2C 0x01, and 3 is returned.
size_t PutLengthLeaf(std::string& out, uint32_t n) {
  if (n < 256) {
    const char leaf[2] = {static_cast<char>(0x88), static_cast<char>(n)};
    out.append(leaf, sizeof leaf);
    return 2;
  }
  if (n <= 0xFFFF) {
    out += static_cast<char>(0x89);
    PutU16(out, static_cast<uint16_t>(n));
    return 3;
  }
  out += static_cast<char>(0x90);
  PutU32(out, n);
  return 5;
}

// The limits follow from the multiplication by 8: 31 bytes give 248, which fits one byte, and 8191
// give 65528, which fits 16 bits, while 8192 would give 65536.
size_t PutSizeLeaf(std::string& out, uint32_t bytes) {
  if (bytes < 32) {
    out += static_cast<char>(bytes * 8);
    return 1;
  }
  if (bytes <= 8191) {
    out += static_cast<char>(kLeafSize16);
    PutU16(out, static_cast<uint16_t>(bytes * 8));
    return 3;
  }
  out += static_cast<char>(kLeafSize32);
  PutU32(out, bytes * 8);
  return 5;
}

size_t PutShortString(std::string& out, std::string_view text) {
  size_t n = std::min<size_t>(text.size(), 255);
  out += static_cast<char>(n);
  out.append(text.substr(0, n));
  return n + 1;
}

// Plain ASCII is returned unconverted; the first byte of 0x80 or above decides for the whole text.
std::string StoreText(std::string_view file_bytes) {
  for (char c : file_bytes)
    if (static_cast<uint8_t>(c) >= 0x80)
      return IsValidUtf8(file_bytes) ? Utf8ToCp932(file_bytes) : std::string(file_bytes);
  return std::string(file_bytes);
}

// Section .stab, offset 16 and the text "bad" give " .stab 0x10: bad", with a leading space.
int NoteFormatError(std::string_view section, uint32_t offset, std::string_view what) {
  if (g_object.error_detail.empty()) {
    char at[16];
    std::snprintf(at, sizeof at, "0x%X", offset);
    g_object.error_detail =
        std::string(" ") + std::string(section) + " " + at + ": " + std::string(what);
  }
  return kLoadFormatError;
}

void NoteRefused(std::string_view section, uint32_t offset, std::string_view what) {
  if (!g_object.refused_detail.empty()) return;
  char at[16];
  std::snprintf(at, sizeof at, "0x%X", offset);
  g_object.refused_detail =
      std::string(" ") + std::string(section) + " " + at + ": " + std::string(what);
}

}  // namespace zl
