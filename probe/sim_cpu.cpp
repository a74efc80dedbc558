#include "probe/sim_cpu.h"
#include "probe/sim_cpu_watch.h"  // hook: inline slow-path checks of break channels and trace

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace zl::sim {

static_assert(std::endian::native == std::endian::little, "the simulator assumes a little-endian host");

namespace {

// CP0 constants of the 4Kc, as QEMU's 4Kc has them.
constexpr uint32_t kPrId = 0x00018000;            // MIPS, 4Kc
constexpr uint32_t kConfigReset = 0x80000082;     // M, MT=1 (TLB), K0=2
constexpr uint32_t kConfigBe = 0x00008000;
constexpr uint32_t kConfigWritable = 0x00000007;  // K0
// Config1 (0x9E190C8A): M (Config2 follows), 16 TLB entries, 2 KB caches of
// 64 sets x 16 bytes x 2 ways, watch registers, EJTAG.
constexpr uint32_t kConfig1 = (1u << 31) | (15u << 25) | (0u << 22) | (3u << 19) | (1u << 16) |
                              (0u << 13) | (3u << 10) | (1u << 7) | (1u << 3) | (1u << 1);
constexpr uint32_t kConfig2 = 0x80000000;         // M: Config3 (0) follows; no secondary cache
constexpr uint32_t kStatusWritable = 0x1278FF17;  // CU0 RE BEV TS SR NMI IM UM ERL EXL IE
constexpr uint32_t kStatusIe = 0x01, kStatusExl = 0x02, kStatusErl = 0x04, kStatusBev = 0x00400000;
constexpr uint32_t kStatusCu0 = 0x10000000;
constexpr uint32_t kCauseWritable = 0x00C00300;   // IV WP IP1:0
constexpr uint32_t kCauseBd = 0x80000000, kCauseIv = 0x00800000, kCauseTimer = 0x00008000;
constexpr uint32_t kEntryHiWritable = 0xFFFFE0FF;
constexpr uint32_t kEntryLoWritable = 0x03FFFFFF;
constexpr uint32_t kPageMaskWritable = 0x01FFE000;
constexpr uint32_t kWatchHiWritable = 0x40FF0FF8;
constexpr uint32_t kDebugDm = 0x40000000, kDebugDbd = 0x80000000, kDebugDbp = 0x00000002;

// Exception codes.
enum : int {
  kExcInt = 0, kExcMod = 1, kExcTlbl = 2, kExcTlbs = 3, kExcAdel = 4, kExcAdes = 5,
  kExcSys = 8, kExcBp = 9, kExcRi = 10, kExcCpu = 11, kExcOv = 12, kExcTr = 13, kExcWatch = 23,
};
constexpr uint32_t kWatchI = 4, kWatchR = 2, kWatchW = 1, kWatchHiG = 0x40000000;
// A reserved primary opcode marks the breakpoints in copied code pages.
constexpr uint32_t kBreakOp = 0x3B;
constexpr uint32_t kBreakWord = kBreakOp << 26;

template <bool BE>
inline uint32_t Rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return BE ? __builtin_bswap32(v) : v;
}
template <bool BE>
inline uint16_t Rd16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return BE ? __builtin_bswap16(v) : v;
}
template <bool BE>
inline void Wr32(uint8_t* p, uint32_t v) {
  if (BE) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}
template <bool BE>
inline void Wr16(uint8_t* p, uint16_t v) {
  if (BE) v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
}

// Handlers of pre-decoded instructions (Cpu::Decoded::op). Generic: the
// interpreter's own decoder runs on the word; every word not listed here, and
// every load into r0, goes there.
enum DecodedOp : uint8_t {
  kDecNew, kDecGeneric, kDecNop,
  kDecSll, kDecSrl, kDecSra, kDecSllv, kDecSrlv, kDecSrav, kDecJr, kDecJalr, kDecMovz, kDecMovn,
  kDecMfhi, kDecMthi, kDecMflo, kDecMtlo, kDecMult, kDecMultu, kDecAddu, kDecSubu, kDecAnd, kDecOr,
  kDecXor, kDecNor, kDecSlt, kDecSltu,
  kDecBltz, kDecBgez, kDecJ, kDecJal, kDecBeq, kDecBne, kDecBlez, kDecBgtz,
  kDecAddiu, kDecSlti, kDecSltiu, kDecAndi, kDecOri, kDecXori, kDecLui, kDecMul,
  kDecLb, kDecLh, kDecLw, kDecLbu, kDecLhu, kDecSb, kDecSh, kDecSw,
  kDecEnd,  // past the page's last word
  // Branches whose target lies in their own page (k: the target's offset in it).
  kDecBeqN, kDecBneN, kDecBlezN, kDecBgtzN, kDecBltzN, kDecBgezN,
  kDecCount
};

static_assert(kDecNew == 0, "Cpu::Undecode writes 0");

// A branch at word index of its page: the near form when its target lies in
// the page.
inline uint8_t Branch(uint32_t index, uint32_t& imm, uint8_t far, uint8_t near) {
  const int32_t off = int32_t(index * 4 + 4) + int32_t(imm);
  if (off < 0 || off >= 4096) return far;
  imm = uint32_t(off);
  return near;
}

// The handler and operands of word w at word index of its page.
inline uint8_t DecodeWord(uint32_t w, uint32_t index, uint8_t& rs, uint8_t& rt, uint8_t& rd, uint32_t& imm) {
  rs = (w >> 21) & 31;
  rt = (w >> 16) & 31;
  rd = (w >> 11) & 31;
  const uint32_t simm = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w)));
  imm = simm;
  // A result into r0 is dropped: the handler does nothing.
  auto to = [](uint8_t reg, uint8_t op) -> uint8_t { return reg ? op : uint8_t{kDecNop}; };
  switch (w >> 26) {
    case 0x00:
      imm = (w >> 6) & 31;
      switch (w & 63) {
        case 0x00: return to(rd, kDecSll);
        case 0x02: return to(rd, kDecSrl);
        case 0x03: return to(rd, kDecSra);
        case 0x04: return to(rd, kDecSllv);
        case 0x06: return to(rd, kDecSrlv);
        case 0x07: return to(rd, kDecSrav);
        case 0x08: return kDecJr;
        case 0x09: return rd ? kDecJalr : kDecGeneric;
        case 0x0A: return to(rd, kDecMovz);
        case 0x0B: return to(rd, kDecMovn);
        case 0x10: return to(rd, kDecMfhi);
        case 0x11: return kDecMthi;
        case 0x12: return to(rd, kDecMflo);
        case 0x13: return kDecMtlo;
        case 0x18: return kDecMult;
        case 0x19: return kDecMultu;
        case 0x21: return to(rd, kDecAddu);
        case 0x23: return to(rd, kDecSubu);
        case 0x24: return to(rd, kDecAnd);
        case 0x25: return to(rd, kDecOr);
        case 0x26: return to(rd, kDecXor);
        case 0x27: return to(rd, kDecNor);
        case 0x2A: return to(rd, kDecSlt);
        case 0x2B: return to(rd, kDecSltu);
        default: return kDecGeneric;
      }
    case 0x01:
      imm = simm << 2;
      if (rt == 0) return Branch(index, imm, kDecBltz, kDecBltzN);
      if (rt == 1) return Branch(index, imm, kDecBgez, kDecBgezN);
      return kDecGeneric;
    case 0x02: imm = (w & 0x03FFFFFF) << 2; return kDecJ;
    case 0x03: imm = (w & 0x03FFFFFF) << 2; return kDecJal;
    case 0x04: imm = simm << 2; return Branch(index, imm, kDecBeq, kDecBeqN);
    case 0x05: imm = simm << 2; return Branch(index, imm, kDecBne, kDecBneN);
    case 0x06: imm = simm << 2; return Branch(index, imm, kDecBlez, kDecBlezN);
    case 0x07: imm = simm << 2; return Branch(index, imm, kDecBgtz, kDecBgtzN);
    case 0x09: return to(rt, kDecAddiu);
    case 0x0A: return to(rt, kDecSlti);
    case 0x0B: return to(rt, kDecSltiu);
    case 0x0C: imm = w & 0xFFFF; return to(rt, kDecAndi);
    case 0x0D: imm = w & 0xFFFF; return to(rt, kDecOri);
    case 0x0E: imm = w & 0xFFFF; return to(rt, kDecXori);
    case 0x0F: imm = (w & 0xFFFF) << 16; return to(rt, kDecLui);
    case 0x1C: return (w & 63) == 0x02 ? to(rd, kDecMul) : uint8_t{kDecGeneric};
    // Loads into r0 still access memory and may fault.
    case 0x20: return rt ? kDecLb : kDecGeneric;
    case 0x21: return rt ? kDecLh : kDecGeneric;
    case 0x23: return rt ? kDecLw : kDecGeneric;
    case 0x24: return rt ? kDecLbu : kDecGeneric;
    case 0x25: return rt ? kDecLhu : kDecGeneric;
    case 0x28: return kDecSb;
    case 0x29: return kDecSh;
    case 0x2B: return kDecSw;
    default: return kDecGeneric;
  }
}

}  // namespace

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
  if (d.host) ForgetFetchPages(d.e.data(), nullptr);
  d.host = host;
  for (auto& e : d.e) Undecode(e);
  d.e[kPageWords].op = kDecEnd;
  d.e[kPageWords].h = seq_end_;
  return d;
}

void Cpu::ForgetDecoded(const uint8_t* host, uint32_t offset, uint32_t n) {
  if (n == 0) return;
  if (DecodedPage* d = DecodedOf(host))
    for (uint32_t i = offset >> 2; i <= (offset + n - 1) >> 2 && i < kPageWords; ++i) Undecode(d->e[i]);
}

