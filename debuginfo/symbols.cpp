/*
 * Keeps the global symbols in three linked views: records in order of addition, hash chains for
 * look-up by name, and an index of record numbers for look-up by address. AddGlobalSymbol fills
 * records and chains and marks the index unsorted, after which SortSymbolIndex must run before
 * addresses are searched; InsertGlobalSymbol and DeleteSymbol keep a sorted index in order. Links
 * and search results are numbers plus one, so 0 means none. The code ranges are held as one plain
 * range or as a list of nodes in the name pool, and they limit where function-entry breaks are
 * set.
 */
#include "debuginfo/symbols.h"

#include <algorithm>
#include <cstring>

#include "debuginfo/address_index.h"
#include "debuginfo/modules.h"
#include "engine/codec.h"
#include "engine/coroutine.h"
#include "engine/cp932.h"
#include "engine/format_text.h"
#include "engine/ports.h"
#include "engine/settings.h"
#include "engine/string_helpers.h"

namespace zl {

SymbolTable g_symbols;

namespace {

constexpr uint32_t kCodeNodeBytes = 12;
constexpr uint32_t kMaxCodeNodes = 1u << 20;  // bound of a node walk (a list has fewer)

uint32_t& IndexSlot(uint32_t i) {
  return reinterpret_cast<uint32_t*>(g_symbols.index_pages.pages[i / kIndexSlotsPerPage])[i % kIndexSlotsPerPage];
}

uint32_t ValueAt(uint32_t i) { return SymbolAt(IndexSlot(i)).value; }

// Comb sort of the first n index positions by value (unsigned).
void CombSortIndex(uint32_t n) {
  uint32_t gap = n;
  for (;;) {
    // The gap shrinks by a factor of about 1.3, so 100 becomes 76; very large gaps divide first,
    // which keeps them within 32 bits.
    gap = gap < 65536 ? static_cast<uint32_t>(uint64_t{gap} * 10000 / 13000) : gap / 13 * 10;
    if (gap == 0) gap = 1;
    if (gap == 9 || gap == 11) gap = 11;
    bool swapped = false;
    for (uint32_t i = 0; i + gap < n; ++i) {
      if (ValueAt(i + gap) < ValueAt(i)) {
        std::swap(IndexSlot(i), IndexSlot(i + gap));
        swapped = true;
      }
    }
    // A pass at gap 1 without a swap proves the order. Equal values are not swapped, so duplicates
    // cannot keep the loop going.
    if (gap <= 1 && !swapped) return;
  }
}

// Position + 1 of the last live (not deleted) index entry among the first n.
uint32_t LiveEnd(uint32_t n) {
  while (n > 0 && ValueAt(n - 1) == kAllOnes) --n;
  return n;
}

// Deleted records hold 0xFFFFFFFF and sort to the end, so the highest value comes from the last
// live entry. When none is live, lowest is above highest and CheckAddressBounds turns down every
// address.
void ComputeBounds() {
  SymbolTable& t = g_symbols;
  uint32_t live = LiveEnd(t.count);
  t.lowest = t.count ? ValueAt(0) : kAllOnes;
  t.highest = live ? ValueAt(live - 1) : 0;
}

// Binary search over the first n index positions: position + 1 of the last value at or
// below the address.
uint32_t LastAtOrBelow(uint32_t address, uint32_t n) {
  // The answer stays within the n positions from lo, provided the first value is at or below the
  // address; callers check that first. For values 0x100, 0x200, 0x200, 0x300 and address 0x250, lo
  // moves to 2, n shrinks to 1 and the result is 3: the later of the two equal values.
  uint32_t lo = 0;
  while (n > 1) {
    uint32_t half = n / 2;
    if (address < ValueAt(lo + half)) {
      n = half;
    } else {
      lo += half;
      n -= half;
    }
  }
  return lo + 1;
}

bool SameLetter(uint8_t a, uint8_t b, bool ignore_case) {
  return ignore_case ? UpperAscii(static_cast<char>(a)) == UpperAscii(static_cast<char>(b)) : a == b;
}

bool MatchesName(std::string_view given, std::string_view stored, FindMode mode, bool ignore_case) {
  if (mode == FindMode::kExact || g_symbols.no_underscore) return NamesEqual(given, stored, ignore_case);
  if (mode == FindMode::kUnderscored)
    return !stored.empty() && stored[0] == '_' && NamesEqual(given, stored.substr(1), ignore_case);
  // A name given without an underscore matches a stored one with or without a single leading
  // underscore: "main" finds "main" and "_main", not "__main".
  if (given.empty() || given[0] != '_') {
    if (!stored.empty() && stored[0] == '_') stored.remove_prefix(1);
    return NamesEqual(given, stored, ignore_case);
  }
  size_t i = 0, j = 0;
  while (i < given.size() && j < stored.size() && given[i] == '_' && stored[j] == '_') ++i, ++j;
  // After the shared underscores the stored name may have one more: "_f" finds "_f" and "__f", but
  // not "f".
  if (i < given.size() && given[i] != '_' && j + 1 < stored.size() && stored[j] == '_' &&
      SameLetter(static_cast<uint8_t>(stored[j + 1]), static_cast<uint8_t>(given[i]), ignore_case))
    ++j;
  return NamesEqual(given.substr(i), stored.substr(j), ignore_case);
}

// The nodes of a list-form range: fn(node bytes) for each until it returns true.
template <class F>
bool ForEachCodeNode(uint32_t first, F fn) {
  uint32_t id = first;
  // The bound ends the walk even if the links form a loop. A handle that names no full node also
  // ends it, with false.
  for (uint32_t guard = 0; id != kNoName && guard < kMaxCodeNodes; ++guard) {
    uint32_t n = 0;
    uint8_t* node = BlobData(id, &n);
    if (!node || n < kCodeNodeBytes) return false;
    if (fn(node)) return true;
    id = LoadLe32(node + 8);
  }
  return false;
}

uint32_t NewCodeNode(uint32_t low, uint32_t high) {
  uint8_t node[kCodeNodeBytes];
  StoreLe32(node, low);
  StoreLe32(node + 4, high);
  StoreLe32(node + 8, kNoName);
  return PoolAppend(kCodeNodeBytes, node);
}

bool IsUserLevelName(std::string_view name) {
  if (g_symbols.no_underscore) return name.empty() || name[0] != '_';
  return name.size() >= 1 && name[0] == '_' && (name.size() == 1 || name[1] != '_');
}

void AppendHexDigits(std::string& out, uint32_t v) {
  out += FormatToString("%lX", {v});
}

}  // namespace

void ResetSymbolTableState() { g_symbols = SymbolTable{}; }

void ResetSymbolTable() {
  SymbolTable& t = g_symbols;
  t.pages.pages.clear();
  t.index_pages.pages.clear();
  t.hash = nullptr;
  t.count = 0;
  t.sort = SymbolSort::kBoundsNotComputed;
  t.lowest = kAllOnes;
  t.highest = 0;
  t.no_underscore = false;
  t.function_breaks_set = false;
  t.code_range = {};
}

SymbolRecord& SymbolAt(uint32_t n) {
  return reinterpret_cast<SymbolRecord*>(g_symbols.pages.pages[n / kSymbolsPerPage])[n % kSymbolsPerPage];
}
SymbolRecord& SortedSymbolAt(uint32_t i) { return SymbolAt(IndexSlot(i)); }
uint32_t HashBucket(uint32_t b) { return g_symbols.hash ? g_symbols.hash[b % kHashBuckets] : 0; }
uint32_t AddressIndexSlot(uint32_t i) { return IndexSlot(i); }

// Global names are stored in the pool even when short, so the bytes can be read directly and
// DeleteSymbol has a byte to blank.
std::string_view SymbolName(const SymbolRecord& r) {
  std::string_view bytes = BlobBytes(r.name);
  return bytes.substr(0, bytes.find('\0'));
}

uint32_t SymbolHash(std::string_view name) {
  uint32_t h = 0;
  for (char ch : name) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c == 0) break;
    // Underscores, '@' and letter case are left out of the hash, so "main", "_main" and "_MAIN"
    // share a bucket and one chain serves the exact, prefixed and case-blind searches.
    if (c == '_' || c == '@') continue;
    h = (h * 5 + (c & 0xDF) * 17) & 0xFFFF;
  }
  return h & (kHashBuckets - 1);
}

