#include "target/memory_commands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/args.h"
#include "engine/keyboard.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "probe/prb_layout.h"
#include "target/flash_area.h"
#include "target/memory_enter.h"
#include "target/memory_layer.h"
#include "target/run_control.h"

namespace zl {

namespace {

constexpr uint32_t kMovePiece = 256;
constexpr uint32_t kComparePiece = 1024;
constexpr uint32_t kSearchPositionsPerKeyCheck = 256;
constexpr uint32_t kSearchBlock = 0x8000;

// start,end,third: three addresses (the third required). False with message 0 reported.
bool ReadThreeAddresses(uint32_t* start, uint32_t* end, uint32_t* third) {
  *start = ArgAddress();
  if (*SkipBlanks() != ',') NoteCommandError();
  *end = NextArgAddress();
  if (*SkipBlanks() != ',') NoteCommandError();
  *third = NextArgAddress();
  if (*SkipBlanks() != '\0') NoteCommandError();
  if (g_parse.CommandErrorFlag || *end < *start) {
    ReportCommandError(kMsgBadAddress);
    return false;
  }
  return true;
}

// The size letter behind F or S: B (default), W, D; Q counts as bytes; L and S are refused.
bool ReadBlockSize(char* size) {
  ParseBehindCommandLetters(1);
  const char letter = static_cast<char>(ParseSizeLetter());
  if (letter == 'L' || letter == 'S') return false;
  *size = letter == 'Q' ? 'B' : letter;
  return true;
}

// F and S up to their work: not while running, [size] start,end,values, and the range in
// memory. False with the message reported.
bool StartRangeCommand(char* size, uint32_t* start, uint32_t* end, ValueList* list) {
  if (RefusedWhileRunning()) return false;
  if (!ReadBlockSize(size)) {
    ReportCommandError(kMsgBadAddress);
    return false;
  }
  *start = ArgAddress();
  if (*SkipBlanks() != ',') NoteCommandError();
  *end = NextArgAddress();
  if (*SkipBlanks() != ',') NoteCommandError();
  if (!g_parse.CommandErrorFlag) {
    ++g_parse.ParseCursor;
    ParseValueList(*size, list);
  }
  if (g_parse.CommandErrorFlag || *end < *start || list->count == 0) {
    ClearCommandError();
    ReportCommandError(kMsgBadAddress);
    return false;
  }
  g_memory.AccessErrorWord = 0;
  return RangeInMemory(*start, *end);
}

// After a move or fill: the flash buffer is programmed and the data windows show the
// memory now (outside macros, as after E); a failure is message 8.
void FinishBlockWrite(bool done) {
  FlushFlashBuffer(0);
  if (g_exec.MacroNesting == 0) RequestRefresh();
  if (done) return;
  ClearCommandError();
  ReportCommandError(kMsgVerifyError);
}

// The bytes S compares, read a block at a time. A block that the configured ranges do not
// hold wholly, or that the router cannot read in one piece, is not whole: its positions
// are compared through the unit reads, which meet and report the failure as they would
// without the window.
struct SearchWindow {
  uint64_t start = 0, end = 0;  // the bytes held: [start, end)
  bool whole = false;           // every byte was read
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kSearchBlock);  // off the engine's stack

  // The first position from `at` on (by `step`) whose bytes the block holds and are the
  // pattern; past the block's last position when none is.
  uint64_t NextMatch(uint64_t at, uint32_t step, const uint8_t* pattern, uint32_t length) const {
    const uint64_t last = end - length;
    const uint8_t* const base = bytes.data();
    uint64_t p = at;
    while (p <= last) {
      const uint8_t* b = base + (p - start);
      if (step == 1) {
        const void* hit = std::memchr(b, pattern[0], last - p + 1);
        if (!hit) return last + 1;
        p = start + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - base);
        b = base + (p - start);
      } else if (b[0] != pattern[0]) {
        p += step;
        continue;
      }
      if (std::memcmp(b, pattern, length) == 0) return p;
      p += step;
    }
    return p;
  }

