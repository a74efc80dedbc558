// The trace display: the probe's recorded cycles shown interactively by TD in the Command
// window, and frame by frame for the History window through its formatter. Records come
// through the trace cache (target/trace_cache.h); the switch and the shared words are the
// trace's (target/trace.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "target/trace_cache.h"

namespace zl {

// ShowTraceRecord flags.
enum : unsigned {
  kShowDump = 0x0001,            // the raw view (bits 0 and 1 are the view)
  kShowDisassembly = 0x0002,     // the disassembly view
  kShowBackwards = 0x0010,       // an empty slot moves one cycle back
  kShowAlwaysDisassembly = 0x0080,
  kShowOwnNewline = 0x4000,      // the caller starts the record's first line itself
  kShowHeader = 0x8000,          // only the view's column heading
};

constexpr size_t kHistoryFrames = 0x40000;     // the History window's line-count cache
constexpr size_t kHistoryTextBytes = 4096;     // one decoded frame, its lines NUL-ended
constexpr uint16_t kHistoryNotDecoded = 0xFFFF;

// The History window's decode record, filled by the formatter.
struct HistoryDecodeRecord {
  int32_t frame_index = 0;       // frame to decode, relative to the first; -1 after a failure
  int32_t last_frame = 0;        // the newest cycle
  int32_t first_frame = 0;       // the cycle of frame index 0
  int32_t last_frame_index = 0;  // last - first
  uint16_t display_mode = kShowDisassembly;  // kShowDump or kShowDisassembly, kShowBackwards
  uint16_t lines = 0;            // lines of the frame last decoded
  uint16_t* line_cache = nullptr;  // kHistoryFrames entries, or none (only the heading)
  char frame_text[kHistoryTextBytes] = {};
};

struct TraceDisplayState {
  int32_t current_cycle = 0;     // the cycle ShowTraceRecord shows next
  int32_t page_cycle = 0;        // where the page shown began
  int32_t next_cycle = 0;        // the position after the page shown: cycle,
  int16_t next_line = 0;         //   and the first line not shown within it
  bool browsing = false;         // TD's keys are being read
};
extern TraceDisplayState g_trace_display;

void ResetTraceDisplayState();

// Reads the trace range (into the trace's first and last cycle): 0 when there is none.
// Inside the engine outside TD it prints "No Trace Data"; before TD browses, the range.
int ShowTraceRange();
// The record at the current cycle (with its sub-records) in the view of the flags: 0
// shown (or the end of the data), 1 no record.
int ShowTraceRecord(unsigned flags);
// "000,012,345,678.9us" for a count of 100 ns units.
std::string FormatTraceTime(uint64_t units);

// TD (command).
void TraceDisplayCommand();

// The History window's formatter: the trace range into the record (1 when there is
// nothing to show, else the cycle count + 64), and one frame into its text.
int ResetTraceHistory(HistoryDecodeRecord& record);
void FetchTraceHistoryLine(HistoryDecodeRecord& record);

}  // namespace zl