bool NamesIgnoreCase() { return g_settings.CaseSensitiveNames == 0; }

bool NamesEqual(std::string_view a, std::string_view b, bool ignore_case) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    uint8_t x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
    // The second byte of a CP932 character can have a letter's code, so pairs are compared
    // exactly: 0x83 0x41 and 0x83 0x61 are different characters even when case is ignored.
    if (IsLeadByte(x) && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (!SameLetter(x, y, ignore_case)) {
      return false;
    }
  }
  return true;
}

// Returns 1 when a page or pool room is refused. The count rises after the last step that can
// fail, so look-ups do not see a half-made record.
int AddGlobalSymbol(std::string_view name, uint32_t value, uint32_t type, SymbolKind kind) {
  SymbolTable& t = g_symbols;
  if (t.count == t.pages.pages.size() * kSymbolsPerPage) {
    if (t.pages.full()) return 1;
    if (!t.hash) {
      uint8_t* hash = AllocZeroedPage();
      if (!hash) return 1;
      t.hash = reinterpret_cast<uint32_t*>(hash);
    }
    if (!AddTablePage(t.pages)) return 1;
  }
  if (t.count / kIndexSlotsPerPage >= t.index_pages.pages.size()) {
    uint8_t* page = AddTablePage(t.index_pages);
    if (!page) return 1;
    // The new page starts with slot i holding record i. The used slots hold the record numbers
    // below the count in some order, so slot n already holds n when record n is added.
    uint32_t first = static_cast<uint32_t>(t.index_pages.pages.size() - 1) * kIndexSlotsPerPage;
    for (uint32_t k = 0; k < kIndexSlotsPerPage; ++k) reinterpret_cast<uint32_t*>(page)[k] = first + k;
  }
  std::string text(name.substr(0, name.find('\0')));
  uint32_t id = PoolAppend(static_cast<uint32_t>(text.size() + 1), text.c_str());
  if (id == kNoName) return 1;
  uint32_t n = t.count++;
  SymbolAt(n) = SymbolRecord{value, 0, kind, type, kInitialSavedWord, id, 0};
  // The record joins the tail of its chain, so among equal names FindSymbol meets the oldest
  // first.
  uint32_t* link = &t.hash[SymbolHash(text)];
  while (*link != 0) link = &SymbolAt(*link - 1).chain;
  *link = n + 1;
  t.sort = SymbolSort::kUnsorted;
  return 0;
}

