/*
 * Shows recorded trace cycles as text, disassembled or as raw bytes, for the TD command and for a
 * history formatter. Both go through ShowTraceRecord, which prints the record found from
 * g_trace_display.current_cycle and leaves that field one past it. TD turns key lines into a start
 * position and collects each record's lines before printing a page; the formatter collects one
 * record into its caller's buffer. ShowTraceRange has to succeed first, because it opens the trace
 * and sets the cycle limits that paging and backward steps use.
 */
#include "symbolic/trace_display.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "debuginfo/labels.h"
#include "debuginfo/modules.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/dispatch.h"
#include "engine/errors.h"
#include "engine/keyboard.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/screen.h"
#include "engine/source_files.h"
#include "symbolic/disassembler.h"
#include "target/config_file.h"
#include "target/memory_layer.h"
#include "target/run_control.h"
#include "target/trace.h"

namespace zl {

TraceDisplayState g_trace_display;

namespace {

constexpr uint64_t kTimeNone = 0xFFFFFFFFFFull;  // 40 bits all set: no time stamp
constexpr size_t kRecordTextBytes = 16384;      // one record's lines in TD's page

const char* const kDisassemblyHeading = "  Cycle Address  Stat  EXT  Data/Code Instruction";
const char* const kRawHeading = "  Cycle Cnt 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F";

TraceDisplayState& D() { return g_trace_display; }

bool InsideTd() { return g_trace.TdControl != 0; }

void Print(const char* format, auto... values) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, values...);
  OutString(buf);
}

const char* StatusName(int32_t status) {
  switch (status) {
    case 0: return "NOP   ";
    case 4: return "TPC   ";
    case 6: return "EXP   ";
    case 7: return "LSEQ  ";
    case 8: return "NSEQ  ";
    case 17: return "ISC   ";
    default: return "----  ";
  }
}

bool StatusHasTime(int32_t status) {
  return status == 0 || status == 4 || status == 6 || status == 7 || status == 8 || status == 17;
}

// Fills eight columns and a blank; bytes outside the address size show as dashes. With size 2,
// address 0x12345678 prints as ----5678.
void PrintAddressColumn(const TraceRecord& r) {
  switch (r.address_size) {
    case 1: Print("------%02X", r.address & 0xFF); break;
    case 2: Print("----%04X", r.address & 0xFFFF); break;
    case 3: Print("--%06X", r.address & 0xFFFFFF); break;
    case 4:
    case 5:
    case 6: Print("%08X", r.address); break;
    default: OutString("--------"); break;
  }
  OutChar(' ');
}

// Builds the word with raw[0] as its lowest byte and swaps it when TargetByteOrder is 0. Raw bytes
// 01 02 03 04 give 0x04030201, or 0x01020304 after the swap.
uint32_t InstructionWord(const TraceRecord& r) {
  uint32_t word = 0;
  for (int i = 3; i >= 0; --i) word = word << 8 | r.raw[i];
  if (g_memory.TargetByteOrder == 0) word = __builtin_bswap32(word);
  return word;
}

// One line of the disassembly view (a record or one of its sub-records).
void ShowDisassemblyLine(const TraceRecord& r, bool sub) {
  const uint32_t word = InstructionWord(r);
  std::string text;
  gDisasm.instructionWord = word;
  DisassembleInstruction(r.address, text);
  {
    StoreCurrentGuard keep;
    if (std::optional<std::string> name = AddressLabelText(r.address, false)) {
      // A sub-record starts its lines with a newline because the line before it is still open; a
      // main record ends its label and source lines with one instead.
      if (sub) OutChar('\n');
      OutString(*name);
      OutChar(':');
      if (!sub) OutChar('\n');
    }
    if (std::optional<SourcePosition> at = AddressToLine(r.address)) {
      if (sub) OutChar('\n');
      if (GetSourceLine(at->file, at->line, SourceLineMode::kPrint) && !sub) OutChar('\n');
    }
  }
  if (sub) {
    OutString("\n        ");
  } else {
    Print("%7d", r.cycle);
    OutChar(r.flags & 4 ? '*' : ' ');
  }
  PrintAddressColumn(r);
  OutString(sub ? "      " : StatusName(r.status));
  for (int bit = 3; bit >= 0; --bit) OutChar(r.external_bits >> bit & 1 ? '1' : '0');
  if (r.address_size == 6) {
    Print(" %08X  ", word);
    OutString(text);
  }
  if (r.sub_records == -1) OutString("\n        ........");
  // The high part is widened before the shift, and the mask keeps 40 bits, so a missing stamp
  // equals kTimeNone whatever the bits above hold.
  const uint64_t time = (uint64_t{r.time_high} << 32 | r.time_low) & kTimeNone;
  if ((g_config.ProbeUnitKind == 1 || g_config.ProbeUnitKind == 2) && StatusHasTime(r.status) && time != kTimeNone) {
    OutString("\n                 time= ");
    OutString(FormatTraceTime(time));
  }
}

