/*
 * Turns target memory into text lines for the D command, for watches and for the Memory window.
 * DumpCommand, ContinueDump, DumpLine and FormatMemoryLine all end in PrintDumpLine, which reads
 * the bytes of one line through the memory router and prints address, units and characters as the
 * mode asks. g_dump keeps the last accepted layout and the next address, from which a later D or
 * ContinueDump goes on. ContinueDump and FormatMemoryLine arm a capture around the line to get it
 * as text instead of console output.
 */
#include "target/memory_dump.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/cp932.h"
#include "engine/keyboard.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/screen.h"
#include "engine/string_helpers.h"
#include "target/breakpoints.h"
#include "target/float_text.h"
#include "target/memory_commands.h"
#include "target/memory_layer.h"
#include "target/memory_router.h"
#include "target/probe_link.h"

namespace zl {

DumpState g_dump;

namespace {

constexpr int kMaxUnits = 32;
constexpr int kMaxCharacterUnits = 128;
constexpr int kLinesOffCommandPane = 8;  // a dump without an end into another pane
constexpr size_t kLineBytesMax = 256;    // 32 units of 8 bytes, 128 characters

// Integer value formats by radix offset + size index (byte, half, word), and their widths.
constexpr const char* kValueFormats[9] = {"%02lx ", "%04lx ", "%08lx ", "%4ld ", "%6ld ",
                                          "%11ld ", "%03lo ", "%06lo ", "%011lo "};
// The widths leave out the blank that ends each format. The radix constants step by three: an
// octal half-word is 6 + 1 = 7, "%06lo " with width 6.
constexpr int kValueChars[9] = {2, 4, 8, 4, 6, 11, 3, 6, 11};
// The 64-bit unit (T) by radix: hex, decimal, octal.
constexpr int kWideChars[3] = {16, 20, 22};
// Widths of the float units (single, double) as the Memory window lays them out: the sign's
// place and the text.
constexpr int kSingleChars = 14;
constexpr int kDoubleChars = 23;

// A letter's position is the unit_kind number of the Memory window's settings, so the order must
// not change.
constexpr char kUnitKinds[] = "BWDSLTA";

bool IsFloatSize(char size) { return size == 'S' || size == 'L'; }
int SizeIndex(char size) { return size == 'W' ? 1 : size == 'D' ? 2 : 0; }
// The radix indexes the tables above, so an unknown one becomes hex before it gets there.
uint8_t ValidRadix(uint8_t radix) {
  return radix == kRadixDecimal || radix == kRadixOctal ? radix : uint8_t{kRadixHex};
}

int UnitChars(uint8_t radix, char size) {
  switch (size) {
    case 'S': return kSingleChars;
    case 'L': return kDoubleChars;
    case 'A': return 1;
    case 'T': return kWideChars[radix / 3];
    default: return kValueChars[radix + SizeIndex(size)];
  }
}

void PrintValue(uint8_t radix, char size, const uint8_t* bytes) {
  const int n = UnitSizeOf(size);
  const uint64_t v = LoadTargetNumber(bytes, n);
  if (size == 'T') {
    // The longest text is octal: 22 digits, a blank and the terminator, 24 bytes.
    char text[32];
    if (radix == kRadixHex)
      std::snprintf(text, sizeof text, "%016" PRIX64 " ", v);
    else if (radix == kRadixDecimal)
      std::snprintf(text, sizeof text, "%20" PRId64 " ", static_cast<int64_t>(v));
    else
      std::snprintf(text, sizeof text, "%022" PRIo64 " ", v);
    OutString(text);
    return;
  }
  // Decimal shows signed values, so byte FF prints as -1. Hex and octal keep the upper bits zero,
  // which holds them to the unit's width.
  const uint32_t value = radix == kRadixDecimal ? SignExtend(static_cast<uint32_t>(v), n) : static_cast<uint32_t>(v);
  PrintMessage(kValueFormats[radix + SizeIndex(size)], {value});
}

// The bytes are first put together in the target's byte order and then taken as IEEE bits; a
// single is widened so that both sizes share one formatter.
std::string FloatText(char size, const uint8_t* bytes) {
  if (size == 'S') return FormatFloatText(FloatToDouble(static_cast<uint32_t>(LoadTargetNumber(bytes, 4))),
                                          kSinglePrecisionDigits);
  return FormatFloatText(std::bit_cast<double>(LoadTargetNumber(bytes, 8)), kDoublePrecisionDigits);
}

// Characters a line's values and character column take (behind the address column).
int LineWidth(const DumpLayout& l, int mode) {
  const int size = UnitSizeOf(l.size);
  if (l.size == 'A') return l.units;
  // An even count of units has one more blank in the middle of the line, as PrintDumpLine prints
  // it.
  const int middle = l.units % 2 == 0 ? 1 : 0;
  if (IsFloatSize(l.size)) {
    // Bytes, four blanks, the sign's place and the text.
    const int text = static_cast<int>(FormatFloatText(0, size == 4 ? kSinglePrecisionDigits : kDoublePrecisionDigits).size());
    // The text width is measured on a formatted zero, so this counts on float texts of one length.
    // Watch lines leave out the raw bytes.
    return l.units * ((mode == kDumpWatch ? 0 : 3 * size) + 5 + text) + (l.units - 1) + middle;
  }
  // Sixteen hex bytes take 16 * 3 + 1 = 49 characters; a blank and 16 characters of text make 66.
  const int values = l.units * (UnitChars(l.radix, l.size) + 1) + middle;
  return mode == kDumpWatch ? values : values + 1 + l.units * size;
}

// next is filled in even when read is false; DumpCommand and ContinueDump take it over only when
// read is true.
struct LineResult {
  uint32_t next;
  bool read;  // the line's bytes were read and shown
};

// A watch line ends with a blank and the name of the symbol that starts at its address.
void PrintWatchName(uint32_t address) {
  std::string name;
  if (!SymbolStartingAt(address, &name)) return;
  OutChar(' ');
  OutString(name);
}

LineResult PrintDumpLine(uint32_t address, const DumpLayout& requested, int mode, bool new_line) {
  DumpLayout l = requested;
  l.radix = ValidRadix(l.radix);
  // The clamp keeps count within kLineBytesMax whatever the caller asks for: 32 * 8 and 128 * 1
  // both fit the buffer.
  l.units = std::clamp(l.units, 1, MaxDumpUnits(l.size));
  const int size = UnitSizeOf(l.size);
  const uint32_t count = static_cast<uint32_t>(l.units * size);
  // In interpreter state 1 a start outside memory is refused before the address is printed. In
  // other states the line goes on, and a failed read shows as question marks.
  if (g_parse.InterpreterState == 1 && !CheckMemoryRange(address)) {
    ReportOutsideMemory();
    return {address - 1, false};
  }

  // The scrolled modes carry the offset in bytes above kDumpWindowScrolled, so that constant has
  // to stay the highest mode. An offset of 12 prints "C", one of 16 or more "*".
  if (mode >= kDumpWindowScrolled) {
    const int n = mode - kDumpWindowScrolled;
    PrintMessage("%08lx+", {address});
    OutChar(n >= 16 ? '*' : static_cast<uint8_t>("0123456789ABCDEF"[n]));
    OutChar(' ');
  } else {
    // ContinueDump asks for no new line, because it inserts the captured text as a line itself.
    if (mode == kDumpCommand && new_line) OutChar('\n');
    PrintAddress(address);
    OutChar(' ');
    if (mode == kDumpWindow) OutChar(' ');
  }

  // A D line or a Memory window's line may run past the end of memory: it shows the bytes
  // that exist (ranges that follow one another are one) and leaves the rest blank.
  uint32_t readable = count;
  uint32_t range_start = 0, range_end = 0;
  if (mode != kDumpWatch && g_memory.MemoryRangeCount != 0 && FindAddressRange(address, &range_start, &range_end)) {
    // Ranges are joined while the line still runs past the end and the next range starts directly
    // behind. The test for 0xFFFFFFFF keeps range_end + 1 from wrapping to 0, and next_end >
    // range_end makes each round advance.
    for (uint32_t next_start = 0, next_end = 0; range_end - address < count - 1 && range_end != 0xFFFFFFFF &&
                                                FindAddressRange(range_end + 1, &next_start, &next_end) &&
                                                next_end > range_end;)
      range_end = next_end;
    // Distances are compared instead of end addresses, which could overflow. For 16 bytes at 1FF8
    // in a range ending at 1FFF, 7 is less than 15 and 8 bytes are readable.
    if (range_end - address < count - 1) readable = range_end - address + 1;
  }

  uint8_t bytes[kLineBytesMax];
  std::memset(bytes, 0xFF, sizeof bytes);
  const int code = MemoryRouterReadBlock(bytes, address, static_cast<uint16_t>(readable));
  if (g_probe.LostConnectionMark) {
    std::string marks = "????";
    // The marks are padded to the line's width; the maximum keeps all four when the line is
    // narrower, such as a single character.
    marks.resize(std::max<size_t>(marks.size(), static_cast<size_t>(LineWidth(l, mode))), ' ');
    OutString(marks);
    return {address + count, false};
  }
  if (TransferFailed(code)) {
    OutString("????");
    return {address + count, false};
  }

  if (l.size != 'A') {
    for (int u = 0; u < l.units; ++u) {
      const uint8_t* unit = bytes + u * size;
      // A unit that is not wholly readable is left blank: with 6 readable bytes and size 4, the
      // second unit ends at 8 and is skipped. The character column still shows all 6 bytes.
      if (static_cast<uint32_t>((u + 1) * size) > readable) {
        const int width = IsFloatSize(l.size) ? LineWidth({l.radix, l.size, 1}, mode) : UnitChars(l.radix, l.size) + 1;
        OutString(std::string(static_cast<size_t>(width), ' '));
      } else if (IsFloatSize(l.size)) {
        if (mode != kDumpWatch)
          for (int i = 0; i < size; ++i) PrintMessage("%02x ", {unit[i]});
        PrintAlignedNumber(FloatText(l.size, unit).c_str());
        if (u + 1 < l.units) OutChar(' ');  // the next unit's bytes do not run into the value
      } else {
        PrintValue(l.radix, l.size, unit);
      }
      if (l.units % 2 == 0 && u == l.units / 2 - 1) OutChar(' ');
    }
    // Float lines have no character column in any mode, and watch lines have one just for size A,
    // which passes this block by.
    if (IsFloatSize(l.size) || mode == kDumpWatch) {
      if (mode == kDumpWatch) PrintWatchName(address);
      return {address + count, true};
    }
    OutChar(' ');
  }
  OutString(CharacterColumnText(bytes, readable));
  if (mode == kDumpWatch) PrintWatchName(address);
  return {address + count, true};
}

// The size letter directly at ParseCursor: "A" first, then "T", then the size reader
// (which gives "B" without a letter it takes; "Q" dumps bytes).
char ReadDumpSize() {
  // No blank is skipped before A or T, so in "D A000" the A begins the address.
  char*& p = g_parse.ParseCursor;
  const char c = UpperAscii(*p);
  if (c == 'A' || c == 'T') {
    ++p;
    return c;
  }
  const char size = static_cast<char>(ParseSizeLetter());
  return size == 'Q' ? 'B' : size;
}

// ",/H", ",/D" or ",/O" with the cursor on the "/": the radix, the cursor behind it.
bool ReadRadixField(uint8_t* radix) {
  char*& p = g_parse.ParseCursor;
  const char letter = UpperAscii(p[1]);
  const char after = p[2];
  if (after != '\0' && after != ',' && static_cast<uint8_t>(after) > ' ') return false;
  switch (letter) {
    case 'H': *radix = kRadixHex; break;
    case 'D': *radix = kRadixDecimal; break;
    case 'O': *radix = kRadixOctal; break;
    default: return false;
  }
  p += 2;
  return true;
}

// The flags tell a field left out from a given zero; DumpArgumentsMessage also needs has_units to
// choose its message.
struct DumpArguments {
  bool has_start = false, has_end = false, has_units = false;
  uint32_t start = 0, end = 0;
  DumpLayout layout;
};

// [size] [start] then comma fields: the end (not in watch mode), the units, the radix last.
// Without a start, start is the one given.
bool ReadDumpArguments(bool watch, uint8_t radix, uint32_t start, DumpArguments* a) {
  char*& p = g_parse.ParseCursor;
  a->start = start;
  a->layout.size = ReadDumpSize();
  a->layout.radix = radix;
  const char first = *SkipBlanks();
  if (first != '\0' && first != ',') {
    a->start = ArgAddress();
    a->has_start = true;
  }
  bool radix_given = false;
  // field counts the commas' places: 0 is the end, 1 the units, and a watch begins at 1. An empty
  // field still counts, so "1000,,4" sets 4 units and no end. The radix does not count, but
  // nothing may follow it.
  for (int field = watch ? 1 : 0; !g_parse.CommandErrorFlag;) {
    if (*SkipBlanks() == '\0') break;
    if (*p != ',' || radix_given) return false;
    ++p;
    const char c = *SkipBlanks();
    if (c == '/') {
      if (!ReadRadixField(&a->layout.radix)) return false;
      radix_given = true;
      continue;
    }
    if (c != ',' && c != '\0') {
      if (field > 1) return false;
      const uint32_t value = ArgValue();
      if (field == 0) {
        a->end = value;
        a->has_end = true;
      } else {
        // The limit keeps a huge count from turning negative in the cast; the check against
        // MaxDumpUnits then refuses it.
        a->layout.units = static_cast<int>(std::min<uint32_t>(value, 0x7FFFFFFF));
        a->has_units = true;
      }
    }
    ++field;
  }
  if (g_parse.CommandErrorFlag) return false;
  // The default depends on size and radix, so it is chosen after the radix field has been read.
  if (!a->has_units) a->layout.units = watch ? (a->layout.size == 'A' ? 32 : 1) : DefaultDumpUnits(a->layout.radix, a->layout.size);
  if (a->layout.units < 1 || a->layout.units > MaxDumpUnits(a->layout.size)) return false;
  if (a->has_end && a->end < a->start) return false;
  return true;
}

// The message of arguments ReadDumpArguments refused: a count of units that no line
// holds is wrong data, anything else a wrong address.
int DumpArgumentsMessage(const DumpArguments& a) {
  // This works on what the parser had filled in when it stopped: an error before the units leaves
  // has_units false and counts as a wrong address.
  const bool bad_count = a.has_units && (a.layout.units < 1 || a.layout.units > MaxDumpUnits(a.layout.size));
  return bad_count ? kMsgBadData : kMsgBadAddress;
}

}  // namespace

void ResetDumpState() { g_dump = DumpState{}; }

int DefaultDumpUnits(uint8_t radix, char size) {
  switch (size) {
    case 'S':
    case 'L': return 1;
    case 'A': return 32;
    case 'T': return 2;
    case 'W': return ValidRadix(radix) == kRadixHex ? 8 : 4;
    case 'D': return 4;
    default: return ValidRadix(radix) == kRadixHex ? 16 : 8;
  }
}

int MaxDumpUnits(char size) { return size == 'A' ? kMaxCharacterUnits : kMaxUnits; }

// The caller does not learn whether the line was read; after a failed read the result still points
// behind the line.
uint32_t DumpLine(uint32_t address, const DumpLayout& layout, int mode) {
  return PrintDumpLine(address, layout, mode, true).next;
}

std::string CharacterColumnText(const uint8_t* bytes, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    // A double-byte character is copied whole, and a lead byte at the end of the data becomes a
    // dot. Each byte gives exactly one output byte, so the column keeps its width.
    if (IsLeadByte(b) && i + 1 < n && IsTrailByte(bytes[i + 1])) {
      out += static_cast<char>(b);
      out += static_cast<char>(bytes[++i]);
    } else {
      out += (b >= 0x20 && b <= 0x7E) || (b >= 0xA0 && b <= 0xDF) ? static_cast<char>(b) : '.';
    }
  }
  return out;
}

