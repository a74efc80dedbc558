/*
 * Changes target memory unit by unit and shows values in several forms. EnterCommand settles size
 * and address, then either writes the values behind a comma through WriteValueList or starts
 * WalkUnits, which shows a unit, reads a line and hands any values in it to the same
 * WriteValueList. Values travel as 64-bit images from ParseValueList to WriteUnit. Parser errors
 * arrive in g_parse.CommandErrorFlag and memory errors in g_memory.AccessErrorWord, so the word is
 * cleared before an access and both are tested after it.
 */
#include "target/memory_enter.h"

#include <bit>
#include <string>
#include <string_view>

#include "engine/args.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/string_helpers.h"
#include "target/float_text.h"
#include "target/memory_commands.h"
#include "target/memory_dump.h"
#include "target/memory_layer.h"

namespace zl {

EnterState g_enter;

namespace {

// The interactive walk's header and unit line per size; input goes under "data".
struct EnterFormat {
  char size;
  const char* header;
  const char* unit;  // B W D: characters, octal, signed decimal, hex
};
constexpr EnterFormat kEnterFormats[] = {
    // size  header                                              unit
    {'B', "asc oct  dec hex data", "'%1s' %03lo %4ld %02lx"},
    {'W', " asc   oct    dec  hex   data", "'%2s' %06lo %6ld %04lx"},
    {'D', "  asc      oct         dec       hex       data", "'%4s' %011lo %11ld %08lx"},
    {'S', "       float            data", nullptr},
    {'L', "             float                data", nullptr},
};

const EnterFormat& FormatOf(char size) {
  for (const EnterFormat& f : kEnterFormats)
    if (f.size == size) return f;
  // A size without a row of its own is shown with the byte format.
  return kEnterFormats[0];
}

// The unit at address as the walk shows it (the access error word tells a failed read).
std::string UnitText(uint32_t address, char size) {
  switch (size) {
    case 'S':
    case 'L': {
      const std::string text = size == 'S'
                                   ? FormatFloatText(FloatToDouble(ReadTargetWord(address)), kSinglePrecisionDigits)
                                   : FormatFloatText(ReadTargetDouble(address), kDoublePrecisionDigits);
      return (text[0] == '-' ? "" : " ") + text;  // the sign's place
    }
    default: {
      const int n = UnitSizeOf(size);
      const uint32_t value = size == 'W' ? ReadTargetHalf(address) : size == 'D' ? ReadTargetWord(address)
                                                                                    : ReadTargetByte(address);
      uint8_t bytes[4];
      StoreTargetNumber(bytes, n, value);  // back into address order
      // The arguments follow the four conversions of the unit string. A byte 0xFF shows as octal
      // 377, decimal -1 and hex ff, because only the decimal column gets the sign-extended value.
      return FormatToString(FormatOf(size).unit,
                            {CharacterColumnText(bytes, static_cast<size_t>(n)), value, SignExtend(value, n), value});
    }
  }
}

// A single-precision value arrives as its 32-bit image and so shares the word write with D, while
// L has its image turned back into a double.
void WriteUnit(uint32_t address, char size, uint64_t value) {
  switch (size) {
    case 'B': WriteTargetByteVerified(address, static_cast<uint8_t>(value)); break;
    case 'W': WriteTargetHalfVerified(address, static_cast<uint16_t>(value)); break;
    case 'L': WriteTargetDouble(address, std::bit_cast<double>(value)); break;
    default: WriteTargetWordVerified(address, static_cast<uint32_t>(value)); break;
  }
}

// The interactive walk from address.
void WalkUnits(uint32_t address, char size) {
  const EnterFormat& format = FormatOf(size);
  // Input starts under the word "data". For B that is column 17, while the unit text takes 15
  // characters and is padded up to it.
  const size_t data_column = std::string_view(format.header).find("data");
  const uint32_t unit = static_cast<uint32_t>(UnitSizeOf(size));
  OutString("\naddress  ");
  OutString(format.header);
  for (;;) {
    g_memory.AccessErrorWord = 0;
    PrintNewLineAddress(address);
    std::string text = UnitText(address, size);
    if (g_memory.AccessErrorWord) {
      ReportOutsideMemory();
      return;
    }
    // Set before the input is read, since the walk may end at any prompt. A unit that could not be
    // read has already returned above and leaves the old address in place.
    g_enter.NextEnterAddress = address + unit;
    text.resize(std::max(text.size() + 1, data_column), ' ');
    OutString(text);
    if (!ReadCommandLine()) return;
    const std::string line = g_exec.CurrentLine;
    const size_t first = line.find_first_not_of(" \t");
    const std::string_view entry = first == std::string::npos ? std::string_view() : std::string_view(line).substr(first);
    if (entry.empty()) {
      address += unit;
    } else if (entry == ".") {
      return;
    } else if (entry == "-") {
      // Unsigned arithmetic wraps here: one byte back from 0 is 0xFFFFFFFF, and the read at the
      // top of the loop decides whether that address is usable.
      address -= unit;
    } else if (entry[0] == '/') {
      SetParseText(std::string(entry.substr(1)).c_str());
      const uint32_t to = ArgAddress();
      // Anything left behind the address makes the whole entry bad, and the walk ends.
      if (g_parse.CommandErrorFlag || *SkipBlanks()) {
        ClearCommandError();
        ReportCommandError(kMsgBadAddress);
        return;
      }
      address = to;
    } else {
      SetParseText(std::string(entry).c_str());
      // The walk goes on behind the last unit written, so three half words entered at 0x100 lead
      // to 0x106.
      address = WriteValueList(address, size);
      if (g_parse.CommandErrorFlag) return;
    }
  }
}

// H: one line of the value listing.
void PrintValueLine(const char* label, uint32_t value) {
  // The bytes are taken from the highest down, independent of the target's byte order, so
  // 0x41424344 shows as 'ABCD'.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  PrintMessage("\n%4s  %011lo  %11ld  %08lx  '%4s'  %s",
               {label, value, value, value, CharacterColumnText(bytes, 4),
                FormatFloatText(FloatToDouble(value), kSinglePrecisionDigits)});
}

}  // namespace

