// The simulated CPU's state: memory and translation, the decoded tables and
// their breakpoint marks, CP0, exceptions and the probe's register access. The run
// loop is in sim_cpu_run.cpp.
#include "probe/sim_cpu.h"
#include "probe/sim_cpu_internal.h"
#include "probe/sim_cpu_watch.h"  // hook: inline slow-path checks of break channels and trace
#include "probe/sim_ops.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace zl::sim {

namespace {

// Reserves bytes of memory the host gives as it is used, in large pages where it
// can: the mapping in memory and size (0 when it failed), and its first large
// page boundary, or nullptr.
uint8_t* ReserveLargePages(size_t bytes, uint8_t*& memory, size_t& size) {
  constexpr size_t kLargePage = size_t{2} << 20;
  // Rounds up to whole large pages with one to spare, because mmap may answer an address between
  // two boundaries. For 3 MB this reserves 6 MB; skipping less than 2 MB to the boundary still
  // leaves more than 4 MB.
  size = (bytes + 2 * kLargePage - 1) & ~(kLargePage - 1);
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    size = 0;
    return nullptr;
  }
  memory = static_cast<uint8_t*>(p);
  uint8_t* aligned =
      reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + kLargePage - 1) & ~(kLargePage - 1));
  madvise(aligned, size - (aligned - memory), MADV_HUGEPAGE);
  return aligned;
}

}  // namespace

// A failed mapping does not throw. It clears valid_, and construction goes on, so the destructor
// has a consistent object to take down.
Cpu::Cpu(const Board& board) : big_endian_(board.big_endian) {
  // The decoded tables made one after the other, and the fixed places: a fetch
  // page's room for every virtual page, then a table's for every page of the
  // unmapped segments' reach, read as zeros (no fetch page, no table) until one
  // is made there.
  table_base_ = ReserveLargePages(kMaxDecodedPages * sizeof(DecodedPage), table_memory_, table_memory_size_);
  fixed_base_ = ReserveLargePages(kFixedFetchBefore + size_t{kFixedSpan >> 12} * kFixedStride, fixed_memory_,
                                  fixed_memory_size_);
  if (fixed_base_) {
    madvise(fixed_base_, kFixedFetchBefore, MADV_NOHUGEPAGE);  // a few host pages of them in use
    // From here on the base points at the tables, with the fetch pages lying before it. The
    // destructor unmaps by fixed_memory_, which keeps the address mmap gave.
    fixed_base_ += kFixedFetchBefore;
  }
  valid_ = table_base_ && fixed_base_;
  for (const auto& spec : board.regions) {
    void* p = mmap(nullptr, spec.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      valid_ = false;
      continue;
    }
    if (spec.kind == RegionKind::Flash) std::memset(p, 0xFF, spec.size);  // erased
    // The vector holds one table number for each 4096-byte page of the region; 0 means the page
    // has no decoded table.
    regions_.push_back({spec, static_cast<uint8_t*>(p), false, true, std::vector<uint32_t>(spec.size / 4096)});
  }
  Reset();
}

Cpu::~Cpu() {
  // Only memory the Cpu mapped itself is given back; regions not marked as owned belong to someone
  // else.
  for (auto& r : regions_)
    if (r.owned) munmap(r.host, r.spec.size);
  if (table_memory_) munmap(table_memory_, table_memory_size_);
  if (fixed_memory_) munmap(fixed_memory_, fixed_memory_size_);
}

void Cpu::Reset() {
  // The start address lies in the unmapped segment and translates to physical 0x1FC00000, where
  // the default board has its boot ROM. General registers, TLB entries and memory are not touched
  // by a reset.
  pc_ = 0xBFC00000;
  npc_ = pc_ + 4;
  slot_ = false;
  status_ = kStatusBev | kStatusErl;
  cause_ = 0;
  config_ = kConfigReset | (big_endian_ ? kConfigBe : 0);
  wired_ = 0;
  random_base_ = Cycles();
  debug_ = 0;
  llbit_ = false;
  watch_lo_ = 0;
  // Status and the watch register have changed, and cached translations depend on both.
  FlushSoftTlb();
  ScheduleTimer();
}

void Cpu::FlushSoftTlb() {
  // These caches hold results of Translate and WatchHit, so whatever changes an input of those
  // (the ASID, Status, a TLB entry, a watch register) has to flush them.
  for (auto& e : load_tlb_) e = {kNoPage, nullptr};
  for (auto& e : store_tlb_) e = {kNoPage, nullptr};
  DropFetchPages();
}

void Cpu::DropFetchPages() {
  // fetch_ is pointed at an empty page rather than at null, so it can be followed at any time.
  fetch_ = &no_fetch_;
  // With few slots filled only those listed are cleared; from kFetchSets on, wiping the whole
  // array is the simpler way. SlowFetch relies on this when it stops adding to a full list.
  if (fetch_filled_.size() >= kFetchSets) {
    fetch_pages_.fill(FetchPage{});
  } else {
    for (const uint16_t i : fetch_filled_) fetch_pages_[i] = FetchPage{};
  }
  fetch_filled_.clear();
  for (const uint32_t vpage : unmapped_filled_) *FixedFetchPage(fixed_base_, vpage) = FetchPage{};
  unmapped_filled_.clear();
}