void DumpCommand() {
  ParseBehindCommandLetters(1);
  DumpArguments a;
  // Parsing fills a local, so a refused command leaves the dump state as it was. The radix carries
  // over from the last D, the size does not.
  if (!ReadDumpArguments(false, g_dump.layout.radix, g_dump.NextDumpAddress, &a)) {
    ReportCommandError(DumpArgumentsMessage(a));
    return;
  }
  DumpState& d = g_dump;
  d.layout = a.layout;
  d.DumpContinuationMark = g_output.ConsoleOutputOn;
  g_memory.AccessErrorWord = 0;
  const uint64_t start = a.start;
  const uint64_t line_bytes = static_cast<uint64_t>(a.layout.units) * UnitSizeOf(a.layout.size);
  // Without an end, the Command pane gets one line, which ContinueDump can extend. Another pane
  // gets eight: 16-byte lines from 1000 run to 107F.
  const uint64_t end = a.has_end ? a.end
                                 : start + line_bytes * (g_screen.CurrentPane == kCommandPane ? 1 : kLinesOffCommandPane) - 1;
  d.NextDumpAddress = static_cast<uint32_t>(start);
  // The end limits where lines start, so the last line is printed whole. The 64-bit address ends
  // the loop at the top of the address space instead of wrapping to 0.
  for (uint64_t at = start; at <= end && at <= 0xFFFFFFFF; at += line_bytes) {
    const LineResult line = PrintDumpLine(static_cast<uint32_t>(at), a.layout, kDumpCommand, true);
    if (!line.read) {
      // A failed line stops the continuation, and NextDumpAddress stays on that line. A break by
      // key leaves the mark set, so the dump can go on.
      d.DumpContinuationMark = 0;
      return;
    }
    d.NextDumpAddress = line.next;
    if (CheckBreakKey()) break;
  }
}

