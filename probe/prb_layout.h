// Byte layouts, codes and sizes exchanged between the engine and the probe
// library. Every record is a byte array read and written by byte offset,
// little-endian, through the helpers below; no structure is ever sent as is.
//
// This header is shared by the engine and the probe: it holds no engine
// names and no probe internals.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// A record with fields is written once, as a function that names each field with its
// offset: PrbFields(record, visit) calls visit(offset, field) for each. The same rows
// serve both directions: PrbDecode reads every field from the bytes, PrbEncode writes
// every field into them (the field's type gives its width, u16 or u32).
struct PrbFieldReader {
  const uint8_t* p;
  void operator()(size_t off, uint8_t& field) const { field = p[off]; }
  void operator()(size_t off, uint16_t& field) const { field = PrbGetU16(p, off); }
  void operator()(size_t off, uint32_t& field) const { field = PrbGetU32(p, off); }
  template <size_t N>
  void operator()(size_t off, std::array<uint8_t, N>& field) const {
    std::copy_n(p + off, N, field.begin());
  }
};
struct PrbFieldWriter {
  uint8_t* p;
  void operator()(size_t off, const uint8_t& field) const { p[off] = field; }
  void operator()(size_t off, const uint16_t& field) const { PrbPutU16(p, off, field); }
  void operator()(size_t off, const uint32_t& field) const { PrbPutU32(p, off, field); }
  template <size_t N>
  void operator()(size_t off, const std::array<uint8_t, N>& field) const {
    std::copy_n(field.begin(), N, p + off);
  }
};
template <class Record>
Record PrbDecode(const uint8_t* p) {
  Record record{};
  PrbFields(record, PrbFieldReader{p});
  return record;
}
template <class Record>
void PrbEncode(const Record& record, uint8_t* p) {
  PrbFields(record, PrbFieldWriter{p});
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
// that no TLB entry maps); a call refused before anything moved (bad
// argument, access size or handle) says 0.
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
  kPrbErrBoard = 14,        // the board file or the fault rules could not be used
  kPrbErrReadOnly = 15,     // memory that the probe may not write (flash: use the flash items)
  kPrbErrChannel = 16,      // hardware break table: channel not present, or bad kind or size
  kPrbErrFlashArea = 17,    // flash area table not usable (overlaps RAM, bad size, ...)
  kPrbErrNotFlash = 18,     // flash item: address (range) not inside one flash area
  kPrbErrFlashBusy = 19,    // flash item: an erase is still running
  kPrbErrFlashProgram = 20, // flash write: a bit could not be programmed (sector not erased)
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
  kPrbCauseDataBreak = 172,   // hardware data channel (PC = the access or its branch: item 16)
  kPrbCauseTraceStop = 173,   // trace memory full
  kPrbCauseInstBreak = 174,   // hardware instruction channel (PC = address: item 16)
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

// The TLB record's fields (PrbDecode / PrbEncode).
struct PrbTlbRecord {
  uint16_t index = 0;
  uint16_t one = 1;
  uint16_t read = 0;  // 1 read, 0 write
  uint16_t index2 = 0;
  uint32_t page_mask = 0, entry_hi = 0, entry_lo0 = 0, entry_lo1 = 0;
};
template <class Record, class Visit>
  requires std::is_same_v<std::remove_const_t<Record>, PrbTlbRecord>
void PrbFields(Record& r, Visit visit) {
  visit(kPrbTlbIndexOff, r.index);
  visit(kPrbTlbOneOff, r.one);
  visit(kPrbTlbReadOff, r.read);
  visit(kPrbTlbIndex2Off, r.index2);
  visit(kPrbTlbPageMaskOff, r.page_mask);
  visit(kPrbTlbEntryHiOff, r.entry_hi);
  visit(kPrbTlbEntryLo0Off, r.entry_lo0);
  visit(kPrbTlbEntryLo1Off, r.entry_lo1);
}

// ---------------------------------------------------------------------------
// Data items (PrbGetDataEx / PrbSetDataEx codes).
// ---------------------------------------------------------------------------
enum : uint32_t {
  kPrbItemHwBreak = 16,       // hardware break channels (1028; length 0 = channel counts)
  kPrbItemFlashAreas = 22,    // flash area table (1028)
  kPrbItemFlashWrite = 23,    // flash write (12 + at most 1024)
  kPrbItemFlashErase = 24,    // flash erase (12)
  kPrbItemFlashStatus = 25,   // flash status (1 done, 2 error)
  kPrbItemFlashAbort = 26,    // flash abort (8)
  kPrbItemFlashSectors = 27,  // sector layout of one flash area (8 + 8 per group; get 1032)
  kPrbItemEmuMemory = 54,     // emulation memory list (54)
  kPrbItemRomSlots = 55,      // ROM slots (52)
};

// PrbMapList (h, buffer, n): n entries of 12 bytes, one per memory region of
// the board, then entries of all zero:
//   0-3 u32 physical start, 4-7 u32 size in bytes, 8-9 u16 kind (1 RAM, 2 ROM,
//   3 flash), 10-11 u16 0.
// Flash areas (item 22) are listed first, with kind 3, then the board's
// regions (a board flash device also with kind 3).
constexpr size_t kPrbMapEntrySize = 12;
constexpr uint16_t kPrbMapRam = 1;
constexpr uint16_t kPrbMapRom = 2;
constexpr uint16_t kPrbMapFlash = 3;

// ---------------------------------------------------------------------------
// Item 16: hardware break channels.
// ---------------------------------------------------------------------------
// PrbGetDataEx with length 0: u16 instruction channels at 0, u16 data
// channels at 2. Otherwise get and set take kPrbHwBreakSize bytes:
//   0-3     header, kept as written (0 at open)
//   4       16 instruction channel records, kPrbHwRecordSize bytes each
//   516     16 data channel records
// Record (u32 fields at their odd offsets 14, 18, 22, 26):
//   0-1   u16 kind: instruction 0 off, 1 on; data 0 off, 2 read, 3 write, 4 access
//   2-3   u16 ASID compared with CP0 EntryHi's ASID; 0xFFFF = any
//   4-7   u32 address
//   8-11  u32 address mask: a 1 bit is NOT compared ("masked out")
//   12-13 u16 data size 1, 2, 4, 8 (data channels; 0 = no data compare)
//   14-17 u32 data, low word     18-21 u32 data, high word
//   22-25 u32 data mask, low     26-29 u32 data mask, high: a 1 bit is NOT compared
//   30-31 reserved, kept
// At open every channel is off with ASID 0xFFFF, masks 0 for addresses and
// data size 4 with data mask 0xFFFFFFFF:FFFFFFFF (any data) for data channels.
// Setting refuses (kPrbErrChannel, nothing changed) a kind outside the list,
// a data size outside 0/1/2/4/8, or an enabled channel beyond the counts.
//
// Matching. Instruction channel: stops before the instruction whose address
// equals the channel address in every compared bit, with PC = that address
// and stop cause kPrbCauseInstBreak; not on the first instruction of a run
// or step, nor on its delay slot (the CPU steps off them). One in a branch
// delay slot stops before the branch, with PC = the branch (as for software
// breakpoints); the branch then runs again.
// Data channel: an access of the kind's direction whose bytes include one
// whose address equals the channel address in every compared bit, after the
// low log2(size) address bits are dropped as well (the channel watches the
// naturally aligned unit of its size holding its address). When the data
// mask leaves a bit of the size compared (low word only for size 8: the core
// has no doubleword access), only accesses of that size (4 for size 8) match,
// and only when their value (the value the load would read, or the register
// a store writes) equals the data in every compared bit. LWL/LWR/SWL/SWR are
// word accesses at the aligned word. The CPU stops before the instruction
// making the access, which has not happened yet, with cause
// kPrbCauseDataBreak and PC = that instruction (its branch when it sits in a
// delay slot; the branch then runs again). The next PrbRun or PrbStep makes
// that access with the data channels quiet.
constexpr size_t kPrbHwBreakSize = 1028;
constexpr size_t kPrbHwCountsSize = 4;
constexpr size_t kPrbHwChannels = 16;
constexpr size_t kPrbHwRecordSize = 32;
constexpr size_t kPrbHwInstOff = 4;
constexpr size_t kPrbHwDataOff = 516;
constexpr size_t kPrbHwKindOff = 0;
constexpr size_t kPrbHwAsidOff = 2;
constexpr size_t kPrbHwAddressOff = 4;
constexpr size_t kPrbHwAddressMaskOff = 8;
constexpr size_t kPrbHwSizeOff = 12;
constexpr size_t kPrbHwDataLowOff = 14;
constexpr size_t kPrbHwDataHighOff = 18;
constexpr size_t kPrbHwDataMaskLowOff = 22;
constexpr size_t kPrbHwDataMaskHighOff = 26;
constexpr size_t kPrbHwReservedOff = 30;
constexpr uint16_t kPrbHwAnyAsid = 0xFFFF;
enum : uint16_t { kPrbHwOff = 0, kPrbHwInstOn = 1, kPrbHwRead = 2, kPrbHwWrite = 3, kPrbHwAccess = 4 };

// A channel record's fields (PrbDecode / PrbEncode).
struct PrbHwChannel {
  uint16_t kind = kPrbHwOff;  // instruction: 1 on, 0 off; data: 0 off, 2 read, 3 write, 4 access
  uint16_t asid = 0;          // kPrbHwAnyAsid: any
  uint32_t address = 0, address_mask = 0;
  uint16_t size = 0;  // data: 1, 2, 4, 8
  uint32_t data_low = 0, data_high = 0, data_mask_low = 0, data_mask_high = 0;
  uint16_t reserved = 0;
};
template <class Record, class Visit>
  requires std::is_same_v<std::remove_const_t<Record>, PrbHwChannel>
void PrbFields(Record& r, Visit visit) {
  visit(kPrbHwKindOff, r.kind);
  visit(kPrbHwAsidOff, r.asid);
  visit(kPrbHwAddressOff, r.address);
  visit(kPrbHwAddressMaskOff, r.address_mask);
  visit(kPrbHwSizeOff, r.size);
  visit(kPrbHwDataLowOff, r.data_low);
  visit(kPrbHwDataHighOff, r.data_high);
  visit(kPrbHwDataMaskLowOff, r.data_mask_low);
  visit(kPrbHwDataMaskHighOff, r.data_mask_high);
  visit(kPrbHwReservedOff, r.reserved);
}
// The channel counts (item 16 read with length 0) (PrbDecode / PrbEncode).
struct PrbHwCounts {
  uint16_t inst = 0, data = 0;
};
template <class Record, class Visit>
  requires std::is_same_v<std::remove_const_t<Record>, PrbHwCounts>
void PrbFields(Record& r, Visit visit) {
  visit(0, r.inst);
  visit(2, r.data);
}

// The offset of channel i's record (instruction or data) in the item's bytes.
constexpr size_t PrbHwRecordOffset(bool data, size_t i) {
  return (data ? kPrbHwDataOff : kPrbHwInstOff) + i * kPrbHwRecordSize;
}

// ---------------------------------------------------------------------------
// Items 22-26: flash. All fields u32.
// ---------------------------------------------------------------------------
// Item 22 (get and set, kPrbFlashTableSize bytes): u32 area count at 0 (the
// probe uses the records up to the first of size 0), then 16 records of 64
// bytes at 4 + 64 i: type at 0, start at 4, size at 8 (0 = free), 0 at 12,
// chip width in bytes at 16 (1, 2), bus width in bytes at 20 (1, 2, 4).
// Optional sector layout in the record's bytes 24-63: up to 5 groups
// {u32 sector size per chip, u32 count}, ended by a size of 0; the last group
// goes on to the area's end. Without a group the sectors are 64 KB per chip.
// A sector takes size x r bytes, r = bus width / chip width (chips side by side).
// A layout of more groups is sent with item 27 after the table.
// The start is a kseg0/kseg1 address (or a physical one below 0x80000000);
// areas must be 4 KB multiples and may not overlap each other or RAM. An
// area touching a ROM or flash region of the board must lie inside it.
// Flash contents belong to the physical memory, not to the table: an area is
// a window on it. Setting the table replaces the areas and their layouts;
// the bytes stay with the memory:
// - inside a board flash region (erased at open) or ROM region, the area's
//   bytes are that region's: programming and erasing change the region, and
//   what they made stays through every later table (the same area set
//   again, moved, grown, shrunk or removed); a ROM region no area covers
//   is plain ROM again, with the bytes programmed into it;
// - elsewhere the probe gives the area memory of its own: an address that an
//   area of the previous table covered keeps its byte, the others read
//   erased (0xFF); bytes no area covers any more are gone.
// So the engine may send the same table again (on every INIT) without losing
// what it programmed. A refused table (kPrbErrFlashArea) leaves no area.
// Flash reads like ROM: the CPU's stores are dropped, PrbWriteMemory and
// PrbFillMemory answer kPrbErrReadOnly.
// Item 23 (set, 12 + n bytes): n (1-1024) at 0, 0 at 4, address at 8, data
// from 12. Synchronous: the bytes are programmed (a bit can only go from 1
// to 0) and the result is 0, or kPrbErrFlashProgram when a byte does not
// read back as written.
// Item 24 (set, 12 bytes): mode at 0 (1 the sector holding the address, 0 the
// whole area), 0 at 4, address at 8. Starts the erase; the status reads busy
// for the board's flash_busy_polls polls, then the memory reads 0xFF.
// Item 25 (get, length 0 or >= 4): u32 status: 0 busy, 1 done (also with no
// operation), 2 the device failed (the memory is left as it was).
// Item 26 (set, 8 bytes): 0 at 0, address at 4: ends a running erase
// without erasing; the status reads 1 afterwards.
// Item 27: the sector layout of one area of the table, for a device whose
// layout has more groups than the record's five:
//   0-3  u32 the area's place in the table (0-15)
//   4-7  u32 n, the number of groups (0-128)
//   8    n groups {u32 sector size per chip, u32 count}, as in the record;
//        the last group goes on to the area's end
// Set (length at least 8 + 8 n): replaces that area's layout; n = 0 goes back
// to the record's groups. A place without an area, n above 128 or a short
// length answer kPrbErrArgument; a size of 0 or a sector larger than the
// area kPrbErrFlashArea; either changes nothing. Setting item 22 puts every
// area back to its record's groups, so item 27 follows each item 22.
// Get (length at least kPrbFlashSectorTableSize; the caller sets the place):
// the layout in use, n = 0 when it is 64 KB per chip; bytes behind the
// groups are 0.
constexpr size_t kPrbFlashTableSize = 1028;
constexpr size_t kPrbFlashAreas = 16;
constexpr size_t kPrbFlashRecordSize = 64;
constexpr size_t kPrbFlashTypeOff = 0;
constexpr size_t kPrbFlashStartOff = 4;
constexpr size_t kPrbFlashSizeOff = 8;
constexpr size_t kPrbFlashChipOff = 16;
constexpr size_t kPrbFlashBusOff = 20;
constexpr size_t kPrbFlashGroupsOff = 24;
constexpr size_t kPrbFlashGroups = 5;
constexpr size_t kPrbFlashSectorAreaOff = 0;
constexpr size_t kPrbFlashSectorCountOff = 4;
constexpr size_t kPrbFlashSectorGroupsOff = 8;
constexpr size_t kPrbFlashSectorGroupsMax = 128;
constexpr size_t kPrbFlashSectorTableSize = kPrbFlashSectorGroupsOff + 8 * kPrbFlashSectorGroupsMax;
constexpr size_t kPrbFlashGroupSize = 8;

// A flash area record's head and a sector group's fields (PrbDecode / PrbEncode).
struct PrbFlashArea {
  uint32_t type = 0, start = 0, size = 0, chip = 0, bus = 0;
};
template <class Record, class Visit>
  requires std::is_same_v<std::remove_const_t<Record>, PrbFlashArea>
void PrbFields(Record& r, Visit visit) {
  visit(kPrbFlashTypeOff, r.type);
  visit(kPrbFlashStartOff, r.start);
  visit(kPrbFlashSizeOff, r.size);
  visit(kPrbFlashChipOff, r.chip);
  visit(kPrbFlashBusOff, r.bus);
}
struct PrbFlashGroup {
  uint32_t size = 0;   // sector size per chip; 0 ends a record's groups
  uint32_t count = 0;
};
template <class Record, class Visit>
  requires std::is_same_v<std::remove_const_t<Record>, PrbFlashGroup>
void PrbFields(Record& r, Visit visit) {
  visit(0, r.size);
  visit(4, r.count);
}
// Item 22's head (the number of area records) and item 27's head (the area's place in the
// table and the number of groups behind it) (PrbDecode / PrbEncode).
constexpr size_t kPrbFlashCountOff = 0;
struct PrbFlashTableHead {
  uint32_t count = 0;
};
template <class Record, class Visit>
  requires std::is_same_v<std::remove_const_t<Record>, PrbFlashTableHead>
void PrbFields(Record& r, Visit visit) {
  visit(kPrbFlashCountOff, r.count);
}
struct PrbFlashSectorHead {
  uint32_t place = 0, count = 0;
};
template <class Record, class Visit>
  requires std::is_same_v<std::remove_const_t<Record>, PrbFlashSectorHead>
void PrbFields(Record& r, Visit visit) {
  visit(kPrbFlashSectorAreaOff, r.place);
  visit(kPrbFlashSectorCountOff, r.count);
}
// Area i's record in item 22, and group g of a group list.
constexpr size_t PrbFlashRecordOffset(size_t i) { return 4 + i * kPrbFlashRecordSize; }
constexpr size_t PrbFlashGroupOffset(size_t g) { return g * kPrbFlashGroupSize; }
constexpr size_t kPrbFlashWriteHeader = 12;
constexpr size_t kPrbFlashWriteMax = 1024;
enum : uint32_t { kPrbFlashBusy = 0, kPrbFlashDone = 1, kPrbFlashFailed = 2 };

// ---------------------------------------------------------------------------
// Probe environment and settings.
// ---------------------------------------------------------------------------
// PrbGetEnv / PrbSetEnv: environment record of kPrbEnvSize bytes:
//   0-1 u16 auto run (bit 0)      2-3 u16 JTAG clock code 0-7
//   4-5 u16 INT mask (bit 0)      6-7 u16 NMI mask (bit 0)
//   8-9 u16 RESET mask (bit 0)    10-11 u16 verify mode (bit 0)
//   19  unit kind byte (read only): 0x00 kind 0, 0x80 kind 1, 0x90 kind 2
// Other bytes are kept as written. A unit of kind 0 takes clock codes 0 and 1
// only; PrbSetEnv refuses other codes with kPrbErrArgument, changing nothing.
// The settings are kept; the simulation does not depend on them.
// Information block (kPrbEnvInfoSize bytes): NUL-ended probe name at 0 (at
// most 31 characters), u16 instruction channels at 32, u16 data channels
// at 34, u32 trace records at 36, u16 unit kind at 40.
constexpr size_t kPrbEnvSize = 64;
constexpr size_t kPrbEnvInfoSize = 64;
constexpr size_t kPrbEnvAutoRunOff = 0;
constexpr size_t kPrbEnvJtagOff = 2;
constexpr size_t kPrbEnvIntMaskOff = 4;
constexpr size_t kPrbEnvNmiMaskOff = 6;
constexpr size_t kPrbEnvResetMaskOff = 8;
constexpr size_t kPrbEnvVerifyOff = 10;
constexpr size_t kPrbEnvUnitOff = 19;
constexpr size_t kPrbEnvInfoNameSize = 32;
constexpr size_t kPrbEnvInfoInstOff = 32;
constexpr size_t kPrbEnvInfoDataOff = 34;
constexpr size_t kPrbEnvInfoTraceOff = 36;  // information block: trace records (0 = no recorder)
constexpr size_t kPrbEnvInfoUnitOff = 40;

// The environment record's and the information block's fields (PrbDecode / PrbEncode).
struct PrbEnvRecord {
  uint16_t auto_run = 0, jtag = 0, int_mask = 0, nmi_mask = 0, reset_mask = 0, verify = 0;
  uint8_t unit = 0;  // the unit kind byte (read only)
};
template <class Record, class Visit>
  requires std::is_same_v<std::remove_const_t<Record>, PrbEnvRecord>
void PrbFields(Record& r, Visit visit) {
  visit(kPrbEnvAutoRunOff, r.auto_run);
  visit(kPrbEnvJtagOff, r.jtag);
  visit(kPrbEnvIntMaskOff, r.int_mask);
  visit(kPrbEnvNmiMaskOff, r.nmi_mask);
  visit(kPrbEnvResetMaskOff, r.reset_mask);
  visit(kPrbEnvVerifyOff, r.verify);
  visit(kPrbEnvUnitOff, r.unit);
}
struct PrbEnvInfo {
  std::array<uint8_t, kPrbEnvInfoNameSize> name{};  // NUL-ended
  uint16_t inst_channels = 0, data_channels = 0;
  uint32_t trace_records = 0;
  uint16_t unit_kind = 0;
};
template <class Record, class Visit>
  requires std::is_same_v<std::remove_const_t<Record>, PrbEnvInfo>
void PrbFields(Record& r, Visit visit) {
  visit(0, r.name);
  visit(kPrbEnvInfoInstOff, r.inst_channels);
  visit(kPrbEnvInfoDataOff, r.data_channels);
  visit(kPrbEnvInfoTraceOff, r.trace_records);
  visit(kPrbEnvInfoUnitOff, r.unit_kind);
}

// Item 54 (get, kPrbEmuListSize bytes): u16 entry count at 0, then 4-byte
// entries from 2: u16 size index (0 " 0", 1 " 4", 2 " 8", 3 "16", 4 "24",
// 5 "32" MB), u8 flags (bit 7 ROM probe fitted, bit 6 extended 2K), u8 0.
// Unit kind 0: no entry; kind 1: one; kind 2: eight.
constexpr size_t kPrbEmuListSize = 54;
constexpr size_t kPrbEmuEntrySize = 4;
// Item 55 (get and set, kPrbRomSlotSize bytes, one slot): u16 slot number
// (1 to the item-54 entry count) at 0, set by the caller before a get; u32
// start at 16, u32 length at 24 (0 = off), u16 size code at 28, u16 width
// word at 30, u16 bus size code at 32; other bytes kept as written. A slot
// number out of range answers kPrbErrArgument. The slots are kept; no
// emulation memory is mapped.
constexpr size_t kPrbRomSlotSize = 52;
constexpr size_t kPrbRomSlotOff = 0;
constexpr size_t kPrbEmuCountOff = 0;
constexpr size_t kPrbEmuEntriesOff = 2;
constexpr size_t kPrbRomStartOff = 16;
constexpr size_t kPrbRomLengthOff = 24;
constexpr size_t kPrbRomSizeOff = 28;
constexpr size_t kPrbRomWidthOff = 30;
constexpr size_t kPrbRomBusOff = 32;
// The width word: bits 0-5 the ROM width code (0 8-bit, 1 16-bit), bit 6 write enable,
// bit 7 little-endian.
constexpr uint16_t kPrbRomWidthMask = 0x3F, kPrbRomWriteEnable = 0x40, kPrbRomLittle = 0x80;

// The emulation list's head and entries, and the ROM slot's fields (PrbDecode / PrbEncode).
struct PrbEmuListHead {
  uint16_t count = 0;
};
template <class Record, class Visit>
  requires std::is_same_v<std::remove_const_t<Record>, PrbEmuListHead>
void PrbFields(Record& r, Visit visit) {
  visit(kPrbEmuCountOff, r.count);
}
struct PrbEmuEntry {
  uint16_t size_index = 0;  // " 0", " 4", " 8", "16", "24", "32" megabytes
  uint8_t flags = 0;        // bit 7 a ROM probe is fitted, bit 6 the extended 2K kind
};
template <class Record, class Visit>
  requires std::is_same_v<std::remove_const_t<Record>, PrbEmuEntry>
void PrbFields(Record& r, Visit visit) {
  visit(0, r.size_index);
  visit(2, r.flags);
}
constexpr size_t PrbEmuEntryOffset(size_t i) { return kPrbEmuEntriesOff + i * kPrbEmuEntrySize; }
struct PrbRomSlot {
  uint16_t slot = 0;
  uint32_t start = 0, length = 0;  // length 0: the slot is off
  uint16_t size_code = 0, width = 0, bus = 0;
};
template <class Record, class Visit>
  requires std::is_same_v<std::remove_const_t<Record>, PrbRomSlot>
void PrbFields(Record& r, Visit visit) {
  visit(kPrbRomSlotOff, r.slot);
  visit(kPrbRomStartOff, r.start);
  visit(kPrbRomLengthOff, r.length);
  visit(kPrbRomSizeOff, r.size_code);
  visit(kPrbRomWidthOff, r.width);
  visit(kPrbRomBusOff, r.bus);
}
// PrbSetData2 (kPrbCacheRecordSize bytes): u32 start, u32 length (0 = the
// whole cache). The simulated core has no cache contents to lose: accepted
// and done.
constexpr size_t kPrbCacheRecordSize = 8;

// ---------------------------------------------------------------------------
// Trace (PrbTrace, PrbOpenTraceEx2, PrbReadTraceEx2).
// ---------------------------------------------------------------------------
// PrbTrace(1) while off starts a new recording (the buffer is emptied);
// PrbTrace(0) ends it and keeps the buffer. The recorder holds the board's
// trace_size records, dropping the oldest once full; from then on bit 3
// (kPrbStatusTraceFull) of the break status is set, until the next recording.
// Each executed instruction gives one record, and each load or store a
// second record with the same cycle number right behind it.
// Cycle numbers run from 1 at the oldest record held.
// Open block (kPrbTraceOpenSize bytes): i32 start cycle at 0, u16 mode at 16
// (bit 1: time stamps count from the start of the recording; clear: from the
// previous cycle). The read position becomes the first record of the first
// cycle at or after the start (a start beyond the last cycle: the last
// cycle's first record). An empty buffer answers kPrbTraceNoData;
// PrbReadTraceEx2 past the last record answers kPrbTraceEnd (as does a read
// before any open).
// Record (kPrbTraceRecordSize bytes):
//   0-3   i32 cycle                    4-7   u32 address (instruction or data)
//   8-11  u32 second word: the instruction word (instruction cycle) or the
//         value (data cycle)           12-15 u32 instruction word (0 for data)
//   16-17 u16 status: 8 NSEQ (not after the previous instruction: a jump or
//         the first record), 7 LSEQ (sequential), 6 EXP (first instruction
//         of an exception vector), 0 for data cycles
//   18-19 u16 address size: 6 instruction cycle, 5 data cycle
//   20-23 0      24-25 u16 flags: bit 0 store, bit 1 load (data cycles)
//   26-27 u16 external bits (0)        28-29 i16 0
//   30-31 u16 raw nibbles (8 for an instruction, 2 x size for data)
//   32-47 raw bytes in target memory order
//   48-51 u32 time stamp bits 0-31     52-55 u32 time stamp bits 32-39
//         (units of 100 ns; the simulated core takes 100 ns per instruction
//         or WAIT cycle); both words 0xFFFFFFFF = none (unit kind 0)
constexpr size_t kPrbTraceRecordSize = 80;
constexpr size_t kPrbTraceOpenSize = 20;
constexpr size_t kPrbTraceOpenCycleOff = 0;
constexpr size_t kPrbTraceOpenModeOff = 16;
constexpr size_t kPrbTraceCycleOff = 0;
constexpr size_t kPrbTraceAddressOff = 4;
constexpr size_t kPrbTraceSecondOff = 8;
constexpr size_t kPrbTraceInsnOff = 12;
constexpr size_t kPrbTraceStatusOff = 16;
constexpr size_t kPrbTraceSizeOff = 18;
constexpr size_t kPrbTraceFlagsOff = 24;
constexpr size_t kPrbTraceRawLenOff = 30;
constexpr size_t kPrbTraceRawOff = 32;
constexpr size_t kPrbTraceTimeLowOff = 48;
constexpr size_t kPrbTraceTimeHighOff = 52;
constexpr size_t kPrbTraceWord20Off = 20;       // carried words, 0 from this probe
constexpr size_t kPrbTraceWord22Off = 22;
constexpr size_t kPrbTraceExternalOff = 26;     // external bits
constexpr size_t kPrbTraceRepeatOff = 28;       // the engine's cache: further records of the cycle
constexpr size_t kPrbTraceRawBytes = 16;
constexpr size_t kPrbTraceOpenLengthOff = 18;   // u16 the caller's record length

// The trace record's and the open block's fields (PrbDecode / PrbEncode).
struct PrbTraceRecord {
  uint32_t cycle = 0;  // i32
  uint32_t address = 0, second = 0, insn = 0;
  uint16_t status = 0, size = 0, word20 = 0, word22 = 0, flags = 0, external = 0, repeat = 0;
  uint16_t raw_nibbles = 0;
  std::array<uint8_t, kPrbTraceRawBytes> raw{};
  uint32_t time_low = 0, time_high = 0;
};
template <class Record, class Visit>
  requires std::is_same_v<std::remove_const_t<Record>, PrbTraceRecord>
void PrbFields(Record& r, Visit visit) {
  visit(kPrbTraceCycleOff, r.cycle);
  visit(kPrbTraceAddressOff, r.address);
  visit(kPrbTraceSecondOff, r.second);
  visit(kPrbTraceInsnOff, r.insn);
  visit(kPrbTraceStatusOff, r.status);
  visit(kPrbTraceSizeOff, r.size);
  visit(kPrbTraceWord20Off, r.word20);
  visit(kPrbTraceWord22Off, r.word22);
  visit(kPrbTraceFlagsOff, r.flags);
  visit(kPrbTraceExternalOff, r.external);
  visit(kPrbTraceRepeatOff, r.repeat);
  visit(kPrbTraceRawLenOff, r.raw_nibbles);
  visit(kPrbTraceRawOff, r.raw);
  visit(kPrbTraceTimeLowOff, r.time_low);
  visit(kPrbTraceTimeHighOff, r.time_high);
}
struct PrbTraceOpen {
  uint32_t cycle = 0;  // i32 start cycle
  uint16_t mode = 0;
  uint16_t record_length = 0;
};
template <class Record, class Visit>
  requires std::is_same_v<std::remove_const_t<Record>, PrbTraceOpen>
void PrbFields(Record& r, Visit visit) {
  visit(kPrbTraceOpenCycleOff, r.cycle);
  visit(kPrbTraceOpenModeOff, r.mode);
  visit(kPrbTraceOpenLengthOff, r.record_length);
}
constexpr int32_t kPrbTraceMaxCycle = 262143;  // the most records a recorder holds
enum : uint16_t { kPrbTraceData = 0, kPrbTraceExp = 6, kPrbTraceLseq = 7, kPrbTraceNseq = 8 };
constexpr uint16_t kPrbTraceInsnCycle = 6;
constexpr uint16_t kPrbTraceDataCycle = 5;

}  // namespace zl
