// The simulated MIPS32 4Kc: MIPS32 Release 1 with the 4Kc's extras, CP0 with
// a 16-entry TLB, exceptions and the Count/Compare timer, over the board's
// memory regions in either byte order.
//
// Speed: the run loop keeps the host address of the 4 KB page it fetches
// from and a 256-entry soft TLB per access kind for loads and stores. Data
// pages that data channels watch are left out of the soft TLB. While the trace
// records, a second instantiation of the loop, on the same decoded tables,
// writes where each run of sequential instructions begins and each load and
// store into a ring (TraceSlot) without leaving the loop; the runs' words are
// read from memory before anything can change them (CaptureTraceWords).
//
// Pre-decoding: the loop runs each page it fetches from through a table of
// decoded instructions (handler and operands, decoded at the first execution
// of each word; the ops are those of sim_ops.def). Every physical page that
// runs keeps its table, found through its region's index by page number, up
// to kMaxDecodedPages tables, beyond which the one fetched from least
// recently goes; pages below kFixedSpan have theirs at fixed places (Table).
// A word's entry is dropped by every write to it: CPU stores (the store soft
// TLB carries the page's entries) and probe writes; flash programming and
// erasing drop all tables (DropDecodedCode).
//
// Breakpoints and instruction channels: the words of a page that one may name
// are marked in the page's table when the page becomes a fetch page through
// the slow fetch, and decode as a mark (kOpMark), whose handler checks the
// address and runs the word when nothing stops there; every other word of the
// page keeps its fast path, so an unhit breakpoint costs nothing. A change of
// breakpoints or channels clears the marks and the fetch pages.
//
// Recent fetch pages: a jump to another page first looks in a two-way cache
// of the pages fetched from lately (kFetchSets sets by virtual page), which
// keeps what the slow fetch found for each (host memory, decoded table), and
// dispatches the landing word through its decoded entry; the fetch page is
// one of its entries. A branch in a decoded run moves to a cached target page
// without leaving the run, and goes on from its link, the target entry it
// reached last time, once the cache confirms it. The fetch pages of kseg0
// and kseg1 pages lie at fixed places too: there a branch finds the target
// entry and its fetch page from the address alone. Every translation change
// (TLB writes, EntryHi, Status, exceptions, ERET) drops the whole cache
// (DropFetchPages, in time with the entries filled since the last drop); a
// decoded table given to another page drops the entries that pointed at it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "probe/sim_board.h"

