// The run loop: Run and Step, and the interpreter they share, whose handlers
// are made from the op list (sim_ops.def) by the form macros below.
#include "probe/sim_cpu.h"
#include "probe/sim_cpu_internal.h"
#include "probe/sim_cpu_watch.h"  // hook: inline slow-path checks of break channels and trace
#include "probe/sim_ops.h"

namespace zl::sim {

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
    // Stepping off the first instruction covers its delay slot when it is a branch.
    Stop s = Exec<BE, Trace>(chunk, step_off && (done == 0 || (done == 1 && slot_)), ex);
    done += ex;
    if (s != Stop::None) return s;
  }
  // Never stop inside a delay slot.
  while (slot_) {
    uint64_t ex = 0;
    Stop s = Exec<BE, Trace>(1, step_off && done == 1, ex);
    if (s != Stop::None) return s;
  }
  return Stop::None;
}

// ---------------------------------------------------------------------------
// The interpreter's macros. They name Exec's locals:
//   pc, npc   the current and next addresses (a branch sets npc, so its delay
//             slot runs before the target); cur: the instruction running
//   left      instructions still to run in this chunk (of limit)
//   e         the decoded entry running; ents: the fetch page's entries, whose
//             page is fpage at host memory ZL_FHOST
//   slot_mark whether an instruction runs in a delay slot is known from the
//             branch, not from the addresses (a branch not taken, or one to
//             the instruction behind its slot, leaves npc = pc + 4): every
//             branch and jump whose slot runs records slot_mark = left right
//             after its own fetch, so the instruction after it, the slot, runs
//             with left = slot_mark - 1. kNoSlot matches no count.
// ---------------------------------------------------------------------------
// Before the fetch of the instruction at pc / while it executes.
#define ZL_NEXT_IS_SLOT() (slot_mark == left)
#define ZL_IN_SLOT() (slot_mark == left + 1)
#define ZL_MARK_SLOT() (slot_mark = left)

// --- The trace: one hook per kind of access ---------------------------------
// Fetch: the instruction about to run (numbered before --left) at va, its word at
// host, starts a run of sequential ones.
#define ZL_TRACE_FLOW(va_, host_)                                           \
  do {                                                                      \
    if constexpr (Trace) {                                                  \
      TraceSlot& t_ = tslots[twritten++ & tmask];                           \
      t_.address = (va_);                                                   \
      t_.value = static_cast<uint32_t>(base + (limit - left));              \
      t_.stamp = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(host_)); \
      if (trace_exception_) [[unlikely]] {                                  \
        t_.stamp |= 2;                                                      \
        trace_exception_ = false;                                           \
      }                                                                     \
      ++tflows;                                                             \
    }                                                                       \
  } while (0)
// A fetch at cur that faulted: its number (before --left) runs no instruction.
#define ZL_TRACE_GAP()                                         \
  do {                                                         \
    if constexpr (Trace) {                                     \
      TraceSlot& t_ = tslots[twritten++ & tmask];              \
      t_.address = cur;                                        \
      t_.value = static_cast<uint32_t>(base + (limit - left)); \
      t_.stamp = 0;                                            \
      ++trace_gaps_;                                           \
    }                                                          \
  } while (0)
// The instruction at cur (counted) stops the CPU before it counts: it is recorded
// on its own with its word.
#define ZL_TRACE_EXTRA(word_)                                                             \
  do {                                                                                    \
    if constexpr (Trace) {                                                                \
      TraceSlot& t_ = tslots[twritten++ & tmask];                                         \
      t_.address = cur;                                                                   \
      t_.value = static_cast<uint32_t>(base + (limit - left) - 1);                        \
      t_.stamp = kTraceSlotExtra | (uint64_t{word_} << 8) | (trace_exception_ ? 2u : 0u); \
      trace_exception_ = false;                                                           \
    }                                                                                     \
  } while (0)
// A load or store of the instruction that runs (counted).
#define ZL_TRACE_DATA(va_, value_, size_, store_)                                     \
  do {                                                                                \
    if constexpr (Trace) {                                                            \
      TraceSlot& t_ = tslots[twritten++ & tmask];                                     \
      t_.address = (va_);                                                             \
      t_.value = (value_);                                                            \
      t_.stamp = (uint64_t{static_cast<uint32_t>(base + (limit - left) - 1)} << 32) | \
                 (uint64_t{size_} << 3) | ((store_) ? 2u : 0u) | 1u;                  \
    }                                                                                 \
  } while (0)