void Cpu::DropDecoded() {
  static_assert(sizeof(Link) == sizeof(Decoded), "LinkOf: an entry's link lies a table's size after it");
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

Cpu::Fault Cpu::SlowHost(uint32_t va, Access kind, uint8_t*& host, uint32_t word) {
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
  if (claimed && WatchAccess(va, kind, page + (va & 0xFFF), word)) return Fault::Stop;
  if (kind == Access::Store) {
    if (r->spec.kind != RegionKind::Ram) {
      host = nullptr;  // stores to ROM and flash are dropped
      return Fault::None;
    }
    DecodedPage* dec = DecodedOf(page);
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

// ---------------------------------------------------------------------------
// Execution.
// ---------------------------------------------------------------------------
Stop Cpu::Run(uint64_t max_insns, bool step_off) {
  if (trace_on_)
    return big_endian_ ? Loop<true, true>(max_insns, step_off) : Loop<false, true>(max_insns, step_off);
  return big_endian_ ? Loop<true, false>(max_insns, step_off) : Loop<false, false>(max_insns, step_off);
}

Stop Cpu::Step(bool* took_exception) {
  exc_taken_ = false;
  Stop s = Run(1, true);
  if (took_exception) *took_exception = exc_taken_;
  return s;
}

template <bool BE, bool Trace>
Stop Cpu::Loop(uint64_t max_insns, bool step_off) {
  uint64_t done = 0;
  while (done < max_insns) {
    if (Cycles() >= timer_at_) {
      cause_ |= kCauseTimer;
      ScheduleTimer();
    }
    if (InterruptPending()) TakeException(kExcInt, pc_, slot_);
    uint64_t chunk = max_insns - done;
    const uint64_t to_timer = timer_at_ - Cycles();
    if (to_timer < chunk) chunk = to_timer ? to_timer : 1;
    uint64_t ex = 0;
    Stop s = Exec<BE, Trace>(chunk, step_off && done == 0, ex);
    done += ex;
    if (s != Stop::None) return s;
  }
  // Never stop inside a delay slot.
  while (slot_) {
    uint64_t ex = 0;
    Stop s = Exec<BE, Trace>(1, false, ex);
    if (s != Stop::None) return s;
  }
  return Stop::None;
}

template Stop Cpu::Loop<false, false>(uint64_t, bool);
template Stop Cpu::Loop<true, false>(uint64_t, bool);
template Stop Cpu::Loop<false, true>(uint64_t, bool);
template Stop Cpu::Loop<true, true>(uint64_t, bool);

// The interpreter. pc/npc are the current and next addresses; a branch sets
// npc, so its delay slot runs before the target.
//
// Whether an instruction runs in a delay slot is known from the branch, not
// from the addresses (a branch not taken, or one to the instruction behind
// its slot, leaves npc = pc + 4): every branch and jump whose slot runs
// records slot_mark = left right after its own fetch, so the instruction
// after it, the slot, runs with left = slot_mark - 1. kNoSlot matches no
// count (a chunk is far shorter).
//
// With Trace, each instruction is written into the trace ring as it is
// fetched (before --left: the cycles before it), and each load and store
// right after its host address is known.
template <bool BE, bool Trace>
Stop Cpu::Exec(uint64_t limit, bool step_off, uint64_t& executed) {
  if constexpr (!Trace) {
    if (seq_new_ != &&s_new) [[unlikely]] {  // decoded tables hold this loop's handlers
      seq_new_ = &&s_new;
      seq_end_ = &&s_end;
      DropDecoded();
    }
  }
  uint32_t pc = pc_, npc = npc_;
  uint32_t* const r = gpr.data();
  const uint64_t base = icount_;
  uint64_t left = limit;  // instructions still to run in this chunk
  Stop stop = Stop::None;
  constexpr uint64_t kNoSlot = ~0ull;
  // A sequential run starts only with more than this left: its arithmetic
  // handlers count without checking, and at most a page of them runs before
  // a handler that checks (a load, store, branch or the page's end).
  constexpr uint64_t kSeqReserve = kPageWords + 2;
  uint64_t slot_mark = slot_ ? left : kNoSlot;
// Before the fetch of the instruction at pc / while it executes.
#define ZL_NEXT_IS_SLOT() (slot_mark == left)
#define ZL_IN_SLOT() (slot_mark == left + 1)
#define ZL_BRANCH() (slot_mark = left)
#define ZL_TAKEN_LIKELY()        \
  do {                           \
    npc = pc + (simm << 2);      \
    ZL_BRANCH();                 \
  } while (0)
#define ZL_NULLIFY() \
  do {               \
    pc = npc;        \
    npc += 4;        \
  } while (0)
  // The trace ring, in locals while the loop runs; written back at the end.
  TraceSlot* const tslots = trace_slots_.data();
  const uint64_t tmask = trace_mask_;
  uint64_t twritten = trace_written_;
#define ZL_TRACE_INSN()                                                                  \
  do {                                                                                   \
    if constexpr (Trace) {                                                               \
      TraceSlot& t_ = tslots[twritten++ & tmask];                                        \
      t_.address = cur;                                                                  \
      t_.value = w;                                                                      \
      t_.stamp = (base + (limit - left) + idle_) << 3;                                   \
      if (trace_exception_) [[unlikely]] {                                               \
        t_.stamp |= 2;                                                                   \
        trace_exception_ = false;                                                        \
      }                                                                                  \
    }                                                                                    \
  } while (0)
#define ZL_TRACE_DATA(va_, value_, size_, store_)                             \
  do {                                                                        \
    if constexpr (Trace) {                                                    \
      TraceSlot& t_ = tslots[twritten++ & tmask];                             \
      t_.address = (va_);                                                     \
      t_.value = (value_);                                                    \
      t_.stamp = (uint64_t{size_} << 3) | ((store_) ? 2u : 0u) | 1u;          \
    }                                                                         \
  } while (0)
  // Local copies of the fetch page; reloaded after anything that may flush it.
  uint32_t fpage = fetch_->vpage;
  const uint8_t* fhost = fetch_->host;
  Decoded* ents = fetch_->dec;

#define ZL_SYNC() \
  do {            \
    pc_ = pc;     \
    npc_ = npc;   \
    icount_ = base + (limit - left); \
  } while (0)
#define ZL_RELOAD()   \
  do {                \
    fpage = fetch_->vpage; \
    fhost = fetch_->host;  \
    ents = fetch_->dec;    \
  } while (0)
#define ZL_RAISE(code)                          \
  do {                                          \
    ZL_SYNC();                                  \
    TakeException((code), cur, ZL_IN_SLOT());   \
    pc = pc_;                                   \
    npc = npc_;                                 \
    ZL_RELOAD();                                \
    goto next;                                  \
  } while (0)
#define ZL_RAISE_CPU(unit)                                            \
  do {                                                                \
    cause_ = (cause_ & ~0x30000000u) | (static_cast<uint32_t>(unit) << 28); \
    ZL_RAISE(kExcCpu);                                                \
  } while (0)
// The slow path may drop the fetch page (a store into a copied code page).
// The unaligned word accesses (LWL, LWR, SWL, SWR) reach the aligned word at va
// and report the address the instruction named (bad) in BadVAddr.
// A store drops the decoded word it writes. word: the instruction (pre-decoded
// handlers read it only on the slow path).
#define ZL_HOST_W(arr, kind, va, bad, hp, word)                                         \
  do {                                                                                  \
    const SoftTlb& e_ = arr[((va) >> 12) & 255];                                         \
    if (e_.tag == ((va) & ~0xFFFu)) {                                                    \
      hp = e_.host + ((va) & 0xFFF);                                                     \
      if ((kind) == Access::Store) {                                                     \
        if (Decoded* d_ = store_dec_[((va) >> 12) & 255]) Undecode(d_[((va) & 0xFFF) >> 2]); \
      }                                                                                 \
    } else {                                                                            \
      if (SlowHost((va), (kind), hp, (word)) != Fault::None) {                          \
        pend_badva_ = (bad);                                                            \
        goto mem_fault;                                                                 \
      }                                                                                 \
      ZL_RELOAD();                                                                      \
    }                                                                                   \
  } while (0)
#define ZL_HOST_AT(arr, kind, va, bad, hp) ZL_HOST_W(arr, kind, va, bad, hp, w)
#define ZL_DEC_HOST(arr, kind, va, hp) ZL_HOST_W(arr, kind, va, va, hp, Rd32<BE>(fhost + (cur & 0xFFF)))
#define ZL_HOST(arr, kind, va, hp) ZL_HOST_AT(arr, kind, va, va, hp)
#define ZL_LOAD_HOST(va, hp) ZL_HOST(load_tlb_, Access::Load, va, hp)
#define ZL_STORE_HOST(va, hp) ZL_HOST(store_tlb_, Access::Store, va, hp)
#define ZL_ALIGN(va, mask, code)         \
  do {                                   \
    if ((va) & (mask)) {                 \
      SetPending((code), (va), false);   \
      pend_stop_ = Stop::None;           \
      goto mem_fault;                    \
    }                                    \
  } while (0)

  static const void* const kOps[64] = {
      &&op_00, &&op_01, &&op_02, &&op_03, &&op_04, &&op_05, &&op_06, &&op_07, &&op_08, &&op_09, &&op_0A,
      &&op_0B, &&op_0C, &&op_0D, &&op_0E, &&op_0F, &&op_10, &&op_11, &&op_12, &&op_13, &&op_14, &&op_15,
      &&op_16, &&op_17, &&op_18, &&op_19, &&op_1A, &&op_1B, &&op_1C, &&op_1D, &&op_1E, &&op_1F, &&op_20,
      &&op_21, &&op_22, &&op_23, &&op_24, &&op_25, &&op_26, &&op_27, &&op_28, &&op_29, &&op_2A, &&op_2B,
      &&op_2C, &&op_2D, &&op_2E, &&op_2F, &&op_30, &&op_31, &&op_32, &&op_33, &&op_34, &&op_35, &&op_36,
      &&op_37, &&op_38, &&op_39, &&op_3A, &&op_3B, &&op_3C, &&op_3D, &&op_3E, &&op_3F};
  static const void* const kDec[kDecCount] = {
      &&d_new, &&d_generic, &&d_nop, &&d_sll, &&d_srl, &&d_sra, &&d_sllv, &&d_srlv, &&d_srav, &&d_jr,
      &&d_jalr, &&d_movz, &&d_movn, &&d_mfhi, &&d_mthi, &&d_mflo, &&d_mtlo, &&d_mult, &&d_multu, &&d_addu,
      &&d_subu, &&d_and, &&d_or, &&d_xor, &&d_nor, &&d_slt, &&d_sltu, &&d_bltz, &&d_bgez, &&d_j, &&d_jal,
      &&d_beq, &&d_bne, &&d_blez, &&d_bgtz, &&d_addiu, &&d_slti, &&d_sltiu, &&d_andi, &&d_ori, &&d_xori,
      &&d_lui, &&d_mul, &&d_lb, &&d_lh, &&d_lw, &&d_lbu, &&d_lhu, &&d_sb, &&d_sh, &&d_sw, &&s_end,
      &&d_beqn, &&d_bnen, &&d_blezn, &&d_bgtzn, &&d_bltzn, &&d_bgezn};
  static const void* const kSeq[kDecCount] = {
      &&s_new, &&s_mat, &&s_nop, &&s_sll, &&s_srl, &&s_sra, &&s_sllv, &&s_srlv, &&s_srav, &&s_jr, &&s_jalr,
      &&s_movz, &&s_movn, &&s_mfhi, &&s_mthi, &&s_mflo, &&s_mtlo, &&s_mult, &&s_multu, &&s_addu, &&s_subu,
      &&s_and, &&s_or, &&s_xor, &&s_nor, &&s_slt, &&s_sltu, &&s_bltz, &&s_bgez, &&s_j, &&s_jal, &&s_beq,
      &&s_bne, &&s_blez, &&s_bgtz, &&s_addiu, &&s_slti, &&s_sltiu, &&s_andi, &&s_ori, &&s_xori, &&s_lui,
      &&s_mul, &&s_lb, &&s_lh, &&s_lw, &&s_lbu, &&s_lhu, &&s_sb, &&s_sh, &&s_sw, &&s_end,
      &&s_beqn, &&s_bnen, &&s_blezn, &&s_bgtzn, &&s_bltzn, &&s_bgezn};
  static const void* const kSlot[kDecCount] = {
      &&sl_new, &&sl_mat, &&sl_nop, &&sl_sll, &&sl_srl, &&sl_sra, &&sl_sllv, &&sl_srlv, &&sl_srav, &&sl_mat,
      &&sl_mat, &&sl_movz, &&sl_movn, &&sl_mfhi, &&sl_mthi, &&sl_mflo, &&sl_mtlo, &&sl_mult, &&sl_multu,
      &&sl_addu, &&sl_subu, &&sl_and, &&sl_or, &&sl_xor, &&sl_nor, &&sl_slt, &&sl_sltu, &&sl_mat, &&sl_mat,
      &&sl_mat, &&sl_mat, &&sl_mat, &&sl_mat, &&sl_mat, &&sl_mat, &&sl_addiu, &&sl_slti, &&sl_sltiu,
      &&sl_andi, &&sl_ori, &&sl_xori, &&sl_lui, &&sl_mul, &&sl_lb, &&sl_lh, &&sl_lw, &&sl_lbu, &&sl_lhu,
      &&sl_sb, &&sl_sh, &&sl_sw, &&sl_mat,
      &&sl_mat, &&sl_mat, &&sl_mat, &&sl_mat, &&sl_mat, &&sl_mat};
  uint32_t cur, w;
  Decoded* e = ents;
  Decoded* ne = ents;  // a delay slot's successor (kSlot handlers)
  // The fetch page a branch to a recent fetch page left before its delay slot
  // ran (ZL_SLOT_ADDRESSES goes back to it).
  const FetchPage* back = fetch_;
// End of an instruction: fetch and dispatch the next one right here when it
// lies in the fetch page (one indirect jump per handler predicts better),
// else go round the loop through the slow fetch.
//
// Without trace the next one is dispatched through the page's decoded words
// (their handlers never write r0), in one of three modes:
// - checked (kDec, d_ handlers, ending with ZL_DEC_NEXT): pc, npc and cur
//   kept, the budget and the fetch page checked at each word; for a delay
//   slot whose branch leaves for a page not recently fetched from, the end
//   of a budget, and as the fallback of the other two;
// - sequential (Decoded::h, s_ handlers): only e and left kept; the entry
//   after e runs next. Arithmetic handlers neither check the budget nor the
//   page: a run starts only with more than kSeqReserve left, and loads,
//   stores and branches check it (ZL_SEQ_NEXT_CHECKED); the entry past the
//   page's last word (kDecEnd) leaves the run. Branches compute their target
//   (in-page conditional branches have it decoded) and run the delay slot;
// - delay slot (kSlot, sl_ handlers) of a branch that stays in the page or
//   goes to a recent fetch page: ne is the entry after the slot.
// Handlers that need the addresses (faults, the generic decoder, system
// instructions) get them from e and ne (ZL_SEQ_ADDRESSES, ZL_SLOT_ADDRESSES)
// and go on as d_ handlers.
#define ZL_DEC_NEXT()                                    \
  do {                                                   \
    if (left != 0 && (pc & ~0xFFCu) == fpage) {          \
      e = ents + ((pc >> 2) & (kPageWords - 1));         \
      if (!ZL_NEXT_IS_SLOT() && left > kSeqReserve) {    \
        --left;                                          \
        goto* e->h;                                      \
      }                                                  \
      cur = pc;                                          \
      pc = npc;                                          \
      npc += 4;                                          \
      --left;                                            \
      goto* kDec[e->op];                                 \
    }                                                    \
    goto next;                                           \
  } while (0)
#define ZL_SEQ_NEXT() \
  do {                \
    ++e;              \
    --left;           \
    goto* e->h;       \
  } while (0)
#define ZL_SEQ_NEXT_CHECKED()                                  \
  do {                                                         \
    ++e;                                                       \
    if (left <= kSeqReserve) [[unlikely]] goto s_leave;        \
    --left;                                                    \
    goto* e->h;                                                \
  } while (0)
// A branch in a sequential run (at address c) goes on to its delay slot,
// the next entry. When the branch goes on in the page the slot runs as a
// kSlot handler (ne: the target's entry), and so it does when the target's
// page is a recent fetch page, which becomes the fetch page before the slot
// runs (the slot's own entry stays in the page left, kept in back; the
// target's entry is the branch's link when the page confirms it), unless the
// two are one physical page, whose decoded words they share. Otherwise the
// slot runs with the addresses kept.
#define ZL_SEQ_BRANCH(c, target)                                  \
  do {                                                            \
    const uint32_t c_ = (c), t_ = (target);                       \
    Link& l_ = LinkOf(e);                                         \
    ZL_BRANCH();                                                  \
    ++e;                                                          \
    if (left <= kSeqReserve || e->op == kDecEnd) [[unlikely]] {   \
      pc = c_ + 4;                                                \
      npc = t_;                                                   \
      goto next;                                                  \
    }                                                             \
    pc = t_;                                                      \
    --left;                                                       \
    if ((t_ & ~0xFFCu) == fpage) {                                \
      ne = ents + ((t_ >> 2) & (kPageWords - 1));                 \
      goto* kSlot[e->op];                                         \
    }                                                             \
    if (const FetchPage& f_ = fetch_pages_[(t_ >> 12) % kFetchPages]; \
        f_.vpage == (t_ & ~0xFFCu) && f_.dec != ents) {           \
      back = fetch_;                                              \
      fetch_ = &f_;                                               \
      fpage = f_.vpage;                                           \
      fhost = f_.host;                                            \
      ents = f_.dec;                                              \
      /* the link confirmed by its distance from the table's start: */ \
      /* the run goes on from the link, not from the table found */ \
      ne = l_.to;                                                 \
      if (reinterpret_cast<uintptr_t>(ne) - reinterpret_cast<uintptr_t>(ents) != \
          ((t_ >> 2) & (kPageWords - 1)) * sizeof(Decoded)) [[unlikely]] \
        l_.to = ne = ents + ((t_ >> 2) & (kPageWords - 1));       \
      goto* kSlot[e->op];                                         \
    }                                                             \
    cur = c_ + 4;                                                 \
    npc = t_ + 4;                                                 \
    goto* kDec[e->op];                                            \
  } while (0)
// The same for a branch to entry t of the page (its delay slot is the
// page's last word at most: the entry past the slot is at most kDecEnd).
#define ZL_SEQ_BRANCH_NEAR(t)                                                \
  do {                                                                       \
    Decoded* const t_ = (t);                                                 \
    ZL_BRANCH();                                                             \
    ++e;                                                                     \
    if (left <= kSeqReserve || e->op == kDecEnd) [[unlikely]] {              \
      pc = fpage + (static_cast<uint32_t>(e - ents) << 2);                   \
      npc = fpage + (static_cast<uint32_t>(t_ - ents) << 2);                 \
      goto next;                                                             \
    }                                                                        \
    --left;                                                                  \
    ne = t_;                                                                 \
    goto* kSlot[e->op];                                                      \
  } while (0)
// End of a delay slot whose branch goes on in the page: ne runs next.
#define ZL_SLOT_NEXT()                                        \
  do {                                                        \
    e = ne;                                                   \
    if (left <= kSeqReserve) [[unlikely]] goto s_leave;       \
    --left;                                                   \
    goto* e->h;                                               \
  } while (0)
// A delay slot whose entry is not in the fetch page's table belongs to a
// branch that moved to its target's page before the slot ran: the slot runs
// in the branch's page (back) and the target is fetched after it.
#define ZL_SLOT_ADDRESSES()                                                     \
  do {                                                                          \
    pc = fpage + (static_cast<uint32_t>(ne - ents) << 2);                       \
    if (reinterpret_cast<uintptr_t>(e) - reinterpret_cast<uintptr_t>(ents) >=   \
        kPageWords * sizeof(Decoded)) {                                         \
      fetch_ = back;                                                            \
      ZL_RELOAD();                                                              \
    }                                                                           \
    cur = fpage + (static_cast<uint32_t>(e - ents) << 2);                       \
    npc = pc + 4;                                                               \
  } while (0)
#define ZL_SEQ_ADDRESSES()                                        \
  do {                                                            \
    cur = fpage + (static_cast<uint32_t>(e - ents) << 2);        \
    pc = cur + 4;                                                 \
    npc = cur + 8;                                                \
  } while (0)
#define ZL_NEXT()                                        \
  do {                                                   \
    r[0] = 0;                                            \
    if constexpr (!Trace) ZL_DEC_NEXT();                 \
    if (left != 0 && (pc & ~0xFFCu) == fpage) {          \
      cur = pc;                                          \
      w = Rd32<BE>(fhost + (cur & 0xFFF));               \
      ZL_TRACE_INSN();                                   \
      pc = npc;                                          \
      npc += 4;                                          \
      --left;                                            \
      goto* kOps[w >> 26];                               \
    }                                                    \
    goto next;                                           \
  } while (0)

  while (left != 0) {
    cur = pc;
    if ((cur & ~0xFFCu) != fpage) {
      // A recent fetch page: what the slow fetch found for it still holds.
      const FetchPage& f = fetch_pages_[(cur >> 12) % kFetchPages];
      if (f.vpage == (cur & ~0xFFCu)) {
        fetch_ = &f;
        fpage = f.vpage;
        fhost = f.host;
        ents = f.dec;
      }
    }
    if ((cur & ~0xFFCu) == fpage) {
      if constexpr (!Trace) ZL_DEC_NEXT();  // the landing word through its decoded entry
      w = Rd32<BE>(fhost + (cur & 0xFFF));
    } else {
      // A breakpoint or instruction channel is checked here when its page is
      // not the fetch page, and by op_3B when it is; one in a delay slot is not
      // reported, and the first instruction of a run steps off its own.
      if (!(step_off && left == limit) && !ZL_NEXT_IS_SLOT()) {
        if (!breakpoints_.empty() && HasBreakpoint(cur)) {
          stop = Stop::SoftBreak;
          break;
        }
        if (ClaimsFetch(cur) && watch_->OnFetch(*this, cur, false, false)) {  // hook
          stop = Stop::InstBreak;
          break;
        }
      }
      uint8_t* hp;
      pend_stop_ = Stop::None;
      ZL_SYNC();
      slot_ = ZL_NEXT_IS_SLOT();
      Fault f = SlowFetch(cur, hp);
      ZL_RELOAD();
      if (f == Fault::Stop) {
        stop = pend_stop_;
        if (ZL_NEXT_IS_SLOT()) {  // stop at the branch, which runs again
          pc = cur - 4;
          npc = cur;
          slot_mark = kNoSlot;
        }
        break;
      }
      if (f == Fault::Exception) {
        --left;
        ZL_SYNC();
        TakeException(pend_code_, cur, ZL_IN_SLOT(), pend_refill_);
        pc = pc_;
        npc = npc_;
        ZL_RELOAD();
        continue;
      }
      if constexpr (!Trace) {
        if ((cur & ~0xFFCu) == fpage) ZL_DEC_NEXT();
      }
      w = Rd32<BE>(hp);
    }
    ZL_TRACE_INSN();
    pc = npc;
    npc += 4;
    --left;
    {
#define rs ((w >> 21) & 31)
#define rt ((w >> 16) & 31)
#define rd ((w >> 11) & 31)
#define simm (static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w))))
#define imm (w & 0xFFFF)
      goto* kOps[w >> 26];
      {
        op_00:  // SPECIAL
          switch (w & 63) {
            case 0x00: r[rd] = r[rt] << ((w >> 6) & 31); break;  // SLL
            case 0x01:  // MOVF/MOVT: no FPU
              ZL_RAISE_CPU(1);
            case 0x02: r[rd] = r[rt] >> ((w >> 6) & 31); break;  // SRL
            case 0x03: r[rd] = static_cast<uint32_t>(static_cast<int32_t>(r[rt]) >> ((w >> 6) & 31)); break;
            case 0x04: r[rd] = r[rt] << (r[rs] & 31); break;
            case 0x06: r[rd] = r[rt] >> (r[rs] & 31); break;
            case 0x07: r[rd] = static_cast<uint32_t>(static_cast<int32_t>(r[rt]) >> (r[rs] & 31)); break;
            case 0x08: npc = r[rs]; ZL_BRANCH(); break;  // JR
            case 0x09: {                    // JALR
              const uint32_t t = r[rs];
              r[rd] = cur + 8;
              npc = t;
              ZL_BRANCH();
              break;
            }
            case 0x0A: if (r[rt] == 0) r[rd] = r[rs]; break;  // MOVZ
            case 0x0B: if (r[rt] != 0) r[rd] = r[rs]; break;  // MOVN
            case 0x0C: ZL_RAISE(kExcSys);
            case 0x0D: ZL_RAISE(kExcBp);
            case 0x0F: break;  // SYNC
            case 0x10: r[rd] = hi; break;
            case 0x11: hi = r[rs]; break;
            case 0x12: r[rd] = lo; break;
            case 0x13: lo = r[rs]; break;
            case 0x18: {  // MULT
              const int64_t p = int64_t(int32_t(r[rs])) * int32_t(r[rt]);
              lo = uint32_t(p);
              hi = uint32_t(uint64_t(p) >> 32);
              break;
            }
            case 0x19: {  // MULTU
              const uint64_t p = uint64_t(r[rs]) * r[rt];
              lo = uint32_t(p);
              hi = uint32_t(p >> 32);
              break;
            }
            case 0x1A: {  // DIV (divisor 0 or INT_MIN/-1: divide by 1)
              const int32_t a = int32_t(r[rs]);
              int32_t b = int32_t(r[rt]);
              if (b == 0 || (a == INT32_MIN && b == -1)) b = 1;
              lo = uint32_t(a / b);
              hi = uint32_t(a % b);
              break;
            }
            case 0x1B: {  // DIVU
              const uint32_t a = r[rs];
              uint32_t b = r[rt];
              if (b == 0) b = 1;
              lo = a / b;
              hi = a % b;
              break;
            }
            case 0x20: {  // ADD
              int32_t res;
              if (__builtin_add_overflow(int32_t(r[rs]), int32_t(r[rt]), &res)) ZL_RAISE(kExcOv);
              r[rd] = uint32_t(res);
              break;
            }
            case 0x21: r[rd] = r[rs] + r[rt]; break;
            case 0x22: {  // SUB
              int32_t res;
              if (__builtin_sub_overflow(int32_t(r[rs]), int32_t(r[rt]), &res)) ZL_RAISE(kExcOv);
              r[rd] = uint32_t(res);
              break;
            }
            case 0x23: r[rd] = r[rs] - r[rt]; break;
            case 0x24: r[rd] = r[rs] & r[rt]; break;
            case 0x25: r[rd] = r[rs] | r[rt]; break;
            case 0x26: r[rd] = r[rs] ^ r[rt]; break;
            case 0x27: r[rd] = ~(r[rs] | r[rt]); break;
            case 0x2A: r[rd] = int32_t(r[rs]) < int32_t(r[rt]); break;
            case 0x2B: r[rd] = r[rs] < r[rt]; break;
            case 0x30: if (int32_t(r[rs]) >= int32_t(r[rt])) ZL_RAISE(kExcTr); break;  // TGE
            case 0x31: if (r[rs] >= r[rt]) ZL_RAISE(kExcTr); break;                    // TGEU
            case 0x32: if (int32_t(r[rs]) < int32_t(r[rt])) ZL_RAISE(kExcTr); break;   // TLT
            case 0x33: if (r[rs] < r[rt]) ZL_RAISE(kExcTr); break;                     // TLTU
            case 0x34: if (r[rs] == r[rt]) ZL_RAISE(kExcTr); break;                    // TEQ
            case 0x36: if (r[rs] != r[rt]) ZL_RAISE(kExcTr); break;                    // TNE
            default: ZL_RAISE(kExcRi);
          }
          ZL_NEXT();
        op_01:  // REGIMM
          switch (rt) {
            case 0x00: if (int32_t(r[rs]) < 0) npc = pc + (simm << 2); ZL_BRANCH(); break;   // BLTZ
            case 0x01: if (int32_t(r[rs]) >= 0) npc = pc + (simm << 2); ZL_BRANCH(); break;  // BGEZ
            case 0x02:  // BLTZL
              if (int32_t(r[rs]) < 0) ZL_TAKEN_LIKELY();
              else ZL_NULLIFY();
              break;
            case 0x03:  // BGEZL
              if (int32_t(r[rs]) >= 0) ZL_TAKEN_LIKELY();
              else ZL_NULLIFY();
              break;
            case 0x08: if (int32_t(r[rs]) >= int32_t(simm)) ZL_RAISE(kExcTr); break;  // TGEI
            case 0x09: if (r[rs] >= simm) ZL_RAISE(kExcTr); break;                    // TGEIU
            case 0x0A: if (int32_t(r[rs]) < int32_t(simm)) ZL_RAISE(kExcTr); break;   // TLTI
            case 0x0B: if (r[rs] < simm) ZL_RAISE(kExcTr); break;                     // TLTIU
            case 0x0C: if (r[rs] == simm) ZL_RAISE(kExcTr); break;                    // TEQI
            case 0x0E: if (r[rs] != simm) ZL_RAISE(kExcTr); break;                    // TNEI
            case 0x10: {  // BLTZAL
              const bool t = int32_t(r[rs]) < 0;
              r[31] = cur + 8;
              if (t) npc = pc + (simm << 2);
              ZL_BRANCH();
              break;
            }
            case 0x11: {  // BGEZAL
              const bool t = int32_t(r[rs]) >= 0;
              r[31] = cur + 8;
              if (t) npc = pc + (simm << 2);
              ZL_BRANCH();
              break;
            }
            case 0x12: {  // BLTZALL
              const bool t = int32_t(r[rs]) < 0;
              r[31] = cur + 8;
              if (t) ZL_TAKEN_LIKELY();
              else ZL_NULLIFY();
              break;
            }
            case 0x13: {  // BGEZALL
              const bool t = int32_t(r[rs]) >= 0;
              r[31] = cur + 8;
              if (t) ZL_TAKEN_LIKELY();
              else ZL_NULLIFY();
              break;
            }
            default: ZL_RAISE(kExcRi);
          }
          ZL_NEXT();
        op_02: npc = (pc & 0xF0000000) | ((w & 0x03FFFFFF) << 2); ZL_BRANCH(); ZL_NEXT();  // J
        op_03:                                                            // JAL
          r[31] = cur + 8;
          npc = (pc & 0xF0000000) | ((w & 0x03FFFFFF) << 2);
          ZL_BRANCH();
          ZL_NEXT();
        op_04: if (r[rs] == r[rt]) npc = pc + (simm << 2); ZL_BRANCH(); ZL_NEXT();               // BEQ
        op_05: if (r[rs] != r[rt]) npc = pc + (simm << 2); ZL_BRANCH(); ZL_NEXT();               // BNE
        op_06: if (int32_t(r[rs]) <= 0) npc = pc + (simm << 2); ZL_BRANCH(); ZL_NEXT();          // BLEZ
        op_07: if (int32_t(r[rs]) > 0) npc = pc + (simm << 2); ZL_BRANCH(); ZL_NEXT();           // BGTZ
        op_08: {                                                                // ADDI
          int32_t res;
          if (__builtin_add_overflow(int32_t(r[rs]), int32_t(simm), &res)) ZL_RAISE(kExcOv);
          r[rt] = uint32_t(res);
          ZL_NEXT();
        }
        op_09: r[rt] = r[rs] + simm; ZL_NEXT();                      // ADDIU
        op_0A: r[rt] = int32_t(r[rs]) < int32_t(simm); ZL_NEXT();    // SLTI
        op_0B: r[rt] = r[rs] < simm; ZL_NEXT();                      // SLTIU
        op_0C: r[rt] = r[rs] & imm; ZL_NEXT();                       // ANDI
        op_0D: r[rt] = r[rs] | imm; ZL_NEXT();                       // ORI
        op_0E: r[rt] = r[rs] ^ imm; ZL_NEXT();                       // XORI
        op_0F: r[rt] = imm << 16; ZL_NEXT();                         // LUI
        op_10:                                                   // COP0
          if (UserMode() && !(status_ & kStatusCu0)) ZL_RAISE_CPU(0);
          if (rs == 0) {  // MFC0
            ZL_SYNC();
            r[rt] = ReadCp0(rd, w & 7);
          } else if (rs == 4) {  // MTC0
            ZL_SYNC();
            WriteCp0(rd, w & 7, r[rt]);
            limit -= left;
            left = 0;  // state that interrupts depend on may have changed
          } else if (rs & 0x10) {
            switch (w & 63) {
              case 0x01: TlbRead(); break;
              case 0x02: TlbWrite(index_ & 15); break;
              case 0x06:
                ZL_SYNC();
                TlbWrite(RandomNow());
                break;
              case 0x08: TlbProbe(); break;
              case 0x18:  // ERET
                if (status_ & kStatusErl) {
                  pc = error_epc_;
                  status_ &= ~kStatusErl;
                } else {
                  pc = epc_;
                  status_ &= ~kStatusExl;
                }
                npc = pc + 4;
                llbit_ = false;
                FlushSoftTlb();
                limit -= left;
            left = 0;
                break;
              case 0x1F:  // DERET
                pc = depc_;
                npc = pc + 4;
                debug_ &= ~kDebugDm;
                FlushSoftTlb();
                limit -= left;
            left = 0;
                break;
              case 0x20:  // WAIT
                ZL_SYNC();
                if (!InterruptPending()) {
                  const bool can_wake = (status_ & kStatusIe) && !(status_ & (kStatusExl | kStatusErl)) &&
                                        (status_ & kCauseTimer);
                  if (!can_wake) {
                    stop = Stop::WaitHalt;
                    goto out;
                  }
                  idle_ += timer_at_ - Cycles();
                }
                limit -= left;
            left = 0;
                break;
              default: ZL_RAISE(kExcRi);
            }
          } else {
            ZL_RAISE(kExcRi);
          }
          ZL_RELOAD();
          ZL_NEXT();
        op_11: ZL_RAISE_CPU(1);  // COP1
        op_12: ZL_RAISE_CPU(2);  // COP2
        op_13: ZL_RAISE_CPU(1);  // COP1X
        op_14: if (r[rs] == r[rt]) ZL_TAKEN_LIKELY(); else ZL_NULLIFY(); ZL_NEXT();         // BEQL
        op_15: if (r[rs] != r[rt]) ZL_TAKEN_LIKELY(); else ZL_NULLIFY(); ZL_NEXT();         // BNEL
        op_16: if (int32_t(r[rs]) <= 0) ZL_TAKEN_LIKELY(); else ZL_NULLIFY(); ZL_NEXT();    // BLEZL
        op_17: if (int32_t(r[rs]) > 0) ZL_TAKEN_LIKELY(); else ZL_NULLIFY(); ZL_NEXT();     // BGTZL
        op_1C:  // SPECIAL2
          switch (w & 63) {
            case 0x00: {  // MADD (modulo 2^64, as the accumulator wraps)
              const uint64_t acc =
                  ((uint64_t(hi) << 32) | lo) + uint64_t(int64_t(int32_t(r[rs])) * int32_t(r[rt]));
              lo = uint32_t(acc);
              hi = uint32_t(acc >> 32);
              break;
            }
            case 0x01: {  // MADDU
              const uint64_t acc = ((uint64_t(hi) << 32) | lo) + uint64_t(r[rs]) * r[rt];
              lo = uint32_t(acc);
              hi = uint32_t(acc >> 32);
              break;
            }
            case 0x02: r[rd] = uint32_t(int32_t(r[rs]) * int64_t(int32_t(r[rt]))); break;  // MUL
            case 0x04: {  // MSUB (modulo 2^64)
              const uint64_t acc =
                  ((uint64_t(hi) << 32) | lo) - uint64_t(int64_t(int32_t(r[rs])) * int32_t(r[rt]));
              lo = uint32_t(acc);
              hi = uint32_t(acc >> 32);
              break;
            }
            case 0x05: {  // MSUBU
              const uint64_t acc = ((uint64_t(hi) << 32) | lo) - uint64_t(r[rs]) * r[rt];
              lo = uint32_t(acc);
              hi = uint32_t(acc >> 32);
              break;
            }
            case 0x20: r[rd] = r[rs] ? uint32_t(__builtin_clz(r[rs])) : 32; break;     // CLZ
            case 0x21: r[rd] = ~r[rs] ? uint32_t(__builtin_clz(~r[rs])) : 32; break;   // CLO
            case 0x3F:  // SDBBP
              stop = Stop::Sdbbp;
              if (ZL_IN_SLOT()) {
                pc = cur - 4;
                npc = cur;
                slot_mark = kNoSlot;
                debug_ |= kDebugDbd;
              } else {
                pc = cur;
                npc = cur + 4;
                debug_ &= ~kDebugDbd;
              }
              debug_ |= kDebugDbp;
              depc_ = pc;
              ++left;
              goto out;
            default: ZL_RAISE(kExcRi);
          }
          ZL_NEXT();
        op_20: {  // LB
          const uint32_t va = r[rs] + simm;
          uint8_t* hp;
          ZL_LOAD_HOST(va, hp);
          ZL_TRACE_DATA(va, *hp, 1, false);
          r[rt] = uint32_t(int32_t(int8_t(*hp)));
          ZL_NEXT();
        }
        op_24: {  // LBU
          const uint32_t va = r[rs] + simm;
          uint8_t* hp;
          ZL_LOAD_HOST(va, hp);
          ZL_TRACE_DATA(va, *hp, 1, false);
          r[rt] = *hp;
          ZL_NEXT();
        }
        op_21: {  // LH
          const uint32_t va = r[rs] + simm;
          ZL_ALIGN(va, 1, kExcAdel);
          uint8_t* hp;
          ZL_LOAD_HOST(va, hp);
          ZL_TRACE_DATA(va, Rd16<BE>(hp), 2, false);
          r[rt] = uint32_t(int32_t(int16_t(Rd16<BE>(hp))));
          ZL_NEXT();
        }
        op_25: {  // LHU
          const uint32_t va = r[rs] + simm;
          ZL_ALIGN(va, 1, kExcAdel);
          uint8_t* hp;
          ZL_LOAD_HOST(va, hp);
          ZL_TRACE_DATA(va, Rd16<BE>(hp), 2, false);
          r[rt] = Rd16<BE>(hp);
          ZL_NEXT();
        }
        op_23:    // LW
        op_30: {  // LL
          const uint32_t va = r[rs] + simm;
          ZL_ALIGN(va, 3, kExcAdel);
          uint8_t* hp;
          ZL_LOAD_HOST(va, hp);
          ZL_TRACE_DATA(va, Rd32<BE>(hp), 4, false);
          r[rt] = Rd32<BE>(hp);
          if ((w >> 26) == 0x30) {
            uint32_t pa = 0;
            ProbeTranslate(va, pa);
            lladdr_ = pa >> 4;
            llbit_ = true;
          }
          ZL_NEXT();
        }
        op_22:    // LWL
        op_26: {  // LWR
          const uint32_t va = r[rs] + simm;
          uint8_t* hp;
          ZL_HOST_AT(load_tlb_, Access::Load, va & ~3u, va, hp);
          const uint32_t word = Rd32<BE>(hp);
          ZL_TRACE_DATA(va & ~3u, word, 4, false);
          const uint32_t byte = BE ? ((va & 3) ^ 3) : (va & 3);
          if ((w >> 26) == 0x22) {
            const uint32_t sh = (3 - byte) * 8;
            const uint32_t keep = sh ? (0xFFFFFFFFu >> (32 - sh)) : 0;
            r[rt] = (r[rt] & keep) | (word << sh);
          } else {
            const uint32_t sh = byte * 8;
            const uint32_t keep = sh ? ~(0xFFFFFFFFu >> sh) : 0;
            r[rt] = (r[rt] & keep) | (word >> sh);
          }
          ZL_NEXT();
        }
        op_28: {  // SB
          const uint32_t va = r[rs] + simm;
          uint8_t* hp;
          ZL_STORE_HOST(va, hp);
          ZL_TRACE_DATA(va, r[rt] & 0xFF, 1, true);
          if (hp) *hp = uint8_t(r[rt]);
          ZL_NEXT();
        }
        op_29: {  // SH
          const uint32_t va = r[rs] + simm;
          ZL_ALIGN(va, 1, kExcAdes);
          uint8_t* hp;
          ZL_STORE_HOST(va, hp);
          ZL_TRACE_DATA(va, r[rt] & 0xFFFF, 2, true);
          if (hp) Wr16<BE>(hp, uint16_t(r[rt]));
          ZL_NEXT();
        }
        op_2B: {  // SW
          const uint32_t va = r[rs] + simm;
          ZL_ALIGN(va, 3, kExcAdes);
          uint8_t* hp;
          ZL_STORE_HOST(va, hp);
          ZL_TRACE_DATA(va, r[rt], 4, true);
          if (hp) Wr32<BE>(hp, r[rt]);
          ZL_NEXT();
        }
        op_38: {  // SC
          const uint32_t va = r[rs] + simm;
          ZL_ALIGN(va, 3, kExcAdes);
          uint8_t* hp;
          ZL_STORE_HOST(va, hp);
          ZL_TRACE_DATA(va, r[rt], 4, true);
          if (llbit_) {
            if (hp) Wr32<BE>(hp, r[rt]);
            r[rt] = 1;
          } else {
            r[rt] = 0;
          }
          llbit_ = false;
          ZL_NEXT();
        }
        op_2A:    // SWL
        op_2E: {  // SWR
          const uint32_t va = r[rs] + simm;
          uint8_t* hp;
          ZL_HOST_AT(store_tlb_, Access::Store, va & ~3u, va, hp);
          ZL_TRACE_DATA(va & ~3u, r[rt], 4, true);
          if (!hp) ZL_NEXT();
          const uint32_t word = Rd32<BE>(hp);
          const uint32_t byte = BE ? ((va & 3) ^ 3) : (va & 3);
          uint32_t v;
          if ((w >> 26) == 0x2A) {
            const uint32_t sh = (3 - byte) * 8;
            const uint32_t mask = 0xFFFFFFFFu >> sh;
            v = (word & ~mask) | (r[rt] >> sh);
          } else {
            const uint32_t sh = byte * 8;
            const uint32_t mask = 0xFFFFFFFFu << sh;
            v = (word & ~mask) | (r[rt] << sh);
          }
          Wr32<BE>(hp, v);
          ZL_NEXT();
        }
        op_2F:  // CACHE
          if (UserMode() && !(status_ & kStatusCu0)) ZL_RAISE_CPU(0);
          ZL_NEXT();
        op_33: ZL_NEXT();  // PREF
        op_31: op_35: op_39: op_3D: ZL_RAISE_CPU(1);  // LWC1 LDC1 SWC1 SDC1
        op_32: op_36: op_3A: op_3E: ZL_RAISE_CPU(2);  // LWC2 LDC2 SWC2 SDC2
        op_3B:  // reserved; in a copied code page, a breakpoint or an instruction channel's word
          if (const CodePage* code = fetch_->code; code && fhost == code->words.data()) {
            if (const uint8_t mark = code->marked[(cur >> 2) & 1023]) {
              // Neither stops on the first instruction of a run or step, nor in a delay slot.
              if (!(step_off && left + 1 == limit) && !ZL_IN_SLOT()) {
                if (mark & kMarkBreak) stop = Stop::SoftBreak;
                else if (watch_->OnFetch(*this, cur, false, false)) stop = Stop::InstBreak;  // hook
                if (stop != Stop::None) {
                  if constexpr (Trace) --twritten;  // it has not run
                  pc = cur;
                  npc = cur + 4;
                  ++left;
                  goto out;
                }
              }
              w = Rd32<BE>(code->real + (cur & 0xFFF));
              if constexpr (Trace) tslots[(twritten - 1) & tmask].value = w;
              if ((w >> 26) != kBreakOp) goto* kOps[w >> 26];
            }
          }
          ZL_RAISE(kExcRi);
        op_18: op_19: op_1A: op_1B: op_1D: op_1E: op_1F: op_27:
        op_2C: op_2D: op_34: op_37: op_3C: op_3F:
          ZL_RAISE(kExcRi);

        // Pre-decoded handlers (loop without trace only).
#define drs r[e->s]
#define drt r[e->t]
#define drd r[e->d]
        d_new:  // first execution of the word since it was written
          w = Rd32<BE>(fhost + (cur & 0xFFF));
          e->op = DecodeWord(w, static_cast<uint32_t>(e - ents), e->s, e->t, e->d, e->k);
          e->h = kSeq[e->op];
          goto* kDec[e->op];
        s_new:
          w = Rd32<BE>(fhost + (static_cast<uint32_t>(e - ents) << 2));
          e->op = DecodeWord(w, static_cast<uint32_t>(e - ents), e->s, e->t, e->d, e->k);
          e->h = kSeq[e->op];
          goto* e->h;
        s_mat:
          ZL_SEQ_ADDRESSES();
          goto* kDec[e->op];
        sl_new:
          ZL_SLOT_ADDRESSES();
          goto d_new;
        sl_mat:  // ne: the branch's target
          ZL_SLOT_ADDRESSES();
          goto* kDec[e->op];
        s_leave:  // the budget nears its end: e and what follows run with the checks
          pc = fpage + (static_cast<uint32_t>(e - ents) << 2);
          npc = pc + 4;
          ZL_DEC_NEXT();
        s_end:  // the next page: it has not run
          ++left;
          pc = fpage + 0x1000;
          npc = pc + 4;
          goto next;
        d_generic:
          w = Rd32<BE>(fhost + (cur & 0xFFF));
          goto* kOps[w >> 26];
        d_nop:  ZL_DEC_NEXT();
        s_nop:  ZL_SEQ_NEXT();
        sl_nop:  ZL_SLOT_NEXT();
        d_sll: drd = drt << e->k; ZL_DEC_NEXT();
        s_sll: drd = drt << e->k; ZL_SEQ_NEXT();
        sl_sll: drd = drt << e->k; ZL_SLOT_NEXT();
        d_srl: drd = drt >> e->k; ZL_DEC_NEXT();
        s_srl: drd = drt >> e->k; ZL_SEQ_NEXT();
        sl_srl: drd = drt >> e->k; ZL_SLOT_NEXT();
        d_sra: drd = uint32_t(int32_t(drt) >> e->k); ZL_DEC_NEXT();
        s_sra: drd = uint32_t(int32_t(drt) >> e->k); ZL_SEQ_NEXT();
        sl_sra: drd = uint32_t(int32_t(drt) >> e->k); ZL_SLOT_NEXT();
        d_sllv: drd = drt << (drs & 31); ZL_DEC_NEXT();
        s_sllv: drd = drt << (drs & 31); ZL_SEQ_NEXT();
        sl_sllv: drd = drt << (drs & 31); ZL_SLOT_NEXT();
        d_srlv: drd = drt >> (drs & 31); ZL_DEC_NEXT();
        s_srlv: drd = drt >> (drs & 31); ZL_SEQ_NEXT();
        sl_srlv: drd = drt >> (drs & 31); ZL_SLOT_NEXT();
        d_srav: drd = uint32_t(int32_t(drt) >> (drs & 31)); ZL_DEC_NEXT();
        s_srav: drd = uint32_t(int32_t(drt) >> (drs & 31)); ZL_SEQ_NEXT();
        sl_srav: drd = uint32_t(int32_t(drt) >> (drs & 31)); ZL_SLOT_NEXT();
        d_movz: if (drt == 0) drd = drs; ZL_DEC_NEXT();
        s_movz: if (drt == 0) drd = drs; ZL_SEQ_NEXT();
        sl_movz: if (drt == 0) drd = drs; ZL_SLOT_NEXT();
        d_movn: if (drt != 0) drd = drs; ZL_DEC_NEXT();
        s_movn: if (drt != 0) drd = drs; ZL_SEQ_NEXT();
        sl_movn: if (drt != 0) drd = drs; ZL_SLOT_NEXT();
        d_mfhi: drd = hi; ZL_DEC_NEXT();
        s_mfhi: drd = hi; ZL_SEQ_NEXT();
        sl_mfhi: drd = hi; ZL_SLOT_NEXT();
        d_mthi: hi = drs; ZL_DEC_NEXT();
        s_mthi: hi = drs; ZL_SEQ_NEXT();
        sl_mthi: hi = drs; ZL_SLOT_NEXT();
        d_mflo: drd = lo; ZL_DEC_NEXT();
        s_mflo: drd = lo; ZL_SEQ_NEXT();
        sl_mflo: drd = lo; ZL_SLOT_NEXT();
        d_mtlo: lo = drs; ZL_DEC_NEXT();
        s_mtlo: lo = drs; ZL_SEQ_NEXT();
        sl_mtlo: lo = drs; ZL_SLOT_NEXT();
        d_mult: { const int64_t p_ = int64_t(int32_t(drs)) * int32_t(drt); lo = uint32_t(p_); hi = uint32_t(uint64_t(p_) >> 32); }; ZL_DEC_NEXT();
        s_mult: { const int64_t p_ = int64_t(int32_t(drs)) * int32_t(drt); lo = uint32_t(p_); hi = uint32_t(uint64_t(p_) >> 32); }; ZL_SEQ_NEXT();
        sl_mult: { const int64_t p_ = int64_t(int32_t(drs)) * int32_t(drt); lo = uint32_t(p_); hi = uint32_t(uint64_t(p_) >> 32); }; ZL_SLOT_NEXT();
        d_multu: { const uint64_t p_ = uint64_t(drs) * drt; lo = uint32_t(p_); hi = uint32_t(p_ >> 32); }; ZL_DEC_NEXT();
        s_multu: { const uint64_t p_ = uint64_t(drs) * drt; lo = uint32_t(p_); hi = uint32_t(p_ >> 32); }; ZL_SEQ_NEXT();
        sl_multu: { const uint64_t p_ = uint64_t(drs) * drt; lo = uint32_t(p_); hi = uint32_t(p_ >> 32); }; ZL_SLOT_NEXT();
        d_addu: drd = drs + drt; ZL_DEC_NEXT();
        s_addu: drd = drs + drt; ZL_SEQ_NEXT();
        sl_addu: drd = drs + drt; ZL_SLOT_NEXT();
        d_subu: drd = drs - drt; ZL_DEC_NEXT();
        s_subu: drd = drs - drt; ZL_SEQ_NEXT();
        sl_subu: drd = drs - drt; ZL_SLOT_NEXT();
        d_and: drd = drs & drt; ZL_DEC_NEXT();
        s_and: drd = drs & drt; ZL_SEQ_NEXT();
        sl_and: drd = drs & drt; ZL_SLOT_NEXT();
        d_or: drd = drs | drt; ZL_DEC_NEXT();
        s_or: drd = drs | drt; ZL_SEQ_NEXT();
        sl_or: drd = drs | drt; ZL_SLOT_NEXT();
        d_xor: drd = drs ^ drt; ZL_DEC_NEXT();
        s_xor: drd = drs ^ drt; ZL_SEQ_NEXT();
        sl_xor: drd = drs ^ drt; ZL_SLOT_NEXT();
        d_nor: drd = ~(drs | drt); ZL_DEC_NEXT();
        s_nor: drd = ~(drs | drt); ZL_SEQ_NEXT();
        sl_nor: drd = ~(drs | drt); ZL_SLOT_NEXT();
        d_slt: drd = int32_t(drs) < int32_t(drt); ZL_DEC_NEXT();
        s_slt: drd = int32_t(drs) < int32_t(drt); ZL_SEQ_NEXT();
        sl_slt: drd = int32_t(drs) < int32_t(drt); ZL_SLOT_NEXT();
        d_sltu: drd = drs < drt; ZL_DEC_NEXT();
        s_sltu: drd = drs < drt; ZL_SEQ_NEXT();
        sl_sltu: drd = drs < drt; ZL_SLOT_NEXT();
        d_addiu: drt = drs + e->k; ZL_DEC_NEXT();
        s_addiu: drt = drs + e->k; ZL_SEQ_NEXT();
        sl_addiu: drt = drs + e->k; ZL_SLOT_NEXT();
        d_slti: drt = int32_t(drs) < int32_t(e->k); ZL_DEC_NEXT();
        s_slti: drt = int32_t(drs) < int32_t(e->k); ZL_SEQ_NEXT();
        sl_slti: drt = int32_t(drs) < int32_t(e->k); ZL_SLOT_NEXT();
        d_sltiu: drt = drs < e->k; ZL_DEC_NEXT();
        s_sltiu: drt = drs < e->k; ZL_SEQ_NEXT();
        sl_sltiu: drt = drs < e->k; ZL_SLOT_NEXT();
        d_andi: drt = drs & e->k; ZL_DEC_NEXT();
        s_andi: drt = drs & e->k; ZL_SEQ_NEXT();
        sl_andi: drt = drs & e->k; ZL_SLOT_NEXT();
        d_ori: drt = drs | e->k; ZL_DEC_NEXT();
        s_ori: drt = drs | e->k; ZL_SEQ_NEXT();
        sl_ori: drt = drs | e->k; ZL_SLOT_NEXT();
        d_xori: drt = drs ^ e->k; ZL_DEC_NEXT();
        s_xori: drt = drs ^ e->k; ZL_SEQ_NEXT();
        sl_xori: drt = drs ^ e->k; ZL_SLOT_NEXT();
        d_lui: drt = e->k; ZL_DEC_NEXT();
        s_lui: drt = e->k; ZL_SEQ_NEXT();
        sl_lui: drt = e->k; ZL_SLOT_NEXT();
        d_mul: drd = uint32_t(int32_t(drs) * int64_t(int32_t(drt))); ZL_DEC_NEXT();
        s_mul: drd = uint32_t(int32_t(drs) * int64_t(int32_t(drt))); ZL_SEQ_NEXT();
        sl_mul: drd = uint32_t(int32_t(drs) * int64_t(int32_t(drt))); ZL_SLOT_NEXT();
        d_jr: npc = drs; ZL_BRANCH(); ZL_DEC_NEXT();
        d_jalr: {
          const uint32_t t = drs;
          drd = cur + 8;
          npc = t;
          ZL_BRANCH();
          ZL_DEC_NEXT();
        }
        d_bltz: if (int32_t(drs) < 0) npc = pc + e->k; ZL_BRANCH(); ZL_DEC_NEXT();
        d_bgez: if (int32_t(drs) >= 0) npc = pc + e->k; ZL_BRANCH(); ZL_DEC_NEXT();
        d_j: npc = (pc & 0xF0000000) | e->k; ZL_BRANCH(); ZL_DEC_NEXT();
        d_jal:
          r[31] = cur + 8;
          npc = (pc & 0xF0000000) | e->k;
          ZL_BRANCH();
          ZL_DEC_NEXT();
        d_beq: if (drs == drt) npc = pc + e->k; ZL_BRANCH(); ZL_DEC_NEXT();
        d_bne: if (drs != drt) npc = pc + e->k; ZL_BRANCH(); ZL_DEC_NEXT();
        d_blez: if (int32_t(drs) <= 0) npc = pc + e->k; ZL_BRANCH(); ZL_DEC_NEXT();
        d_bgtz: if (int32_t(drs) > 0) npc = pc + e->k; ZL_BRANCH(); ZL_DEC_NEXT();
#define ZL_SEQ_PC() (fpage + (static_cast<uint32_t>(e - ents) << 2))
        s_jr: {
          const uint32_t c = ZL_SEQ_PC();
          ZL_SEQ_BRANCH(c, drs);
        }
        s_jalr: {
          const uint32_t c = ZL_SEQ_PC(), t = drs;
          drd = c + 8;
          ZL_SEQ_BRANCH(c, t);
        }
        s_j: {
          const uint32_t c = ZL_SEQ_PC();
          ZL_SEQ_BRANCH(c, ((c + 4) & 0xF0000000) | e->k);
        }
        s_jal: {
          const uint32_t c = ZL_SEQ_PC();
          r[31] = c + 8;
          ZL_SEQ_BRANCH(c, ((c + 4) & 0xF0000000) | e->k);
        }
        s_beq: {
          const uint32_t c = ZL_SEQ_PC();
          ZL_SEQ_BRANCH(c, drs == drt ? c + 4 + e->k : c + 8);
        }
        s_bne: {
          const uint32_t c = ZL_SEQ_PC();
          ZL_SEQ_BRANCH(c, drs != drt ? c + 4 + e->k : c + 8);
        }
        s_blez: {
          const uint32_t c = ZL_SEQ_PC();
          ZL_SEQ_BRANCH(c, int32_t(drs) <= 0 ? c + 4 + e->k : c + 8);
        }
        s_bgtz: {
          const uint32_t c = ZL_SEQ_PC();
          ZL_SEQ_BRANCH(c, int32_t(drs) > 0 ? c + 4 + e->k : c + 8);
        }
        s_bltz: {
          const uint32_t c = ZL_SEQ_PC();
          ZL_SEQ_BRANCH(c, int32_t(drs) < 0 ? c + 4 + e->k : c + 8);
        }
        s_bgez: {
          const uint32_t c = ZL_SEQ_PC();
          ZL_SEQ_BRANCH(c, int32_t(drs) >= 0 ? c + 4 + e->k : c + 8);
        }
        d_beqn: if (drs == drt) npc = pc + (e->k - (cur & 0xFFF) - 4); ZL_BRANCH(); ZL_DEC_NEXT();
        s_beqn: ZL_SEQ_BRANCH_NEAR((drs == drt) ? ents + (e->k >> 2) : e + 2);
        d_bnen: if (drs != drt) npc = pc + (e->k - (cur & 0xFFF) - 4); ZL_BRANCH(); ZL_DEC_NEXT();
        s_bnen: ZL_SEQ_BRANCH_NEAR((drs != drt) ? ents + (e->k >> 2) : e + 2);
        d_blezn: if (int32_t(drs) <= 0) npc = pc + (e->k - (cur & 0xFFF) - 4); ZL_BRANCH(); ZL_DEC_NEXT();
        s_blezn: ZL_SEQ_BRANCH_NEAR((int32_t(drs) <= 0) ? ents + (e->k >> 2) : e + 2);
        d_bgtzn: if (int32_t(drs) > 0) npc = pc + (e->k - (cur & 0xFFF) - 4); ZL_BRANCH(); ZL_DEC_NEXT();
        s_bgtzn: ZL_SEQ_BRANCH_NEAR((int32_t(drs) > 0) ? ents + (e->k >> 2) : e + 2);
        d_bltzn: if (int32_t(drs) < 0) npc = pc + (e->k - (cur & 0xFFF) - 4); ZL_BRANCH(); ZL_DEC_NEXT();
        s_bltzn: ZL_SEQ_BRANCH_NEAR((int32_t(drs) < 0) ? ents + (e->k >> 2) : e + 2);
        d_bgezn: if (int32_t(drs) >= 0) npc = pc + (e->k - (cur & 0xFFF) - 4); ZL_BRANCH(); ZL_DEC_NEXT();
        s_bgezn: ZL_SEQ_BRANCH_NEAR((int32_t(drs) >= 0) ? ents + (e->k >> 2) : e + 2);
#undef ZL_SEQ_PC
        // Loads and stores: the sequential form takes the soft TLB's hit and
        // leaves everything else (alignment, a miss, a fault) to the d_ form.
        d_lb: {
          const uint32_t va = drs + e->k;
          uint8_t* hp;
          ZL_DEC_HOST(load_tlb_, Access::Load, va, hp);
          drt = uint32_t(int32_t(int8_t(*hp)));
          ZL_DEC_NEXT();
        }
        s_lb: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = load_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~0xFFFu)) [[unlikely]] {
            ZL_SEQ_ADDRESSES();
            goto d_lb;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            drt = uint32_t(int32_t(int8_t(*hp)));
          }
          ZL_SEQ_NEXT_CHECKED();
        }
        sl_lb: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = load_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~0xFFFu)) [[unlikely]] {
            ZL_SLOT_ADDRESSES();
            goto d_lb;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            drt = uint32_t(int32_t(int8_t(*hp)));
          }
          ZL_SLOT_NEXT();
        }
        d_lbu: {
          const uint32_t va = drs + e->k;
          uint8_t* hp;
          ZL_DEC_HOST(load_tlb_, Access::Load, va, hp);
          drt = *hp;
          ZL_DEC_NEXT();
        }
        s_lbu: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = load_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~0xFFFu)) [[unlikely]] {
            ZL_SEQ_ADDRESSES();
            goto d_lbu;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            drt = *hp;
          }
          ZL_SEQ_NEXT_CHECKED();
        }
        sl_lbu: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = load_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~0xFFFu)) [[unlikely]] {
            ZL_SLOT_ADDRESSES();
            goto d_lbu;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            drt = *hp;
          }
          ZL_SLOT_NEXT();
        }
        d_lh: {
          const uint32_t va = drs + e->k;
          ZL_ALIGN(va, 1, kExcAdel);
          uint8_t* hp;
          ZL_DEC_HOST(load_tlb_, Access::Load, va, hp);
          drt = uint32_t(int32_t(int16_t(Rd16<BE>(hp))));
          ZL_DEC_NEXT();
        }
        s_lh: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = load_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~(0xFFFu ^ 1))) [[unlikely]] {  // a miss or unaligned
            ZL_SEQ_ADDRESSES();
            goto d_lh;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            drt = uint32_t(int32_t(int16_t(Rd16<BE>(hp))));
          }
          ZL_SEQ_NEXT_CHECKED();
        }
        sl_lh: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = load_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~(0xFFFu ^ 1))) [[unlikely]] {  // a miss or unaligned
            ZL_SLOT_ADDRESSES();
            goto d_lh;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            drt = uint32_t(int32_t(int16_t(Rd16<BE>(hp))));
          }
          ZL_SLOT_NEXT();
        }
        d_lhu: {
          const uint32_t va = drs + e->k;
          ZL_ALIGN(va, 1, kExcAdel);
          uint8_t* hp;
          ZL_DEC_HOST(load_tlb_, Access::Load, va, hp);
          drt = Rd16<BE>(hp);
          ZL_DEC_NEXT();
        }
        s_lhu: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = load_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~(0xFFFu ^ 1))) [[unlikely]] {  // a miss or unaligned
            ZL_SEQ_ADDRESSES();
            goto d_lhu;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            drt = Rd16<BE>(hp);
          }
          ZL_SEQ_NEXT_CHECKED();
        }
        sl_lhu: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = load_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~(0xFFFu ^ 1))) [[unlikely]] {  // a miss or unaligned
            ZL_SLOT_ADDRESSES();
            goto d_lhu;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            drt = Rd16<BE>(hp);
          }
          ZL_SLOT_NEXT();
        }
        d_lw: {
          const uint32_t va = drs + e->k;
          ZL_ALIGN(va, 3, kExcAdel);
          uint8_t* hp;
          ZL_DEC_HOST(load_tlb_, Access::Load, va, hp);
          drt = Rd32<BE>(hp);
          ZL_DEC_NEXT();
        }
        s_lw: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = load_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~(0xFFFu ^ 3))) [[unlikely]] {  // a miss or unaligned
            ZL_SEQ_ADDRESSES();
            goto d_lw;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            drt = Rd32<BE>(hp);
          }
          ZL_SEQ_NEXT_CHECKED();
        }
        sl_lw: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = load_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~(0xFFFu ^ 3))) [[unlikely]] {  // a miss or unaligned
            ZL_SLOT_ADDRESSES();
            goto d_lw;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            drt = Rd32<BE>(hp);
          }
          ZL_SLOT_NEXT();
        }
        d_sb: {
          const uint32_t va = drs + e->k;
          uint8_t* hp;
          ZL_DEC_HOST(store_tlb_, Access::Store, va, hp);
          if (hp) *hp = uint8_t(drt);
          ZL_DEC_NEXT();
        }
        s_sb: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = store_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~0xFFFu)) [[unlikely]] {
            ZL_SEQ_ADDRESSES();
            goto d_sb;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            if (Decoded* d_ = store_dec_[(va >> 12) & 255]) Undecode(d_[(va & 0xFFF) >> 2]);
            *hp = uint8_t(drt);
          }
          ZL_SEQ_NEXT_CHECKED();
        }
        sl_sb: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = store_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~0xFFFu)) [[unlikely]] {
            ZL_SLOT_ADDRESSES();
            goto d_sb;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            if (Decoded* d_ = store_dec_[(va >> 12) & 255]) Undecode(d_[(va & 0xFFF) >> 2]);
            *hp = uint8_t(drt);
          }
          ZL_SLOT_NEXT();
        }
        d_sh: {
          const uint32_t va = drs + e->k;
          ZL_ALIGN(va, 1, kExcAdes);
          uint8_t* hp;
          ZL_DEC_HOST(store_tlb_, Access::Store, va, hp);
          if (hp) Wr16<BE>(hp, uint16_t(drt));
          ZL_DEC_NEXT();
        }
        s_sh: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = store_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~(0xFFFu ^ 1))) [[unlikely]] {  // a miss or unaligned
            ZL_SEQ_ADDRESSES();
            goto d_sh;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            if (Decoded* d_ = store_dec_[(va >> 12) & 255]) Undecode(d_[(va & 0xFFF) >> 2]);
            Wr16<BE>(hp, uint16_t(drt));
          }
          ZL_SEQ_NEXT_CHECKED();
        }
        sl_sh: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = store_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~(0xFFFu ^ 1))) [[unlikely]] {  // a miss or unaligned
            ZL_SLOT_ADDRESSES();
            goto d_sh;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            if (Decoded* d_ = store_dec_[(va >> 12) & 255]) Undecode(d_[(va & 0xFFF) >> 2]);
            Wr16<BE>(hp, uint16_t(drt));
          }
          ZL_SLOT_NEXT();
        }
        d_sw: {
          const uint32_t va = drs + e->k;
          ZL_ALIGN(va, 3, kExcAdes);
          uint8_t* hp;
          ZL_DEC_HOST(store_tlb_, Access::Store, va, hp);
          if (hp) Wr32<BE>(hp, drt);
          ZL_DEC_NEXT();
        }
        s_sw: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = store_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~(0xFFFu ^ 3))) [[unlikely]] {  // a miss or unaligned
            ZL_SEQ_ADDRESSES();
            goto d_sw;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            if (Decoded* d_ = store_dec_[(va >> 12) & 255]) Undecode(d_[(va & 0xFFF) >> 2]);
            Wr32<BE>(hp, drt);
          }
          ZL_SEQ_NEXT_CHECKED();
        }
        sl_sw: {
          const uint32_t va = drs + e->k;
          const SoftTlb& t_ = store_tlb_[(va >> 12) & 255];
          if (t_.tag != (va & ~(0xFFFu ^ 3))) [[unlikely]] {  // a miss or unaligned
            ZL_SLOT_ADDRESSES();
            goto d_sw;
          }
          {
            uint8_t* hp = t_.host + (va & 0xFFF);
            if (Decoded* d_ = store_dec_[(va >> 12) & 255]) Undecode(d_[(va & 0xFFF) >> 2]);
            Wr32<BE>(hp, drt);
          }
          ZL_SLOT_NEXT();
        }