namespace zl::sim {

struct TlbEntry {
  uint32_t page_mask = 0;  // PageMask bits 28:13
  uint32_t entry_hi = 0;   // VPN2 31:13, ASID 7:0
  uint32_t entry_lo0 = 0;  // PFN 25:6, C 5:3, D 2, V 1, G 0
  uint32_t entry_lo1 = 0;
};

class Cpu;

// What the hardware break channels and the trace recorder (sim_unit.h) ask
// of the CPU, as plain data: the slow paths read it without calling out, so
// that the run loop is compiled as if it were not there.
struct WatchClaims {
  struct Range {
    uint32_t address;
    uint32_t care;  // address bits compared
  };
  struct DataChannel {
    uint16_t kind;       // kPrbHwRead, kPrbHwWrite, kPrbHwAccess
    uint16_t asid;       // 0xFFFF = any
    uint32_t address;
    uint32_t care;       // address bits compared
    uint32_t data;
    uint32_t data_care;  // data bits compared (0: no data compare)
    uint32_t data_size;  // access size a data compare needs
  };
  std::vector<Range> fetch;       // instruction channels: the words they can match are marked
  std::vector<DataChannel> data;  // data channels
};

// The instruction channels see the fetches of the words they mark here.
class CpuWatch {
 public:
  virtual ~CpuWatch() = default;
  // The instruction at va is about to execute; true stops the CPU before it.
  // in_slot: in a branch delay slot; first: first instruction of a run or
  // step (it steps off).
  virtual bool OnFetch(Cpu& cpu, uint32_t va, bool in_slot, bool first) = 0;
};

// One record of the trace ring. The ring holds where the instructions ran, not
// each instruction: a flow record names the first instruction of a run of
// sequential ones (the run goes on to the next record's instruction number),
// and each load and store has a record of its own.
struct TraceSlot {
  // Flow and extra: the instruction's address. Data: the access's (LWL/LWR/SWL/SWR: the aligned word).
  uint32_t address;
  // Flow and extra: the low 32 bits of the instruction's number (Cpu::Instructions).
  // Data: the value loaded, or stored from the register.
  uint32_t value;
  // bit 0 set: a data record: bit 1 a store, bits 3-31 the size in bytes, bits 32-63 the
  // low 32 bits of its instruction's number.
  // bit 0 clear, bit 63 clear: a flow record: bit 1 the first of an exception vector, the
  // other bits the host address of the instruction's word in memory (0: a fetch that
  // faulted, no instruction ran).
  // bit 0 clear, bit 63 set: an extra record: one instruction that was fetched but stopped
  // the CPU before it counted (SDBBP, a data break): bit 1 as for flow, bits 8-39 its word.
  uint64_t stamp;
};
constexpr uint64_t kTraceSlotExtra = 1ull << 63;
// The idle cycles (WAIT) from an instruction on.
struct TraceIdleMark {
  uint64_t insn;
  uint64_t idle;
};
// The recording as the recorder reads it (Cpu::TraceRing): slot n of the recording
// is slots[n & mask]; the word of instruction number i is words[i & words_mask]
// for the newest words_mask + 1 instructions.
struct TraceRingView {
  const TraceSlot* slots;
  uint64_t mask;
  uint64_t written;       // slots written since the recording began
  const uint32_t* words;
  uint64_t words_mask;
  const std::vector<TraceIdleMark>* idle;  // ascending; the first at the recording's start
  uint64_t start;         // number of the recording's first instruction
  uint64_t end;           // number after its last one
  uint64_t start_cycles;  // cycles (instructions and WAIT cycles) before its first instruction
  uint64_t frames;        // records the recording gives: instructions (extra ones too) and accesses
  uint64_t recording;     // counts recordings: a new one starts the ring again
};

// A flash region to map over physical memory (sim_flash.h).
struct FlashMapping {
  uint32_t base;  // physical, multiple of 4096
  uint32_t size;  // multiple of 4096
};

struct Region {
  RegionSpec spec;
  uint8_t* host = nullptr;  // spec.size bytes, in target address order
  bool area = false;        // a flash area (MapFlash), found before the board's regions
  bool owned = true;        // host is this region's own memory, not that of the region under it
  // Per 4 KB page: the number of its decoded table (Cpu), 0 while it has none.
  std::vector<uint32_t> tables;
};

// Why the CPU stopped (0 = budget used up, still running).
enum class Stop : uint8_t {
  None,
  SoftBreak,   // breakpoint at the PC
  FetchFault,  // fetch from an address with no memory (PC = that address)
  DataFault,   // load/store to an address with no memory (PC = the instruction)
  Sdbbp,       // SDBBP (PC = the instruction)
  WaitHalt,    // WAIT that nothing can end (PC after WAIT)
  InstBreak,   // hardware instruction channel (PC = the instruction)
  DataBreak,   // hardware data channel (PC = the instruction after the access)
};

// Result of a probe-side memory access.
enum class MemStatus : uint8_t { Ok, NoMemory, NotMapped, ReadOnly };

class Cpu {
 public:
  explicit Cpu(const Board& board);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  bool Valid() const { return valid_; }  // memory could be allocated

  // Cold reset: PC at the reset vector, Status BEV|ERL, TLB untouched.
  void Reset();

  // Runs up to max_insns instructions (more only to finish a delay slot).
  // step_off: execute the first instruction even if a breakpoint sits on it.
  Stop Run(uint64_t max_insns, bool step_off);
  // One instruction, or a branch with its delay slot. Returns the stop that
  // ended it early (a fault) or Stop::None; *took_exception says whether an
  // exception vector was entered.
  Stop Step(bool* took_exception);

  // Probe register access by probe register number (prb_layout.h).
  bool GetReg(uint32_t number, uint32_t& value);
  bool SetReg(uint32_t number, uint32_t value);

  // Probe memory access at a virtual address (no exceptions, no side effects
  // on the CPU). done = bytes moved.
  MemStatus ReadVirtual(uint32_t va, uint8_t* out, uint32_t n, uint32_t& done);
  MemStatus WriteVirtual(uint32_t va, const uint8_t* in, uint32_t n, uint32_t& done);