// Load: the value read at hp. Store: the register's bytes written.
#define ZL_TRACE_LOAD(at, hp, size) ZL_TRACE_DATA(at, (Loaded<BE, size>(hp)), size, false)
#define ZL_TRACE_STORE(at, value, size) ZL_TRACE_DATA(at, Stored<size>(value), size, true)
// The ring and the instruction count as CaptureTraceWords reads them.
#define ZL_TRACE_SYNC()                   \
  do {                                    \
    if constexpr (Trace) {                \
      trace_written_ = twritten;          \
      trace_flows_ = tflows;              \
      trace_end_ = base + (limit - left); \
    }                                     \
  } while (0)
// A store drops the decoded word it writes; while tracing, a word that ran since it
// was decoded is kept for the trace first.
#define ZL_STORE_UNDECODE(entry)        \
  do {                                  \
    Decoded& u_ = (entry);              \
    if constexpr (Trace) {              \
      if (u_.op != 0) [[unlikely]] {    \
        ZL_TRACE_SYNC();                \
        CaptureTraceWords(trace_end_);  \
      }                                 \
    }                                   \
    Undecode(u_);                       \
  } while (0)
// The word of the instruction at cur.
#define ZL_WORD_AT_CUR() ((cur & ~0xFFCu) == fpage ? Rd32<BE>(ZL_FHOST + (cur & 0xFFF)) : w)
// The fetch page's host memory: kept in a local only while tracing, whose flow
// records name it.
#define ZL_FHOST (Trace ? fhost : PageOf(ents)->host)

// --- State the slow paths share with the loop -------------------------------
#define ZL_SYNC()                    \
  do {                               \
    pc_ = pc;                        \
    npc_ = npc;                      \
    icount_ = base + (limit - left); \
  } while (0)
// The fetch page's locals, after anything that may have changed it.
#define ZL_RELOAD()        \
  do {                     \
    fpage = fetch_->vpage; \
    if constexpr (Trace) fhost = fetch_->host; \
    ents = fetch_->dec;    \
  } while (0)
#define ZL_RAISE(code)                        \
  do {                                        \
    ZL_SYNC();                                \
    TakeException((code), cur, ZL_IN_SLOT()); \
    pc = pc_;                                 \
    npc = npc_;                               \
    ZL_RELOAD();                              \
    goto next;                                \
  } while (0)
#define ZL_RAISE_CPU(unit)                                                  \
  do {                                                                      \
    cause_ = (cause_ & ~0x30000000u) | (static_cast<uint32_t>(unit) << 28); \
    ZL_RAISE(kExcCpu);                                                      \
  } while (0)
// Stops before the instruction at cur, which does not count (at its branch when it
// sits in a delay slot: the branch runs again).
#define ZL_STOP_BEFORE(why)           \
  do {                                \
    stop = (why);                     \
    ZL_TRACE_EXTRA(ZL_WORD_AT_CUR()); \
    if (ZL_IN_SLOT()) {               \
      pc = cur - 4;                   \
      npc = cur;                      \
      slot_mark = kNoSlot;            \
    } else {                          \
      pc = cur;                       \
      npc = cur + 4;                  \
    }                                 \
    ++left;                           \
    goto out;                         \
  } while (0)

// --- Memory accesses ---------------------------------------------------------
// Host memory hp for an access to at through the soft TLB arr, else the slow path
// (which may fault: BadVAddr gets bad, the address the instruction named; the
// unaligned word accesses reach the aligned word at). A store drops the decoded
// word it writes. size and value (a store's register) are for the data channels.
#define ZL_HOST(arr, kind, at, bad, hp, size, value)                                                   \
  do {                                                                                                 \
    const SoftTlb& e_ = arr[((at) >> 12) & 255];                                                       \
    if (e_.tag == ((at) & ~0xFFFu)) {                                                                  \
      hp = e_.host + ((at) & 0xFFF);                                                                   \
      if ((kind) == Access::Store) {                                                                   \
        if (Decoded* d_ = store_dec_[((at) >> 12) & 255]) ZL_STORE_UNDECODE(d_[((at) & 0xFFF) >> 2]); \
      }                                                                                                \
    } else {                                                                                           \
      ZL_TRACE_SYNC();                                                                                 \
      if (SlowHost((at), (kind), hp, (size), (value)) != Fault::None) {                                \
        pend_badva_ = (bad);                                                                           \
        goto mem_fault;                                                                                \
      }                                                                                                \
      ZL_RELOAD();                                                                                     \
    }                                                                                                  \
  } while (0)
#define ZL_LOAD_ACCESS(at, bad, size, hp)                    \
  do {                                                       \
    ZL_HOST(load_tlb_, Access::Load, at, bad, hp, size, 0u); \
    ZL_TRACE_LOAD(at, hp, size);                             \
  } while (0)
#define ZL_STORE_ACCESS(at, bad, size, value, hp)                   \
  do {                                                              \
    ZL_HOST(store_tlb_, Access::Store, at, bad, hp, size, (value)); \
    ZL_TRACE_STORE(at, value, size);                                \
  } while (0)
