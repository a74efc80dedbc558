// The trace-buffer reader: the probe's trace buffer opened at a cycle, and a cache of the
// 400 consecutive records that follow the last open, through which the trace display
// looks records up by cycle. Also the TRC command word. The trace range, the view and
// the time-tag word it reads and keeps are the trace's (target/trace.h).
#pragma once

#include <cstdint>
#include <memory>

#include "probe/prb_layout.h"

namespace zl {

constexpr int kTraceCacheSlots = 400;
constexpr int32_t kTraceEmptyCycle = 0x10000000;  // an empty slot's cycle; "no record"
constexpr int32_t kTraceUnreadable = -1;

// The host copy of one probe trace record (the probe's byte offsets in brackets).
struct TraceRecord {
  int32_t status = 0;          // cycle kind [u16 16]
  int32_t cycle = 0;           // cycle number; kTraceEmptyCycle = empty [i32 0]
  uint32_t address = 0;        // address or data word [4]
  int32_t address_size = 0;    // valid bytes of the address word, 5 and 6 with a second word; -1 none [16-bit 18]
  uint32_t second_word = 0;    // [8]
  int32_t word20 = 0, word22 = 0;  // carried [u16 20, u16 22]
  int32_t flags = 0;           // [u16 24]
  int32_t external_bits = 0;   // [u16 26]
  int32_t sub_records = 0;     // further records with the same cycle [i16 28]
  uint8_t raw[16] = {};        // [32-47]
  uint32_t instruction = 0;    // [12]
  uint16_t raw_length = 0;     // valid raw nibbles [30]
  uint32_t time_low = 0, time_high = 0;  // 40-bit time stamp in 100 ns units; all ones = none [48, 52]
};

struct TraceCacheState {
  std::unique_ptr<uint8_t[]> TraceCache;  // kTraceCacheSlots probe records; allocated at start-up
  int32_t TraceCacheBase = 0;   // the cycle at which the probe's trace buffer was last opened
  int16_t TraceCacheValid = 0;  // 1 once the records after that open were read
  bool open_needed = true;      // no open lies behind the slots (none yet, or a read failed
                                // while filling): the next lookup opens the buffer again
};
extern TraceCacheState g_trace_cache;

void ResetTraceCacheState();

// Start-up: the 400-record cache (AllocGlobal; a failure ends the command).
void AllocTraceCache();

// Opens the probe's trace buffer at cycle, in plain mode or by the display's view. Codes
// 95 and 229 (no data) come back without a report; others pass CheckProbeResult.
int32_t ProbeOpenTrace(int32_t cycle, int plain);
// The trace's last cycle, with its first in *first; 0 (and *first 0) on any error.
int32_t ProbeTraceRange(int32_t* first);
// The record delta slots behind the first record of cycle: 0, kTraceEmptyCycle (no
// record) or kTraceUnreadable.
int32_t GetTraceRecord(int32_t cycle, int32_t delta, TraceRecord* out);

// TRC: the command error while the trace is unavailable; otherwise nothing.
void TraceModeCommand();

}  // namespace zl