int InsertGlobalSymbol(std::string_view name, uint32_t value, uint32_t type) {
  SymbolTable& t = g_symbols;
  // AddGlobalSymbol sets the state to unsorted, so the earlier state is kept to decide whether an
  // ordered insert is possible.
  SymbolSort before = t.sort;
  if (AddGlobalSymbol(name, value, type, kSymbolNamed)) return 1;
  uint32_t n = t.count - 1;
  if (t.count == 1) {
    t.lowest = t.highest = value;
    t.sort = SymbolSort::kSorted;
    return 0;
  }
  // Records added since the last sort wait for it; so does this one.
  if (before != SymbolSort::kSorted) return 0;
  uint32_t pos;
  if (value < t.lowest) {
    pos = 0;
    t.lowest = value;
  } else if (value > t.highest) {
    // The new entry goes before the deleted ones: with 0x100, 0x200 and one deleted, 0x300 lands
    // at position 2.
    pos = LiveEnd(n);
    t.highest = value;
  } else {
    pos = LastAtOrBelow(value, n);
  }
  for (uint32_t i = n; i > pos; --i) IndexSlot(i) = IndexSlot(i - 1);
  IndexSlot(pos) = n;
  t.sort = SymbolSort::kSorted;
  return 0;
}

int DeleteSymbol(std::string_view name) {
  uint32_t found = FindSymbol(name, FindMode::kExact);
  if (found == 0) return 1;
  uint32_t n = found - 1;
  SymbolRecord& r = SymbolAt(n);
  // The record stays in place because chains and the index refer to its number; the value
  // 0xFFFFFFFF and the blanked name mark it as deleted.
  r.value = kAllOnes;
  r.type = kAllOnes;
  uint32_t length = 0;
  if (uint8_t* text = BlobData(r.name, &length); text && length) *text = 0;
  uint32_t pos = AddressIndexPosition(n);
  if (pos != kAllOnes) {
    // The entry moves to the end, where 0xFFFFFFFF belongs, so a sorted index stays sorted.
    for (uint32_t i = pos; i + 1 < g_symbols.count; ++i) IndexSlot(i) = IndexSlot(i + 1);
    IndexSlot(g_symbols.count - 1) = n;
  }
  if (g_symbols.sort == SymbolSort::kSorted) ComputeBounds();
  return 0;
}