// The soft TLB's hit for an aligned access, else miss (a statement that leaves).
#define ZL_LOAD_HIT(at, align, size, hp, miss)                                    \
  do {                                                                            \
    const SoftTlb& h_ = load_tlb_[((at) >> 12) & 255];                            \
    if (h_.tag != ((at) & ~(0xFFFu ^ (align)))) [[unlikely]] { miss; }            \
    hp = h_.host + ((at) & 0xFFF);                                                \
    ZL_TRACE_LOAD(at, hp, size);                                                  \
  } while (0)
#define ZL_STORE_HIT(at, align, size, value, hp, miss)                                                   \
  do {                                                                                                   \
    const SoftTlb& h_ = store_tlb_[((at) >> 12) & 255];                                                  \
    if (h_.tag != ((at) & ~(0xFFFu ^ (align)))) [[unlikely]] { miss; }                                   \
    hp = h_.host + ((at) & 0xFFF);                                                                       \
    if (Decoded* d_ = store_dec_[((at) >> 12) & 255]) ZL_STORE_UNDECODE(d_[((at) & 0xFFF) >> 2]);      \
    ZL_TRACE_STORE(at, value, size);                                                                     \
  } while (0)
#define ZL_ALIGN(va, mask, code)       \
  do {                                 \
    if ((va) & (mask)) {               \
      SetPending((code), (va), false); \
      pend_stop_ = Stop::None;         \
      goto mem_fault;                  \
    }                                  \
  } while (0)
#define ZL_AT_VA(va) (va)
#define ZL_AT_WORD(va) ((va) & ~3u)

// --- Dispatch ----------------------------------------------------------------
// End of an instruction: fetch and dispatch the next one right here when it
// lies in the fetch page (one indirect jump per handler predicts better),
// else go round the loop through the slow fetch.
//
// The next one is dispatched through the page's decoded words (their handlers
// never write r0), in one of three modes:
// - checked (kDec, d_ handlers, ending with ZL_DEC_NEXT): pc, npc and cur
//   kept, the budget and the fetch page checked at each word; for a delay
//   slot whose branch leaves for a page not recently fetched from, the end of
//   a budget, and as the fallback of the other two;
// - sequential (Decoded::h, s_ handlers): only e and left kept; the entry
//   after e runs next. Arithmetic handlers neither check the budget nor the
//   page: a run starts only with more than kSeqReserve left, and loads,
//   stores and branches check it (ZL_SEQ_NEXT_CHECKED); the entry past the
//   page's last word (kOpEnd) leaves the run. Branches compute their target
//   (in-page conditional branches have it decoded) and run the delay slot;
// - delay slot (kSlot, sl_ handlers) of a branch that stays in the page or
//   goes to a recent fetch page: ne is the entry after the slot.
// Handlers that need the addresses (faults, system instructions) get them from
// e and ne (ZL_SEQ_ADDRESSES, ZL_SLOT_ADDRESSES) and go on as d_ handlers.
//
// With Trace, the ring gets a flow record where an instruction does not follow
// the one before it (checked mode: pc != cur + 4; a delay slot's successor that
// is not the next entry; the loop's head), numbered before --left, and a record
// of each load and store of the instruction that runs. A sequential run never
// crosses a page: the page's end goes round the loop.
#define ZL_DEC_NEXT()                                                 \
  do {                                                                \
    if (left != 0 && (pc & ~0xFFCu) == fpage) {                       \
      if constexpr (Trace) {                                          \
        if (pc != cur + 4) ZL_TRACE_FLOW(pc, fhost + (pc & 0xFFF));   \
      }                                                               \
      e = ents + ((pc >> 2) & (kPageWords - 1));                      \
      if (!ZL_NEXT_IS_SLOT() && left > kSeqReserve) {                 \
        --left;                                                       \
        goto* e->h;                                                   \
      }                                                               \
      cur = pc;                                                       \
      pc = npc;                                                       \
      npc += 4;                                                       \
      --left;                                                         \
      goto* kDec[e->op];                                              \
    }                                                                 \
    goto next;                                                        \
  } while (0)
#define ZL_SEQ_NEXT() \
  do {                \
    ++e;              \
    --left;           \
    goto* e->h;       \
  } while (0)
#define ZL_SEQ_NEXT_CHECKED()                           \
  do {                                                  \
    ++e;                                                \
    if (left <= kSeqReserve) [[unlikely]] goto s_leave; \
    --left;                                             \
    goto* e->h;                                         \
  } while (0)
