// Target memory as every subsystem reads and writes it: the eight access functions, the
// range check against the configured memory ranges, the target's byte order, the
// 16-byte read cache used while the target runs, the verified writes, and the probe's
// memory primitives. The single-unit functions check the range and hand the access to
// the memory router (flash buffer or probe); block transfers leave the range check to
// their callers.
//
// Values cross this layer as the target's numbers: bytes in address order are read as a
// little-endian number and byte-swapped for a big-endian target.
#pragma once

#include <cstdint>

namespace zl {

constexpr int kMemoryRangePairs = 20;
constexpr int kMemoryRangeWords = 2 * kMemoryRangePairs;
constexpr int kReadCacheBytes = 16;
constexpr uint32_t kReadCacheEmpty = 0xFFFFFFFF;

// Access error word values; any nonzero value is reported as message 108.
enum : int16_t {
  kAccessProbeError = 1,   // a single-unit probe access failed
  kAccessOutOfRange = 3,   // the address lies outside every configured range
};

// Block transfer results besides 0 and the router's codes.
constexpr int kBlockNotRead = -1;  // window side, target running: 0xFF bytes, no access
constexpr int kBlockShort = -2;    // the probe moved fewer bytes than asked: the transfer failed

struct MemoryState {
  // The configured ranges: pairs (start, end), both inclusive. Words in use:
  // MemoryRangeCount; none in use means every address is valid. The configuration file
  // and MAP fill it; before a file is read pair 0 is (0, 0xFFFFFFFF) with the count 0.
  uint32_t MemoryRangeTable[kMemoryRangeWords] = {0, 0xFFFFFFFF};
  int32_t MemoryRangeCount = 0;
  int16_t AccessErrorWord = 0;   // kAccess...; commands clear it before they start
  int16_t TargetByteOrder = 1;   // 1 little-endian, 0 big-endian; set by target initialisation
  uint8_t ReadCache[kReadCacheBytes] = {};
  uint32_t ReadCacheLine = kReadCacheEmpty;  // address of the cached line; emptied by every
                                             // write, after every command and by data-window refreshes
  uint16_t BlockAccessSize = 4;  // access size of block transfers (ACCS)
  int16_t VerifyFlag = 1;        // verified writes read back while set
  int16_t TransferCancel = 0;    // while set block transfers through the router do nothing
};
extern MemoryState g_memory;

void ResetMemoryLayerState();

// Nonzero when the address lies in a configured range (or none is configured); otherwise
// 0 with the access error word set.
int CheckMemoryRange(uint32_t address);
// A unit of size bytes: its first and last byte lie in the configured ranges and it does
// not run past the end of the address space; otherwise false with the access error word set.
bool CheckUnitRange(uint32_t address, int size);
// The configured pair that holds the address; the address 0xFFFFFFFF gives the first
// pair (0 to 0xFFFFFFFF when none is configured). False when none holds it.
bool FindAddressRange(uint32_t address, uint32_t* start, uint32_t* end);
// The configured range that holds the address (0xFFFFFFFF too is looked for as any other
// address); false when none does.
bool MemoryRangeOf(uint32_t address, uint32_t* start, uint32_t* end);

// Host value <-> target value (the same swap both ways; unchanged for little-endian).
uint32_t ToTargetWord(uint32_t value);
uint16_t ToTargetHalf(uint16_t value);
// 1 below 0x100000.
int IsLowAddress(uint32_t address);

// Single units. Outside the ranges (a unit's first and last byte are checked) reads give
// all ones and writes do nothing, with the access error word set; a probe error is shown
// in the status bar and sets the access error word.
uint8_t ReadTargetByte(uint32_t address);
uint16_t ReadTargetHalf(uint32_t address);
uint32_t ReadTargetWord(uint32_t address);
// A byte read telling whether it succeeded (false: outside the ranges, or refused by the
// probe); the access error word is left as it was.
bool TryReadTargetByte(uint32_t address, uint8_t* value);
// A word for a display: false when it cannot be read. The access error word stays as it
// was, so that a window's formatter leaves no error behind for the next command.
bool PeekTargetWord(uint32_t address, uint32_t* value);
void WriteTargetByte(uint32_t address, uint8_t value);
void WriteTargetHalf(uint32_t address, uint16_t value);
void WriteTargetWord(uint32_t address, uint32_t value);

// Blocks: bytes in address order, no range check. 0, kBlockNotRead, 1 (transfers
// cancelled), a probe code (CommandErrorFlag set) or a flash status.
int ReadTargetBlock(uint8_t* buffer, uint32_t address, uint16_t count);
int WriteTargetBlock(const uint8_t* data, uint32_t address, uint16_t count);
// A block of a stopped target read without a word about it: true when every byte came
// (through the memory router), false otherwise, with no message, access error or command
// error left behind, so that the caller may read it again unit by unit and meet the
// failure as the unit reads report it. No range check; nothing while transfers are
// cancelled.
bool PeekTargetBlock(uint8_t* buffer, uint32_t address, uint16_t count);
// Every byte from start to end (inclusive) lies in the configured ranges (ranges that
// follow one another count as one). The access error word is left as it was.
bool RangeHoldsAll(uint32_t start, uint32_t end);

// Writes that read back (unless the address lay in a flash area): a different value sets
// CommandErrorFlag to 1.
void WriteTargetByteVerified(uint32_t address, uint8_t value);
void WriteTargetHalfVerified(uint32_t address, uint16_t value);
void WriteTargetWordVerified(uint32_t address, uint32_t value);

void InvalidateReadCache();

// Probe primitives. Units: spec size = unit size, values in the target's order; an error
// goes to ReportProbeError, sets the access error word and reads 0. Blocks: spec size =
// BlockAccessSize, errors through CheckProbeResult; the result is the probe's code, or 0
// when every byte moved (also under the warning 116), else kBlockShort.
uint32_t ProbeReadUnit(uint32_t address, int size);
void ProbeWriteUnit(uint32_t address, uint32_t value, int size);
uint8_t ProbeReadByte(uint32_t address);
uint16_t ProbeReadHalf(uint32_t address);
uint32_t ProbeReadWord(uint32_t address);
void ProbeWriteByte(uint32_t address, uint8_t value);
void ProbeWriteHalf(uint32_t address, uint16_t value);
void ProbeWriteWord(uint32_t address, uint32_t value);
int32_t ProbeReadBlock(uint8_t* buffer, uint32_t address, uint16_t count);
// A block read that reports nothing: true when every byte moved with the probe's 0 (which
// clears the lost-connection mark, as any answer 0 does).
bool ProbePeekBlock(uint8_t* buffer, uint32_t address, uint16_t count);
int32_t ProbeWriteBlock(const uint8_t* data, uint32_t address, uint16_t count);

// Bytes in address order as a little-endian number, and back.
uint32_t LoadLittle(const uint8_t* bytes, int size);
void StoreLittle(uint8_t* bytes, uint32_t value, int size);
// A unit's host value and the target number of the bytes in address order.
uint32_t ToTargetUnit(uint32_t value, int size);

}  // namespace zl