void ShowRawLine(const TraceRecord& r) {
  Print("%7d  %02d ", r.cycle, r.raw_length);
  // raw_length counts half bytes: 5 of them need 3 bytes. The limit keeps the loop inside raw.
  const size_t bytes = std::min<size_t>((r.raw_length + 1u) / 2, sizeof r.raw);
  // The two halves of a byte are exchanged for display, so a stored 0x1A prints as A1.
  for (size_t i = 0; i < bytes; ++i) Print("%02X ", static_cast<uint8_t>(r.raw[i] << 4 | r.raw[i] >> 4));
}

// A record's lines, as ShowTraceRecord prints them.
struct RecordLines {
  int result = 1;  // ShowTraceRecord's
  std::vector<std::string> lines;
};

// Runs ShowTraceRecord with its output going to a buffer, then splits the NUL-ended lines into
// strings. Paging has to know how many lines a record has before it can choose which to print.
RecordLines CollectRecord(unsigned flags) {
  RecordLines out;
  std::vector<char> buf(kRecordTextBytes);
  StartLineCollector(buf.data(), buf.size());
  const bool done = RunAbortable([&] { out.result = ShowTraceRecord(flags | kShowOwnNewline); });
  const uint16_t n = StopLineCollector();
  if (!done) out.result = 1;
  const char* p = buf.data();
  const char* const end = buf.data() + buf.size();
  for (uint16_t i = 0; i < n && p < end; ++i) {
    const char* nul = static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
    if (!nul) break;
    out.lines.emplace_back(p, nul);
    p = nul + 1;
  }
  return out;
}

unsigned ViewFlags() { return g_trace.TdControl & kTdDisassembly ? kShowDisassembly : kShowDump; }

void SetView(bool disassembly) {
  if (disassembly) g_trace.TdControl |= kTdDisassembly;
  else g_trace.TdControl &= ~kTdDisassembly;
}

// Keeps three rows back, so 25 rows give 22 lines. At least one line remains, so paging still
// moves on in a tiny window.
int PageLines() { return std::max(1, g_screen.CommandRows - 3); }

// One page of TD from the cycle and the line within it.
void ShowPage(int32_t cycle, int16_t line) {
  // Prints records until the line budget runs out and remembers where to go on. With 22 lines and
  // records of 5, four records fill 20 and the fifth gives 2; next_cycle stays on the fifth and
  // next_line is 2.
  TraceDisplayState& d = D();
  ShowTraceRecord(kShowHeader | ViewFlags());
  d.page_cycle = cycle;
  int budget = PageLines();
  while (budget > 0 && cycle <= g_trace.last_cycle) {
    d.current_cycle = cycle;
    RecordLines r = CollectRecord(ViewFlags());
    if (r.result != 0 || d.current_cycle == kTraceEmptyCycle) {
      cycle = g_trace.last_cycle + 1;  // the end of the data, or a probe error ends the page
      line = 0;
      break;
    }
    const int total = static_cast<int>(r.lines.size());
    int i = std::min<int>(line, total);
    for (; i < total && budget > 0; ++i, --budget) {
      OutChar('\n');
      OutString(r.lines[static_cast<size_t>(i)]);
    }
    if (i < total) {
      line = static_cast<int16_t>(i);  // the record continues on the next page
      break;
    }
    cycle = d.current_cycle;  // the cycle after the record shown
    line = 0;
  }
  d.next_cycle = cycle;
  d.next_line = line;
}

// The lines of the record at or before a cycle (walking backwards over empty slots).
RecordLines RecordBefore(int32_t cycle, int32_t* shown) {
  // The backwards bit is set only around this call. CollectRecord returns normally after an abort,
  // so the bit is cleared on that path too.
  D().current_cycle = cycle;
  g_trace.TdControl |= kTdBackwards;
  RecordLines r = CollectRecord(ViewFlags() | kShowBackwards);
  g_trace.TdControl &= ~kTdBackwards;
  *shown = D().current_cycle - 1;
  return r;
}