// A branch in a sequential run (at address c) goes on to its delay slot,
// the next entry. When the branch goes on in the page the slot runs as a
// kSlot handler (ne: the target's entry), and so it does when the target's
// page is a recent fetch page, which becomes the fetch page before the slot
// runs (the slot's own entry stays in the page left, kept in back; the
// target's entry is the branch's link when the page confirms it), unless the
// two are one physical page, whose decoded words they share. Otherwise the
// slot runs with the addresses kept.
#define ZL_SEQ_BRANCH(c, target)                                                            \
  do {                                                                                      \
    const uint32_t c_ = (c), t_ = (target);                                                 \
    Link& l_ = LinkOf(e);                                                                   \
    ZL_MARK_SLOT();                                                                         \
    ++e;                                                                                    \
    if (left <= kSeqReserve || e->op == kOpEnd) [[unlikely]] {                              \
      pc = c_ + 4;                                                                          \
      npc = t_;                                                                             \
      goto next;                                                                            \
    }                                                                                       \
    pc = t_;                                                                                \
    --left;                                                                                 \
    if ((t_ & ~0xFFCu) == fpage) {                                                          \
      ne = ents + ((t_ >> 2) & (kPageWords - 1));                                           \
      goto* kSlot[e->op];                                                                   \
    }                                                                                       \
    /* kseg0 and kseg1: the target's fetch page and table from its address alone */        \
    const FetchPage* f_ = FixedFetchPage(fixed_base_, t_);                                  \
    if (f_->vpage == (t_ & ~0xFFCu)) {                                                      \
      uint8_t* const p_ = fixed_base_ + size_t{t_ & 0x1FFFF000u} * (kFixedStride >> 12);  \
      if (p_ != reinterpret_cast<uint8_t*>(ents)) {                                         \
        ne = reinterpret_cast<Decoded*>(p_ + size_t{t_ & 0xFFCu} * (sizeof(Decoded) / 4));  \
        back = fetch_;                                                                      \
        fetch_ = f_;                                                                        \
        fpage = t_ & ~0xFFFu;                                                               \
        if constexpr (Trace) fhost = f_->host;                                              \
        ents = reinterpret_cast<Decoded*>(p_);                                              \
        goto* kSlot[e->op];                                                                 \
      }                                                                                     \
    } else if (!Unmapped(t_)) {                                                             \
      /* the link, confirmed by its fetch page and its distance from the page's table */   \
      f_ = l_.via;                                                                          \
      ne = l_.to;                                                                           \
      if (f_->vpage != (t_ & ~0xFFCu) ||                                                    \
          reinterpret_cast<uintptr_t>(ne) - reinterpret_cast<uintptr_t>(f_->dec) !=         \
              ((t_ >> 2) & (kPageWords - 1)) * sizeof(Decoded)) [[unlikely]] {              \
        f_ = FindFetchPage(t_);                                                             \
        if (f_) {                                                                           \
          l_.via = f_;                                                                      \
          l_.to = ne = f_->dec + ((t_ >> 2) & (kPageWords - 1));                            \
        }                                                                                   \
      }                                                                                     \
      if (f_ && f_->dec != ents) {                                                          \
        back = fetch_;                                                                      \
        fetch_ = f_;                                                                        \
        fpage = f_->vpage;                                                                  \
        if constexpr (Trace) fhost = f_->host;                                              \
        ents = f_->dec;                                                                     \
        goto* kSlot[e->op];                                                                 \
      }                                                                                     \
    }                                                                                       \
    cur = c_ + 4;                                                                           \
    npc = t_ + 4;                                                                           \
    goto* kDec[e->op];                                                                      \
  } while (0)
// The same for a branch to entry t of the page (its delay slot is the
// page's last word at most: the entry past the slot is at most kOpEnd).
#define ZL_SEQ_BRANCH_NEAR(t)                                                \
  do {                                                                       \
    Decoded* const t_ = (t);                                                 \
    ZL_MARK_SLOT();                                                             \
    ++e;                                                                     \
    if (left <= kSeqReserve || e->op == kOpEnd) [[unlikely]] {               \
      pc = fpage + (static_cast<uint32_t>(e - ents) << 2);                   \
      npc = fpage + (static_cast<uint32_t>(t_ - ents) << 2);                 \
      goto next;                                                             \
    }                                                                        \
    --left;                                                                  \
    ne = t_;                                                                 \
    goto* kSlot[e->op];                                                      \
  } while (0)
// End of a delay slot whose branch goes on in the page: ne runs next.
#define ZL_SLOT_NEXT()                                             \
  do {                                                             \
    if constexpr (Trace) {                                         \
      if (ne != e + 1) {                                           \
        const uint32_t o_ = static_cast<uint32_t>(ne - ents) << 2; \
        ZL_TRACE_FLOW(fpage + o_, fhost + o_);                     \
      }                                                            \
    }                                                              \
    e = ne;                                                        \
    if (left <= kSeqReserve) [[unlikely]] goto s_leave;            \
    --left;                                                        \
    goto* e->h;                                                    \
  } while (0)