  // Software breakpoints (set semantics).
  bool HasBreakpoint(uint32_t va) const;
  void AddBreakpoint(uint32_t va);
  void RemoveBreakpoint(uint32_t va);
  void ClearBreakpoints();
  // Every decoded word is decoded again at its next execution. Memory changed
  // other than by the CPU or WriteVirtual (flash programming) must call it.
  void DropDecodedCode();
  size_t BreakpointCount() const { return breakpoints_.size(); }

  const TlbEntry& Tlb(uint32_t i) const { return tlb_[i & 15]; }
  void SetTlb(uint32_t i, const TlbEntry& e);

  uint64_t Instructions() const { return icount_; }
  uint32_t Pc() const { return pc_; }
  bool BigEndian() const { return big_endian_; }
  const std::vector<Region>& Regions() const { return regions_; }

  // --- Hooks for break channels, trace and flash (sim_cpu_hooks.cpp, sim_cpu_watch.h) ---
  // The watch and what it claims (nullptr: none, the claims are ignored).
  void SetWatch(CpuWatch* watch, WatchClaims claims);
  // The trace ring: StartTrace begins a new recording into a ring of more than
  // capacity slots; StopTrace ends it and keeps the ring for reading.
  void StartTrace(uint32_t capacity);
  void StopTrace() { trace_on_ = false; }
  // The recording, with the words of its instructions read from memory.
  TraceRingView TraceRing();
  uint64_t TraceSlotsWritten() const { return trace_written_; }
  // Records the recording gives so far.
  uint64_t TraceFrames() const {
    return trace_end_ - trace_start_ - trace_gaps_ + (trace_written_ - trace_flows_ - trace_gaps_);
  }
  // Memory that instructions ran from is about to change other than through the CPU's
  // stores or WriteVirtual (flash programming and erasing, a new flash table): the
  // recording keeps the words as they ran.
  void KeepTraceWords() { CaptureTraceWords(trace_end_); }
  // While set, data channels do not match (stepping off a data break).
  void SuppressDataBreaks(bool on) { data_suppressed_ = on; }
  uint32_t Asid() const { return entry_hi_ & 0xFF; }
  uint64_t Exceptions() const { return exceptions_; }  // exceptions taken so far
  // Replaces all flash areas. An area is a window on physical memory: inside
  // a ROM or flash region of the board it is that region's memory, so its
  // bytes outlive every table; elsewhere it has memory of its own, erased
  // (0xFF) where no area of the old table covered the same address and
  // keeping the old bytes where one did. One that touches RAM, or lies only
  // partly in a ROM or flash region, is refused and nothing changes.
  // On success hosts[i] is the memory of mappings[i].
  bool MapFlash(const std::vector<FlashMapping>& mappings, std::vector<uint8_t*>& hosts, std::string& error);

  // Direct state for tests and the run loop; [32] takes the writes to r0 of the
  // instructions that do more than write it (kSinkRegister).
  std::array<uint32_t, 33> gpr{};
  uint32_t hi = 0, lo = 0;

 private:
  // One pre-decoded instruction: the address of its handler in a sequential run,
  // its op (sim_ops.h; 0 = not decoded yet) and operands.
  struct Decoded {
    const void* h;
    uint8_t op;
    uint8_t s, t, d;  // the source registers and the destination (sim_ops.h, Form)
    uint32_t k;       // the constant as the handler uses it
  };
  static constexpr size_t kPageWords = 1024;
  // Matches no page, also when compared with an address's page and its low
  // two bits (the alignment check of the pre-decoded loads and stores).
  static constexpr uint32_t kNoPage = 0xFFF;
  // A recent fetch page: what the slow fetch found for a virtual page.
  struct FetchPage {
    uint32_t vpage = kNoPage;
    uint8_t* host = nullptr;  // the page's host memory
    Decoded* dec = nullptr;   // its decoded words
    uint64_t unused = 0;      // a power of two in size
  };
  // A branch's guess of its target's decoded entry on another page (the one
  // it went to last) and of the recent fetch page it found there, taken when
  // that fetch page still holds the target's page and table: the run goes on
  // from the guess while the check completes, instead of looking for the
  // page. Nothing needs to drop it (no_fetch_ matches no page).
  struct Link {
    Decoded* to;
    const FetchPage* via;  // an entry's size: its link lies a table's size after it
  };
  // The decoded table of one physical page; e comes first (PageOf).
  struct DecodedPage {
    std::array<Decoded, kPageWords + 1> e;  // [kPageWords]: past the page's end
    std::array<Link, kPageWords + 1> link;  // per entry: a branch's link (LinkOf)
    std::array<bool, kPageWords> mark{};    // a breakpoint or channel may name the word (kOpMark)
    const uint8_t* host = nullptr;  // the page's host memory; nullptr: not in use
    uint32_t* owner = nullptr;      // the page's entry in its region's tables
    uint32_t number = 0;            // its number there (Table(number))
    bool marked = false;            // some word is marked (in marked_)
    DecodedPage* newer = nullptr;   // the tables in use, most recently fetched first
    DecodedPage* older = nullptr;
  };
  static DecodedPage* PageOf(Decoded* ents) { return reinterpret_cast<DecodedPage*>(ents); }
  static Link& LinkOf(Decoded* d) {
    return *reinterpret_cast<Link*>(reinterpret_cast<char*>(d) + offsetof(DecodedPage, link) -
                                    offsetof(DecodedPage, e));
  }
  struct SoftTlb {
    uint32_t tag;    // virtual page, or kNoPage when empty
    uint8_t* host;   // host address of the page
  };
  enum class Access : uint8_t { Load, Store, Fetch };
  // Outcome of a slow memory path.
  enum class Fault : uint8_t { None, Exception, Stop };