void Cpu::ForgetFetchPages(const Decoded* dec) {
  // The slots are emptied in place, so fetch_ stays a valid pointer even if it points at one of
  // them. dec must be the first entry of a table, since PageOf finds the table from it.
  for (auto& f : fetch_pages_)
    if (f.vpage != kNoPage && f.dec == dec) f = FetchPage{};
  // The same physical page can be fetched through both unmapped segments, so both places are
  // emptied. Physical page 0x1FC00, for example, has one at 0x9FC00000 and one at 0xBFC00000.
  if (const uint32_t number = PageOf(const_cast<Decoded*>(dec))->number; number & kFixedTable) {
    *FixedFetchPage(fixed_base_, 0x80000000u | number << 12) = FetchPage{};
    *FixedFetchPage(fixed_base_, 0xA0000000u | number << 12) = FetchPage{};
  }
}

Cpu::DecodedPage* Cpu::DecodedOf(const Region& r, uint32_t off) const {
  const uint32_t n = r.tables[off >> 12];
  return n ? Table(n) : nullptr;
}

void Cpu::RetireOldestTable() {
  // Takes the table at the old end of the list out of use. There must be one, which holds for
  // DecodedFor because it calls this only at the limit. The age is that of the last pass through
  // DecodedFor, not of the last instruction run from the page.
  DecodedPage* d = oldest_;
  KeepTraceWords();  // its entries show which words ran
  ForgetFetchPages(d->e.data());
  if (d->marked) std::erase(marked_, d);
  *d->owner = 0;
  d->host = nullptr;
  oldest_ = d->newer;
  (oldest_ ? oldest_->older : newest_) = nullptr;
  // Cached store entries carry a pointer to the table's entries. Left alone, they would still name
  // this table after it has gone to another page.
  for (size_t i = 0; i < store_tlb_.size(); ++i) {
    if (store_dec_[i] == d->e.data()) {
      store_tlb_[i] = {kNoPage, nullptr};
      store_dec_[i] = nullptr;
    }
  }
  --tables_in_use_;
  if (d->number & kFixedTable) {
    // Its memory goes back to the host (and reads as zeros again).
    madvise(d, kFixedStride, MADV_DONTNEED);
  } else {
    free_tables_.push_back(d);
  }
}

Cpu::DecodedPage& Cpu::DecodedFor(Region& r, uint32_t off) {
  // The owner cell in the region's vector and the table point at each other: the cell holds the
  // table's number, and d->owner leads back so that retiring can zero it.
  uint32_t& owner = r.tables[off >> 12];
  DecodedPage* d = owner ? Table(owner) : nullptr;
  if (d) {  // now the most recently fetched
    // A table that is not the newest has a newer neighbour, so d->newer needs no test here, while
    // d->older may be null at the old end.
    if (d != newest_) {
      d->newer->older = d->older;
      (d->older ? d->older->newer : oldest_) = d->newer;
      d->older = newest_;
      d->newer = nullptr;
      newest_->newer = d;
      newest_ = d;
    }
    return *d;
  }
  // Done before a table is chosen, so that a table retired to the free list can be taken again at
  // once.
  if (tables_in_use_ >= kMaxDecodedPages) RetireOldestTable();  // for this page
  const uint32_t pa = r.spec.base + off;
  // Low physical pages have one fixed table place each, found by address alone; the others take a
  // table from the free list or a new one.
  if (pa < kFixedSpan) {
    d = FixedTable(fixed_base_, pa);
    // Untouched or returned memory reads as zeros, so a null host means the place is not in use
    // and has to be constructed.
    if (d->host) {  // another region's page at this address (a flash area over its region) had it
      ForgetFetchPages(d->e.data());
      if (d->marked) std::erase(marked_, d);
      *d->owner = 0;
      (d->newer ? d->newer->older : newest_) = d->older;
      (d->older ? d->older->newer : oldest_) = d->newer;
      --tables_in_use_;
    } else {
      d = new (d) DecodedPage;  // its entries are set below
      d->link.fill(Link{nullptr, &no_fetch_});
    }
    d->number = kFixedTable | (pa >> 12);
  } else if (!free_tables_.empty()) {
    d = free_tables_.back();
    free_tables_.pop_back();
  } else {
    // Numbers are raised before use, which keeps 0 free for "no table".
    d = new (Table(++tables_made_)) DecodedPage;  // its entries are set below
    d->number = tables_made_;
    d->link.fill(Link{nullptr, &no_fetch_});
  }
  ++tables_in_use_;
  uint8_t* const host = r.host + off;
  // Stores must see the new table: store entries of the page it had and of
  // the page it takes are made again by the slow path.
  for (size_t i = 0; i < store_tlb_.size(); ++i) {
    // The first test finds entries made for the table's former page, the second entries for this
    // page made while it had no table. The second kind would let stores change code without
    // forgetting the decoded word.
    if (store_dec_[i] == d->e.data() || store_tlb_[i].host == host) {
      store_tlb_[i] = {kNoPage, nullptr};
      store_dec_[i] = nullptr;
    }
  }
  d->host = host;
  d->owner = &owner;
  owner = d->number;
  for (auto& e : d->e) Undecode(e);
  // This entry lies past the page's last word and ends it. Loops that undecode words or set marks
  // stay below kPageWords, so they never wipe it.
  d->e[kPageWords].op = kOpEnd;
  d->e[kPageWords].h = seq_end_;
  d->mark.fill(false);
  d->marked = false;
  d->newer = nullptr;
  d->older = newest_;
  (newest_ ? newest_->newer : oldest_) = d;
  newest_ = d;
  return *d;
}