// A delay slot whose entry is not in the fetch page's table belongs to a
// branch that moved to its target's page before the slot ran: the slot runs
// in the branch's page (back) and the target is fetched after it.
#define ZL_SLOT_ADDRESSES()                                                   \
  do {                                                                        \
    pc = fpage + (static_cast<uint32_t>(ne - ents) << 2);                     \
    if (reinterpret_cast<uintptr_t>(e) - reinterpret_cast<uintptr_t>(ents) >= \
        kPageWords * sizeof(Decoded)) {                                       \
      fetch_ = back;                                                          \
      ZL_RELOAD();                                                            \
    }                                                                         \
    cur = fpage + (static_cast<uint32_t>(e - ents) << 2);                     \
    npc = pc + 4;                                                             \
  } while (0)
#define ZL_SEQ_ADDRESSES()                                 \
  do {                                                     \
    cur = fpage + (static_cast<uint32_t>(e - ents) << 2); \
    pc = cur + 4;                                          \
    npc = cur + 8;                                         \
  } while (0)
#define ZL_SEQ_PC() (fpage + (static_cast<uint32_t>(e - ents) << 2))
// Decodes word w at word index of the fetch page into entry ent: a marked one
// as the mark.
#define ZL_DECODE(ent, w, index, marked)          \
  do {                                            \
    const DecodedWord dw_ = Decode((w), (index)); \
    (ent).op = (marked) ? uint8_t{kOpMark} : dw_.op; \
    (ent).s = dw_.s;                              \
    (ent).t = dw_.t;                              \
    (ent).d = dw_.d;                              \
    (ent).k = dw_.k;                              \
    (ent).h = kSeq[(ent).op];                     \
  } while (0)

// --- The handlers of each kind of op (sim_ops.def) ----------------------------
// checked: d_<name>; sequential: s_<name>; delay slot: sl_<name>. An op without
// a sequential or slot handler has s_mat or sl_mat in its place, which find the
// addresses and run the checked one.
#define ZL_FORMS_ALU(name, ...) \
  d_##name : {__VA_ARGS__;}     \
  ZL_DEC_NEXT();                \
  s_##name : {__VA_ARGS__;}     \
  ZL_SEQ_NEXT();                \
  sl_##name : {__VA_ARGS__;}    \
  ZL_SLOT_NEXT();
// Loads and stores: the sequential and slot forms take the soft TLB's hit and
// leave everything else (alignment, a miss, a fault) to the checked form.
#define ZL_FORMS_LOAD(name, size, align, at, ...)                                           \
  d_##name : {                                                                              \
    const uint32_t va = S + K;                                                              \
    ZL_ALIGN(va, align, kExcAdel);                                                          \
    uint8_t* hp;                                                                            \
    ZL_LOAD_ACCESS(ZL_AT_##at(va), va, size, hp);                                           \
    __VA_ARGS__;                                                                            \
  }                                                                                         \
  ZL_DEC_NEXT();                                                                            \
  s_##name : {                                                                              \
    const uint32_t va = S + K;                                                              \
    uint8_t* hp;                                                                            \
    ZL_LOAD_HIT(ZL_AT_##at(va), align, size, hp, ZL_SEQ_ADDRESSES(); goto d_##name);        \
    __VA_ARGS__;                                                                            \
  }                                                                                         \
  ZL_SEQ_NEXT_CHECKED();                                                                    \
  sl_##name : {                                                                             \
    const uint32_t va = S + K;                                                              \
    uint8_t* hp;                                                                            \
    ZL_LOAD_HIT(ZL_AT_##at(va), align, size, hp, ZL_SLOT_ADDRESSES(); goto d_##name);       \
    __VA_ARGS__;                                                                            \
  }                                                                                         \
  ZL_SLOT_NEXT();
#define ZL_FORMS_STORE(name, size, align, at, ...)                                          \
  d_##name : {                                                                              \
    const uint32_t va = S + K;                                                              \
    ZL_ALIGN(va, align, kExcAdes);                                                          \
    uint8_t* hp;                                                                            \
    ZL_STORE_ACCESS(ZL_AT_##at(va), va, size, T, hp);                                       \
    if (hp) {                                                                               \
      __VA_ARGS__;                                                                          \
    }                                                                                       \
  }                                                                                         \
  ZL_DEC_NEXT();                                                                            \
  s_##name : {                                                                              \
    const uint32_t va = S + K;                                                              \
    uint8_t* hp;                                                                            \
    ZL_STORE_HIT(ZL_AT_##at(va), align, size, T, hp, ZL_SEQ_ADDRESSES(); goto d_##name);    \
    __VA_ARGS__;                                                                            \
  }                                                                                         \
  ZL_SEQ_NEXT_CHECKED();                                                                    \
  sl_##name : {                                                                             \
    const uint32_t va = S + K;                                                              \
    uint8_t* hp;                                                                            \
    ZL_STORE_HIT(ZL_AT_##at(va), align, size, T, hp, ZL_SLOT_ADDRESSES(); goto d_##name);   \
    __VA_ARGS__;                                                                            \
  }                                                                                         \
  ZL_SLOT_NEXT();