// The last page: the records that end with the last cycle, counted backwards.
void ShowLastPage() {
  int budget = PageLines();
  int32_t cycle = g_trace.last_cycle;
  int32_t start = cycle;
  int16_t line = 0;
  while (budget > 0 && cycle >= g_trace.first_cycle) {
    int32_t shown = cycle;
    RecordLines r = RecordBefore(cycle, &shown);
    if (r.result != 0) break;
    const int total = static_cast<int>(r.lines.size());
    start = shown;
    line = static_cast<int16_t>(std::max(0, total - budget));
    budget -= total;
    cycle = shown - 1;
  }
  ShowPage(start, line);
}

// Advances p and writes value only when a number was read, so a caller can put a default in value
// first.
bool ParseCycle(const char*& p, int32_t* value) {
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  if (end == p) return false;
  p = end;
  *value = static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
  return true;
}

bool AtLineEnd(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return *p == '\0';
}

bool InRange(int32_t cycle) { return cycle >= g_trace.first_cycle && cycle <= g_trace.last_cycle; }

// D and L/U: the view, then a page, or the records of a range one after the other.
void ViewKey(bool disassembly, const char* p) {
  TraceDisplayState& d = D();
  SetView(disassembly);
  int32_t start = d.page_cycle, end = 0;
  // The result isn't needed: with no number, start keeps the first cycle of the page now shown.
  ParseCycle(p, &start);
  while (*p == ' ' || *p == '\t') ++p;
  bool has_end = false;
  if (*p == ',') {
    if (!ParseCycle(++p, &end)) {
      ShowMessageId(kMsgCommandError);
      return;
    }
    has_end = true;
  }
  if (!AtLineEnd(p)) {
    ShowMessageId(kMsgCommandError);
    return;
  }
  if (!InRange(start) || (has_end && (!InRange(end) || start > end))) {
    ShowMessageId(kMsgBadAddress);
    return;
  }
  if (!has_end) {
    ShowPage(start, 0);
    return;
  }
  ShowTraceRecord(kShowHeader | ViewFlags());
  d.current_cycle = start;
  while (d.current_cycle != kTraceEmptyCycle && d.current_cycle <= end) {
    if (ShowTraceRecord(ViewFlags()) != 0 || CheckBreakKey()) break;
  }
  d.page_cycle = start;
  // An empty line then goes on behind the range. At the end of the data the position is one past
  // the last cycle, where an empty line shows nothing.
  d.next_cycle = d.current_cycle == kTraceEmptyCycle ? g_trace.last_cycle + 1 : d.current_cycle;
  d.next_line = 0;
}

// The count after P or -P (default 1).
bool PageCount(const char* p, int32_t* n) {
  *n = 1;
  if (AtLineEnd(p)) return true;
  return ParseCycle(p, n) && AtLineEnd(p);
}

// One line of TD; false when it leaves.
bool TdKey(const char* line) {
  // Returns false only for a dot or Q. A case that breaks out of the switch ends in the command
  // error below, and TD goes on reading.
  TraceDisplayState& d = D();
  const int32_t rows = g_screen.CommandRows;
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  if (key) ++p;
  int32_t n = 0;
  switch (key) {
    case '\0':
      if (d.next_cycle <= g_trace.last_cycle) ShowPage(d.next_cycle, d.next_line);
      return true;
    case '.':
    case 'Q':
      return false;
    case 'B':
      if (!AtLineEnd(p)) break;
      ShowPage(g_trace.first_cycle, 0);
      return true;
    case '-': {
      const char second = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
      if (second == 'B' && AtLineEnd(p + 1)) {
        ShowLastPage();
        return true;
      }
      if (second == 'P') ++p;
      else if (!AtLineEnd(p)) break;
      if (!PageCount(p, &n)) break;
      // Page steps count cycles, one for each window row, not printed lines. With next_cycle 100,
      // 25 rows and a count of 1 this gives 50. The 64-bit sum keeps a large count from
      // overflowing before the limit is applied.
      const int64_t to = int64_t{d.next_cycle} - (int64_t{n} + 1) * rows;
      ShowPage(static_cast<int32_t>(std::max<int64_t>(to, g_trace.first_cycle)), 0);
      return true;
    }
    case 'P': {
      if (!PageCount(p, &n)) break;
      // A count of 1 starts at next_cycle itself; 3 with 25 rows starts 50 cycles later. Unlike an
      // empty line, it begins with the record's first line.
      const int64_t to = int64_t{d.next_cycle} + (int64_t{n} - 1) * rows;
      ShowPage(static_cast<int32_t>(std::clamp<int64_t>(to, g_trace.first_cycle, g_trace.last_cycle)), 0);
      return true;
    }
    case 'N': {
      int32_t cycle = 0;
      if (!ParseCycle(p, &cycle) || !AtLineEnd(p) || !InRange(cycle)) {
        ShowMessageId(kMsgBadAddress);
        return true;
      }
      ShowPage(cycle, 0);
      return true;
    }
    case 'D':
      ViewKey(false, p);
      return true;
    case 'L':
    case 'U':
      ViewKey(true, p);
      return true;
    case 'T':
      if (!AtLineEnd(p) || (g_config.ProbeUnitKind != 1 && g_config.ProbeUnitKind != 2)) break;
      g_trace.TimeTagWord ^= 1;
      ShowTraceRange();
      return true;
    default:
      break;
  }
  ShowMessageId(kMsgCommandError);
  return true;
}

}  // namespace