void Cpu::ForgetDecoded(const Region& r, uint32_t off, uint32_t n) {
  // With n 0 at offset 0 the last-byte sum below would wrap around and the whole page would be
  // forgotten.
  if (n == 0) return;
  // Undecoding erases the evidence of which words ran, so the trace collects it first. The range
  // covers each word touched, even partly: 4 bytes at offset 0x102 forget words 0x40 and 0x41.
  KeepTraceWords();
  if (DecodedPage* d = DecodedOf(r, off))
    for (uint32_t i = (off & 0xFFF) >> 2; i <= ((off & 0xFFF) + n - 1) >> 2 && i < kPageWords; ++i) Undecode(d->e[i]);
}

void Cpu::DropDecoded() {
  static_assert(sizeof(Link) == sizeof(Decoded), "LinkOf: an entry's link lies a table's size after it");
  static_assert(offsetof(DecodedPage, e) == 0, "PageOf: a table begins with its entries");
  static_assert(sizeof(DecodedPage) <= kFixedStride && kFixedStride % 4096 == 0, "a fixed table fits its place");
  static_assert(sizeof(FetchPage) == 32, "fixed fetch pages lie two to a cache line");
  KeepTraceWords();
  for (DecodedPage *d = newest_, *older; d; d = older) {
    // Read before the table is released, since madvise zeroes a fixed table along with its links.
    older = d->older;
    *d->owner = 0;
    d->host = nullptr;
    if (d->number & kFixedTable) {
      madvise(d, kFixedStride, MADV_DONTNEED);
    } else {
      free_tables_.push_back(d);
    }
  }
  tables_in_use_ = 0;
  newest_ = oldest_ = nullptr;
  marked_.clear();
  // Store entries may outlive this call, but they no longer lead to a table. When one of their
  // pages gets a table again, DecodedFor removes them by host address.
  store_dec_.fill(nullptr);
  DropFetchPages();
}

void Cpu::MarkPage(DecodedPage& d, uint32_t vpage) {
  // Marks belong to the physical page's table but come from virtual addresses. A page fetched at
  // both 0x80001000 and 0xA0001000 gathers the marks of both in one table.
  const auto mark = [&](uint32_t off) {
    bool& m = d.mark[off >> 2];
    if (m) return;
    if (d.e[off >> 2].op != kOpNew) {  // decoded again, as a mark
      KeepTraceWords();
      Undecode(d.e[off >> 2]);
    }
    m = true;
    // A table enters marked_ once, with its first mark, so ClearMarks visits each table a single
    // time.
    if (!d.marked) {
      d.marked = true;
      marked_.push_back(&d);
    }
  };
  // The list is sorted, so the walk starts at the page's first breakpoint and stops at the first
  // one beyond it. A breakpoint at 0x80001234 marks offset 0x234, word 141.
  for (auto it = std::lower_bound(breakpoints_.begin(), breakpoints_.end(), vpage);
       it != breakpoints_.end() && *it - vpage < 0x1000; ++it)
    mark(*it & 0xFFC);
  if (watch_) {  // hook: the words an instruction channel can match (its ASID is checked at the hit)
    for (const auto& ch : claims_.fetch) {
      // A set bit in care must match. When the page bits already differ, no word of the page can
      // match and the 1024 tests are skipped.
      if (((vpage ^ ch.address) & ch.care & ~0xFFFu) != 0) continue;
      for (uint32_t off = 0; off < 0x1000; off += 4)
        if ((((vpage | off) ^ ch.address) & ch.care) == 0) mark(off);
    }
  }
}

void Cpu::ClearMarks() {
  if (marked_.empty()) return;
  KeepTraceWords();  // the marks' entries show which words ran
  // Marked words are undecoded as well, because they were decoded as marks. New marks come only
  // when SlowFetch fills the page again, so the breakpoint methods follow this with
  // DropFetchPages.
  for (DecodedPage* d : marked_) {
    for (uint32_t i = 0; i < kPageWords; ++i) {
      if (d->mark[i]) {
        d->mark[i] = false;
        Undecode(d->e[i]);
      }
    }
    d->marked = false;
  }
  marked_.clear();
}