bool ReadDumpWatchArguments(uint32_t* start, DumpLayout* layout) {
  DumpArguments a;
  // A watch needs a start of its own and defaults to hex, independent of the last D.
  if (!ReadDumpArguments(true, kRadixHex, 0, &a) || !a.has_start) {
    ReportCommandError(DumpArgumentsMessage(a));
    return false;
  }
  *start = a.start;
  *layout = a.layout;
  return true;
}

bool ContinueDump() {
  if (!g_dump.DumpContinuationMark) return false;
  char line[kScreenCols + 1];
  // The destructor drops the capture on every way out, also when an exception leaves the dump
  // line. On the normal path it runs after EndCapture.
  struct Capture {
    ~Capture() { DropCapture(); }
  } capture;
  ArmCapture(line, sizeof line);
  const LineResult r = PrintDumpLine(g_dump.NextDumpAddress, g_dump.layout, kDumpCommand, false);
  EndCapture();
  InsertLineAboveInput(line);
  // The line is inserted even when its read failed, but then it is the last one.
  if (r.read)
    g_dump.NextDumpAddress = r.next;
  else
    ClearDumpContinuation();
  return true;
}

// A non-zero layout_state makes the call work out the sizes anew. State 2 does just that and
// returns with no text and state 1; state 1 formats a line as well and falls to 0. In state 0 the
// stored sizes are used as they stand, so a change of unit kind or radix needs the state set
// again.
void FormatMemoryLine(char* buffer, size_t size, uint32_t line_index, MemoryViewSettings& s,
                      int horizontal_offset) {
  if (buffer && size) buffer[0] = '\0';
  // While a message is pending the line stays empty and the layout state is kept for a later call.
  if (g_output.pending_message) return;
  SavedCommandError keep_error;
  s.radix = ValidRadix(s.radix);
  s.unit_kind = std::clamp(s.unit_kind, 0, 6);
  const char letter = kUnitKinds[s.unit_kind];
  if (s.layout_state != 0) {
    s.unit_size = UnitSizeOf(letter);
    s.unit_chars = UnitChars(s.radix, letter);
    if (IsFloatSize(letter)) s.units_per_line = 1;
    // A count of 0 or less asks for the default; floats were already set to one unit per line.
    if (s.units_per_line <= 0) s.units_per_line = DefaultDumpUnits(s.radix, letter);
    s.units_per_line = std::min(s.units_per_line, MaxDumpUnits(letter));
    if (s.layout_state == 2) {
      s.layout_state = 1;
      return;
    }
    s.layout_state = 0;
  }
  if (!buffer || !size) return;
  const uint16_t line_size = static_cast<uint16_t>(s.units_per_line * s.unit_size);
  const uint32_t address = s.base + line_index * line_size;
  const DumpLayout layout{s.radix, letter, s.units_per_line};
  // The offset is given in units and passed on in bytes: 3 units of 4 bytes give 12.
  const int mode = horizontal_offset ? kDumpWindowScrolled + horizontal_offset * s.unit_size : kDumpWindow;
  PushViewport(7, 0);
  ArmCapture(buffer, size);
  // Ending the capture and the second PushViewport stand outside the abortable part, so an abort
  // in the line does not cut them off.
  RunAbortable([&] { DumpLine(address, layout, mode); });
  EndCapture();
  PushViewport(0, 1);
}

}  // namespace zl