// Branches: the condition is read before the link is written. The near form has
// the target's offset in the page in K.
#define ZL_FORMS_BRANCH(name, cond, ...)                                   \
  d_##name : {                                                             \
    [[maybe_unused]] const uint32_t here = cur;                            \
    const bool taken_ = (cond);                                            \
    __VA_ARGS__;                                                           \
    if (taken_) npc = pc + K;                                              \
    ZL_MARK_SLOT();                                                           \
  }                                                                        \
  ZL_DEC_NEXT();                                                           \
  d_##name##_near : {                                                      \
    [[maybe_unused]] const uint32_t here = cur;                            \
    const bool taken_ = (cond);                                            \
    __VA_ARGS__;                                                           \
    if (taken_) npc = pc + (K - (cur & 0xFFF) - 4);                        \
    ZL_MARK_SLOT();                                                           \
  }                                                                        \
  ZL_DEC_NEXT();                                                           \
  s_##name : {                                                             \
    [[maybe_unused]] const uint32_t here = ZL_SEQ_PC();                    \
    const bool taken_ = (cond);                                            \
    __VA_ARGS__;                                                           \
    ZL_SEQ_BRANCH(here, taken_ ? here + 4 + K : here + 8);                 \
  }                                                                        \
  s_##name##_near : {                                                      \
    [[maybe_unused]] const uint32_t here = ZL_SEQ_PC();                    \
    const bool taken_ = (cond);                                            \
    __VA_ARGS__;                                                           \
    ZL_SEQ_BRANCH_NEAR(taken_ ? ents + (K >> 2) : e + 2);                  \
  }
#define ZL_FORMS_LIKELY(name, cond, ...)        \
  d_##name : {                                  \
    [[maybe_unused]] const uint32_t here = cur; \
    const bool taken_ = (cond);                 \
    __VA_ARGS__;                                \
    if (taken_) {                               \
      npc = pc + K;                             \
      ZL_MARK_SLOT();                              \
    } else {                                    \
      pc = npc;                                 \
      npc += 4;                                 \
    }                                           \
  }                                             \
  ZL_DEC_NEXT();
// Jumps: the target is read before the link is written (JALR rd, rd).
#define ZL_FORMS_JUMP(name, target, ...)                \
  d_##name : {                                          \
    [[maybe_unused]] const uint32_t here = cur;         \
    const uint32_t to_ = (target);                      \
    __VA_ARGS__;                                        \
    npc = to_;                                          \
    ZL_MARK_SLOT();                                        \
  }                                                     \
  ZL_DEC_NEXT();                                        \
  s_##name : {                                          \
    [[maybe_unused]] const uint32_t here = ZL_SEQ_PC(); \
    const uint32_t to_ = (target);                      \
    __VA_ARGS__;                                        \
    ZL_SEQ_BRANCH(here, to_);                           \
  }
// Anything else runs checked; what it did may have dropped the fetch page.
#define ZL_FORMS_SYS(name, ...) \
  d_##name : {__VA_ARGS__;}     \
  ZL_RELOAD();                  \
  ZL_DEC_NEXT();