void Cpu::DropDecodedCode() {
  // The flush comes along because DropDecoded alone leaves the load and store entries in place.
  FlushSoftTlb();
  DropDecoded();
}

// ---------------------------------------------------------------------------
// Memory and translation.
// ---------------------------------------------------------------------------
Region* Cpu::FindRegion(uint32_t pa) {
  // The unsigned difference tests both ends at once: an address below the base wraps to a value no
  // smaller than the region's size. The first match wins, so order matters where a flash area lies
  // over a region.
  for (auto& r : regions_)
    if (pa - r.spec.base < r.spec.size) return &r;
  return nullptr;
}
const Region* Cpu::FindRegion(uint32_t pa) const {
  for (const auto& r : regions_)
    if (pa - r.spec.base < r.spec.size) return &r;
  return nullptr;
}

bool Cpu::TlbLookup(uint32_t va, bool store, uint32_t& pa, int& exc, bool& refill) const {
  const uint32_t asid = entry_hi_ & 0xFF;
  for (const auto& e : tlb_) {
    // An entry maps a pair of pages, so the compare leaves out the offset bits of both. With
    // page_mask 0 that is 8 KB, and bit 12 picks the half: address 0x3004 uses entry_lo1.
    const uint32_t vmask = ~(e.page_mask | 0x1FFF);
    if ((va & vmask) != (e.entry_hi & vmask)) continue;
    // Bit 0 makes the entry global; otherwise its ASID must be the current one. SetTlb keeps this
    // bit equal in both halves, so looking at one is enough.
    if (!(e.entry_lo0 & 1) && (e.entry_hi & 0xFF) != asid) continue;
    const uint32_t page_size = ((e.page_mask | 0x1FFF) + 1) >> 1;
    const uint32_t lo = (va & page_size) ? e.entry_lo1 : e.entry_lo0;
    // A matching entry with the valid bit clear ends the search and is not a refill, so
    // TakeException sends it to the general vector. Only a search without a match reports refill.
    if (!(lo & 2)) {
      exc = store ? kExcTlbs : kExcTlbl;
      refill = false;
      return false;
    }
    // The page is valid but its dirty bit is clear, so a store raises the modified exception.
    if (store && !(lo & 4)) {
      exc = kExcMod;
      refill = false;
      return false;
    }
    // The frame number's bits below the page size are cleared, and the offset within the page
    // fills them.
    pa = ((((lo >> 6) & 0xFFFFF) << 12) & ~(page_size - 1)) | (va & (page_size - 1));
    return true;
  }
  exc = store ? kExcTlbs : kExcTlbl;
  refill = true;
  return false;
}

Cpu::Fault Cpu::Translate(uint32_t va, Access kind, uint32_t& pa) {
  const bool store = kind == Access::Store;
  if (va < 0x80000000u) {
    // While ERL is set the low half is used untranslated, so code can run there before the TLB is
    // set up.
    if (status_ & kStatusErl) {
      pa = va;
      return Fault::None;
    }
  } else {
    // User mode may use only the low half; this test comes before the unmapped segments so that
    // they are closed to it too.
    if (UserMode()) {
      SetPending(store ? kExcAdes : kExcAdel, va, false);
      return Fault::Exception;
    }
    if (va < 0xC0000000u) {
      // Both unmapped segments drop their top three bits: 0x80001000 and 0xA0001000 are both
      // physical 0x1000.
      pa = va & 0x1FFFFFFF;
      return Fault::None;
    }
  }
  int exc;
  bool refill;
  if (TlbLookup(va, store, pa, exc, refill)) return Fault::None;
  SetPending(exc, va, refill);
  return Fault::Exception;
}

bool Cpu::ProbeTranslate(uint32_t va, uint32_t& pa) const {
  // The probe's path has no user mode check and never sets a pending exception, so looking at
  // memory does not disturb the simulated program.
  if (va >= 0x80000000u && va < 0xC0000000u) {
    pa = va & 0x1FFFFFFF;
    return true;
  }
  if (va < 0x80000000u && (status_ & kStatusErl)) {
    pa = va;
    return true;
  }
  int exc;
  bool refill;
  if (TlbLookup(va, false, pa, exc, refill)) return true;
  return exc == kExcMod;  // not reached for loads
}

bool Cpu::WatchHit(uint32_t va, uint32_t kind_bit) const {
  // Inside an exception or error handler no watch hits, so the handler cannot trap on itself.
  if (!(watch_lo_ & kind_bit) || (status_ & (kStatusExl | kStatusErl))) return false;
  // The low three bits are always left out: with an empty Mask field, a watch on 0x1000 covers
  // 0x1000 to 0x1007.
  const uint32_t ignore = (watch_hi_ & 0xFF8) | 7;  // Mask field: address bits left out
  if ((va ^ watch_lo_) & ~ignore) return false;
  return (watch_hi_ & kWatchHiG) || ((watch_hi_ >> 16) & 0xFF) == (entry_hi_ & 0xFF);
}

