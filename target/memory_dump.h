// The memory dump: the D command family, the dump line that the Command window, memory
// watches and the Memory window share, the Memory window's line builder, and the
// continuation that prints the next dump line when the Command window is scrolled down
// past its end.
//
// Unit sizes: "B" byte, "W" half word, "D" word, "S" single and "L" double precision
// float, "A" characters, and "T": a 64-bit integer (8 bytes in the target's order, shown
// as one number in the radix), the dump's own size for the built-in word DT; a MIPS32
// target has no 10-byte float for the letter to name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zl {

// Radix of the values: the offset of its formats in the format table (the Memory
// window's settings store the same numbers).
enum DumpRadix : uint8_t { kRadixHex = 0, kRadixDecimal = 3, kRadixOctal = 6 };

// Modes of DumpLine.
enum : int {
  kDumpCommand = 0,          // a D line in the Command window (starts a new line)
  kDumpWatch = 1,            // a memory watch line: no character column, float bytes left out
  kDumpWindow = 2,           // a Memory-window line
  kDumpWindowScrolled = 0x80 // + n: a Memory-window line scrolled sideways by n bytes
};

// How a dump line is laid out.
struct DumpLayout {
  uint8_t radix = kRadixHex;
  char size = 'B';  // B W D S L T A
  int units = 16;   // units per line
};

// Units per line without a count given, and the most a line may hold.
int DefaultDumpUnits(uint8_t radix, char size);
int MaxDumpUnits(char size);

struct DumpState {
  uint32_t NextDumpAddress = 0;   // where a D without a start continues; set by every dump
  DumpLayout layout;              // the last dump's layout; its radix stays for the next dump
  int16_t DumpContinuationMark = 0;  // set to ConsoleOutputOn by every dump; cleared at the
                                     // start of each line, by a typed character and at a stop
};
extern DumpState g_dump;

void ResetDumpState();

// One dump line at address; returns the address of the next line. With a built-in command
// running and the address outside the configured memory: a new line, message 108 and
// address - 1. The bytes come with one block read of the memory router (a running target
// is not held); while the connection is marked lost, or when the read fails, the values
// show as "????".
uint32_t DumpLine(uint32_t address, const DumpLayout& layout, int mode);

// The characters of bytes as the dump's character column: 0x20-0x7E and 0xA0-0xDF as
// themselves, a double-byte character as its pair, anything else as ".".
std::string CharacterColumnText(const uint8_t* bytes, size_t n);

// D, DB, DW, DD, DS, DL, DT (and DA, DQ by prefix):
//   D[size] [start] [,end] [,units per line] [,/H or ,/D or ,/O]
void DumpCommand();

// A memory watch's dump: [size] start [,units per line] [,/H or ,/D or ,/O] at ParseCursor
// (hex unless given; 1 unit per line, 32 for characters). False with message 0 reported.
bool ReadDumpWatchArguments(uint32_t* start, DumpLayout* layout);

// Line down at the end of the Command window's scroll-back: while the continuation mark
// is set, the next dump line goes above the prompt; false when no dump continues.
bool ContinueDump();
inline void ClearDumpContinuation() { g_dump.DumpContinuationMark = 0; }

// The Memory window's settings, read and completed by FormatMemoryLine.
struct MemoryViewSettings {
  uint32_t base = 0xBFC00000;  // address of line 0
  uint8_t radix = kRadixHex;
  int32_t units_per_line = 16; // 0 asks for the kind's default
  int32_t unit_size = 1;       // set by FormatMemoryLine
  int32_t unit_kind = 0;       // index into "BWDSLTA"
  int32_t unit_chars = 2;      // characters of one unit, set by FormatMemoryLine
  int32_t layout_state = 1;    // 2: only complete the settings (then 1); 1: complete, then
                               // format (then 0); 0: settled
};

// Line line_index of the Memory window into buffer (NUL-ended, cut to the console width);
// nothing while a message waits for the window side. Runs under an abort point of its own.
void FormatMemoryLine(char* buffer, size_t size, uint32_t line_index, MemoryViewSettings& settings,
                      int horizontal_offset);

}  // namespace zl
