// Byte layouts, codes and sizes exchanged between the engine and the probe
// library. Every record is a byte array read and written by byte offset,
// little-endian, through the helpers below; no structure is ever sent as is.
//
// This header is shared by the engine and the probe: it holds no engine
// names and no probe internals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zl {

// ---------------------------------------------------------------------------
// Little-endian field access by byte offset.
// ---------------------------------------------------------------------------
inline uint16_t PrbGetU16(const uint8_t* p, size_t off) {
  return static_cast<uint16_t>(p[off] | (p[off + 1] << 8));
}
inline uint32_t PrbGetU32(const uint8_t* p, size_t off) {
  return static_cast<uint32_t>(p[off]) | (static_cast<uint32_t>(p[off + 1]) << 8) |
         (static_cast<uint32_t>(p[off + 2]) << 16) | (static_cast<uint32_t>(p[off + 3]) << 24);
}
inline void PrbPutU16(uint8_t* p, size_t off, uint16_t v) {
  p[off] = static_cast<uint8_t>(v);
  p[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PrbPutU32(uint8_t* p, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---------------------------------------------------------------------------
// Handles and interface numbers.
// ---------------------------------------------------------------------------
using PrbHandle = uint32_t;          // 0 = no connection
constexpr uint32_t kPrbInterfaceSim = 0;  // built-in simulated MIPS32 4Kc
constexpr uint32_t kPrbInterfaceMax = 3;

// Open parameter block (PrbOpen): 44 bytes.
//   0-3   u32  1 on the way in
//   10-11 u16  error code when PrbOpen answers handle 0
// All other bytes are 0 and left alone.
constexpr size_t kPrbOpenBlockSize = 44;
constexpr size_t kPrbOpenVersionOff = 0;
constexpr size_t kPrbOpenErrorOff = 10;

// Access spec: 8 bytes.
//   0-1 u16 access size (0 for breakpoints; 1, 2, 4, 8 for memory)
//   2-3 u16 0
//   4-7 u32 target (virtual) address
constexpr size_t kPrbSpecSize = 8;
constexpr size_t kPrbSpecSizeOff = 0;
constexpr size_t kPrbSpecAddressOff = 4;
using PrbAccessSpec = std::array<uint8_t, kPrbSpecSize>;
inline PrbAccessSpec PrbMakeSpec(uint16_t size, uint32_t address) {
  PrbAccessSpec s{};
  PrbPutU16(s.data(), kPrbSpecSizeOff, size);
  PrbPutU32(s.data(), kPrbSpecAddressOff, address);
  return s;
}

// Memory transfers: bytes in address order, any address and any count; the
// access size only has to be 1, 2, 4 or 8. *count says how many bytes moved:
// an access that runs into an address with no memory moves the bytes before
// it and answers kPrbErrNoMemory (or kPrbErrNotMapped for a virtual address
// that no TLB entry maps).
// PrbFillMemory: pattern of 1 to 16 bytes repeated over the byte count
// (at most kPrbFillMax bytes).
constexpr uint32_t kPrbFillPatternMax = 16;
constexpr uint32_t kPrbFillMax = 0x01000000;

// PrbCommand buffer: kPrbCommandBufferSize bytes.
//   version query: byte 0 CR; the reply (NUL-ended) replaces the buffer from byte 0.
//   text command:  byte 0 0xFC, the NUL-ended text from byte 1; the reply
//                  (NUL-ended) comes back from byte 1, byte 0 stays 0xFC.
constexpr size_t kPrbCommandBufferSize = 256;
constexpr uint8_t kPrbCommandText = 0xFC;

// PrbGetErrorString: the text is NUL-ended and cut to the given size.
constexpr size_t kPrbErrorTextSize = 128;

// PrbInfo buffer: 48 bytes; byte 0 holds the state bits, all other bytes 0.
constexpr size_t kPrbInfoSize = 48;
constexpr uint8_t kPrbInfoRunning = 0x08;
constexpr uint8_t kPrbInfoPowerLost = 0x20;

// PrbGetBreakStatus word: the cause bits of the last stop. Bit 10 + k stands
// for stop cause 170 + k (k = 0 to 13); the lowest set bit names the cause.
// Bit 3: trace memory full. A stop by PrbBreak or after PrbStep has no cause bit.
constexpr uint32_t kPrbStatusTraceFull = 1u << 3;
constexpr uint32_t kPrbStatusCauseShift = 10;
constexpr uint32_t kPrbStatusCauseMask = 0x3FFFu << kPrbStatusCauseShift;
constexpr uint32_t PrbCauseBit(int32_t cause) { return 1u << (cause - 170 + kPrbStatusCauseShift); }

// ---------------------------------------------------------------------------
// Result codes (0 = done). PrbGetErrorString has a text for each.
// ---------------------------------------------------------------------------
enum : int32_t {
  kPrbOk = 0,
  kPrbErrHandle = 1,        // no connection with this handle
  kPrbErrArgument = 2,      // a bad argument (null pointer, length, value)
  kPrbErrAccessSize = 3,    // access size other than 1, 2, 4, 8
  kPrbErrRunning = 4,       // not possible while the target runs
  kPrbErrNoMemory = 5,      // no memory at the address
  kPrbErrNotMapped = 6,     // virtual address not mapped by the TLB
  kPrbErrBreakFull = 7,     // no room for another software breakpoint
  kPrbErrRegister = 9,      // unknown register number
  kPrbErrTlbIndex = 10,     // TLB index outside 0-15
  kPrbErrNotSupported = 11, // data item or function not supported
  kPrbErrInterface = 12,    // interface number without a probe
  kPrbErrAlreadyOpen = 13,  // a connection is already open
  kPrbErrBoard = 14,        // the board file could not be used
  kPrbErrReadOnly = 15,     // memory that the probe may not write
  kPrbStepInfo = 22,        // PrbStep: the step entered an exception vector (not an error)
  kPrbTraceNoData = 95,     // trace: no data
  kPrbErrLost = 101,        // connection to the probe lost
  kPrbWarning = 116,        // informational: the text is shown, the command goes on
  kPrbErrTimeout = 117,     // the probe did not answer
  kPrbTraceEnd = 229,       // trace: end of data
};

// Stop causes (through the break-status word).
enum : int32_t {
  kPrbCauseFetchFault = 170,  // instruction fetch from an address with no memory
  kPrbCauseDataFault = 171,   // load or store to an address with no memory
  kPrbCauseDataBreak = 172,   // hardware data break (PC within 8 bytes after the access)
  kPrbCauseTraceStop = 173,   // trace memory full
  kPrbCauseInstBreak = 174,   // hardware instruction break channel (PC = address)
  kPrbCauseSoftBreak = 175,   // software breakpoint (PC = address)
  kPrbCauseSdbbp = 176,       // SDBBP instruction (PC = the instruction)
  kPrbCauseWaitHalt = 177,    // WAIT with no interrupt that could end it (PC after WAIT)
  kPrbCauseFirst = 170,
  kPrbCauseLast = 183,        // 178-183 are not produced by this library
};

// ---------------------------------------------------------------------------
// Registers.
// ---------------------------------------------------------------------------
// Probe register numbers (PrbGetReg64 / PrbSetReg64): always even.
//   2n       general register n (0-31)
//   0x40     PC        0x42 HI        0x44 LO
//   0x46+2r  CP0 register r, select 0 (r = 0-31)
//   0x86     CP0 Config1 (16, 1)    0x88 CP0 DataLo (28, 1)
// The 64-bit register dump (PrbReadAllReg64) has 75 slots of 8 bytes:
// slot k = probe number 2k, u32 low word at 8k, u32 high word at 8k + 4
// (the sign extension of the low word: the core is 32-bit). Slots 69-74 are 0.
// PrbSetReg64 ignores the high word. Read-only CP0 fields keep their value.
constexpr uint32_t kPrbRegPc = 0x40;
constexpr uint32_t kPrbRegHi = 0x42;
constexpr uint32_t kPrbRegLo = 0x44;
constexpr uint32_t kPrbRegCp0 = 0x46;
constexpr uint32_t kPrbRegConfig1 = 0x86;
constexpr uint32_t kPrbRegDataLo = 0x88;
constexpr uint32_t PrbRegGpr(uint32_t n) { return 2 * n; }
constexpr uint32_t PrbRegCp0(uint32_t r) { return kPrbRegCp0 + 2 * r; }
constexpr size_t kPrbRegSlots = 75;
constexpr size_t kPrbRegDumpSize = kPrbRegSlots * 8;

// TLB record (PrbGetData / PrbSetData), 38 bytes:
//   0-1   u16 index (0-15)
//   2-3   u16 1
//   4-5   u16 1 to read, 0 to write
//   8-9   u16 index again
//   10-13 u32 PageMask
//   14-17 u32 EntryHi (VPN2 and ASID)
//   18-21 u32 0
//   22-25 u32 EntryLo0
//   26-29 u32 0
//   30-33 u32 EntryLo1
//   34-37 u32 0
// The length argument is the size of the caller's buffer and must be at least
// 38 for both calls (PrbGetData fills the whole record). The G bit of an entry
// is the AND of the two EntryLo G bits written and reads back in both.
constexpr size_t kPrbTlbRecordSize = 38;
constexpr size_t kPrbTlbIndexOff = 0;
constexpr size_t kPrbTlbOneOff = 2;
constexpr size_t kPrbTlbReadOff = 4;
constexpr size_t kPrbTlbIndex2Off = 8;
constexpr size_t kPrbTlbPageMaskOff = 10;
constexpr size_t kPrbTlbEntryHiOff = 14;
constexpr size_t kPrbTlbEntryLo0Off = 22;
constexpr size_t kPrbTlbEntryLo1Off = 30;
constexpr uint32_t kPrbTlbEntries = 16;

// ---------------------------------------------------------------------------
// Data items (PrbGetDataEx / PrbSetDataEx codes).
// ---------------------------------------------------------------------------
enum : uint32_t {
  kPrbItemHwBreak = 16,     // hardware break channels (1028; length 0 = channel counts)
  kPrbItemFlashAreas = 22,  // flash area table (1028)
  kPrbItemFlashWrite = 23,  // flash write (12 + at most 1024)
  kPrbItemFlashErase = 24,  // flash erase (12)
  kPrbItemFlashStatus = 25, // flash status (1 done, 2 error)
  kPrbItemFlashAbort = 26,  // flash abort (8)
  kPrbItemEmuMemory = 54,   // emulation memory list (54)
  kPrbItemRomSlots = 55,    // ROM slots (52)
};

// PrbMapList (h, buffer, n): n entries of 12 bytes, one per memory region of
// the board, then entries of all zero:
//   0-3 u32 physical start, 4-7 u32 size in bytes, 8-9 u16 kind (1 RAM, 2 ROM),
//   10-11 u16 0.
constexpr size_t kPrbMapEntrySize = 12;
constexpr uint16_t kPrbMapRam = 1;
constexpr uint16_t kPrbMapRom = 2;

// PrbGetEnv / PrbSetEnv: environment record of kPrbEnvSize bytes and
// information block of kPrbEnvInfoSize bytes.
constexpr size_t kPrbEnvSize = 64;
constexpr size_t kPrbEnvInfoSize = 64;

// Trace records read by PrbReadTraceEx2: 80 bytes; open block 20 bytes.
constexpr size_t kPrbTraceRecordSize = 80;
constexpr size_t kPrbTraceOpenSize = 20;

}  // namespace zl