Cpu::Fault Cpu::SlowHost(uint32_t va, Access kind, uint8_t*& host, uint32_t size, uint32_t value) {
  // The order is translation, watch, region, then break channels, so an earlier fault hides the
  // later ones. On Fault::None host points at the byte itself, or is null for a store that is to
  // be dropped.
  uint32_t pa;
  Fault f = Translate(va, kind, pa);
  if (f != Fault::None) return f;
  const uint32_t watch_bit = kind == Access::Store ? kWatchW : kWatchR;
  if (WatchHit(va, watch_bit)) {
    SetPending(kExcWatch, va, false);
    return Fault::Exception;
  }
  Region* r = FindRegion(pa);
  if (!r) {
    pend_stop_ = kind == Access::Fetch ? Stop::FetchFault : Stop::DataFault;
    return Fault::Stop;
  }
  const uint32_t off = (pa - r->spec.base) & ~0xFFFu;
  uint8_t* page = r->host + off;
  const bool claimed = ClaimsData(va);  // hook: data channels and trace see the accesses of claimed pages
  if (claimed && WatchAccess(va, kind, page + (va & 0xFFF), size, value)) return Fault::Stop;
  if (kind == Access::Store) {
    if (r->spec.kind != RegionKind::Ram) {
      // Not put into the store cache, so each such store comes back here to be dropped.
      host = nullptr;  // stores to ROM and flash are dropped
      return Fault::None;
    }
    DecodedPage* dec = DecodedOf(*r, off);
    // A word that ran is kept for the trace first.
    if (trace_on_ && dec && dec->e[(va & 0xFFF) >> 2].op != kOpNew) KeepTraceWords();
    if (dec) Undecode(dec->e[(va & 0xFFF) >> 2]);  // the stored word is decoded again
    // A page is cached only when no watch of this kind is set and no channel claims it, because a
    // cached access skips the checks above.
    if (!(watch_lo_ & kWatchW) && !claimed) {
      // The cache has one place for each value of the page number's low 8 bits: 0x80012345 goes to
      // place 0x12 and pushes out what was there. store_dec_ has to be written with it, as the two
      // describe the same page.
      store_tlb_[(va >> 12) & 255] = {va & ~0xFFFu, page};
      store_dec_[(va >> 12) & 255] = dec ? dec->e.data() : nullptr;
    }
  } else if (!(watch_lo_ & kWatchR) && !claimed) {
    load_tlb_[(va >> 12) & 255] = {va & ~0xFFFu, page};
  }
  host = page + (va & 0xFFF);
  return Fault::None;
}

Cpu::Fault Cpu::SlowFetch(uint32_t va, uint8_t*& host) {
  // Alignment is checked before translation, so a misaligned jump reports an address error even
  // where nothing is mapped.
  if (va & 3) {
    SetPending(kExcAdel, va, false);
    return Fault::Exception;
  }
  uint32_t pa;
  Fault f = Translate(va, Access::Fetch, pa);
  if (f != Fault::None) return f;
  if (WatchHit(va, kWatchI)) {
    SetPending(kExcWatch, va, false);
    return Fault::Exception;
  }
  Region* r = FindRegion(pa);
  if (!r) {
    pend_stop_ = Stop::FetchFault;
    return Fault::Stop;
  }
  const uint32_t off = (pa - r->spec.base) & ~0xFFFu;
  uint8_t* page = r->host + off;
  host = page + (va & 0xFFF);
  // With nothing cached, the next fetch has to return here and pass WatchHit again.
  if (watch_lo_ & kWatchI) {  // every fetch is checked while an instruction watch is set
    DropFetchPages();
    return Fault::None;
  }
  DecodedPage& d = DecodedFor(*r, off);
  const uint32_t vpage = va & ~0xFFFu;
  // Done at each fill, since dropping fetch pages is how a changed breakpoint reaches the pages
  // already in use.
  if (PageHasBreakpoint(vpage) || ClaimsFetch(vpage)) MarkPage(d, vpage);  // hook: instruction channels
  if (Unmapped(va)) {  // its fixed place
    // Tables taken out of use leave their slots in the list: it is bounded by a drop.
    if (unmapped_filled_.size() >= 2 * kMaxDecodedPages) DropFetchPages();
    FetchPage* slot = FixedFetchPage(fixed_base_, va);
    *slot = {vpage, page, d.e.data()};
    unmapped_filled_.push_back(vpage);
    fetch_ = slot;
    return Fault::None;
  }
  // The page takes a way of its set: a free one, else the one filled longer ago.
  const size_t set = (va >> 12) % kFetchSets;
  // Way 2 stands for "both taken". The victim index then flips, so a set that stays full replaces
  // its two ways in turn.
  size_t way = fetch_pages_[2 * set].vpage == kNoPage ? 0 : fetch_pages_[2 * set + 1].vpage == kNoPage ? 1 : 2;
  if (way == 2) {
    way = fetch_victim_[set];
    fetch_victim_[set] ^= 1;
  } else if (fetch_filled_.size() < fetch_pages_.size()) {  // past that a drop clears them all
    fetch_filled_.push_back(static_cast<uint16_t>(2 * set + way));
  }
  FetchPage& slot = fetch_pages_[2 * set + way];
  // Page address, host memory and decoded entries are replaced together; a slot must never mix two
  // pages.
  slot = {vpage, page, d.e.data()};
  fetch_ = &slot;
  return Fault::None;
}

