/*
 * Parses a port command at g_parse.ParseCursor into size, address and options, then moves units
 * through ReadIo or WriteIo. Each command parses its whole line before the first access, so a
 * refused line touches no register. Parse problems end in one message, bad address or bad data,
 * after the parser's own error is cleared. A failed transfer ends the command at once, also in the
 * repeating forms, which otherwise run until a key is pressed.
 */
#include "target/io_ports.h"

#include <string>

#include "engine/args.h"
#include "engine/dispatch.h"
#include "engine/host_files.h"
#include "engine/keyboard.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/string_helpers.h"
#include "probe/prb_layout.h"
#include "target/memory_commands.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"
#include "target/run_control.h"

namespace zl {

namespace {

// The size letter behind PI or PO and the address, aligned to the size. False with
// message 0 reported.
bool ReadPortAddress(int* size, uint32_t* address) {
  ParseBehindCommandLetters(2);
  const char letter = static_cast<char>(ParseSizeLetter());
  *size = UnitSizeOf(letter);
  *address = ArgAddress();
  // A port takes an aligned unit: PIW 1001 is refused, as 0x1001 % 2 is 1. The sizes L and S are
  // refused as well.
  if (letter == 'L' || letter == 'S' || g_parse.CommandErrorFlag || *address % static_cast<uint32_t>(*size) != 0) {
    ClearCommandError();
    ReportCommandError(kMsgBadAddress);
    return false;
  }
  return true;
}

// ",/X" with the cursor on the comma: the option letter (upper case), the cursor behind it;
// 0 when no option stands there.
char TakeOption() {
  char*& p = g_parse.ParseCursor;
  SkipBlanks();
  // The cursor stays on the comma here, so the caller can still read the field as an address or
  // refuse it.
  if (p[0] != ',' || p[1] != '/') return 0;
  const char letter = UpperAscii(p[2]);
  const char after = p[3];
  // An option is a single letter: ",/CS" is not taken as C.
  if (after != '\0' && after != ',' && static_cast<uint8_t>(after) > ' ') return 0;
  p += 3;
  return letter;
}

// The bits of a value in groups of four, most significant first.
std::string BitText(uint64_t value, int size) {
  std::string out;
  for (int bit = 8 * size - 1; bit >= 0; --bit) {
    out += (value >> bit) & 1 ? '1' : '0';
    // Bit 0 gets no blank behind it: 0xA5 in one byte gives "1010 0101".
    if (bit % 4 == 0 && bit) out += ' ';
  }
  return out;
}

// The gaps differ by size so that the bits of sizes 1, 2 and 4 start in column 22, under the
// heading PortInCommand prints. Size 8 is printed as two 32-bit halves.
void PrintPortRow(uint32_t address, int size, uint64_t v) {
  const std::string bits = BitText(v, size);
  switch (size) {
    case 1: PrintMessage("%08lx    %02x        %s", {address, static_cast<uint32_t>(v), bits}); break;
    case 2: PrintMessage("%08lx   %04x       %s", {address, static_cast<uint32_t>(v), bits}); break;
    case 4: PrintMessage("%08lx   %08lx   %s", {address, static_cast<uint32_t>(v), bits}); break;
    default:
      PrintMessage("%08lx   %08lx %08lx   %s",
                   {address, static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v), bits});
  }
}

// Q values: 1 to 16 hex digits.
bool ReadWideValue(uint64_t* value) {
  char*& p = g_parse.ParseCursor;
  SkipBlanks();
  int digits = 0;
  uint64_t v = 0;
  for (;; ++p, ++digits) {
    const char c = UpperAscii(*p);
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) break;
    // A 17th digit is refused before the shift, so no digit is pushed out of the 64 bits; leading
    // zeros count too.
    if (digits == 16) return false;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  const char after = *p;
  if (digits == 0 || (after != '\0' && after != ',' && static_cast<uint8_t>(after) > ' ')) return false;
  *value = v;
  return true;
}

}  // namespace

// The value is stored even when the read fails, so callers test the code before they use it.
int32_t ReadIo(uint32_t address, int size, uint64_t* value) {
  uint8_t bytes[8] = {};
  const PrbAccessSpec spec = PrbMakeSpec(static_cast<uint16_t>(size), address);
  uint32_t count = static_cast<uint32_t>(size);
  const int32_t code = CheckProbeResult(CallPrbReadMemory(g_probe.ProbeHandle, spec.data(), &count, bytes));
  *value = LoadTargetNumber(bytes, size);
  return code;
}