  template <bool BE, bool Trace>
  Stop Loop(uint64_t max_insns, bool step_off);
  template <bool BE, bool Trace>
  Stop Exec(uint64_t limit, bool step_off, uint64_t& executed);

  // The slow paths stay out of line so that the interpreter loop stays small.
#define ZL_SLOW __attribute__((noinline))
  // Translation of a CPU access; on failure sets the pending exception.
  ZL_SLOW Fault Translate(uint32_t va, Access kind, uint32_t& pa);
  bool TlbLookup(uint32_t va, bool store, uint32_t& pa, int& exc, bool& refill) const;
  bool ProbeTranslate(uint32_t va, uint32_t& pa) const;
  Region* FindRegion(uint32_t pa);
  const Region* FindRegion(uint32_t pa) const;
  // Slow data access: translate, find host memory, fill the soft TLB. size and
  // value (a store's register) are for the data channels.
  ZL_SLOW Fault SlowHost(uint32_t va, Access kind, uint8_t*& host, uint32_t size, uint32_t value);
  // Slow fetch: makes the page the fetch page when it may be cached.
  ZL_SLOW Fault SlowFetch(uint32_t va, uint8_t*& host);

  void FlushSoftTlb();
  // Drops the fetch page and every recent fetch page.
  void DropFetchPages();
  // Drops the recent fetch pages that use the decoded table dec.
  void ForgetFetchPages(const Decoded* dec);
  // The recent fetch page of va's page (nullptr when none); va's low bits set
  // match none.
  const FetchPage* FindFetchPage(uint32_t va) const {
    if (Unmapped(va)) {
      const FetchPage* f = FixedFetchPage(fixed_base_, va);
      return f->vpage == (va & ~0xFFCu) ? f : nullptr;
    }
    const FetchPage* set = &fetch_pages_[((va >> 12) % kFetchSets) * 2];
    const uint32_t key = va & ~0xFFCu;
    return set[0].vpage == key ? set : set[1].vpage == key ? set + 1 : nullptr;
  }
  // The decoded table of the page at region offset off (nullptr when none) /
  // made for it, fetched from now.
  DecodedPage* DecodedOf(const Region& r, uint32_t off) const;
  DecodedPage& DecodedFor(Region& r, uint32_t off);
  // Drops the decoded words of [off, off + n) of region r, within one page.
  void ForgetDecoded(const Region& r, uint32_t off, uint32_t n);
  void DropDecoded();
  // Marks the words of table d that a breakpoint or instruction channel at
  // virtual page vpage names / clears every mark.
  void MarkPage(DecodedPage& d, uint32_t vpage);
  void ClearMarks();
  void Undecode(Decoded& d) const {
    d.op = 0;
    d.h = seq_new_;
  }
  ZL_SLOW void TakeException(int code, uint32_t cur, bool in_delay, bool refill = false);
  void SetPending(int code, uint32_t badva, bool refill) {
    pend_code_ = code;
    pend_badva_ = badva;
    pend_refill_ = refill;
  }
  bool UserMode() const { return (status_ & 0x16) == 0x10; }
  bool InterruptPending() const;
  uint64_t Cycles() const { return icount_ + idle_; }
  uint32_t CountNow() const { return count_offset_ + static_cast<uint32_t>(Cycles() >> 1); }
  void ScheduleTimer();
  uint32_t RandomNow() const;
  ZL_SLOW uint32_t ReadCp0(uint32_t reg, uint32_t sel);
  ZL_SLOW void WriteCp0(uint32_t reg, uint32_t sel, uint32_t value);
  ZL_SLOW void TlbWrite(uint32_t index);
  ZL_SLOW void TlbRead();
  ZL_SLOW void TlbProbe();
#undef ZL_SLOW
  bool PageHasBreakpoint(uint32_t page) const { return bp_page_count_[(page >> 12) & 1023] != 0; }
  // WatchLo/WatchHi match for an access kind bit (4 fetch, 2 load, 1 store).
  bool WatchHit(uint32_t va, uint32_t kind_bit) const;
  // Slow-path hooks (sim_cpu_watch.h).
  bool ClaimsFetch(uint32_t va) const;
  bool ClaimsData(uint32_t va) const;
  // A load or store of size bytes (a store's register: value) to a claimed page:
  // true stops before the instruction.
  bool WatchAccess(uint32_t va, Access kind, const uint8_t* host, uint32_t size, uint32_t value);