void ResetTraceDisplayState() { g_trace_display = TraceDisplayState{}; }

std::string FormatTraceTime(uint64_t units) {
  // Unsigned 64-bit division: seconds, and the rest in 100 ns units.
  const uint64_t s = units / 10000000, r = units % 10000000;
  // For 123456789 units s is 12 and r is 3456789, which prints as 000,012,345,678.9us. The largest
  // 40-bit count is 109951 seconds, so the first group stays at three digits.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%03llu,%03llu,%03llu,%03llu.%lluus", static_cast<unsigned long long>(s / 1000),
                static_cast<unsigned long long>(s % 1000), static_cast<unsigned long long>(r / 10000),
                static_cast<unsigned long long>(r % 10000 / 10), static_cast<unsigned long long>(r % 10));
  return buf;
}

int ShowTraceRange() {
  TraceState& t = g_trace;
  if (!TraceUsable()) {
    t.first_cycle = t.last_cycle = 0;
    return 0;
  }
  int32_t first = 0;
  const int32_t last = ProbeTraceRange(&first);
  if (first == 0 && last == 0) {
    if (g_core.CoreActive && !InsideTd()) OutString("\n No Trace Data");
    return 0;
  }
  ProbeOpenTrace(first, 0);
  t.first_cycle = first;
  t.last_cycle = last;
  t.length = last - first;
  // Quiet while output is being collected, because ShowTraceRecord can call this on a view change
  // and the text would land among a record's lines.
  if (g_core.CoreActive && g_screen.CurrentPane == kCommandPane && !g_output.collector.on && !D().browsing)
    Print("\n Trace Data  = %d to %d", first, last);
  return 1;
}

int ShowTraceRecord(unsigned flags) {
  TraceDisplayState& d = D();
  const bool disassembly = (flags & (kShowDisassembly | kShowAlwaysDisassembly)) != 0;
  if (flags & kShowHeader) {
    const char* heading = disassembly ? kDisassemblyHeading : kRawHeading;
    if (InsideTd()) {
      OutChar('\n');
      OutString(heading);
      OutChar('\n');
      OutString(std::string(60, '-'));
    } else {
      OutString(heading);
    }
    return 0;
  }
  const uint16_t view = flags & kTraceViewBits;
  if (view != (g_trace.TraceViewWord & kTraceViewBits)) {
    g_trace.TraceViewWord = static_cast<uint16_t>((g_trace.TraceViewWord & ~kTraceViewBits) | view);
    ShowTraceRange();
  }

  TraceRecord record;
  int32_t cycle = d.current_cycle;
  for (;;) {
    const int32_t code = GetTraceRecord(cycle, 0, &record);
    if (!(flags & kShowBackwards)) {
      if (code == kTraceEmptyCycle) {
        d.current_cycle = kTraceEmptyCycle;
        return 0;
      }
      if (code != 0) return 1;
      break;
    }
    // Going backwards, a record after the requested cycle is no use: the search steps down one
    // cycle at a time until it finds one at or before it, and gives up at first_cycle.
    if (code == 0 && record.cycle <= d.current_cycle) break;
    if (cycle <= g_trace.first_cycle) return 1;
    --cycle;
  }

  if (!(flags & kShowOwnNewline)) OutChar('\n');
  d.current_cycle = record.cycle;
  if (disassembly) {
    ShowDisassemblyLine(record, false);
    // Index 0 was the record itself, so its parts start at 1. A count of -1 skips the loop; the
    // record's line has printed dots instead.
    for (int32_t i = 1; i <= record.sub_records; ++i) {
      TraceRecord sub;
      if (GetTraceRecord(record.cycle, i, &sub) != 0) return 1;
      ShowDisassemblyLine(sub, true);
    }
  } else {
    ShowRawLine(record);
  }
  // Left one past the record shown, in both directions; RecordBefore and FetchTraceHistoryLine
  // subtract 1 to get back to it.
  ++d.current_cycle;
  return 0;
}