#undef drd
      }
#undef rs
#undef rt
#undef rd
#undef simm
#undef imm
    }
  next:
    r[0] = 0;
    continue;
  mem_fault:
    if (pend_stop_ != Stop::None) {
      stop = pend_stop_;
      pend_stop_ = Stop::None;
      if (ZL_IN_SLOT()) {  // stop at the branch, which runs again
        pc = cur - 4;
        npc = cur;
        slot_mark = kNoSlot;
      } else {
        pc = cur;
        npc = cur + 4;
      }
      ++left;
      break;
    }
    ZL_SYNC();
    TakeException(pend_code_, cur, ZL_IN_SLOT(), pend_refill_);
    pc = pc_;
    npc = npc_;
    ZL_RELOAD();
    r[0] = 0;
  }
out:
  r[0] = 0;
  if constexpr (Trace) trace_written_ = twritten;
  pc_ = pc;
  npc_ = npc;
  slot_ = ZL_NEXT_IS_SLOT();
  icount_ = base + (limit - left);
  executed = limit - left;
  return stop;
#undef ZL_SYNC
#undef ZL_TRACE_INSN
#undef ZL_TRACE_DATA
#undef ZL_NEXT
#undef ZL_NEXT_IS_SLOT
#undef ZL_IN_SLOT
#undef ZL_BRANCH
#undef ZL_TAKEN_LIKELY
#undef ZL_NULLIFY
#undef ZL_RELOAD
#undef ZL_RAISE
#undef ZL_RAISE_CPU
#undef ZL_HOST
#undef ZL_HOST_AT
#undef ZL_HOST_W
#undef ZL_DEC_HOST
#undef ZL_DEC_NEXT
#undef ZL_SEQ_NEXT
#undef ZL_SEQ_NEXT_CHECKED
#undef ZL_SEQ_ADDRESSES
#undef ZL_SEQ_BRANCH
#undef ZL_SEQ_BRANCH_NEAR
#undef ZL_SLOT_NEXT
#undef ZL_SLOT_ADDRESSES
#undef ZL_LOAD_HOST
#undef ZL_STORE_HOST
#undef ZL_ALIGN
}

}  // namespace zl::sim