void ResetEnterState() { g_enter = EnterState{}; }

int ParseValueList(char size, ValueList* list) {
  list->count = 0;
  if (g_parse.CommandErrorFlag) return 0;
  // A reference, not a copy: the argument parsers move the same cursor, and the tests of *p below
  // must see where they stopped.
  char*& p = g_parse.ParseCursor;
  SkipBlanks();
  if (size == 'B' && *p == '\'') {
    for (++p; *p && *p != '\''; ++p) {
      // Stopping here leaves the cursor on the 17th character, so the closing-quote test below
      // fails. With exactly 16 characters the cursor is already on the quote and the loop ends
      // normally.
      if (list->count == kQuotedTextMax) break;
      list->values[list->count++] = static_cast<uint8_t>(*p);
    }
    // Unclosed, longer than 16 characters, or followed by more than the list's end: refused
    // rather than cut short.
    if (*p != '\'') {
      NoteCommandError();
      return list->count;
    }
    ++p;
    const char behind = *SkipBlanks();
    if (behind != '\0' && behind != '/') NoteCommandError();
    return list->count;
  }
  for (;;) {
    const char c = *SkipBlanks();
    if (c == '\0' || c == '/') break;
    // Tested only once another value is seen to follow, so a list of 16 passes and the 17th sets
    // the error.
    if (list->count == kValueListMax) {
      NoteCommandError();
      break;
    }
    uint64_t value = 0;
    if (size == 'S' || size == 'L') {
      const double d = ParseFloatArgument(nullptr);
      // Both sizes store bit patterns: 1.0 becomes 0x3F800000 for S and 0x3FF0000000000000 for L.
      value = size == 'S' ? DoubleToFloat(d) : std::bit_cast<uint64_t>(d);
    } else {
      value = ArgValue();
    }
    if (g_parse.CommandErrorFlag) break;
    list->values[list->count++] = value;
    // The test keeps the cursor on the terminating NUL when the last value ends the line.
    if (*p) ++p;  // the separator
  }
  return list->count;
}

uint32_t WriteValueList(uint32_t address, char size) {
  ValueList list;
  ParseValueList(size, &list);
  // The whole list is parsed before the first write, so a bad value anywhere in it leaves memory
  // unchanged.
  if (g_parse.CommandErrorFlag) {
    ClearCommandError();
    ReportCommandError(kMsgBadData);
    return address;
  }
  g_memory.AccessErrorWord = 0;
  const uint32_t unit = static_cast<uint32_t>(UnitSizeOf(size));
  int written = 0;
  for (; written < list.count; ++written) {
    WriteUnit(address, size, list.values[written]);
    // An access error and a verify mismatch come back through different variables, which decides
    // the message. In both cases address still names the failing unit, and the units before it
    // stay written.
    if (g_memory.AccessErrorWord) {
      ReportOutsideMemory();
      break;
    }
    if (g_parse.CommandErrorFlag) {
      ClearCommandError();
      ReportCommandError(kMsgVerifyError);
      break;
    }
    address += unit;
  }
  // Asked for even when a later unit failed, since the earlier ones have changed memory.
  if (written && g_exec.MacroNesting == 0) RequestRefresh();
  return address;
}

void EnterCommand() {
  ParseBehindCommandLetters(1);
  char*& p = g_parse.ParseCursor;
  const bool wide = UpperAscii(*p) == 'T';
  const char size = static_cast<char>(ParseSizeLetter());
  if (wide || size == 'Q') {
    ReportCommandError(kMsgBadAddress);
    return;
  }
  uint32_t address = g_enter.NextEnterAddress;
  const char c = *SkipBlanks();
  // The address may be left out before a comma: values then go to NextEnterAddress.
  if (c != '\0' && c != ',') address = ArgAddress();
  const char behind = *SkipBlanks();
  if (g_parse.CommandErrorFlag || (behind != '\0' && behind != ',')) {
    ClearCommandError();
    ReportCommandError(kMsgBadAddress);
    return;
  }
  g_memory.AccessErrorWord = 0;
  if (!CheckMemoryRange(address)) {
    ReportOutsideMemory();
    return;
  }
  if (behind == ',') {
    ++p;
    // After a bad list this is the address just given, as WriteValueList returns it unchanged.
    g_enter.NextEnterAddress = WriteValueList(address, size);
    return;
  }
  WalkUnits(address, size);
}

void ValueCommand() {
  const uint32_t a = ArgValue();
  uint32_t b = 0;
  const bool two = *SkipBlanks() == ',';
  if (two) b = NextArgValue();
  if (g_parse.CommandErrorFlag || *SkipBlanks() != '\0') {
    ClearCommandError();
    ReportCommandError(kMsgBadData);
    return;
  }
  PrintMessage("\n          oct           dec       hex      asc      float");
  if (!two) {
    PrintValueLine("    ", a);
    return;
  }
  // Sum and difference are 32-bit and wrap: 1 and 2 give ffffffff as the difference.
  PrintValueLine(" + :", a + b);
  PrintValueLine(" - :", a - b);
  // The first value is the upper half of the double: 0x3FF00000 and 0 give 1.0.
  PrintMessage("\ndouble: %s",
               {FormatFloatText(std::bit_cast<double>(uint64_t{a} << 32 | b), kDoublePrecisionDigits)});
}

}  // namespace zl