  // The block from `from`, up to the search's last byte.
  void Fill(uint32_t from, uint32_t last) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kSearchBlock, uint64_t{last} - from + 1));
    start = from;
    end = uint64_t{from} + n;
    whole = RangeHoldsAll(from, static_cast<uint32_t>(end - 1)) &&
            PeekTargetBlock(bytes.data(), from, static_cast<uint16_t>(n));
  }
};

uint32_t ReadUnitOfSize(uint32_t address, char size) {
  switch (size) {
    case 'W': return ReadTargetHalf(address);
    case 'D': return ReadTargetWord(address);
    default: return ReadTargetByte(address);
  }
}

}  // namespace

void ParseBehindCommandLetters(size_t n) {
  const size_t length = std::char_traits<char>::length(g_parse.ExecuteBuffer);
  g_parse.ParseCursor = g_parse.ExecuteBuffer + std::min(n, length);
}

void ReportOutsideMemory() {
  OutChar('\n');
  ReportCommandError(kMsgBusError);
}

int UnitSizeOf(char letter) {
  switch (letter) {
    case 'W': return 2;
    case 'D':
    case 'S': return 4;
    case 'L':
    case 'T':
    case 'Q': return 8;
    default: return 1;
  }
}

uint32_t SignExtend(uint32_t value, int size) {
  if (size >= 4) return value;
  const uint32_t sign = 1u << (8 * size - 1);
  return (value ^ sign) - sign;
}

uint64_t LoadTargetNumber(const uint8_t* bytes, int size) {
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v = v << 8 | bytes[g_memory.TargetByteOrder ? size - 1 - i : i];
  return v;
}

void StoreTargetNumber(uint8_t* bytes, int size, uint64_t value) {
  for (int i = 0; i < size; ++i, value >>= 8)
    bytes[g_memory.TargetByteOrder ? i : size - 1 - i] = static_cast<uint8_t>(value);
}

bool TransferFailed(int code) { return code != kPrbOk && code != kPrbWarning; }

bool RangeInMemory(uint32_t start, uint64_t end) {
  if (end <= 0xFFFFFFFF && CheckMemoryRange(start) && CheckMemoryRange(static_cast<uint32_t>(end))) return true;
  ReportOutsideMemory();
  return false;
}

bool MoveTargetMemory(uint32_t source, uint32_t destination, uint64_t count) {
  uint8_t piece[kMovePiece];
  const bool backwards = source < destination && destination <= uint64_t{source} + count - 1;
  for (uint64_t done = 0; done < count;) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kMovePiece, count - done));
    const uint64_t offset = backwards ? count - done - n : done;
    const uint32_t from = static_cast<uint32_t>(source + offset), to = static_cast<uint32_t>(destination + offset);
    if (TransferFailed(ReadTargetBlock(piece, from, static_cast<uint16_t>(n))) || g_parse.CommandErrorFlag) return false;
    if (TransferFailed(WriteTargetBlock(piece, to, static_cast<uint16_t>(n))) || g_parse.CommandErrorFlag) return false;
    done += n;
  }
  return true;
}

void MoveCommand() {
  if (RefusedWhileRunning()) return;
  uint32_t start = 0, end = 0, destination = 0;
  if (!ReadThreeAddresses(&start, &end, &destination)) return;
  g_memory.AccessErrorWord = 0;
  const uint64_t count = uint64_t{end} - start + 1;
  if (!RangeInMemory(start, end) || !RangeInMemory(destination, destination + count - 1)) return;
  FinishBlockWrite(MoveTargetMemory(start, destination, count));
}

void FillCommand() {
  char size = 'B';
  uint32_t start = 0, end = 0;
  ValueList list;
  if (!StartRangeCommand(&size, &start, &end, &list)) return;
  uint32_t values[kValueListMax];
  for (int i = 0; i < list.count; ++i) values[i] = static_cast<uint32_t>(list.values[i]);
  const int size_code = size == 'W' ? 1 : size == 'D' ? 2 : 0;
  const uint32_t pattern = static_cast<uint32_t>(list.count * UnitSizeOf(size));
  // The whole address space is one byte more than a count holds: the first piece ends on
  // a whole pattern, so that the second goes on in phase.
  const uint64_t count = uint64_t{end} - start + 1;
  const uint32_t first = count > 0xFFFFFFFF ? 0xFFFFFFFF - 0xFFFFFFFF % pattern : static_cast<uint32_t>(count);
  int failed = MemoryRouterFill(start, first, list.count, values, size_code);
  if (!failed && first < count)
    failed = MemoryRouterFill(start + first, static_cast<uint32_t>(count - first), list.count, values, size_code);
  FinishBlockWrite(!failed);
}