  bool valid_ = false;
  bool big_endian_;
  std::vector<Region> regions_;

  uint32_t pc_ = 0, npc_ = 4;
  bool slot_ = false;    // pc_ is the delay slot of the branch that ran last
  uint64_t icount_ = 0;  // instructions executed
  uint64_t idle_ = 0;    // cycles spent in WAIT

  // CP0 (select 0 unless noted).
  uint32_t index_ = 0, entry_lo0_ = 0, entry_lo1_ = 0, context_ = 0, page_mask_ = 0, wired_ = 0;
  uint32_t bad_vaddr_ = 0, entry_hi_ = 0, compare_ = 0, status_ = 0, cause_ = 0, epc_ = 0;
  uint32_t config_ = 0, lladdr_ = 0, watch_lo_ = 0, watch_hi_ = 0;
  uint32_t debug_ = 0, depc_ = 0, error_epc_ = 0, desave_ = 0, tag_lo_ = 0, data_lo_ = 0;
  uint32_t count_offset_ = 0;
  uint64_t random_base_ = 0;
  bool llbit_ = false;
  uint64_t timer_at_ = ~0ull;  // cycle count at which Count reaches Compare

  std::array<TlbEntry, 16> tlb_{};

  // Soft TLBs and the fetch page.
  std::array<SoftTlb, 256> load_tlb_{}, store_tlb_{};
  std::array<Decoded*, 256> store_dec_{};  // per store entry: the page's decoded words, which a store drops
  // Recent fetch pages: set (virtual page >> 12) % kFetchSets holds two, at
  // 2 * set and 2 * set + 1.
  static constexpr size_t kFetchSets = 512;
  std::array<FetchPage, 2 * kFetchSets> fetch_pages_{};
  std::array<uint8_t, kFetchSets> fetch_victim_{};  // per set: the way a new page takes
  std::vector<uint16_t> fetch_filled_;  // slots filled since the last drop, as many as there are at most
  // The fetch page: its slot of fetch_pages_, or no_fetch_ (never written).
  FetchPage no_fetch_;
  const FetchPage* fetch_ = &no_fetch_;
  // The run loop's handlers for a word not decoded yet and for the end of a
  // page (set by the loop; the tables are dropped when they change).
  const void* seq_new_ = nullptr;
  const void* seq_end_ = nullptr;
  // Decoded tables: made one after the other in memory of their own (in
  // large pages where the host gives them, so that a program running from
  // many pages does not wait on the host's TLB), those not in use, the list of
  // those in use, and those with marks.
  static constexpr size_t kMaxDecodedPages = 2048;
  uint8_t* table_memory_ = nullptr;  // the mapping
  size_t table_memory_size_ = 0;
  uint8_t* table_base_ = nullptr;    // in it, room for kMaxDecodedPages tables
  uint32_t tables_made_ = 0;
  // The tables of physical pages below kFixedSpan lie at fixed places in a
  // range of their own, by page number, so that a jump into kseg0 or kseg1
  // finds its target's table and fetch page from the address alone. Their
  // number has kFixedTable set; the others are made one after the other.
  static constexpr uint32_t kFixedSpan = 0x20000000;
  static constexpr uint32_t kFixedTable = 0x80000000;
  static constexpr size_t kFixedStride = 9 * 4096;
  uint8_t* fixed_memory_ = nullptr;  // the mapping
  size_t fixed_memory_size_ = 0;
  uint8_t* fixed_base_ = nullptr;    // in it, the table of physical page 0
  // kseg0 and kseg1: mapped without the TLB (to physical va & 0x1FFFFFFF).
  static bool Unmapped(uint32_t va) { return va - 0x80000000u < 0x40000000u; }
  static DecodedPage* FixedTable(uint8_t* base, uint32_t pa) {
    return reinterpret_cast<DecodedPage*>(base + size_t{(pa >> 12) & 0x1FFFF} * kFixedStride);
  }
  // Before the tables, densely by virtual page (two to a cache line), a place
  // for the fetch page of every page of the address space, found from
  // fixed_base_ and the address alone; only those of kseg0 and kseg1 are ever
  // filled (a vpage that matches tells that one holds; zeros match no page).
  static constexpr size_t kFixedFetchBefore = (size_t{1} << 20) * sizeof(FetchPage);
  static FetchPage* FixedFetchPage(uint8_t* base, uint32_t va) {
    return reinterpret_cast<FetchPage*>(base - kFixedFetchBefore + size_t{va >> 12} * sizeof(FetchPage));
  }
  DecodedPage* Table(uint32_t number) const {
    if (number & kFixedTable) return FixedTable(fixed_base_, number << 12);
    return reinterpret_cast<DecodedPage*>(table_base_ + (number - 1) * sizeof(DecodedPage));
  }
  uint32_t tables_in_use_ = 0;  // fixed and made
  std::vector<uint32_t> unmapped_filled_;  // the vpages of fixed fetch pages filled since the last drop
  // Takes the table fetched from least recently out of use (for another page).
  void RetireOldestTable();
  std::vector<DecodedPage*> free_tables_;
  DecodedPage* newest_ = nullptr;
  DecodedPage* oldest_ = nullptr;
  std::vector<DecodedPage*> marked_;