void SortSymbolIndex() {
  if (ModulesNeedFinishing()) FinishModules();
  SymbolTable& t = g_symbols;
  if (t.sort == SymbolSort::kUnsorted) CombSortIndex(t.count);
  if (t.count) ComputeBounds();
  t.sort = SymbolSort::kSorted;
  if (g_store.index.stale) BuildAddressIndex();
}

uint32_t FindSymbol(std::string_view name, FindMode mode) {
  SymbolTable& t = g_symbols;
  if (t.count == 0 || !t.hash) return 0;
  name = name.substr(0, name.find('\0'));
  bool ignore_case = NamesIgnoreCase();
  for (uint32_t link = t.hash[SymbolHash(name)]; link != 0; link = SymbolAt(link - 1).chain) {
    if (MatchesName(name, SymbolName(SymbolAt(link - 1)), mode, ignore_case)) return link;
  }
  return 0;
}

bool FindSymbolValue(std::string_view name, uint32_t* value) {
  uint32_t found = FindSymbol(name, FindMode::kCName);
  if (found) *value = SymbolAt(found - 1).value;
  return found != 0;
}

bool FindSymbolValueStripped(std::string_view name, uint32_t* value) {
  if (g_symbols.no_underscore && !name.empty() && name[0] == '_') name.remove_prefix(1);
  return FindSymbolValue(name, value);
}

int CheckAddressBounds(uint32_t address) {
  if (address < g_symbols.lowest) return 1;
  if (address > g_symbols.highest) return 2;
  return 0;
}

uint32_t FindSymbolIndex(uint32_t address) {
  if (g_symbols.count == 0 || CheckAddressBounds(address) != 0) return 0;
  return LastAtOrBelow(address, g_symbols.count);
}

int SymbolRank(const SymbolRecord& r) {
  if (r.type != 0 && r.type != kAllOnes) return 2;
  return r.kind == kSymbolNamed ? 1 : 0;
}

uint32_t FindLabelSymbolIndex(uint32_t address) {
  const uint32_t found = FindSymbolIndex(address);
  if (found == 0) return 0;
  const uint32_t value = ValueAt(found - 1);
  uint32_t best = found;
  int best_rank = SymbolRank(SortedSymbolAt(found - 1));
  // The walk goes down over entries of equal value. Only a higher rank replaces the choice, so on
  // a tie the later entry stays; rank 2 is the maximum and ends the walk.
  for (uint32_t i = found - 1; i > 0 && ValueAt(i - 1) == value && best_rank < 2; --i) {
    const int rank = SymbolRank(SortedSymbolAt(i - 1));
    if (rank > best_rank) {
      best = i;
      best_rank = rank;
    }
  }
  return best;
}

uint32_t AddressIndexPosition(uint32_t record) {
  for (uint32_t i = 0; i < g_symbols.count; ++i)
    if (IndexSlot(i) == record) return i;
  return kAllOnes;
}

std::optional<std::string> AddressToSymbol(uint32_t address, bool allow_offset) {
  uint32_t found = FindLabelSymbolIndex(address);
  if (found == 0) return std::nullopt;
  const SymbolRecord& r = SortedSymbolAt(found - 1);
  if (r.value == address) {
    g_store.current.saved_word = r.saved_word;
    return FormatSymbolRef(r.name, 0, false, address);
  }
  if (!allow_offset) return std::nullopt;
  return FormatSymbolRef(r.name, static_cast<int32_t>(address - r.value), false, address);
}

std::string FormatSymbolRef(uint32_t name_id, int32_t offset, bool with_line, uint32_t address) {
  bool marked = g_core.CoreActive != 0;
  std::string out;
  if (marked) out += static_cast<char>(kMarkOn);
  if (with_line) {
    std::optional<SourcePosition> at = AddressToSourceLine(address);
    if (at)
      out += FormatToString("%-12s:%4d : %08lX ", {at->file, at->line, address});
    else
      out += FormatToString("                  : %08lX ", {address});
  }
  out += NameText(name_id);
  if (marked) out += static_cast<char>(kMarkOff);
  if (offset > 0) {
    out += '+';
    AppendHexDigits(out, static_cast<uint32_t>(offset));
  } else if (offset < 0) {
    out += '-';
    AppendHexDigits(out, 0u - static_cast<uint32_t>(offset));
  }
  return out;
}