void SearchCommand() {
  char size = 'B';
  uint32_t start = 0, end = 0;
  ValueList list;
  if (!StartRangeCommand(&size, &start, &end, &list)) return;
  const int unit = UnitSizeOf(size);
  const uint32_t mask = unit == 4 ? 0xFFFFFFFF : (1u << (8 * unit)) - 1;
  const uint32_t length = static_cast<uint32_t>(list.count * unit);
  const uint32_t step = unit == 1 ? 1 : 2;
  // The values as they stand in memory: a position matches where its bytes are these.
  uint8_t pattern[kValueListMax * 4];
  for (int k = 0; k < list.count; ++k)
    StoreTargetNumber(pattern + k * unit, unit, static_cast<uint32_t>(list.values[k]) & mask);
  SearchWindow window;
  bool found = false;
  uint32_t checked = 0;
  for (uint64_t at = start; at + length - 1 <= end;) {
    if (at + length > window.end) window.Fill(static_cast<uint32_t>(at), end);
    bool match = true;
    if (window.whole) {
      // The positions before the next match are passed over at once; the key is looked at
      // as often as position by position would.
      if (const uint64_t next = window.NextMatch(at, step, pattern, length); next != at) {
        const uint64_t passed = (next - at) / step;
        for (uint64_t k = (checked % kSearchPositionsPerKeyCheck + passed) / kSearchPositionsPerKeyCheck; k > 0; --k)
          if (CheckBreakKey()) return;
        checked += static_cast<uint32_t>(passed);
        at = next;
        continue;
      }
    } else {
      for (int k = 0; k < list.count && match; ++k)
        match = ReadUnitOfSize(static_cast<uint32_t>(at + static_cast<uint64_t>(k) * unit), size) ==
                (static_cast<uint32_t>(list.values[k]) & mask);
      if (g_memory.AccessErrorWord) {
        ReportOutsideMemory();
        return;
      }
    }
    if (match) {
      found = true;
      PrintNewLineAddress(static_cast<uint32_t>(at));
      if (NextOutputLine()) return;
    }
    if (++checked % kSearchPositionsPerKeyCheck == 0 && CheckBreakKey()) return;
    at += step;
  }
  if (!found) ReportCommandError(kMsgNotFound);
}

void CompareCommand() {
  if (RefusedWhileRunning()) return;
  uint32_t start = 0, end = 0, other = 0;
  if (!ReadThreeAddresses(&start, &end, &other)) return;
  g_memory.AccessErrorWord = 0;
  if (!RangeInMemory(start, end)) return;
  ShowMessageId(kMsgCompareStart);
  const uint64_t count = uint64_t{end} - start + 1;
  uint8_t a[kComparePiece], b[kComparePiece];
  bool differ = false;
  for (uint64_t done = 0; done < count;) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kComparePiece, count - done));
    const uint32_t here = static_cast<uint32_t>(start + done), there = static_cast<uint32_t>(other + done);
    if (TransferFailed(ReadTargetBlock(a, here, static_cast<uint16_t>(n))) ||
        TransferFailed(ReadTargetBlock(b, there, static_cast<uint16_t>(n)))) {
      ClearCommandError();
      ReportOutsideMemory();
      return;
    }
    for (uint32_t i = 0; i < n; ++i) {
      if (a[i] == b[i]) continue;
      differ = true;
      PrintNewLineAddress(here + i);
      PrintMessage(" %02x  %02x  %08lx", {a[i], b[i], there + i});
      if (NextOutputLine()) return;
    }
    done += n;
  }
  ShowMessageId(differ ? kMsgCompareEnd : kMsgCompareOk);
}

}  // namespace zl