  // Pending exception from a slow path.
  int pend_code_ = 0;
  uint32_t pend_badva_ = 0;
  bool pend_refill_ = false;
  Stop pend_stop_ = Stop::None;

  std::vector<uint32_t> breakpoints_;  // sorted
  std::array<uint16_t, 1024> bp_page_count_{};
  bool suppress_bp_once_ = false;  // step-off of a planted breakpoint
  bool exc_taken_ = false;
  uint64_t exceptions_ = 0;
  CpuWatch* watch_ = nullptr;  // break channels / trace; nullptr while none is active
  WatchClaims claims_;         // what watch_ claims
  bool data_suppressed_ = false;

  // The trace ring (StartTrace); the loop with Trace writes it.
  bool trace_on_ = false;
  bool trace_exception_ = false;  // an exception was taken: the next instruction starts its vector
  std::vector<TraceSlot> trace_slots_;
  uint64_t trace_mask_ = 0;
  uint64_t trace_written_ = 0;
  uint64_t trace_flows_ = 0;    // flow records written (with an address)
  uint64_t trace_gaps_ = 0;     // flow records of fetches that faulted
  uint64_t trace_start_ = 0;    // instruction numbers: the first recorded,
  uint64_t trace_end_ = 0;      // and the one after the last
  uint64_t trace_start_cycles_ = 0;
  uint64_t trace_recording_ = 0;
  std::vector<TraceIdleMark> trace_idle_;
  // The words of the recorded instructions, read from memory (CaptureTraceWords) before
  // anything can change it: when the trace is read, before a store into a word that ran
  // (its decoded entry shows it ran), a probe write, flash programming, and before decoded
  // entries, which show what ran, are dropped.
  std::vector<uint32_t> trace_words_;
  uint64_t trace_words_mask_ = 0;
  uint64_t trace_cap_slot_ = 0;               // the next slot to take
  const uint8_t* trace_cap_host_ = nullptr;   // the run taken last: the word of instruction
  uint64_t trace_cap_insn_ = 0;               // trace_cap_insn_ is at trace_cap_host_,
  const uint8_t* trace_cap_limit_ = nullptr;  // and its page ends here
  // Takes the words of the instructions before number upto.
  __attribute__((noinline)) void CaptureTraceWords(uint64_t upto);
  void AddIdleMark(uint64_t insn);
};

}  // namespace zl::sim