void ForEachRangePiece(uint32_t start, uint32_t length, const std::function<void(uint32_t, uint64_t)>& piece) {
  // A start other than kAllOnes is one plain range; otherwise length is the NameId of the first
  // list node.
  if (start != kAllOnes) {
    if (length == 0) return;
    const uint64_t end = uint64_t{start} + length;
    constexpr uint64_t kTop = uint64_t{1} << 32;
    piece(start, std::min(end, kTop));
    // A range past the top of the address space continues at 0: start 0xFFFFF000 with length
    // 0x2000 gives 0xFFFFF000 to 2^32 and 0 to 0x1000.
    if (end > kTop) piece(0, end - kTop);
    return;
  }
  ForEachCodeNode(length, [&](const uint8_t* node) {
    const uint32_t low = LoadLe32(node), high = LoadLe32(node + 4);
    if (low < high) piece(low, high);
    return false;
  });
}

bool InAddressRange(uint32_t address, uint32_t start, uint32_t length) {
  // The unsigned difference tests both ends at once: for start 0x2000 and length 0x100, address
  // 0x1FF0 gives 0xFFFFFFF0, which is not below the length.
  if (start != kAllOnes) return address - start < length;
  return ForEachCodeNode(length, [&](const uint8_t* node) {
    return address >= LoadLe32(node) && address < LoadLe32(node + 4);
  });
}

int AddCodeRange(uint32_t& start, uint32_t& length, uint32_t low, uint32_t high) {
  if (low >= high) return 0;
  if (start != kAllOnes) {
    if (length == 0) {
      start = low;
      length = high - low;
      return 0;
    }
    // Touching pieces extend the range. From 0x1000 with length 0x100, adding 0x1100 to 0x1200
    // makes the length 0x200; adding 0x3000 to 0x3100 then leaves a gap and turns the range into a
    // list of two nodes.
    if (low == start + length) {
      length += high - low;
      return 0;
    }
    if (high == start) {
      start = low;
      length += high - low;
      return 0;
    }
    uint32_t first = NewCodeNode(start, start + length);
    if (first == kNoName) return 3;
    start = kAllOnes;
    length = first;
  }
  uint8_t* last = nullptr;
  bool merged = ForEachCodeNode(length, [&](uint8_t* node) {
    last = node;
    if (LoadLe32(node + 4) == low) {
      StoreLe32(node + 4, high);
      return true;
    }
    if (LoadLe32(node) == high) {
      StoreLe32(node, low);
      return true;
    }
    return false;
  });
  if (merged) return 0;
  uint32_t node = NewCodeNode(low, high);
  if (node == kNoName) return 3;
  // Pool blobs do not move when another is appended, so last still points at the tail node.
  if (last) StoreLe32(last + 8, node);
  else length = node;  // the list was empty
  return 0;
}

void SetFunctionBreaks(bool set) {
  SymbolTable& t = g_symbols;
  // Arming twice would save the break word as original code, so a repeated request does nothing.
  if (t.count == 0 || set == t.function_breaks_set) return;
  TargetPort& target = Target();
  uint32_t pc = target.RegisterWord(kRegisterWordPc);
  const SymbolRecord* previous = nullptr;
  // Address order puts symbols of one address next to each other, which the comparison with
  // previous relies on.
  for (uint32_t i = 0; i < t.count; ++i) {
    SymbolRecord& r = SortedSymbolAt(i);
    uint32_t word = 0;
    if (!InAddressRange(r.value, t.code_range.start, t.code_range.length) || !target.ReadWord(r.value, &word))
      continue;
    if (set) {
      // A break found where an earlier symbol of the same address armed it: that
      // symbol's word is the original code.
      if (word == kBreakWord && previous && previous->value == r.value) {
        r.saved_word = previous->saved_word;
      } else {
        r.saved_word = word;
        // The word is saved for other names too, but no break is written for them.
        if (IsUserLevelName(SymbolName(r))) {
          if (r.value == pc) target.NoteFunctionBreakAtPc();
          else target.WriteWord(r.value, kBreakWord);
        }
      }
    } else if (word == kBreakWord) {
      // The saved word goes back just where the break word is still found; code written over it
      // since then stays.
      target.WriteWord(r.value, r.saved_word);
    }
    previous = &r;
  }
  t.function_breaks_set = set;
}

}  // namespace zl
