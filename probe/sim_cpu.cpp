// The simulated CPU's state: memory and translation, the decoded tables and
// breakpoint copies, CP0, exceptions and the probe's register access. The run
// loop is in sim_cpu_run.cpp.
#include "probe/sim_cpu.h"
#include "probe/sim_cpu_internal.h"
#include "probe/sim_cpu_watch.h"  // hook: inline slow-path checks of break channels and trace
#include "probe/sim_ops.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace zl::sim {

Cpu::Cpu(const Board& board) : big_endian_(board.big_endian) {
  valid_ = true;
  for (const auto& spec : board.regions) {
    void* p = mmap(nullptr, spec.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      valid_ = false;
      continue;
    }
    if (spec.kind == RegionKind::Flash) std::memset(p, 0xFF, spec.size);  // erased
    regions_.push_back({spec, static_cast<uint8_t*>(p)});
  }
  Reset();
}

Cpu::~Cpu() {
  for (auto& r : regions_)
    if (r.owned) munmap(r.host, r.spec.size);
}

void Cpu::Reset() {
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
  FlushSoftTlb();
  ScheduleTimer();
}

void Cpu::FlushSoftTlb() {
  for (auto& e : load_tlb_) e = {kNoPage, nullptr};
  for (auto& e : store_tlb_) e = {kNoPage, nullptr};
  DropFetchPages();
}

void Cpu::DropFetchPages() {
  fetch_ = &no_fetch_;
  fetch_pages_.fill(FetchPage{});
}

void Cpu::ForgetFetchPages(const Decoded* dec, const CodePage* code) {
  for (auto& f : fetch_pages_)
    if (f.vpage != kNoPage && ((dec && f.dec == dec) || (code && f.code == code))) f = FetchPage{};
}

Cpu::DecodedPage* Cpu::DecodedOf(const uint8_t* host) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(host);
  DecodedPage& d = decoded_[((p >> 12) ^ (p >> 18)) % kDecodedPages];
  return d.host == host ? &d : nullptr;
}

Cpu::DecodedPage& Cpu::DecodedFor(const uint8_t* host) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(host);
  DecodedPage& d = decoded_[((p >> 12) ^ (p >> 18)) % kDecodedPages];
  if (d.host == host) return d;
  // Stores must see the new table: store entries of the page it had and of
  // the page it takes are made again by the slow path.
  for (size_t i = 0; i < store_tlb_.size(); ++i) {
    if ((d.host && store_dec_[i] == d.e.data()) || store_tlb_[i].host == host) {
      store_tlb_[i] = {kNoPage, nullptr};
      store_dec_[i] = nullptr;
    }
  }
  if (d.host) {
    KeepTraceWords();  // the entries show which words ran
    ForgetFetchPages(d.e.data(), nullptr);
  }
  d.host = host;
  for (auto& e : d.e) Undecode(e);
  d.e[kPageWords].op = kOpEnd;
  d.e[kPageWords].h = seq_end_;
  return d;
}

void Cpu::ForgetDecoded(const uint8_t* host, uint32_t offset, uint32_t n) {
  if (n == 0) return;
  KeepTraceWords();
  if (DecodedPage* d = DecodedOf(host))
    for (uint32_t i = offset >> 2; i <= (offset + n - 1) >> 2 && i < kPageWords; ++i) Undecode(d->e[i]);
}

void Cpu::DropDecoded() {
  static_assert(sizeof(Link) == sizeof(Decoded), "LinkOf: an entry's link lies a table's size after it");
  KeepTraceWords();
  for (auto& d : decoded_) d.host = nullptr;
  store_dec_.fill(nullptr);
  DropFetchPages();
}