void TraceDisplayCommand() {
  if (!TraceUsable()) {
    CommandError();
    return;
  }
  TraceDisplayState& d = D();
  StopTracing();
  g_trace.TdControl = kTdActive;
  // Runs on every way out, so the active switch and browsing don't stay set after an early return.
  struct Leave {
    ~Leave() {
      g_trace.TdControl = 0;
      g_trace_display.browsing = false;
    }
  } leave;
  d.browsing = false;
  if (!ShowTraceRange()) {
    ReportCommandError(kMsgNoTraceData);
    return;
  }
  d.current_cycle = d.page_cycle = d.next_cycle = g_trace.first_cycle;
  d.next_line = 0;
  d.browsing = true;
  for (;;) {
    OutString("\n*");
    if (!ReadCommandLine()) return;
    const std::string line = g_exec.CurrentLine;
    if (!TdKey(line.c_str())) return;
  }
}

int ResetTraceHistory(HistoryDecodeRecord& record) {
  record.frame_index = 0;
  record.first_frame = record.last_frame = record.last_frame_index = 0;
  if (!TraceUsable()) return 1;
  StopTracing();
  // A running target blocks the disassembly view but not the raw one. The flag in TraceViewWord
  // keeps the message from being repeated on each call.
  if (TargetRunning() && !(record.display_mode & kShowDump)) {
    if (!(g_trace.TraceViewWord & kTraceRunningReported)) {
      ReportError(kStatusCpuRunning, kReportStatus);
      g_trace.TraceViewWord |= kTraceRunningReported;
    }
    g_trace.TraceStateWord = 2;
    return 1;
  }
  if (!ShowTraceRange()) return 1;
  record.first_frame = g_trace.first_cycle;
  record.last_frame = g_trace.last_cycle;
  record.last_frame_index = g_trace.last_cycle - g_trace.first_cycle;
  // Cycles 0 to 99 return 163. With last not below first the result is at least 64, so it can't be
  // mistaken for the 1 of a failure.
  return record.last_frame_index + 64;
}

void FetchTraceHistoryLine(HistoryDecodeRecord& record) {
  TraceDisplayState& d = D();
  StartLineCollector(record.frame_text, sizeof record.frame_text);
  if (!record.line_cache) {
    ShowTraceRecord(kShowHeader | (record.display_mode & kTraceViewBits));
    record.lines = StopLineCollector();
    return;
  }
  const int32_t wanted = record.first_frame + record.frame_index;
  d.current_cycle = wanted;
  int result = 1;
  {
    SavedCommandError keep;
    const bool done = RunAbortable([&] { result = ShowTraceRecord(record.display_mode | kShowOwnNewline); });
    if (!done) result = 1;
  }
  const uint16_t lines = StopLineCollector();
  if (result != 0 || d.current_cycle == kTraceEmptyCycle) {
    record.frame_index = -1;
    return;
  }
  const int32_t shown = d.current_cycle - 1 - record.first_frame;
  // Writes outside the cache are dropped, so frames beyond kHistoryFrames are still decoded but
  // their line counts aren't kept.
  auto store = [&](int64_t index, uint16_t value) {
    if (index >= 0 && index < static_cast<int64_t>(kHistoryFrames)) record.line_cache[index] = value;
  };
  // Cycles between the one asked for and the one shown have no lines.
  if (record.display_mode & kShowBackwards)
    for (int64_t i = int64_t{shown} + 1; i <= record.frame_index; ++i) store(i, 0);
  else
    for (int64_t i = record.frame_index; i < shown; ++i) store(i, 0);
  // Forwards, asking for frame 10 and getting 12 stores 0 for 10 and 11 and the count for 12, and
  // frame_index becomes 13. Backwards, getting 7 clears 8 to 10 and leaves 8.
  store(shown, lines);
  record.lines = lines;
  record.frame_index = shown + 1;
}

}  // namespace zl
