/*
 * Finds trace records by cycle number in a window of raw probe records held on the host. A lookup
 * opens the probe's buffer near the wanted cycle when the window does not cover it, fills the
 * slots with consecutive reads and walks from a guessed slot to the first record of that cycle.
 * Each open makes the slots invalid, so they are filled again before they are searched. Filling
 * and lookup also update the first and last cycle kept in the trace state.
 */
#include "target/trace_cache.h"

#include <algorithm>
#include <cstring>

#include "engine/dispatch.h"
#include "engine/host_files.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"
#include "target/trace.h"

namespace zl {

TraceCacheState g_trace_cache;

namespace {

constexpr int kLastSlot = kTraceCacheSlots - 1;  // never returned: a run may go on behind it
constexpr int kMaxReopens = 1000;                // the 1000th reopen of one lookup gives up
constexpr int32_t kRangeCycle = kPrbTraceMaxCycle;
constexpr uint16_t kOpenRecordLength = 128;

uint8_t* Slot(int i) { return g_trace_cache.TraceCache.get() + static_cast<size_t>(i) * kPrbTraceRecordSize; }
int32_t RecordCycle(const uint8_t* record) { return static_cast<int32_t>(PrbGetU32(record, kPrbTraceCycleOff)); }
int32_t SlotCycle(int i) { return RecordCycle(Slot(i)); }

// The large cycle stops the forward walk in GetTraceRecord; the zeros of memset alone would read
// as cycle 0.
void MarkEmptyFrom(int first) {
  for (int i = first; i < kTraceCacheSlots; ++i) {
    std::memset(Slot(i), 0, kPrbTraceRecordSize);
    PrbPutU32(Slot(i), kPrbTraceCycleOff, static_cast<uint32_t>(kTraceEmptyCycle));
  }
}

// Reads the records after the last open into the slots; false when a read failed.
bool FillCache() {
  TraceCacheState& t = g_trace_cache;
  TraceState& trace = g_trace;
  int run_start = 0;
  for (int i = 0; i < kTraceCacheSlots; ++i) {
    const int32_t code = CallPrbReadTraceEx2(g_probe.ProbeHandle, Slot(i));
    if (code != kPrbOk) {
      MarkEmptyFrom(i);
      if (code != kPrbTraceEnd) {
        CheckProbeResult(code);
        // The probe has already handed out part of the window, so the next lookup has to open
        // again rather than read on from here.
        t.open_needed = true;
        return false;
      }
      // Slot i - 1 holds the last record of the trace. With i = 0 nothing was read and the known
      // range stays as it is.
      if (i > 0) {
        trace.last_cycle = SlotCycle(i - 1);
        trace.length = trace.last_cycle - trace.first_cycle;
      }
      break;
    }
    // Records of one cycle: the first of the run counts the others.
    if (i > 0 && SlotCycle(i) == SlotCycle(i - 1)) {
      // Cycles 7, 7, 7 in slots 4 to 6 add 2 to the repeat count of slot 4; the slots keep the
      // probe's byte layout, hence the decode and encode.
      uint8_t* head = Slot(run_start);
      PrbTraceRecord r = PrbDecode<PrbTraceRecord>(head);
      ++r.repeat;
      PrbEncode(r, head);
    } else {
      run_start = i;
    }
  }
  t.TraceCacheValid = 1;
  return true;
}

void CopyRecord(const uint8_t* r, TraceRecord* out) {
  const PrbTraceRecord in = PrbDecode<PrbTraceRecord>(r);
  out->status = in.status;
  out->cycle = static_cast<int32_t>(in.cycle);
  out->address = in.address;
  out->address_size = static_cast<int16_t>(in.size);
  out->second_word = in.second;
  out->word20 = in.word20;
  out->word22 = in.word22;
  out->flags = in.flags;
  out->external_bits = in.external;
  out->sub_records = static_cast<int16_t>(in.repeat);
  std::copy(in.raw.begin(), in.raw.end(), out->raw);
  out->instruction = in.insn;
  out->raw_length = in.raw_nibbles;
  out->time_low = in.time_low;
  out->time_high = in.time_high;
}

}  // namespace

void ResetTraceCacheState() { g_trace_cache = TraceCacheState{}; }

void AllocTraceCache() {
  g_trace_cache.TraceCache = AllocGlobal(static_cast<size_t>(kTraceCacheSlots) * kPrbTraceRecordSize);
}

int32_t ProbeOpenTrace(int32_t cycle, int plain) {
  TraceCacheState& t = g_trace_cache;
  const bool decoded = !plain && (g_trace.TdControl & kTdDisassembly);
  const uint16_t mode = !decoded ? 0 : g_trace.TimeTagWord ? 3 : 1;
  uint8_t block[kPrbTraceOpenSize] = {};
  PrbEncode(PrbTraceOpen{static_cast<uint32_t>(cycle), mode, kOpenRecordLength}, block);
  const int32_t code = CallPrbOpenTraceEx2(g_probe.ProbeHandle, block);
  // Set whatever the result code is: after a failed open the old slots no longer count either.
  t.TraceCacheBase = cycle;
  t.TraceCacheValid = 0;
  t.open_needed = false;
  if (code == kPrbTraceNoData || code == kPrbTraceEnd) return code;
  return CheckProbeResult(code);
}

int32_t ProbeTraceRange(int32_t* first) {
  uint8_t record[kPrbTraceRecordSize] = {};
  *first = 0;
  // Reads into a local record, not the slots. Afterwards the base is one of the two extreme cycles
  // and the cache is invalid, so an ordinary lookup opens the buffer anew.
  if (ProbeOpenTrace(-kRangeCycle, 0) != kPrbOk || CallPrbReadTraceEx2(g_probe.ProbeHandle, record) != kPrbOk)
    return 0;
  const int32_t first_cycle = RecordCycle(record);
  if (ProbeOpenTrace(kRangeCycle, 1) != kPrbOk || CallPrbReadTraceEx2(g_probe.ProbeHandle, record) != kPrbOk)
    return 0;
  *first = first_cycle;
  return RecordCycle(record);
}

int32_t GetTraceRecord(int32_t cycle, int32_t delta, TraceRecord* out) {
  TraceCacheState& t = g_trace_cache;
  TraceState& trace = g_trace;
  if (!t.TraceCache) return kTraceUnreadable;
  // The slot delta records on must lie before the last slot.
  if (delta < 0 || delta >= kLastSlot) return kTraceEmptyCycle;
  const int64_t offset = int64_t{cycle} - t.TraceCacheBase;
  bool reopen = offset < 0 || offset >= kTraceCacheSlots || t.open_needed;
  // Puts the cycle mid-window so that neighbours on both sides are cached: cycle 1000 opens at
  // 800.
  int32_t reopen_at = cycle - kTraceCacheSlots / 2;
  int reopens = 0;
  int slot = 0;
  for (;;) {
    if (reopen) {
      if (++reopens >= kMaxReopens) return kTraceUnreadable;
      if (ProbeOpenTrace(reopen_at, 0) != kPrbOk) {
        // The empty slots count as valid, so later lookups inside this window report no record
        // without opening again.
        MarkEmptyFrom(0);
        t.TraceCacheValid = 1;
        return kTraceUnreadable;
      }
      reopen = false;
    }
    if (!t.TraceCacheValid && !FillCache()) return kTraceEmptyCycle;

    if (cycle <= trace.first_cycle) {
      slot = 0;
      if (SlotCycle(0) != kTraceEmptyCycle) trace.first_cycle = SlotCycle(0);
    } else {
      // Exact when every cycle has one record: base 800 and cycle 1000 give slot 200. Missing
      // cycles or runs shift the record, and the walks below correct for that.
      slot = static_cast<int>(std::clamp<int64_t>(int64_t{cycle} - t.TraceCacheBase, 0, kLastSlot));
      if (SlotCycle(slot) < cycle) {
        while (slot < kLastSlot && SlotCycle(slot) < cycle) ++slot;
        if (slot == kLastSlot) {
          reopen = true;
          reopen_at = cycle;
          continue;
        }
      } else {
        while (slot > 0 && SlotCycle(slot - 1) >= cycle) --slot;
        const int32_t first = SlotCycle(0);
        // The window starts behind the wanted cycle, so each retry opens further back: for cycle
        // 500 after one open at 498, then at 496. An empty slot 0 or the trace's first cycle ends
        // the search instead.
        if (slot == 0 && first != cycle && first != kTraceEmptyCycle && cycle != trace.first_cycle) {
          reopen = true;
          reopen_at = cycle - 2 * (reopens);
          continue;
        }
      }
    }
    // Slot 395 with delta 10 would pass the end; opening at the cycle itself moves its record to
    // the front, where the delta limit checked above lets it fit.
    if (slot + delta >= kLastSlot) {
      reopen = true;
      reopen_at = cycle;
      continue;
    }
    slot += delta;
    break;
  }
  CopyRecord(Slot(slot), out);
  return SlotCycle(slot) == kTraceEmptyCycle ? kTraceEmptyCycle : 0;
}

void TraceModeCommand() {
  if (!TraceUsable()) CommandError();
}

}  // namespace zl