// ---------------------------------------------------------------------------
// Memory and translation.
// ---------------------------------------------------------------------------
Region* Cpu::FindRegion(uint32_t pa) {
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
    const uint32_t vmask = ~(e.page_mask | 0x1FFF);
    if ((va & vmask) != (e.entry_hi & vmask)) continue;
    if (!(e.entry_lo0 & 1) && (e.entry_hi & 0xFF) != asid) continue;
    const uint32_t page_size = ((e.page_mask | 0x1FFF) + 1) >> 1;
    const uint32_t lo = (va & page_size) ? e.entry_lo1 : e.entry_lo0;
    if (!(lo & 2)) {
      exc = store ? kExcTlbs : kExcTlbl;
      refill = false;
      return false;
    }
    if (store && !(lo & 4)) {
      exc = kExcMod;
      refill = false;
      return false;
    }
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
    if (status_ & kStatusErl) {
      pa = va;
      return Fault::None;
    }
  } else {
    if (UserMode()) {
      SetPending(store ? kExcAdes : kExcAdel, va, false);
      return Fault::Exception;
    }
    if (va < 0xC0000000u) {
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
  if (!(watch_lo_ & kind_bit) || (status_ & (kStatusExl | kStatusErl))) return false;
  const uint32_t ignore = (watch_hi_ & 0xFF8) | 7;  // Mask field: address bits left out
  if ((va ^ watch_lo_) & ~ignore) return false;
  return (watch_hi_ & kWatchHiG) || ((watch_hi_ >> 16) & 0xFF) == (entry_hi_ & 0xFF);
}

Cpu::Fault Cpu::SlowHost(uint32_t va, Access kind, uint8_t*& host, uint32_t size, uint32_t value) {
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
  uint8_t* page = r->host + ((pa - r->spec.base) & ~0xFFFu);
  const bool claimed = ClaimsData(va);  // hook: data channels and trace see the accesses of claimed pages
  if (claimed && WatchAccess(va, kind, page + (va & 0xFFF), size, value)) return Fault::Stop;
  if (kind == Access::Store) {
    if (r->spec.kind != RegionKind::Ram) {
      host = nullptr;  // stores to ROM and flash are dropped
      return Fault::None;
    }
    DecodedPage* dec = DecodedOf(page);
    // A word that ran, or any word of a page that runs from a copy, is kept for the trace first.
    if (trace_on_ && (Copied(page) || (dec && dec->e[(va & 0xFFF) >> 2].op != 0))) KeepTraceWords();
    if (dec) Undecode(dec->e[(va & 0xFFF) >> 2]);  // the stored word is decoded again
    if (Copied(page)) {
      // not cached: the copy takes the stored word at the next fetch
      sync_page_ = page;
      sync_offset_ = va & 0xFFC;
      DropFetchPages();
    } else if (!(watch_lo_ & kWatchW) && !claimed) {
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
  if (sync_page_) {  // a store into a copied page: the copy takes the word (a marked one stays)
    for (auto& c : code_pages_)
      if (c.real == sync_page_ && !c.marked[sync_offset_ >> 2]) {
        std::memcpy(&c.words[sync_offset_], c.real + sync_offset_, 4);
        ForgetDecoded(c.words.data(), sync_offset_, 4);
      }
    sync_page_ = nullptr;
  }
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
  uint8_t* page = r->host + ((pa - r->spec.base) & ~0xFFFu);
  if (watch_lo_ & kWatchI) {
    // every fetch is checked while an instruction watch is set
    DropFetchPages();
  } else {
    const uint32_t vpage = va & ~0xFFFu;
    // hook: the pages of instruction channels run from copies, like those of breakpoints
    CodePage* code = PageHasBreakpoint(va) || ClaimsFetch(va) ? &CopyOfPage(vpage, page) : nullptr;
    if (code) page = code->words.data();
    Decoded* dec = DecodedFor(page).e.data();
    FetchPage& f = fetch_pages_[(va >> 12) % kFetchPages];
    f = {vpage, page, dec, code};
    fetch_ = &f;
  }
  host = page + (va & 0xFFF);
  return Fault::None;
}

Cpu::CodePage& Cpu::CopyOfPage(uint32_t vpage, uint8_t* real) {
  for (auto& c : code_pages_)
    if (c.vpage == vpage && c.real == real) return c;
  CodePage& c = code_pages_[code_next_];
  code_next_ = (code_next_ + 1) % kCodePages;
  ForgetFetchPages(nullptr, &c);
  c.vpage = vpage;
  c.real = real;
  std::memcpy(c.words.data(), real, c.words.size());
  ForgetDecoded(c.words.data(), 0, 4096);
  c.marked.fill(0);
  for (auto it = std::lower_bound(breakpoints_.begin(), breakpoints_.end(), vpage);
       it != breakpoints_.end() && *it - vpage < 0x1000; ++it)
    c.marked[(*it & 0xFFC) >> 2] |= kMarkBreak;
  if (watch_) {  // hook: the words an instruction channel can match (its ASID is checked at the hit)
    for (const auto& ch : claims_.fetch) {
      if (((vpage ^ ch.address) & ch.care & ~0xFFFu) != 0) continue;
      for (uint32_t off = 0; off < 0x1000; off += 4)
        if ((((vpage | off) ^ ch.address) & ch.care) == 0) c.marked[off >> 2] |= kMarkChannel;
    }
  }
  const uint32_t mark = big_endian_ ? __builtin_bswap32(kBreakWord) : kBreakWord;
  for (uint32_t i = 0; i < c.marked.size(); ++i)
    if (c.marked[i]) std::memcpy(&c.words[4 * i], &mark, 4);
  // stores into the page now come through SlowHost, which updates the copy
  for (auto& e : store_tlb_)
    if (e.host == real) e = {kNoPage, nullptr};
  return c;
}

bool Cpu::Copied(const uint8_t* real) const {
  for (const auto& c : code_pages_)
    if (c.real == real && c.vpage != 1) return true;
  return false;
}

void Cpu::DropCodeCopies() {
  for (auto& c : code_pages_) c = CodePage{};
  sync_page_ = nullptr;
  FlushSoftTlb();
  DropDecoded();
}

MemStatus Cpu::ReadVirtual(uint32_t va, uint8_t* out, uint32_t n, uint32_t& done) {
  done = 0;
  while (done < n) {
    const uint32_t a = va + done;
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
  KeepTraceWords();
  while (done < n) {
    const uint32_t a = va + done;
    const uint32_t chunk = std::min<uint32_t>(n - done, 0x1000 - (a & 0xFFF));
    uint32_t pa;
    if (!ProbeTranslate(a, pa)) return MemStatus::NotMapped;
    Region* r = FindRegion(pa);
    if (!r) return MemStatus::NoMemory;
    if (r->spec.kind == RegionKind::Flash) return MemStatus::ReadOnly;  // programmed through the flash items
    std::memcpy(r->host + (pa - r->spec.base), in + done, chunk);
    ForgetDecoded(r->host + ((pa - r->spec.base) & ~0xFFFu), (pa - r->spec.base) & 0xFFF, chunk);
    if (Copied(r->host + ((pa - r->spec.base) & ~0xFFFu))) DropCodeCopies();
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
  breakpoints_.insert(it, va);
  ++bp_page_count_[(va >> 12) & 1023];
  DropCodeCopies();
}

void Cpu::RemoveBreakpoint(uint32_t va) {
  auto it = std::lower_bound(breakpoints_.begin(), breakpoints_.end(), va);
  if (it == breakpoints_.end() || *it != va) return;
  breakpoints_.erase(it);
  --bp_page_count_[(va >> 12) & 1023];
  DropCodeCopies();
}

void Cpu::ClearBreakpoints() {
  breakpoints_.clear();
  bp_page_count_.fill(0);
  DropCodeCopies();
}

// ---------------------------------------------------------------------------
// CP0.
// ---------------------------------------------------------------------------
void Cpu::ScheduleTimer() {
  const uint64_t c = Cycles();
  uint64_t delta = static_cast<uint32_t>(compare_ - CountNow());
  if (delta == 0) delta = 1ull << 32;
  timer_at_ = ((c >> 1) + delta) << 1;
}

uint32_t Cpu::RandomNow() const {
  const uint32_t wired = wired_ & 15;
  return 15 - static_cast<uint32_t>((Cycles() - random_base_) % (16 - wired));
}

bool Cpu::InterruptPending() const {
  return (status_ & kStatusIe) && !(status_ & (kStatusExl | kStatusErl)) && (status_ & cause_ & 0xFF00) &&
         !(debug_ & kDebugDm);
}

uint32_t Cpu::ReadCp0(uint32_t reg, uint32_t sel) {
  if (sel != 0) {
    if (reg == 16 && sel == 1) return kConfig1;
    if (reg == 16 && sel == 2) return kConfig2;
    if (reg == 28 && sel == 1) return data_lo_;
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
    case 0: index_ = (index_ & 0x80000000) | (v & 15); break;
    case 2: entry_lo0_ = v & kEntryLoWritable; break;
    case 3: entry_lo1_ = v & kEntryLoWritable; break;
    case 4: context_ = (context_ & 0x007FFFFF) | (v & 0xFF800000); break;
    case 5: page_mask_ = v & kPageMaskWritable; break;
    case 6:
      wired_ = v & 15;
      random_base_ = Cycles();
      break;
    case 9:
      count_offset_ = v - static_cast<uint32_t>(Cycles() >> 1);
      ScheduleTimer();
      break;
    case 10:
      entry_hi_ = v & kEntryHiWritable;
      FlushSoftTlb();
      break;
    case 11:
      compare_ = v;
      cause_ &= ~kCauseTimer;
      ScheduleTimer();
      break;
    case 12:
      status_ = (status_ & ~kStatusWritable) | (v & kStatusWritable);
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
  e.entry_hi = in.entry_hi & ~e.page_mask & kEntryHiWritable;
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
  FlushSoftTlb();
}

void Cpu::TlbProbe() {
  const uint32_t asid = entry_hi_ & 0xFF;
  for (uint32_t i = 0; i < 16; ++i) {
    const TlbEntry& e = tlb_[i];
    const uint32_t vmask = ~(e.page_mask | 0x1FFF);
    if ((entry_hi_ & vmask) != (e.entry_hi & vmask)) continue;
    if (!(e.entry_lo0 & 1) && (e.entry_hi & 0xFF) != asid) continue;
    index_ = i;
    return;
  }
  index_ |= 0x80000000;
}

void Cpu::TakeException(int code, uint32_t cur, bool in_delay, bool refill) {
  ++exceptions_;
  trace_exception_ = true;  // the trace marks the vector's first instruction
  const bool exl = status_ & kStatusExl;
  if (!exl) {
    epc_ = in_delay ? cur - 4 : cur;
    cause_ = (cause_ & ~kCauseBd) | (in_delay ? kCauseBd : 0);
  }
  cause_ = (cause_ & ~0x7Cu) | (static_cast<uint32_t>(code) << 2);
  if (code == kExcTlbl || code == kExcTlbs || code == kExcMod || code == kExcAdel || code == kExcAdes)
    bad_vaddr_ = pend_badva_;
  if (code == kExcTlbl || code == kExcTlbs || code == kExcMod) {
    context_ = (context_ & 0xFF800000) | ((pend_badva_ >> 9) & 0x007FFFF0);
    entry_hi_ = (entry_hi_ & 0xFF) | (pend_badva_ & 0xFFFFE000);
  }
  status_ |= kStatusExl;
  const uint32_t base = (status_ & kStatusBev) ? 0xBFC00200 : 0x80000000;
  uint32_t off = 0x180;
  if (refill && !exl) off = 0;
  else if (code == kExcInt && (cause_ & kCauseIv)) off = 0x200;
  pc_ = base + off;
  npc_ = pc_ + 4;
  slot_ = false;
  exc_taken_ = true;
  FlushSoftTlb();
}

// ---------------------------------------------------------------------------
// Registers for the probe.
// ---------------------------------------------------------------------------
bool Cpu::GetReg(uint32_t number, uint32_t& v) {
  if (number & 1) return false;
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
    if (k) gpr[k] = v;
  } else if (k == 32) {
    pc_ = v;
    npc_ = v + 4;
    slot_ = false;
  } else if (k == 33) {
    hi = v;
  } else if (k == 34) {
    lo = v;
  } else if (k < 67) {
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