// The low size bytes of value are written and higher bits are dropped: 0x1234 with size 1 writes
// 34.
int32_t WriteIo(uint32_t address, int size, uint64_t value) {
  uint8_t bytes[8];
  StoreTargetNumber(bytes, size, value);
  const PrbAccessSpec spec = PrbMakeSpec(static_cast<uint16_t>(size), address);
  uint32_t count = static_cast<uint32_t>(size);
  return CheckProbeResult(CallPrbWriteMemory(g_probe.ProbeHandle, spec.data(), &count, bytes));
}

void PortInCommand() {
  if (RefusedWhileRunning()) return;
  int size = 1;
  uint32_t address = 0;
  if (!ReadPortAddress(&size, &address)) return;
  bool continuous = false, separate_lines = false, has_end = false, bad = false;
  uint32_t end = address;
  // End and options may come in either order. TakeOption returns 0 for a field that is no option,
  // and the first such field is the end address.
  while (!bad && !g_parse.CommandErrorFlag && *SkipBlanks() == ',') {
    const char option = TakeOption();
    if (option == 'C') {
      continuous = true;
    } else if (option == 'S') {
      separate_lines = true;
    } else if (option == 0 && !has_end) {
      end = NextArgAddress();
      has_end = true;
    } else {
      bad = true;
    }
  }
  // /C repeats one address, so it excludes an end. /S without /C is accepted and changes nothing.
  if (bad || g_parse.CommandErrorFlag || *SkipBlanks() != '\0' || end < address || (continuous && has_end)) {
    ClearCommandError();
    ReportCommandError(kMsgBadAddress);
    return;
  }
  OutChar('\n');
  OutString(size == 8 ? "address  : data              : bit data\n" : "address  : data     : bit data\n");
  uint64_t value = 0;
  if (continuous) {
    for (bool first = true;; first = false) {
      if (TransferFailed(ReadIo(address, size, &value))) return;
      // Rows of one size are equally long, so after '\r' a reading covers the one before it
      // completely.
      if (!first) OutChar(separate_lines ? '\n' : '\r');
      PrintPortRow(address, size, value);
      if (PollKey()) return;
    }
  }
  // The 64-bit counter lets a range that ends at 0xFFFFFFFF finish. A unit that starts within the
  // range is read whole: PID 1000,1005 reads 1000 and 1004.
  for (uint64_t at = address; at <= end; at += static_cast<uint64_t>(size)) {
    if (TransferFailed(ReadIo(static_cast<uint32_t>(at), size, &value))) return;
    if (at != address) OutChar('\n');
    PrintPortRow(static_cast<uint32_t>(at), size, value);
    if (CheckBreakKey()) return;
  }
}

void PortOutCommand() {
  if (RefusedWhileRunning()) return;
  int size = 1;
  uint32_t address = 0;
  if (!ReadPortAddress(&size, &address)) return;
  uint64_t value = 0;
  bool good = *SkipBlanks() == ',';
  if (good) {
    ++g_parse.ParseCursor;
    if (size == 8)
      good = ReadWideValue(&value);
    else
      value = ArgValue();
  }
  const char option = good && !g_parse.CommandErrorFlag ? TakeOption() : 0;
  const bool continuous = option == 'C';
  uint32_t interval = 0;
  if (continuous && *SkipBlanks() == ',') {
    ++g_parse.ParseCursor;
    interval = ArgDecimal();
  }
  // What TakeOption did not take still stands at the cursor and is refused here, as is an option
  // other than C.
  if (!good || (option && !continuous) || g_parse.CommandErrorFlag || *SkipBlanks() != '\0') {
    ClearCommandError();
    ReportCommandError(kMsgBadData);
    return;
  }
  for (;;) {
    // The value is written once before a key is looked at; without /C the command ends here.
    if (TransferFailed(WriteIo(address, size, value)) || !continuous || PollKey()) return;
    // The wait is cut into single milliseconds so that a key ends even a long interval promptly.
    // With interval 0 the check above is the one that stops the loop.
    for (uint32_t ms = 0; ms < interval; ++ms) {
      SleepMilliseconds(1);
      if (PollKey()) return;
    }
  }
}

}  // namespace zl