MemStatus Cpu::ReadVirtual(uint32_t va, uint8_t* out, uint32_t n, uint32_t& done) {
  // done is kept up to date, so on an error the caller knows how many bytes were copied before the
  // page that failed.
  done = 0;
  while (done < n) {
    const uint32_t a = va + done;
    // Each piece ends at a page boundary because the next page may translate elsewhere: 0x20 bytes
    // at 0x80000FF0 go as 0x10 and 0x10. Regions are whole pages, so a piece never runs out of its
    // region.
    const uint32_t chunk = std::min<uint32_t>(n - done, 0x1000 - (a & 0xFFF));
    uint32_t pa;
    if (!ProbeTranslate(a, pa)) return MemStatus::NotMapped;
    const Region* r = FindRegion(pa);
    if (!r) return MemStatus::NoMemory;
    std::memcpy(out + done, r->host + (pa - r->spec.base), chunk);
    done += chunk;
  }
  return MemStatus::Ok;
}

MemStatus Cpu::WriteVirtual(uint32_t va, const uint8_t* in, uint32_t n, uint32_t& done) {
  done = 0;
  // Must come before the first copy; the call inside ForgetDecoded happens only after memory has
  // changed.
  KeepTraceWords();
  while (done < n) {
    const uint32_t a = va + done;
    const uint32_t chunk = std::min<uint32_t>(n - done, 0x1000 - (a & 0xFFF));
    uint32_t pa;
    if (!ProbeTranslate(a, pa)) return MemStatus::NotMapped;
    Region* r = FindRegion(pa);
    if (!r) return MemStatus::NoMemory;
    // Only flash is refused; ROM takes the probe's writes although the CPU's stores to it are
    // dropped. Pieces already written stay written when a later one fails.
    if (r->spec.kind == RegionKind::Flash) return MemStatus::ReadOnly;  // programmed through the flash items
    std::memcpy(r->host + (pa - r->spec.base), in + done, chunk);
    // The words' decoded forms no longer match memory, and the CPU would otherwise go on running
    // the old instructions.
    ForgetDecoded(*r, pa - r->spec.base, chunk);
    done += chunk;
  }
  return MemStatus::Ok;
}

// ---------------------------------------------------------------------------
// Breakpoints.
// ---------------------------------------------------------------------------
bool Cpu::HasBreakpoint(uint32_t va) const {
  return std::binary_search(breakpoints_.begin(), breakpoints_.end(), va);
}

void Cpu::AddBreakpoint(uint32_t va) {
  auto it = std::lower_bound(breakpoints_.begin(), breakpoints_.end(), va);
  if (it != breakpoints_.end() && *it == va) return;
  // Inserting at the lower bound keeps the list sorted and free of duplicates, which the binary
  // searches and the walk in MarkPage depend on.
  breakpoints_.insert(it, va);
  // Pages whose numbers agree in the low 10 bits share a counter, as 0x80001000 and 0x80401000 do.
  // A nonzero count therefore means only that the page may have a breakpoint; MarkPage finds the
  // exact ones.
  ++bp_page_count_[(va >> 12) & 1023];
  ClearMarks();  // the pages are marked again as they are fetched
  DropFetchPages();
}

void Cpu::RemoveBreakpoint(uint32_t va) {
  auto it = std::lower_bound(breakpoints_.begin(), breakpoints_.end(), va);
  if (it == breakpoints_.end() || *it != va) return;
  breakpoints_.erase(it);
  // Reached only for a breakpoint that was in the list, so the counter cannot drop below zero.
  --bp_page_count_[(va >> 12) & 1023];
  ClearMarks();
  DropFetchPages();
}

void Cpu::ClearBreakpoints() {
  breakpoints_.clear();
  bp_page_count_.fill(0);
  ClearMarks();
  DropFetchPages();
}

// ---------------------------------------------------------------------------
// CP0.
// ---------------------------------------------------------------------------
void Cpu::ScheduleTimer() {
  const uint64_t c = Cycles();
  // Count moves once every two cycles. The 32-bit difference handles its wrap: Compare 5 with
  // Count 0xFFFFFFFE gives 7 steps.
  uint64_t delta = static_cast<uint32_t>(compare_ - CountNow());
  // Equal values mean the match is a full turn of Count away, not now.
  if (delta == 0) delta = 1ull << 32;
  timer_at_ = ((c >> 1) + delta) << 1;
}

uint32_t Cpu::RandomNow() const {
  // The value falls by one each cycle from 15 to the wired limit and starts over: with 4 wired
  // entries it runs 15 to 4. The mask keeps the divisor at 1 or more.
  const uint32_t wired = wired_ & 15;
  return 15 - static_cast<uint32_t>((Cycles() - random_base_) % (16 - wired));
}