// The interpreter: runs up to limit instructions (more only to finish a delay
// slot); executed gets how many ran.
template <bool BE, bool Trace>
Stop Cpu::Exec(uint64_t limit, bool step_off, uint64_t& executed) {
  if (seq_new_ != &&s_new) [[unlikely]] {  // decoded tables hold this loop's handlers
    seq_new_ = &&s_new;
    seq_end_ = &&s_end;
    DropDecoded();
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
  // The trace ring, in locals while the loop runs; written back at the end.
  TraceSlot* const tslots = trace_slots_.data();
  const uint64_t tmask = trace_mask_;
  uint64_t twritten = trace_written_;
  uint64_t tflows = trace_flows_;
  // Local copies of the fetch page; reloaded after anything that may change it.
  uint32_t fpage = fetch_->vpage;
  const uint8_t* fhost = fetch_->host;
  Decoded* ents = fetch_->dec;

  // The handler tables, by op: checked, sequential, delay slot.
#define ZL_ALU(name, ...) &&d_##name,
#define ZL_LOAD(name, ...) &&d_##name,
#define ZL_STORE(name, ...) &&d_##name,
#define ZL_BRANCH(name, ...) &&d_##name, &&d_##name##_near,
#define ZL_LIKELY(name, ...) &&d_##name,
#define ZL_JUMP(name, ...) &&d_##name,
#define ZL_SYS(name, ...) &&d_##name,
#define ZL_ALSO(...)
  static const void* const kDec[kOpCount] = {&&d_new, &&s_end, &&d_mark,
#include "probe/sim_ops.def"
  };
#define ZL_ALU(name, ...) &&s_##name,
#define ZL_LOAD(name, ...) &&s_##name,
#define ZL_STORE(name, ...) &&s_##name,
#define ZL_BRANCH(name, ...) &&s_##name, &&s_##name##_near,
#define ZL_LIKELY(name, ...) &&s_mat,
#define ZL_JUMP(name, ...) &&s_##name,
#define ZL_SYS(name, ...) &&s_mat,
#define ZL_ALSO(...)
  static const void* const kSeq[kOpCount] = {&&s_new, &&s_end, &&s_mat,
#include "probe/sim_ops.def"
  };
#define ZL_ALU(name, ...) &&sl_##name,
#define ZL_LOAD(name, ...) &&sl_##name,
#define ZL_STORE(name, ...) &&sl_##name,
#define ZL_BRANCH(name, ...) &&sl_mat, &&sl_mat,
#define ZL_LIKELY(name, ...) &&sl_mat,
#define ZL_JUMP(name, ...) &&sl_mat,
#define ZL_SYS(name, ...) &&sl_mat,
#define ZL_ALSO(...)
  static const void* const kSlot[kOpCount] = {&&sl_new, &&sl_mat, &&sl_mat,
#include "probe/sim_ops.def"
  };
  uint32_t cur, w = 0;
  Decoded* e = ents;
  Decoded* ne = ents;  // a delay slot's successor (kSlot handlers)
  Decoded one{};       // a word run without a fetch page, or from under its breakpoint mark
  // The fetch page a branch to a recent fetch page left before its delay slot
  // ran (ZL_SLOT_ADDRESSES goes back to it).
  const FetchPage* back = fetch_;

  while (left != 0) {
    cur = pc;
    if ((cur & ~0xFFCu) != fpage) {
      // A recent fetch page: what the slow fetch found for it still holds.
      if (const FetchPage* f = FindFetchPage(cur)) {
        fetch_ = f;
        ZL_RELOAD();
      }
    }
    if ((cur & ~0xFFCu) == fpage) ZL_DEC_NEXT();  // the landing word through its decoded entry
    // A breakpoint or instruction channel is checked here when its page is not
    // the fetch page, and by d_mark when it is. The first instruction of a run
    // steps off its own, and off its delay slot's when it is a branch. One in a
    // delay slot stops before the branch, which runs again.
    if (!(step_off && (left == limit || (left + 1 == limit && ZL_NEXT_IS_SLOT())))) {
      if (!breakpoints_.empty() && HasBreakpoint(cur)) {
        stop = Stop::SoftBreak;
      } else if (ClaimsFetch(cur) && watch_->OnFetch(*this, cur, false, false)) {  // hook
        stop = Stop::InstBreak;
      }
      if (stop != Stop::None) {
        if (ZL_NEXT_IS_SLOT()) {
          pc = cur - 4;
          npc = cur;
          slot_mark = kNoSlot;
        }
        break;
      }
    }
    {
      uint8_t* hp;
      pend_stop_ = Stop::None;
      ZL_SYNC();
      ZL_TRACE_SYNC();
      slot_ = ZL_NEXT_IS_SLOT();
      const Fault f = SlowFetch(cur, hp);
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
        ZL_TRACE_GAP();
        --left;
        ZL_SYNC();
        TakeException(pend_code_, cur, ZL_IN_SLOT(), pend_refill_);
        pc = pc_;
        npc = npc_;
        ZL_RELOAD();
        continue;
      }
      if ((cur & ~0xFFCu) == fpage) ZL_DEC_NEXT();
      // No fetch page (an instruction watch): the word runs decoded on its own.
      w = Rd32<BE>(hp);
      if constexpr (Trace) {
        // No decoded entry shows that the word ran, so it is kept now.
        ZL_TRACE_FLOW(cur, hp);
        ZL_TRACE_SYNC();
        CaptureTraceWords(trace_end_ + 1);
      }
    }
    pc = npc;
    npc += 4;
    --left;
    ZL_DECODE(one, w, (cur >> 2) & (kPageWords - 1), false);
    e = &one;
    goto* kDec[one.op];

    // The handlers of the ops (sim_ops.def), and what the rows' meanings name.
#define S r[e->s]
#define T r[e->t]
#define D r[e->d]
#define K e->k
#define RAISE ZL_RAISE
#define RAISE_CPU ZL_RAISE_CPU
#define KERNEL()                                                   \
  do {                                                             \
    if (UserMode() && !(status_ & kStatusCu0)) ZL_RAISE_CPU(0);    \
  } while (0)
#define SYNC ZL_SYNC
#define END_CHUNK() (limit -= left, left = 0)
#define STOP(why)   \
  do {              \
    stop = (why);   \
    goto out;       \
  } while (0)
#define STOP_BEFORE ZL_STOP_BEFORE
#define IN_SLOT ZL_IN_SLOT
#define ALIGN ZL_ALIGN
#define STORE_ACCESS ZL_STORE_ACCESS
#define ZL_ALU(name, field, code, form, ...) ZL_FORMS_ALU(name, __VA_ARGS__)
#define ZL_LOAD(name, field, code, size, align, at, ...) ZL_FORMS_LOAD(name, size, align, at, __VA_ARGS__)
#define ZL_STORE(name, field, code, size, align, at, ...) ZL_FORMS_STORE(name, size, align, at, __VA_ARGS__)
#define ZL_BRANCH(name, field, code, cond, ...) ZL_FORMS_BRANCH(name, cond, __VA_ARGS__)
#define ZL_LIKELY(name, field, code, cond, ...) ZL_FORMS_LIKELY(name, cond, __VA_ARGS__)
#define ZL_JUMP(name, field, code, form, target, ...) ZL_FORMS_JUMP(name, target, __VA_ARGS__)
#define ZL_SYS(name, field, code, form, ...) ZL_FORMS_SYS(name, __VA_ARGS__)
#define ZL_ALSO(...)
#include "probe/sim_ops.def"
#undef S
#undef T
#undef D
#undef K
#undef RAISE
#undef RAISE_CPU
#undef KERNEL
#undef SYNC
#undef END_CHUNK
#undef STOP
#undef STOP_BEFORE
#undef IN_SLOT
#undef ALIGN
#undef STORE_ACCESS

    // The handlers the loop keeps for itself.
  d_new:  // first execution of the word since it was written
    ZL_DECODE(*e, Rd32<BE>(ZL_FHOST + (cur & 0xFFF)), static_cast<uint32_t>(e - ents), PageOf(ents)->mark[e - ents]);
    goto* kDec[e->op];
  s_new: {
    const uint32_t i = static_cast<uint32_t>(e - ents);
    ZL_DECODE(*e, Rd32<BE>(ZL_FHOST + (i << 2)), i, PageOf(ents)->mark[i]);
    goto* e->h;
  }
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
    if constexpr (Trace) cur = pc - 4;  // the trace has e's run already
    ZL_DEC_NEXT();
  s_end:  // the next page: it has not run
    ++left;
    pc = fpage + 0x1000;
    npc = pc + 4;
    goto next;
  d_mark:  // a word a breakpoint or an instruction channel may name
    // Neither stops on the first instruction of a run or step, nor on its delay
    // slot; one in a delay slot stops before the branch, which runs again.
    if (!(step_off && (left + 1 == limit || (left + 2 == limit && ZL_IN_SLOT())))) {
      if (!breakpoints_.empty() && HasBreakpoint(cur)) {
        stop = Stop::SoftBreak;
      } else if (ClaimsFetch(cur) && watch_->OnFetch(*this, cur, false, false)) {  // hook
        stop = Stop::InstBreak;
      }
      if (stop != Stop::None) {
        if (ZL_IN_SLOT()) {
          pc = cur - 4;
          npc = cur;
          slot_mark = kNoSlot;
        } else {
          pc = cur;
          npc = cur + 4;
        }
        ++left;
        goto out;
      }
    }
    w = Rd32<BE>(ZL_FHOST + (cur & 0xFFF));
    ZL_DECODE(one, w, (cur >> 2) & (kPageWords - 1), false);
    e = &one;
    goto* kDec[one.op];

  next:
    continue;
  mem_fault:
    if (pend_stop_ != Stop::None) {
      const Stop why = pend_stop_;
      pend_stop_ = Stop::None;
      ZL_STOP_BEFORE(why);
    }
    ZL_SYNC();
    TakeException(pend_code_, cur, ZL_IN_SLOT(), pend_refill_);
    pc = pc_;
    npc = npc_;
    ZL_RELOAD();
  }
out:
  ZL_TRACE_SYNC();
  pc_ = pc;
  npc_ = npc;
  slot_ = ZL_NEXT_IS_SLOT();
  icount_ = base + (limit - left);
  executed = limit - left;
  return stop;
}

template Stop Cpu::Loop<false, false>(uint64_t, bool);
template Stop Cpu::Loop<true, false>(uint64_t, bool);
template Stop Cpu::Loop<false, true>(uint64_t, bool);
template Stop Cpu::Loop<true, true>(uint64_t, bool);

}  // namespace zl::sim