bool Cpu::InterruptPending() const {
  // Needs interrupts enabled, no exception or error level, no debug mode, and at least one cause
  // bit in 8 to 15 whose mask bit in Status is set.
  return (status_ & kStatusIe) && !(status_ & (kStatusExl | kStatusErl)) && (status_ & cause_ & 0xFF00) &&
         !(debug_ & kDebugDm);
}

uint32_t Cpu::ReadCp0(uint32_t reg, uint32_t sel) {
  if (sel != 0) {
    if (reg == 16 && sel == 1) return kConfig1;
    if (reg == 16 && sel == 2) return kConfig2;
    if (reg == 28 && sel == 1) return data_lo_;
    // Registers and selects that are not modelled read as 0 instead of raising anything.
    return 0;
  }
  switch (reg) {
    case 0: return index_;
    case 1: return RandomNow();
    case 2: return entry_lo0_;
    case 3: return entry_lo1_;
    case 4: return context_;
    case 5: return page_mask_;
    case 6: return wired_;
    case 8: return bad_vaddr_;
    case 9: return CountNow();
    case 10: return entry_hi_;
    case 11: return compare_;
    case 12: return status_;
    case 13: return cause_;
    case 14: return epc_;
    case 15: return kPrId;
    case 16: return config_;
    case 17: return lladdr_;
    case 18: return watch_lo_;
    case 19: return watch_hi_;
    case 23: return debug_;
    case 24: return depc_;
    case 28: return tag_lo_;
    case 30: return error_epc_;
    case 31: return desave_;
    default: return 0;
  }
}

void Cpu::WriteCp0(uint32_t reg, uint32_t sel, uint32_t v) {
  if (sel != 0) {
    if (reg == 28 && sel == 1) data_lo_ = v;
    return;
  }
  switch (reg) {
    // Bit 31 is the failure flag of TlbProbe and survives a write.
    case 0: index_ = (index_ & 0x80000000) | (v & 15); break;
    case 2: entry_lo0_ = v & kEntryLoWritable; break;
    case 3: entry_lo1_ = v & kEntryLoWritable; break;
    // Software sets only the top bits; the rest is filled in by TakeException from the failing
    // address.
    case 4: context_ = (context_ & 0x007FFFFF) | (v & 0xFF800000); break;
    case 5: page_mask_ = v & kPageMaskWritable; break;
    case 6:
      wired_ = v & 15;
      // Restarts the random index at 15, so it cannot be below the new wired limit.
      random_base_ = Cycles();
      break;
    case 9:
      // Count is not stored but derived from the cycle counter, so a write keeps only the
      // difference. The timer has to be set again, since its distance to Compare has changed.
      count_offset_ = v - static_cast<uint32_t>(Cycles() >> 1);
      ScheduleTimer();
      break;
    case 10:
      entry_hi_ = v & kEntryHiWritable;
      FlushSoftTlb();
      break;
    case 11:
      compare_ = v;
      // Writing Compare is also how a handler acknowledges the timer interrupt.
      cause_ &= ~kCauseTimer;
      ScheduleTimer();
      break;
    case 12:
      status_ = (status_ & ~kStatusWritable) | (v & kStatusWritable);
      // Status decides user mode, the untranslated low half and whether watches are active, all of
      // which the caches have built in.
      FlushSoftTlb();
      break;
    case 13: cause_ = (cause_ & ~kCauseWritable) | (v & kCauseWritable); break;
    case 14: epc_ = v; break;
    case 16: config_ = (config_ & ~kConfigWritable) | (v & kConfigWritable); break;
    case 18:
      watch_lo_ = v;
      FlushSoftTlb();
      break;
    case 19:
      watch_hi_ = v & kWatchHiWritable;
      FlushSoftTlb();
      break;
    case 23: debug_ = v; break;
    case 24: depc_ = v; break;
    case 28: tag_lo_ = v; break;
    case 30: error_epc_ = v; break;
    case 31: desave_ = v; break;
    default: break;  // read-only or absent
  }
}

void Cpu::SetTlb(uint32_t i, const TlbEntry& in) {
  TlbEntry e;
  e.page_mask = in.page_mask & kPageMaskWritable;
  // Address bits covered by the page mask are cleared, as a lookup ignores them.
  e.entry_hi = in.entry_hi & ~e.page_mask & kEntryHiWritable;
  // The entry is global only if both halves ask for it, and both then store the same bit.
  const uint32_t g = in.entry_lo0 & in.entry_lo1 & 1;
  e.entry_lo0 = (in.entry_lo0 & kEntryLoWritable & ~1u) | g;
  e.entry_lo1 = (in.entry_lo1 & kEntryLoWritable & ~1u) | g;
  tlb_[i & 15] = e;
  FlushSoftTlb();
}

void Cpu::TlbWrite(uint32_t i) { SetTlb(i, {page_mask_, entry_hi_, entry_lo0_, entry_lo1_}); }

void Cpu::TlbRead() {
  const TlbEntry& e = tlb_[index_ & 15];
  page_mask_ = e.page_mask;
  entry_hi_ = e.entry_hi;
  entry_lo0_ = e.entry_lo0;
  entry_lo1_ = e.entry_lo1;
  // The read replaces EntryHi and with it the current ASID, so cached translations may belong to
  // another address space.
  FlushSoftTlb();
}

void Cpu::TlbProbe() {
  // Matches as TlbLookup does but ignores the valid bits, so an entry with invalid pages is found
  // too.
  const uint32_t asid = entry_hi_ & 0xFF;
  for (uint32_t i = 0; i < 16; ++i) {
    const TlbEntry& e = tlb_[i];
    const uint32_t vmask = ~(e.page_mask | 0x1FFF);
    if ((entry_hi_ & vmask) != (e.entry_hi & vmask)) continue;
    if (!(e.entry_lo0 & 1) && (e.entry_hi & 0xFF) != asid) continue;
    index_ = i;
    return;
  }
  // Only the failure bit is set; the old index stays below it.
  index_ |= 0x80000000;
}

void Cpu::TakeException(int code, uint32_t cur, bool in_delay, bool refill) {
  ++exceptions_;
  trace_exception_ = true;  // the trace marks the vector's first instruction
  // Taken before the bit is set below, since both the saved address and the choice of vector
  // depend on the old value.
  const bool exl = status_ & kStatusExl;
  if (!exl) {
    // In a delay slot the branch before it is saved, so returning runs the branch again. A nested
    // exception leaves EPC alone and so keeps the first return address.
    epc_ = in_delay ? cur - 4 : cur;
    cause_ = (cause_ & ~kCauseBd) | (in_delay ? kCauseBd : 0);
  }
  cause_ = (cause_ & ~0x7Cu) | (static_cast<uint32_t>(code) << 2);
  if (code == kExcTlbl || code == kExcTlbs || code == kExcMod || code == kExcAdel || code == kExcAdes)
    bad_vaddr_ = pend_badva_;
  if (code == kExcTlbl || code == kExcTlbs || code == kExcMod) {
    // Puts the page pair's number where it indexes a table of 16-byte entries: address 0x00403000
    // is pair 0x201 and gives 0x2010.
    context_ = (context_ & 0xFF800000) | ((pend_badva_ >> 9) & 0x007FFFF0);
    // The failing page pair goes into EntryHi, ready for a TLB write, while the ASID stays.
    entry_hi_ = (entry_hi_ & 0xFF) | (pend_badva_ & 0xFFFFE000);
  }
  status_ |= kStatusExl;
  const uint32_t base = (status_ & kStatusBev) ? 0xBFC00200 : 0x80000000;
  uint32_t off = 0x180;
  // A refill uses its own vector only when not nested; otherwise it goes to the general one, which
  // is 0xBFC00380 while BEV is set.
  if (refill && !exl) off = 0;
  else if (code == kExcInt && (cause_ & kCauseIv)) off = 0x200;
  pc_ = base + off;
  npc_ = pc_ + 4;
  slot_ = false;
  exc_taken_ = true;
  // The exception level and possibly EntryHi have changed.
  FlushSoftTlb();
}

// ---------------------------------------------------------------------------
// Registers for the probe.
// ---------------------------------------------------------------------------
bool Cpu::GetReg(uint32_t number, uint32_t& v) {
  if (number & 1) return false;
  // Numbers are twice the register index: 0 to 31 are the general registers, then PC, HI and LO,
  // then CP0 from index 35. Number 94 is index 47, CP0 register 12, Status.
  const uint32_t k = number / 2;
  if (k < 32) v = gpr[k];
  else if (k == 32) v = pc_;
  else if (k == 33) v = hi;
  else if (k == 34) v = lo;
  else if (k < 67) v = ReadCp0(k - 35, 0);
  else if (k == 67) v = kConfig1;
  else if (k == 68) v = data_lo_;
  else return false;
  return true;
}

bool Cpu::SetReg(uint32_t number, uint32_t v) {
  if (number & 1) return false;
  const uint32_t k = number / 2;
  if (k < 32) {
    // A write to register 0 is accepted and dropped, so it keeps reading as it did.
    if (k) gpr[k] = v;
  } else if (k == 32) {
    pc_ = v;
    // Moving the PC also abandons a pending branch; with the old npc_ the CPU would run one
    // instruction at the new address and then jump away.
    npc_ = v + 4;
    slot_ = false;
  } else if (k == 33) {
    hi = v;
  } else if (k == 34) {
    lo = v;
  } else if (k < 67) {
    // Goes through the same masks and side effects as the CPU's own write, so the value read back
    // may differ from the one given.
    WriteCp0(k - 35, 0, v);
  } else if (k == 67) {
    // Config1 is read-only
  } else if (k == 68) {
    data_lo_ = v;
  } else {
    return false;
  }
  return true;
}

}  // namespace zl::sim
