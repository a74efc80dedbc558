// The probe library's contract as the engine relies on it: connection and
// texts, memory access, breakpoints, stepping, registers, TLB records, stop
// causes, running on the worker thread, fault injection and the board file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "tests/probe/sim_harness.h"

namespace zl::test {
namespace {

using probetest::Fn;

// Instruction encodings for hand-made programs.
enum Reg : uint32_t { zero = 0, v0 = 2, v1 = 3, a0 = 4, a1 = 5, t0 = 8, t1 = 9, ra = 31 };
// Packs a MIPS immediate-format word: opcode in bits 31..26, rs in 25..21, rt in 20..16, immediate
// in 15..0. The mask on imm matters for negative values: -1 arrives here as 0xFFFFFFFF and would
// otherwise overwrite every field above it. Example: Addiu(v0, v0, 1) gives 9 << 26 | 2 << 21 | 2
// << 16 | 1 = 0x24420001.
constexpr uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
  return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
}
constexpr uint32_t kNop = 0;
constexpr uint32_t Addiu(uint32_t rt, uint32_t rs, int imm) { return I(9, rs, rt, static_cast<uint32_t>(imm)); }
constexpr uint32_t Lui(uint32_t rt, uint32_t imm) { return I(15, 0, rt, imm); }
constexpr uint32_t Lw(uint32_t rt, int off, uint32_t base) { return I(0x23, base, rt, static_cast<uint32_t>(off)); }
constexpr uint32_t Sw(uint32_t rt, int off, uint32_t base) { return I(0x2B, base, rt, static_cast<uint32_t>(off)); }
constexpr uint32_t Ori(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x0D, rs, rt, imm); }
// Branch offsets count instructions from the delay slot, not from the branch: Beq(zero, zero, 3)
// placed at kCode goes to kCode + 4 + 3 * 4 = kCode + 16. An offset of 1 therefore lands on the
// word right behind the slot.
constexpr uint32_t Beq(uint32_t rs, uint32_t rt, int off) { return I(4, rs, rt, static_cast<uint32_t>(off)); }
constexpr uint32_t Bne(uint32_t rs, uint32_t rt, int off) { return I(5, rs, rt, static_cast<uint32_t>(off)); }
constexpr uint32_t Beql(uint32_t rs, uint32_t rt, int off) { return I(0x14, rs, rt, static_cast<uint32_t>(off)); }
// Opcode 1 is shared by a family of branches, so the rt field holds the selector 0x10 here, not a
// register.
constexpr uint32_t Bltzal(uint32_t rs, int off) { return I(1, rs, 0x10, static_cast<uint32_t>(off)); }
// The word carries only bits 27..2 of the target; the CPU takes the top four bits from the address
// of the delay slot. A jump from kCode can thus reach 0x8F000000 but nothing outside
// 0x80000000..0x8FFFFFFF.
constexpr uint32_t J(uint32_t target) { return (2u << 26) | ((target >> 2) & 0x03FFFFFF); }
constexpr uint32_t Jal(uint32_t target) { return (3u << 26) | ((target >> 2) & 0x03FFFFFF); }
constexpr uint32_t Jr(uint32_t rs) { return (rs << 21) | 8; }
constexpr uint32_t kSyscall = 0x0000000C;
constexpr uint32_t kSdbbp = 0x7000003F;
constexpr uint32_t kWait = 0x42000020;

// Base of the hand-made programs: a kseg0 address, so it needs no TLB entry and maps to physical
// 0x00001000. The same memory is visible through kseg1 at 0xA0001000, which some tests use to get
// round the address the code runs from.
constexpr uint32_t kCode = 0x80001000;
// Register numbers of the probe calls go up in twos, one per 32-bit half, and CP0 register n has
// the number 0x46 + 2 * n. Status (12) is therefore 0x5E, and its slot in the register dump starts
// at byte 4 * 0x5E = 376.
constexpr uint32_t kStatusReg = 0x46 + 2 * 12, kCauseReg = 0x46 + 2 * 13, kEpcReg = 0x46 + 2 * 14;
constexpr uint32_t kCountReg = 0x46 + 2 * 9, kCompareReg = 0x46 + 2 * 11, kConfigReg = 0x46 + 2 * 16;

// A counting loop: +0 v0++, +4 v1++, +8 j +0, +C nop (delay slot).
const std::vector<uint32_t> kLoop = {Addiu(v0, v0, 1), Addiu(v1, v1, 1), J(kCode), kNop};

// Asks with handle 0, so it also works with no connection open, as in EveryCodeHasAText. The
// buffer starts out full of 'X' so that a zeroed buffer cannot pass for the terminator the call
// has to write; the length of the result then shows where the text was cut.
std::string ErrorString(int32_t code, uint32_t size = kPrbErrorTextSize) {
  std::vector<char> buf(size + 1, 'X');
  PrbGetErrorString(0, code, buf.data(), size);
  return std::string(buf.data());
}

// Returns the code unchecked, so that callers can test refusals (table full, odd address) as well
// as success.
int32_t SetBp(PrbHandle h, uint32_t address) {
  auto spec = PrbMakeSpec(0, address);
  return PrbSetBreakpoint(h, spec.data());
}
int32_t RemoveBp(PrbHandle h, uint32_t address) {
  auto spec = PrbMakeSpec(0, address);
  return PrbRemoveBreakPoint(h, spec.data());
}

// ---------------------------------------------------------------------------
// The records written once as field rows: the fields lie inside their record without
// overlapping, and every field survives the way out and back in.
template <class Record>
void CheckFieldRows(size_t record_size) {
  // Byte ranges of the fields as [first, end), gathered while PrbFields walks the record. The size
  // of the member in memory is taken as its size in the record.
  std::vector<std::pair<size_t, size_t>> spans;
  Record record{};
  // Each field gets its own value, and the step of 0x01010101 changes each byte of the word, so
  // two fields swapped or one field written over another shows up in the comparison at the end.
  uint32_t next = 0x11223344;
  auto fill = [&](size_t off, auto& field) {
    spans.emplace_back(off, off + sizeof field);
    using Field = std::remove_reference_t<decltype(field)>;
    if constexpr (std::is_integral_v<Field>) {
      field = static_cast<Field>(next);
    } else {
      // Byte arrays take one value per element, so a shifted or reversed array does not look like
      // the right one.
      for (auto& byte : field) byte = static_cast<uint8_t>(next++);
    }
    next += 0x01010101;
  };
  PrbFields(record, fill);
  // Once sorted by offset, comparing each range with the one before it is enough to rule out an
  // overlap between any two fields.
  std::sort(spans.begin(), spans.end());
  for (size_t i = 0; i < spans.size(); ++i) {
    EXPECT_LE(spans[i].second, record_size) << spans[i].first;
    if (i > 0) {
      EXPECT_LE(spans[i - 1].second, spans[i].first) << "overlap at " << spans[i].first;
    }
  }
  // Both buffers start with the same 0xEE, so bytes that no field covers compare equal whether
  // PrbEncode leaves or clears them. A difference can then only come from a field that did not
  // survive PrbEncode, PrbDecode and PrbEncode again.
  std::vector<uint8_t> bytes(record_size, 0xEE);
  PrbEncode(record, bytes.data());
  const Record back = PrbDecode<Record>(bytes.data());
  std::vector<uint8_t> again(record_size, 0xEE);
  PrbEncode(back, again.data());
  EXPECT_EQ(bytes, again);
}

TEST(ProbeLayout, RecordFieldRowsFitAndRoundTrip) {
  CheckFieldRows<PrbTlbRecord>(kPrbTlbRecordSize);
  CheckFieldRows<PrbHwChannel>(kPrbHwRecordSize);
  CheckFieldRows<PrbTraceRecord>(kPrbTraceRecordSize);
  CheckFieldRows<PrbTraceOpen>(kPrbTraceOpenSize);
  // For this record and the other heads below, the limit is the offset where their repeated part
  // starts, not a record size: a head field that ran past it would lie on top of the first entry.
  CheckFieldRows<PrbFlashArea>(kPrbFlashGroupsOff);
  CheckFieldRows<PrbFlashGroup>(kPrbFlashGroupSize);
  CheckFieldRows<PrbFlashTableHead>(PrbFlashRecordOffset(0));
  CheckFieldRows<PrbFlashSectorHead>(kPrbFlashSectorGroupsOff);
  CheckFieldRows<PrbHwCounts>(kPrbHwCountsSize);
  CheckFieldRows<PrbEnvRecord>(kPrbEnvSize);
  CheckFieldRows<PrbEnvInfo>(kPrbEnvInfoSize);
  CheckFieldRows<PrbEmuListHead>(kPrbEmuEntriesOff);
  CheckFieldRows<PrbEmuEntry>(kPrbEmuEntrySize);
  CheckFieldRows<PrbRomSlot>(kPrbRomSlotSize);
  // A field lands at its offset, little-endian.
  PrbHwChannel channel;
  // The round trip would also hold if writing and reading shared the same wrong offset or byte
  // order, so one field is checked against its actual bytes: 0x0A0B0C0D must be stored as 0D 0C 0B
  // 0A.
  channel.address_mask = 0x0A0B0C0D;
  std::array<uint8_t, kPrbHwRecordSize> bytes{};
  PrbEncode(channel, bytes.data());
  EXPECT_EQ(bytes[kPrbHwAddressMaskOff], 0x0D);
  EXPECT_EQ(bytes[kPrbHwAddressMaskOff + 3], 0x0A);
}

// PrbCommand answers in the buffer that holds the request. A lone carriage return asks for the
// version line; kPrbCommandText in byte 0 means a text command from byte 1, and the reply text
// starts at byte 1 too, with byte 0 kept.
TEST(ProbeConnection, VersionTextCommandsAndOpenErrors) {
  SimSession sim;
  ASSERT_TRUE(sim.ok());
  std::array<uint8_t, kPrbCommandBufferSize> buf{};
  buf[0] = '\r';
  ASSERT_EQ(PrbCommand(sim.h(), buf.data(), 1), kPrbOk);
  const std::string version(reinterpret_cast<char*>(buf.data()));
  // rfind with position 0 can only match at the very start, so this is a "begins with" check.
  EXPECT_EQ(version.rfind("ZLPROBE", 0), 0u) << version;
  EXPECT_EQ(version.substr(version.size() - 2), "\r\n");

  buf.fill(0);
  buf[0] = kPrbCommandText;
  std::memcpy(&buf[1], "nc", 3);
  ASSERT_EQ(PrbCommand(sim.h(), buf.data(), 1), kPrbOk);
  EXPECT_EQ(buf[0], kPrbCommandText);
  EXPECT_NE(std::string(reinterpret_cast<char*>(&buf[1])).find("nc"), std::string::npos);

  // A second connection is refused; the code comes back at byte 10.
  std::array<uint8_t, kPrbOpenBlockSize> block{};
  // The first word of the open block must be 1 for the block to be accepted;
  // InterfaceWithoutProbeAndBadBlock shows that a block of zeros is refused as a bad argument.
  // PrbOpen returns handle 0 on failure, so the reason has to travel in the block.
  PrbPutU32(block.data(), 0, 1);
  EXPECT_EQ(PrbOpen(block.data()), 0u);
  EXPECT_EQ(PrbGetU16(block.data(), kPrbOpenErrorOff), kPrbErrAlreadyOpen);
  // Calls with another handle are refused.
  EXPECT_EQ(PrbRun(sim.h() + 1), kPrbErrHandle);
  EXPECT_EQ(PrbRun(0), kPrbErrHandle);
}

TEST(ProbeConnection, InterfaceWithoutProbeAndBadBlock) {
  std::array<uint8_t, kPrbOpenBlockSize> block{};
  PrbPutU32(block.data(), 0, 1);
  ASSERT_EQ(PrbSetIFNo(2), kPrbOk);
  EXPECT_EQ(PrbOpen(block.data()), 0u);
  EXPECT_EQ(PrbGetU16(block.data(), kPrbOpenErrorOff), kPrbErrInterface);
  // The good interface is restored before the zeroed block is tried, so that the next refusal can
  // only be about the block itself.
  ASSERT_EQ(PrbSetIFNo(0), kPrbOk);
  block.fill(0);
  EXPECT_EQ(PrbOpen(block.data()), 0u);
  EXPECT_EQ(PrbGetU16(block.data(), kPrbOpenErrorOff), kPrbErrArgument);
  EXPECT_EQ(PrbOpen(nullptr), 0u);
  // The interface number is set without a handle and belongs to the whole library, and no
  // SimSession cleans up here, so the test puts the shared state back itself.
  probetest::ResetAll();
}

TEST(ProbeConnection, EveryCodeHasAText) {
  // The bare 8 is the code SetBp gets for an address that is not a multiple of four, as
  // DelaySlotAlignmentAndCapacity shows.
  std::vector<int32_t> codes = {kPrbErrHandle,   kPrbErrArgument,     kPrbErrAccessSize, kPrbErrRunning,
                                kPrbErrNoMemory, kPrbErrNotMapped,    kPrbErrBreakFull,  8,
                                kPrbErrRegister, kPrbErrTlbIndex,     kPrbErrNotSupported, kPrbErrInterface,
                                kPrbErrAlreadyOpen, kPrbErrBoard,     kPrbErrReadOnly,   kPrbStepInfo,
                                kPrbTraceNoData, kPrbErrLost,         kPrbWarning,       kPrbErrTimeout,
                                kPrbTraceEnd};
  for (int32_t c = kPrbCauseFirst; c <= kPrbCauseLast; ++c) codes.push_back(c);
  std::set<std::string> texts;
  for (int32_t c : codes) {
    const std::string t = ErrorString(c);
    EXPECT_FALSE(t.empty()) << c;
    EXPECT_EQ(t.find("Unknown probe error"), std::string::npos) << c << ": " << t;
    // Strictly less, because the terminating NUL needs a place inside kPrbErrorTextSize as well.
    EXPECT_LT(t.size(), kPrbErrorTextSize);
    texts.insert(t);
  }
  // The set drops equal texts, so the sizes match only when each code has a text of its own.
  // Listing a code twice above would fail here too.
  EXPECT_EQ(texts.size(), codes.size()) << "texts are not distinct";
  // Cut to the buffer size, always NUL-ended.
  EXPECT_EQ(ErrorString(kPrbErrLost, 10).size(), 9u);
  // With room for one byte there is only the NUL, hence an empty text; with ten bytes above, nine
  // characters and the NUL.
  EXPECT_EQ(ErrorString(kPrbErrLost, 1), "");
  EXPECT_NE(ErrorString(12345).find("12345"), std::string::npos);
}

// ---------------------------------------------------------------------------
TEST(ProbeMemory, AnyAlignmentAndCount) {
  // The count is in bytes and need not be a multiple of the access size, nor the address a
  // multiple of it: 10 bytes in halfwords from an odd address, 7 bytes in words, 1031 bytes in
  // doublewords. The probe has to deal with the uneven ends.
  SimSession sim;
  struct Case {
    uint32_t address, count;
    uint16_t size;
  };
  const Case cases[] = {
      {0x80010001, 1, 1}, {0x80010003, 10, 2}, {0x80010002, 7, 4}, {0x80010FFD, 9, 4},  // crosses a page
      {0x80020005, 1031, 8}, {0xA0030003, 3, 1},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(c.count), in(c.count);
    // The factor 7 is odd, so the pattern repeats only after 256 bytes, and a transfer that skips
    // or doubles a few bytes cannot match by chance.
    for (uint32_t i = 0; i < c.count; ++i) out[i] = static_cast<uint8_t>(i * 7 + c.address);
    auto spec = PrbMakeSpec(c.size, c.address);
    uint32_t n = c.count;
    ASSERT_EQ(PrbWriteMemory(sim.h(), spec.data(), &n, out.data()), kPrbOk);
    EXPECT_EQ(n, c.count);
    // Read back through the other unmapped segment (kseg0 <-> kseg1).
    auto spec2 = PrbMakeSpec(1, c.address ^ 0x20000000);
    n = c.count;
    ASSERT_EQ(PrbReadMemory(sim.h(), spec2.data(), &n, in.data()), kPrbOk);
    EXPECT_EQ(in, out) << std::hex << c.address;
  }
  // Fill repeats the pattern from the first address.
  const uint8_t pattern[3] = {0xA1, 0xB2, 0xC3};
  auto spec = PrbMakeSpec(1, 0x80040001);
  // Eight bytes of a three-byte pattern give two full rounds and then A1 B2, cut off in the third.
  // The read below takes one more byte on each side, which must still be 0, to show that the fill
  // did not spill over.
  ASSERT_EQ(PrbFillMemory(sim.h(), spec.data(), 8, 3, pattern), kPrbOk);
  EXPECT_EQ(sim.Read(0x80040000, 10),
            (std::vector<uint8_t>{0, 0xA1, 0xB2, 0xC3, 0xA1, 0xB2, 0xC3, 0xA1, 0xB2, 0}));
  EXPECT_EQ(PrbFillMemory(sim.h(), spec.data(), 8, 0, pattern), kPrbErrArgument);
  EXPECT_EQ(PrbFillMemory(sim.h(), spec.data(), 8, 17, pattern), kPrbErrArgument);
}

TEST(ProbeMemory, ErrorsOnAddressesWithoutMemory) {
  SimSession sim;
  std::vector<uint8_t> buf(64);
  // The default RAM ends at physical 0x02000000: a read running past it moves
  // the bytes before the end and names the first missing address.
  auto spec = PrbMakeSpec(4, 0x81FFFFF0);
  uint32_t n = 32;
  EXPECT_EQ(PrbReadMemory(sim.h(), spec.data(), &n, buf.data()), kPrbErrNoMemory);
  EXPECT_EQ(n, 16u);
  EXPECT_NE(ErrorString(kPrbErrNoMemory).find("0x82000000"), std::string::npos) << ErrorString(kPrbErrNoMemory);
  n = 4;
  // Physical 0x08000000 has no memory at all, so the transfer fails on its first byte and the
  // count comes back as 0.
  spec = PrbMakeSpec(4, 0xA8000000);
  EXPECT_EQ(PrbWriteMemory(sim.h(), spec.data(), &n, buf.data()), kPrbErrNoMemory);
  EXPECT_EQ(n, 0u);
  // Bad access size.
  spec = PrbMakeSpec(3, 0x80000000);
  n = 4;
  EXPECT_EQ(PrbReadMemory(sim.h(), spec.data(), &n, buf.data()), kPrbErrAccessSize);
  // kuseg: unmapped while ERL is set (after reset), through the TLB once it is clear.
  spec = PrbMakeSpec(4, 0x00001000);
  n = 4;
  EXPECT_EQ(PrbReadMemory(sim.h(), spec.data(), &n, buf.data()), kPrbOk);
  // Writing 0 clears ERL, which reset had set. The same kuseg address that was just readable now
  // needs a TLB entry, and none has been written.
  sim.SetReg(kStatusReg, 0);
  n = 4;
  EXPECT_EQ(PrbReadMemory(sim.h(), spec.data(), &n, buf.data()), kPrbErrNotMapped);
  // kseg2 has no TLB entry either.
  spec = PrbMakeSpec(4, 0xC0000000);
  n = 4;
  EXPECT_EQ(PrbReadMemory(sim.h(), spec.data(), &n, buf.data()), kPrbErrNotMapped);
}

TEST(ProbeMemory, ByteOrderOfTheBoard) {
  for (bool big : {false, true}) {
    SimSession sim(big ? "endian big\n" : "endian little\n");
    // Bit 15 of Config tells the CPU's byte order, 1 for big-endian.
    EXPECT_EQ((sim.Reg(kConfigReg) >> 15) & 1, big ? 1u : 0u);
    const std::vector<uint8_t> bytes = {0x12, 0x34, 0x56, 0x78};
    auto spec = PrbMakeSpec(4, 0x80002000);
    uint32_t n = 4;
    // The probe moves bytes in address order whatever the board's byte order is; only the CPU's
    // word accesses depend on it. The bytes 12 34 56 78 load as 0x12345678 or 0x78563412, and
    // adding 1 changes the last byte (79) on a big-endian board and the first (13) on a
    // little-endian one.
    ASSERT_EQ(PrbWriteMemory(sim.h(), spec.data(), &n, bytes.data()), kPrbOk);
    // lui a0,0x8000; lw v0,0x2000(a0); sw v0,0x2004(a0) with v0+1 ... then sdbbp
    ASSERT_TRUE(sim.WriteWords(kCode, {Lui(a0, 0x8000), Lw(v0, 0x2000, a0), Addiu(v1, v0, 1), Sw(v1, 0x2004, a0), kSdbbp},
                               big));
    sim.SetReg(kPrbRegPc, kCode);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(sim.Reg(PrbRegGpr(v0)), big ? 0x12345678u : 0x78563412u);
    EXPECT_EQ(sim.Read(0x80002004, 4), big ? (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x79})
                                           : (std::vector<uint8_t>{0x13, 0x34, 0x56, 0x78}));
  }
}

TEST(ProbeMemory, RomIgnoresTheCpusStoresButNotTheProbes) {
  SimSession sim;
  ASSERT_TRUE(sim.WriteWords(0xBFC00010, {0x11111111}));
  // The store of 5 goes to the ROM word that the probe wrote just before. It must neither change
  // the word nor raise anything: the program runs on to its SDBBP, and the word still reads
  // 0x11111111.
  ASSERT_TRUE(sim.WriteWords(kCode, {Lui(a0, 0xBFC0), Addiu(v0, zero, 5), Sw(v0, 0x10, a0), kSdbbp}));
  sim.SetReg(kPrbRegPc, kCode);
  ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
  EXPECT_EQ(sim.Read(0xBFC00010, 4), (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11}));
}

// ---------------------------------------------------------------------------
TEST(ProbeBreakpoints, StopBeforeTheInstructionAndStepOff) {
  SimSession sim;
  ASSERT_TRUE(sim.WriteWords(kCode, kLoop));
  sim.SetReg(kPrbRegPc, kCode);
  ASSERT_EQ(SetBp(sim.h(), kCode + 4), kPrbOk);
  ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSoftBreak));
  EXPECT_EQ(sim.Pc(), kCode + 4);
  EXPECT_EQ(sim.Reg(PrbRegGpr(v0)), 1u);
  EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 0u);  // not yet executed
  EXPECT_NE(ErrorString(kPrbCauseSoftBreak).find("breakpoint"), std::string::npos);
  // Run executes the planted instruction first and stops there again a round later.
  ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSoftBreak));
  EXPECT_EQ(sim.Pc(), kCode + 4);
  EXPECT_EQ(sim.Reg(PrbRegGpr(v0)), 2u);
  EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 1u);
  // Step executes it too.
  ASSERT_EQ(PrbStep(sim.h()), kPrbOk);
  EXPECT_EQ(sim.Pc(), kCode + 8);
  EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 2u);
  uint32_t status = 1;
  ASSERT_EQ(PrbGetBreakStatus(sim.h(), &status), kPrbOk);
  // A finished step leaves no cause bit, which separates it from a stop at a breakpoint.
  EXPECT_EQ(status, 0u);
}

TEST(ProbeBreakpoints, OnePerAddress) {
  SimSession sim;
  ASSERT_TRUE(sim.WriteWords(kCode, kLoop));
  sim.SetReg(kPrbRegPc, kCode);
  EXPECT_EQ(SetBp(sim.h(), kCode + 4), kPrbOk);
  // Planting the same address twice is accepted but not counted, so a single removal is enough.
  // The free run further down proves it: a breakpoint left over at +4 would stop the loop in its
  // first round.
  EXPECT_EQ(SetBp(sim.h(), kCode + 4), kPrbOk);
  EXPECT_EQ(RemoveBp(sim.h(), kCode + 4), kPrbOk);  // one removal clears it
  EXPECT_EQ(RemoveBp(sim.h(), kCode + 4), kPrbOk);  // absent: still 0
  EXPECT_EQ(RemoveBp(sim.h(), kCode + 0x100), kPrbOk);
  ASSERT_EQ(PrbRun(sim.h()), kPrbOk);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(sim.Running());
  ASSERT_EQ(PrbBreak(sim.h()), kPrbOk);
  EXPECT_FALSE(sim.Running());
  uint32_t status = 1;
  PrbGetBreakStatus(sim.h(), &status);
  EXPECT_EQ(status, 0u);  // a break request has no cause bit
  EXPECT_EQ(PrbBreak(sim.h()), kPrbOk);  // already stopped
  // Never stopped inside the delay slot.
  EXPECT_NE(sim.Pc(), kCode + 12);
}

TEST(ProbeBreakpoints, ReachedAtTheEndOfASlice) {
  SimSession sim("", true, 2);  // each poll runs two instructions
  ASSERT_TRUE(sim.WriteWords(kCode, kLoop));
  sim.SetReg(kPrbRegPc, kCode);
  ASSERT_EQ(SetBp(sim.h(), kCode + 8), kPrbOk);
  ASSERT_EQ(PrbRun(sim.h()), kPrbOk);
  // The first poll runs +0 and +4, which uses up its two instructions and leaves the PC exactly on
  // the breakpoint at +8. The stop has to be reported by this very poll, with the count still at
  // 2, and not put off to the next one.
  EXPECT_FALSE(sim.Running());
  uint32_t status = 0;
  PrbGetBreakStatus(sim.h(), &status);
  EXPECT_EQ(status, PrbCauseBit(kPrbCauseSoftBreak));
  EXPECT_EQ(sim.Pc(), kCode + 8);
  EXPECT_EQ(probetest::InstructionCount(), 2u);
}

TEST(ProbeBreakpoints, DelaySlotAlignmentAndCapacity) {
  SimSession sim("sw_breakpoints 2\n");
  ASSERT_TRUE(sim.WriteWords(kCode, kLoop));
  // Traced: the run from +4 stops at the jump at +8 because of the breakpoint in its slot; the
  // next run executes the jump and the slot together and stops on the breakpoint at +0.
  sim.SetReg(kPrbRegPc, kCode + 4);
  // The delay slot of the jump is reached only through the jump: the stop is before the
  // jump, and the run from there steps off the slot's breakpoint too.
  ASSERT_EQ(SetBp(sim.h(), kCode + 12), kPrbOk);
  ASSERT_EQ(SetBp(sim.h(), kCode), kPrbOk);
  ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSoftBreak));
  EXPECT_EQ(sim.Pc(), kCode + 8);
  ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSoftBreak));
  EXPECT_EQ(sim.Pc(), kCode);
  EXPECT_EQ(SetBp(sim.h(), kCode + 8), kPrbErrBreakFull);
  EXPECT_EQ(SetBp(sim.h(), kCode), kPrbOk);  // already there: no new room needed
  // The table is still full here, yet the answer is 8 and not kPrbErrBreakFull: the alignment of
  // the address is judged first.
  EXPECT_EQ(SetBp(sim.h(), kCode + 2), 8);
  EXPECT_FALSE(ErrorString(kPrbErrBreakFull).empty());
  // PrbInit forgets the breakpoints.
  ASSERT_EQ(PrbInit(sim.h()), kPrbOk);
  // +8 was refused above for lack of room, so its acceptance now shows that PrbInit emptied the
  // table.
  EXPECT_EQ(SetBp(sim.h(), kCode + 8), kPrbOk);
}

// ---------------------------------------------------------------------------
TEST(ProbeStep, BranchWithDelaySlotBranchLikelyAndException) {
  SimSession sim;
  // +0 beq zero,zero,+3 ; +4 addiu v0,v0,1 (slot) ; +8 .. +10 ; +10 beql zero,v0,+2 (v0!=0: not taken)
  // +14 addiu v1,v1,1 (nullified) ; +18 syscall
  ASSERT_TRUE(sim.WriteWords(kCode, {Beq(zero, zero, 3), Addiu(v0, v0, 1), kNop, kNop, Beql(zero, v0, 2),
                                     Addiu(v1, v1, 1), kSyscall, kNop}));
  sim.SetReg(kStatusReg, 0);  // BEV, ERL clear: vectors in kseg0
  sim.SetReg(kPrbRegPc, kCode);
  ASSERT_EQ(PrbStep(sim.h()), kPrbOk);
  EXPECT_EQ(sim.Pc(), kCode + 16);  // branch and delay slot in one step
  EXPECT_EQ(sim.Reg(PrbRegGpr(v0)), 1u);
  ASSERT_EQ(PrbStep(sim.h()), kPrbOk);
  EXPECT_EQ(sim.Pc(), kCode + 24);  // the likely branch was not taken: slot skipped
  EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 0u);
  // The step has its own result code when it ends in an exception handler. The SYSCALL itself has
  // not completed: EPC holds its address, and the exception code in Cause bits 6..2 is 8.
  EXPECT_EQ(PrbStep(sim.h()), kPrbStepInfo);  // entered the exception vector
  EXPECT_EQ(sim.Pc(), 0x80000180u);
  EXPECT_EQ((sim.Reg(kCauseReg) >> 2) & 31, 8u);
  EXPECT_EQ(sim.Reg(kEpcReg), kCode + 24);
}

// A branch whose slot is followed by the instruction behind it either way
// (not taken, or taken to slot + 4): a breakpoint in the slot stops the run
// before the branch, the next run steps off branch and slot, a step runs
// them together, and a break request or the end of a slice never leaves the
// target inside the slot. The check runs in a
// page fetched from its copy with the breakpoint marked, with the trace on
// (every fetch takes the slow path) and with one instruction per poll.
TEST(ProbeStep, NeverStopsInsideADelaySlot) {
  struct Branch {
    const char* name;
    uint32_t insn;  // at kCode + 4; a0 is 0 and t0 holds kCode + 12
  };
  // Each choice ends at kCode + 12, by falling through or by a jump there. The address after the
  // slot is then the same in both cases and cannot tell whether the branch was taken.
  const Branch branches[] = {
      {"bne not taken", Bne(a0, zero, 5)},
      {"beq to slot + 4", Beq(zero, zero, 1)},
      {"j to slot + 4", J(kCode + 12)},
      {"jal to slot + 4", Jal(kCode + 12)},
      {"jr to slot + 4", Jr(t0)},
      {"beql taken to slot + 4", Beql(zero, a0, 1)},
      {"bltzal not taken", Bltzal(a0, 5)},
  };
  // The name is for the trace text; budget is the number of instructions a poll may run, and trace
  // says whether recording is on.
  struct Mode {
    const char* name;
    uint64_t budget;
    bool trace;
  };
  const Mode modes[] = {{"copied page", 100000, false}, {"slow fetch", 100000, true}, {"one instruction per poll", 1, false}};
  for (const Branch& b : branches) {
    for (const Mode& m : modes) {
      SCOPED_TRACE(std::string(b.name) + ", " + m.name);
      SimSession sim("", true, m.budget);
      // +0 addiu v0,v0,1 ; +4 branch ; +8 addiu v1,v1,1 (slot) ; +C sdbbp
      ASSERT_TRUE(sim.WriteWords(kCode, {Addiu(v0, v0, 1), b.insn, Addiu(v1, v1, 1), kSdbbp}));
      // Only the JR case reads t0, but setting it is harmless for the others. It keeps its value
      // through the whole test, so the loop built further down works for JR as well.
      sim.SetReg(PrbRegGpr(t0), kCode + 12);
      ASSERT_EQ(PrbTrace(sim.h(), m.trace ? 1 : 0), kPrbOk);
      ASSERT_EQ(SetBp(sim.h(), kCode + 8), kPrbOk);
      sim.SetReg(kPrbRegPc, kCode);
      // With the trace on, the status may carry the trace-full bit next to the cause, so that bit
      // is masked out before comparing.
      EXPECT_EQ(sim.RunToStop() & ~kPrbStatusTraceFull, PrbCauseBit(kPrbCauseSoftBreak));
      EXPECT_EQ(sim.Pc(), kCode + 4);
      EXPECT_EQ(sim.Reg(PrbRegGpr(v0)), 1u);
      EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 0u);
      EXPECT_EQ(sim.RunToStop() & ~kPrbStatusTraceFull, PrbCauseBit(kPrbCauseSdbbp));
      EXPECT_EQ(sim.Pc(), kCode + 12);
      // Exactly 1: the slot ran once together with its branch. A run that started at the slot or
      // repeated it would give another count.
      EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 1u);

      // The breakpoint in the slot is still planted, so this step also shows that it does not
      // split the branch from its slot.
      sim.SetReg(kPrbRegPc, kCode + 4);
      ASSERT_EQ(PrbStep(sim.h()), kPrbOk);
      EXPECT_EQ(sim.Pc(), kCode + 12);
      EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 2u);

      // A break request while the target loops through the slot.
      ASSERT_TRUE(sim.WriteWords(kCode + 12, {J(kCode + 4), kNop}));
      ASSERT_EQ(RemoveBp(sim.h(), kCode + 8), kPrbOk);
      sim.SetReg(kPrbRegPc, kCode + 4);
      ASSERT_EQ(PrbRun(sim.h()), kPrbOk);
      // In deterministic mode it is the poll that runs the target. Counted one instruction at a
      // time, seven polls from +4 would end after the jump at +C and before its slot at +10, which
      // is just the place where the target must not be left.
      for (int i = 0; i < 7; ++i) sim.Running();
      ASSERT_EQ(PrbBreak(sim.h()), kPrbOk);
      EXPECT_NE(sim.Pc(), kCode + 8);
      EXPECT_NE(sim.Pc(), kCode + 16);
    }
  }
}

// A page with a breakpoint runs from a copy; the copy follows what the CPU
// and the probe write into the page.
TEST(ProbeBreakpoints, PageCopyFollowsWrites) {
  // The word the programs write over the NOP at +0x10. v1 = 7 at the end proves that the new word
  // was fetched, not a stale one.
  constexpr uint32_t kAddiuV1 = Addiu(v1, zero, 7);
  struct Case {
    const char* name;
    std::vector<uint32_t> code;  // at kCode; a0 = kCode, t1 = kAddiuV1, stored at +0x10
    uint32_t bp;                 // a breakpoint on the page (at +0x10: on the stored word)
    uint32_t exc_code;           // 0: runs to its SDBBP at +0x14 with v1 = 7; else raised at +4
  };
  // The breakpoint at +0x100 is not reached by these programs; it is there to make the page run
  // from a copy. The stores reach the page in three ways: by the address it runs from, through
  // kseg1 (0xA0001010 is the same memory as 0x80001010), and onto a marked word. The last case
  // runs a word whose opcode is the one used for marking and must get the reserved-instruction
  // exception, code 10.
  const Case cases[] = {
      {"store ahead of the PC", {Sw(t1, 0x10, a0), kNop, kNop, kNop, kNop, kSdbbp}, kCode + 0x100, 0},
      {"store through kseg1", {Lui(a0, 0xA000), Ori(a0, a0, kCode & 0xFFFF), Sw(t1, 0x10, a0), kNop, kNop, kSdbbp},
       kCode + 0x100, 0},
      {"store over a breakpoint", {kNop, Sw(t1, 0x10, a0), kNop, kNop, kNop, kSdbbp}, kCode + 0x10, 0},
      {"reserved word of the marking opcode", {kNop, 0xEC000000, kNop, kSdbbp}, kCode + 0x100, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimSession sim;
    // An SDBBP at the general exception vector turns an exception into a stop that the test can
    // inspect. The vector is in kseg0 only with BEV clear, hence the write of 0 to Status below.
    ASSERT_TRUE(sim.WriteWords(0x80000180, {kSdbbp}));
    ASSERT_TRUE(sim.WriteWords(kCode, c.code));
    ASSERT_EQ(SetBp(sim.h(), c.bp), kPrbOk);
    sim.SetReg(PrbRegGpr(a0), kCode);
    sim.SetReg(PrbRegGpr(t1), kAddiuV1);
    sim.SetReg(kStatusReg, 0);
    sim.SetReg(kPrbRegPc, kCode);
    uint32_t status = sim.RunToStop();
    if (c.bp == kCode + 0x10) {
      // the breakpoint stays where the CPU wrote: it stops there first, then steps off the new word
      ASSERT_EQ(status, PrbCauseBit(kPrbCauseSoftBreak));
      ASSERT_EQ(sim.Pc(), c.bp);
      status = sim.RunToStop();
    }
    ASSERT_EQ(status, PrbCauseBit(kPrbCauseSdbbp));
    if (c.exc_code) {
      EXPECT_EQ(sim.Pc(), 0x80000180u);
      EXPECT_EQ((sim.Reg(kCauseReg) >> 2) & 31, c.exc_code);
      EXPECT_EQ(sim.Reg(kEpcReg), kCode + 4);
    } else {
      EXPECT_EQ(sim.Pc(), kCode + 20);
      EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 7u);
    }
  }
  // The probe writes into a page that has been copied.
  SimSession sim;
  ASSERT_TRUE(sim.WriteWords(kCode, {Addiu(v1, zero, 1), kSdbbp}));
  ASSERT_EQ(SetBp(sim.h(), kCode + 0x100), kPrbOk);
  sim.SetReg(kPrbRegPc, kCode);
  // This run fetches from the page, so its copy exists before the probe changes the first word. If
  // that write missed the copy, the second run would still leave 1 in v1.
  ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
  ASSERT_TRUE(sim.WriteWords(kCode, {Addiu(v1, zero, 2)}));
  sim.SetReg(kPrbRegPc, kCode);
  ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
  EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 2u);
}

// ---------------------------------------------------------------------------
TEST(ProbeRegisters, NumbersAndDump) {
  SimSession sim;
  // The third argument is the low word, the fourth the high word. Repeating the register number in
  // each byte gives each register its own value, for example 0x1F1F1F1F for register 31.
  for (uint32_t n = 1; n < 32; ++n) ASSERT_EQ(PrbSetReg64(sim.h(), PrbRegGpr(n), 0x01010101u * n, 0), kPrbOk);
  // The high word is passed as 0 but reads back as 0xFFFFFFFF further down: on this 32-bit CPU it
  // is the sign of the low word, not what the caller handed in.
  ASSERT_EQ(PrbSetReg64(sim.h(), PrbRegGpr(5), 0x80000000, 0), kPrbOk);
  ASSERT_EQ(PrbSetReg64(sim.h(), PrbRegGpr(0), 0x1234, 0), kPrbOk);  // R0 stays 0
  ASSERT_EQ(PrbSetReg64(sim.h(), kPrbRegPc, 0x80001234, 0), kPrbOk);
  ASSERT_EQ(PrbSetReg64(sim.h(), kPrbRegHi, 0xAAAA0001, 0), kPrbOk);
  ASSERT_EQ(PrbSetReg64(sim.h(), kPrbRegLo, 0xBBBB0002, 0), kPrbOk);
  ASSERT_EQ(PrbSetReg64(sim.h(), kEpcReg, 0x80004444, 0), kPrbOk);
  ASSERT_EQ(PrbSetReg64(sim.h(), kPrbRegDataLo, 0x5A5A5A5A, 0), kPrbOk);
  ASSERT_EQ(PrbSetReg64(sim.h(), kPrbRegConfig1, 0, 0), kPrbOk);       // read-only: kept
  ASSERT_EQ(PrbSetReg64(sim.h(), PrbRegCp0(15), 0x12345678, 0), kPrbOk);  // PRId: kept
  // 0x41 is odd and so names no register; 0x8A is 2 * 69, the first slot for which the dump below
  // holds only zeros.
  EXPECT_EQ(PrbSetReg64(sim.h(), 0x41, 0, 0), kPrbErrRegister);
  EXPECT_EQ(PrbSetReg64(sim.h(), 0x8A, 0, 0), kPrbErrRegister);

  std::array<uint8_t, kPrbRegDumpSize> dump{};
  ASSERT_EQ(PrbReadAllReg64(sim.h(), dump.data()), kPrbOk);
  // A register with number n starts at byte 4 * n of the dump, low word first. The numbers go up
  // in twos, so each register has eight bytes: register 5 has the number 10 and lies at bytes
  // 40..47.
  auto slot = [&](uint32_t number) { return std::pair{PrbGetU32(dump.data(), 4 * number), PrbGetU32(dump.data(), 4 * number + 4)}; };
  EXPECT_EQ(slot(0), std::pair(0u, 0u));
  EXPECT_EQ(slot(PrbRegGpr(3)), std::pair(0x03030303u, 0u));
  EXPECT_EQ(slot(PrbRegGpr(5)), std::pair(0x80000000u, 0xFFFFFFFFu));  // high = sign extension
  EXPECT_EQ(slot(PrbRegGpr(31)).first, 0x1F1F1F1Fu);
  EXPECT_EQ(slot(kPrbRegPc).first, 0x80001234u);
  EXPECT_EQ(slot(kPrbRegHi).first, 0xAAAA0001u);
  EXPECT_EQ(slot(kPrbRegLo).first, 0xBBBB0002u);
  EXPECT_EQ(slot(kEpcReg).first, 0x80004444u);
  // The value from reset, which shows that the write of 0x12345678 was accepted with kPrbOk but
  // changed nothing.
  EXPECT_EQ(slot(PrbRegCp0(15)).first, 0x00018000u);
  EXPECT_EQ(slot(kPrbRegConfig1).first, 0x9E190C8Au);  // QEMU's 4Kc (the emulator tests)
  EXPECT_EQ(slot(kPrbRegDataLo).first, 0x5A5A5A5Au);
  EXPECT_EQ(slot(kStatusReg).first, 0x00400004u);  // BEV | ERL after reset
  for (uint32_t k = 69; k < kPrbRegSlots; ++k) EXPECT_EQ(slot(2 * k), std::pair(0u, 0u));

  uint64_t v = 0;
  ASSERT_EQ(PrbGetReg64(sim.h(), PrbRegGpr(5), &v), kPrbOk);
  EXPECT_EQ(v, 0xFFFFFFFF80000000ull);
  EXPECT_EQ(PrbGetReg64(sim.h(), 0x43, &v), kPrbErrRegister);
  // Status keeps its read-only bits (RP, bit 27) clear.
  ASSERT_EQ(PrbSetReg64(sim.h(), kStatusReg, 0xFFFFFFFF, 0xFFFFFFFF), kPrbOk);
  EXPECT_EQ(sim.Reg(kStatusReg), 0x1278FF17u);
}

TEST(ProbeRegisters, RefusedWhileRunning) {
  SimSession sim;
  ASSERT_TRUE(sim.WriteWords(kCode, kLoop));
  sim.SetReg(kPrbRegPc, kCode);
  ASSERT_EQ(PrbRun(sim.h()), kPrbOk);
  uint64_t v;
  std::array<uint8_t, kPrbRegDumpSize> dump{};
  EXPECT_EQ(PrbGetReg64(sim.h(), kPrbRegPc, &v), kPrbErrRunning);
  EXPECT_EQ(PrbSetReg64(sim.h(), kPrbRegPc, 0, 0), kPrbErrRunning);
  EXPECT_EQ(PrbReadAllReg64(sim.h(), dump.data()), kPrbErrRunning);
  EXPECT_EQ(PrbStep(sim.h()), kPrbErrRunning);
  // Memory stays readable while the target runs.
  EXPECT_EQ(sim.Read(kCode, 4).size(), 4u);
  // Stops the target again before the session ends.
  PrbBreak(sim.h());
}

// ---------------------------------------------------------------------------
TEST(ProbeTlb, RecordRoundTripAndTranslation) {
  SimSession sim;
  std::array<uint8_t, kPrbTlbRecordSize> rec{};
  PrbPutU16(rec.data(), kPrbTlbIndexOff, 5);
  PrbPutU16(rec.data(), kPrbTlbOneOff, 1);
  PrbPutU16(rec.data(), kPrbTlbReadOff, 0);
  PrbPutU16(rec.data(), kPrbTlbIndex2Off, 5);
  // With 16 KB pages an entry covers 32 KB from 0x00800000: EntryLo0 maps the first half to
  // physical 0x00210000 and EntryLo1 the second to 0x00214000.
  PrbPutU32(rec.data(), kPrbTlbPageMaskOff, 0x6000);                    // 16 KB pages
  PrbPutU32(rec.data(), kPrbTlbEntryHiOff, 0x00800012);                 // VPN2 0x00800000, ASID 0x12
  PrbPutU32(rec.data(), kPrbTlbEntryLo0Off, (0x00210u << 6) | 0x1F);    // C=3 D V G
  PrbPutU32(rec.data(), kPrbTlbEntryLo1Off, (0x00214u << 6) | 0x1E);    // G clear
  ASSERT_EQ(PrbSetData(sim.h(), rec.data(), kPrbTlbRecordSize), kPrbOk);

  std::array<uint8_t, kPrbTlbRecordSize> out;
  // The junk fill proves that the zeros expected in the reserved bytes are written by the call.
  // The index has to be put back afterwards, as it tells PrbGetData which entry to read.
  out.fill(0xEE);
  PrbPutU16(out.data(), kPrbTlbIndexOff, 5);
  ASSERT_EQ(PrbGetData(sim.h(), out.data(), kPrbTlbRecordSize), kPrbOk);
  EXPECT_EQ(PrbGetU16(out.data(), kPrbTlbIndexOff), 5);
  EXPECT_EQ(PrbGetU16(out.data(), kPrbTlbOneOff), 1);
  EXPECT_EQ(PrbGetU16(out.data(), kPrbTlbReadOff), 1);
  EXPECT_EQ(PrbGetU16(out.data(), kPrbTlbIndex2Off), 5);
  EXPECT_EQ(PrbGetU32(out.data(), kPrbTlbPageMaskOff), 0x6000u);
  EXPECT_EQ(PrbGetU32(out.data(), kPrbTlbEntryHiOff), 0x00800012u);
  EXPECT_EQ(PrbGetU32(out.data(), kPrbTlbEntryLo0Off), (0x00210u << 6) | 0x1E);  // G is the AND of both
  EXPECT_EQ(PrbGetU32(out.data(), kPrbTlbEntryLo1Off), (0x00214u << 6) | 0x1E);
  for (size_t off : {6, 7, 18, 19, 20, 21, 26, 27, 28, 29, 34, 35, 36, 37}) EXPECT_EQ(out[off], 0) << off;

  // The probe reaches memory through the entry (ERL clear, ASID 0x12).
  sim.SetReg(kStatusReg, 0);
  // G came back clear, so the entry matches only while the ASID in EntryHi is 0x12, the one stored
  // with it.
  sim.SetReg(PrbRegCp0(10), 0x12);
  // 0x00804008 lies 0x4008 into the pair, so it is in the second page: 0x00214000 + 8, which is
  // 0x80214008 through kseg0. The word is written there and read back through the entry.
  ASSERT_TRUE(sim.WriteWords(0x80214008, {0xCAFEF00D}));
  EXPECT_EQ(sim.Read(0x00804008, 4), (std::vector<uint8_t>{0x0D, 0xF0, 0xFE, 0xCA}));

  // The TLB has 16 entries, so 15 is the last index and 16 is refused.
  PrbPutU16(out.data(), kPrbTlbIndexOff, 16);
  EXPECT_EQ(PrbGetData(sim.h(), out.data(), kPrbTlbRecordSize), kPrbErrTlbIndex);
  PrbPutU16(out.data(), kPrbTlbIndexOff, 5);
  EXPECT_EQ(PrbGetData(sim.h(), out.data(), 8), kPrbErrArgument);
  EXPECT_EQ(PrbSetData(sim.h(), rec.data(), 8), kPrbErrArgument);
}

// ---------------------------------------------------------------------------
TEST(ProbeStopCauses, EachCauseWithItsPcAndText) {
  struct Case {
    const char* name;
    std::vector<uint32_t> code;
    int32_t cause;
    uint32_t pc;
  };
  // The expected PC differs by cause. A failed fetch leaves it at the address that could not be
  // read, a failed load at the load itself, or at the branch (+4) when the load sits in its slot,
  // so that a new run repeats both. WAIT has completed and leaves it one instruction further on.
  // 0x83000000 lies past the 32 MB of default RAM.
  const Case cases[] = {
      {"fetch without memory", {J(0x8F000000), kNop}, kPrbCauseFetchFault, 0x8F000000},
      {"load without memory", {Lui(a0, 0x8300), kNop, Lw(v0, 0, a0), kNop}, kPrbCauseDataFault, kCode + 8},
      {"load in a delay slot", {Lui(a0, 0x8300), Beq(zero, zero, 2), Lw(v0, 0, a0), kNop}, kPrbCauseDataFault,
       kCode + 4},
      {"sdbbp", {kNop, kSdbbp}, kPrbCauseSdbbp, kCode + 4},
      {"wait with interrupts off", {kWait, kNop}, kPrbCauseWaitHalt, kCode + 4},
  };
  for (const auto& c : cases) {
    SimSession sim;
    ASSERT_TRUE(sim.WriteWords(kCode, c.code));
    sim.SetReg(kPrbRegPc, kCode);
    EXPECT_EQ(sim.RunToStop(), PrbCauseBit(c.cause)) << c.name;
    EXPECT_EQ(sim.Pc(), c.pc) << c.name;
    EXPECT_EQ(ErrorString(c.cause).rfind("Stopped", 0), 0u) << c.name;
  }
}

TEST(ProbeStopCauses, TimerInterruptReachesTheHandler) {
  SimSession sim;
  ASSERT_TRUE(sim.WriteWords(0x80000180, {kSdbbp}));
  // Both rounds share a session, so everything the first one changed has to be set again: the
  // program, the PC, Count and Compare, and Status, where the exception of the first round left
  // EXL set.
  for (bool wait : {false, true}) {
    ASSERT_TRUE(sim.WriteWords(kCode, wait ? std::vector<uint32_t>{kWait, J(kCode), kNop} : kLoop));
    sim.SetReg(kPrbRegPc, kCode);
    sim.SetReg(kCountReg, 0);
    // Writing Compare also withdraws a timer interrupt that is still pending from the round
    // before. It comes before Status, which is what lets interrupts in; the other way round the
    // old request could fire at once.
    sim.SetReg(kCompareReg, 1000);
    sim.SetReg(kStatusReg, 0x00008001);  // IM7, IE
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(sim.Pc(), 0x80000180u);
    // The mask takes Cause bit 15 (the timer's request) and bits 6..2 (the exception code), so
    // 0x8000 means: timer pending, code 0 for an interrupt.
    EXPECT_EQ(sim.Reg(kCauseReg) & 0x807C, 0x8000u);  // IP7, ExcCode Int
    EXPECT_GE(sim.Reg(kCountReg), 1000u);
    // After WAIT the return address is known: the instruction behind it. In the counting loop the
    // interrupt may land on different instructions, so there the register is compared with itself
    // and nothing is demanded.
    EXPECT_EQ(sim.Reg(kEpcReg), wait ? kCode + 4 : sim.Reg(kEpcReg));
  }
}

TEST(ProbeStopCauses, WatchRegistersRaiseWatchExceptions) {
  constexpr uint32_t kWatchLo = 0x46 + 2 * 18, kWatchHi = 0x46 + 2 * 19;
  struct Case {
    const char* name;
    uint32_t watch_lo, watch_hi;
    uint32_t epc;  // 0: no watch exception (the program reaches its SDBBP)
  };
  // +0 lui a0,0x8000 ; +4 lw v0,0x2008(a0) ; +8 sw v0,0x2010(a0) ; +C sdbbp
  const Case cases[] = {
      {"load watched", 0x80002008 | 2, 0x40000000, kCode + 4},
      {"load, other doubleword", 0x80002010 | 2, 0x40000000, 0},
      {"store watched", 0x80002010 | 1, 0x40000000, kCode + 8},
      {"store, mask widens", 0x80002000 | 1, 0x40000018, kCode + 8},
      {"fetch watched", kCode + 8 + 4, 0x40000000, kCode + 8},
      {"other ASID", 0x80002008 | 2, 0x00050000, 0},
  };
  for (const auto& c : cases) {
    SimSession sim;
    ASSERT_TRUE(sim.WriteWords(0x80000180, {kSdbbp}));
    ASSERT_TRUE(sim.WriteWords(kCode, {Lui(a0, 0x8000), Lw(v0, 0x2008, a0), Sw(v0, 0x2010, a0), kSdbbp}));
    // Watch exceptions are held back while EXL or ERL is set, and reset leaves ERL set. Clearing
    // BEV at the same time brings the exception to the SDBBP planted at 0x80000180.
    sim.SetReg(kStatusReg, 0);
    sim.SetReg(kWatchLo, c.watch_lo);
    sim.SetReg(kWatchHi, c.watch_hi);
    sim.SetReg(kPrbRegPc, kCode);
    // Both outcomes end at an SDBBP, the one at the vector or the program's own, so the status is
    // the same and the PC tells them apart.
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp)) << c.name;
    if (c.epc) {
      EXPECT_EQ(sim.Pc(), 0x80000180u) << c.name;
      EXPECT_EQ((sim.Reg(kCauseReg) >> 2) & 31, 23u) << c.name;
      EXPECT_EQ(sim.Reg(kEpcReg), c.epc) << c.name;
    } else {
      EXPECT_EQ(sim.Pc(), kCode + 12) << c.name;
    }
  }
}

TEST(ProbeStopCauses, UserModeReachesOnlyKuseg) {
  constexpr uint32_t kBadVAddrReg = 0x46 + 2 * 8;
  struct Case {
    const char* name;
    uint32_t insn;
    // An exc_code of 0 stands for a program that reaches its own SDBBP; a bad_vaddr of 0 means
    // that BadVAddr is not checked.
    uint32_t exc_code, bad_vaddr;
  };
  const Case cases[] = {
      {"load from kseg0", Lw(v0, 0, a0), 4, 0x80000000},
      {"store to kseg1", Sw(v0, 0x10, a1), 5, 0xA0000010},
      {"CP0 without CU0", 0x40026000 /* mfc0 v0,$12 */, 11, 0},
      {"load through the TLB", Lw(v0, 0x100, t0), 0, 0},
  };
  for (const auto& c : cases) {
    SimSession sim;
    ASSERT_TRUE(sim.WriteWords(0x80000180, {kSdbbp}));
    // The NOP puts the tested instruction second, so the EPC expected below, 0x00100004, differs
    // from the start address and cannot be a leftover of the PC that was set.
    ASSERT_TRUE(sim.WriteWords(kCode, {kNop, c.insn, kSdbbp}));
    ASSERT_TRUE(sim.WriteWords(kCode + 0x100, {0x13572468}));
    // kuseg 0x00100000 -> physical 0x00001000 (kCode), valid, dirty, global.
    std::array<uint8_t, kPrbTlbRecordSize> rec{};
    PrbPutU16(rec.data(), kPrbTlbIndexOff, 0);
    PrbPutU32(rec.data(), kPrbTlbEntryHiOff, 0x00100000);
    PrbPutU32(rec.data(), kPrbTlbEntryLo0Off, (1u << 6) | 7);
    // The second page is left invalid, but its G bit has to be set: an entry is global only when
    // both halves say so, and otherwise the ASID would count as well.
    PrbPutU32(rec.data(), kPrbTlbEntryLo1Off, 1);
    ASSERT_EQ(PrbSetData(sim.h(), rec.data(), kPrbTlbRecordSize), kPrbOk);
    sim.SetReg(PrbRegGpr(a0), 0x80000000);
    sim.SetReg(PrbRegGpr(a1), 0xA0000000);
    sim.SetReg(PrbRegGpr(t0), 0x00100000);
    // The user-mode bit alone, with EXL and ERL clear; either of those would keep the CPU in
    // kernel mode, and no access would be refused.
    sim.SetReg(kStatusReg, 0x10);  // user mode
    // The code was written through kseg0, which user mode cannot reach, so it runs from its kuseg
    // alias. The load of 0x00100100 then reads physical 0x00001100, the word at kCode + 0x100.
    sim.SetReg(kPrbRegPc, 0x00100000);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp)) << c.name;
    if (c.exc_code) {
      EXPECT_EQ(sim.Pc(), 0x80000180u) << c.name;
      EXPECT_EQ((sim.Reg(kCauseReg) >> 2) & 31, c.exc_code) << c.name;
      // Bits 29..28 give the number of the coprocessor that was refused, 0 for CP0.
      EXPECT_EQ((sim.Reg(kCauseReg) >> 28) & 3, 0u) << c.name;
      EXPECT_EQ(sim.Reg(kEpcReg), 0x00100004u) << c.name;
      if (c.bad_vaddr) {
        EXPECT_EQ(sim.Reg(kBadVAddrReg), c.bad_vaddr) << c.name;
      }
    } else {
      EXPECT_EQ(sim.Pc(), 0x00100008u) << c.name;
      EXPECT_EQ(sim.Reg(PrbRegGpr(v0)), 0x13572468u) << c.name;
    }
  }
}

// ---------------------------------------------------------------------------
TEST(ProbeRun, WorkerThreadRunsUntilBreak) {
  SimSession sim("", /*deterministic=*/false);
  ASSERT_TRUE(sim.WriteWords(kCode, kLoop));
  sim.SetReg(kPrbRegPc, kCode);
  ASSERT_EQ(PrbRun(sim.h()), kPrbOk);
  EXPECT_TRUE(sim.Running());
  // False means that the target was still running when the given number of instructions had been
  // executed, not that the wait failed.
  EXPECT_FALSE(probetest::WaitWhileRunning(1000000));  // the worker ran a million, still running
  EXPECT_GE(probetest::InstructionCount(), 1000000u);
  EXPECT_EQ(sim.Read(kCode, 4).size(), 4u);  // served while running
  ASSERT_EQ(PrbBreak(sim.h()), kPrbOk);
  EXPECT_FALSE(sim.Running());
  const uint32_t pc = sim.Pc();
  // The loop's fourth word, +12, is missing on purpose: it is the slot of the jump, where a break
  // must not leave the target.
  EXPECT_TRUE(pc == kCode || pc == kCode + 4 || pc == kCode + 8) << std::hex << pc;
  // v0 and v1 count rounds; they differ by at most one.
  EXPECT_LE(sim.Reg(PrbRegGpr(v0)) - sim.Reg(PrbRegGpr(v1)), 1u);
  // A breakpoint planted while stopped ends the next run.
  ASSERT_EQ(SetBp(sim.h(), kCode + 8), kPrbOk);
  // The break may already have left the PC on +8. The run then steps off the new breakpoint first
  // and comes back to it a round later, so the final PC is the same.
  EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSoftBreak));
  EXPECT_EQ(sim.Pc(), kCode + 8);
}

TEST(ProbeRun, DeterministicBudgetPerPoll) {
  SimSession sim("", true, 1000);
  ASSERT_TRUE(sim.WriteWords(kCode, kLoop));
  sim.SetReg(kPrbRegPc, kCode);
  ASSERT_EQ(PrbRun(sim.h()), kPrbOk);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sim.Running());
  EXPECT_EQ(probetest::InstructionCount(), 3000u);
  // Runs instructions without a poll. The total of 3500 makes 3500 / 4 = 875 full rounds of the
  // loop, which is the value of v0 checked below.
  probetest::Advance(500);
  EXPECT_EQ(probetest::InstructionCount(), 3500u);
  PrbBreak(sim.h());
  EXPECT_EQ(sim.Reg(PrbRegGpr(v0)), 875u);
}

TEST(ProbeRun, ResetHaltsAtTheResetVector) {
  SimSession sim;
  ASSERT_TRUE(sim.WriteWords(kCode, kLoop));
  sim.SetReg(kPrbRegPc, kCode);
  // A value unlike the one after reset, so that the last check shows Status being set again and
  // not merely left alone.
  sim.SetReg(kStatusReg, 0x1);
  ASSERT_EQ(PrbRun(sim.h()), kPrbOk);
  ASSERT_EQ(PrbReset(sim.h()), kPrbOk);
  EXPECT_FALSE(sim.Running());
  EXPECT_EQ(sim.Pc(), 0xBFC00000u);
  EXPECT_EQ(sim.Reg(kStatusReg), 0x00400004u);
}

// ---------------------------------------------------------------------------
TEST(ProbeFaults, EveryFunctionAnswersTheInjectedCode) {
  SimSession sim;
  const PrbHandle h = sim.h();
  probetest::RecordCalls(true);
  std::array<uint8_t, 2048> buf{};
  uint32_t count = 4, status = 0;
  uint64_t value = 0;
  auto spec = PrbMakeSpec(4, 0x80000000);
  // One call per library function, with arguments that can be repeated. They share the same
  // buffer, so a call that depends on its content prepares it first: the TLB calls clear it to ask
  // for entry 0, and the memory calls set their count again. The PrbRun entry stops the target
  // afterwards, since later calls such as PrbStep are refused while it runs.
  const std::vector<std::pair<Fn, std::function<int32_t()>>> calls = {
      {Fn::SetIFNo, [&] { return PrbSetIFNo(0); }},
      {Fn::Command, [&] { buf[0] = '\r'; return PrbCommand(h, buf.data(), 1); }},
      {Fn::Init, [&] { return PrbInit(h); }},
      {Fn::Reset, [&] { return PrbReset(h); }},
      {Fn::ReadMemory, [&] { count = 4; return PrbReadMemory(h, spec.data(), &count, buf.data()); }},
      {Fn::WriteMemory, [&] { count = 4; return PrbWriteMemory(h, spec.data(), &count, buf.data()); }},
      {Fn::FillMemory, [&] { return PrbFillMemory(h, spec.data(), 4, 1, buf.data()); }},
      {Fn::Run, [&] { int32_t r = PrbRun(h); PrbBreak(h); return r; }},
      {Fn::Step, [&] { return PrbStep(h); }},
      {Fn::Break, [&] { return PrbBreak(h); }},
      {Fn::Info, [&] { return PrbInfo(h, buf.data()); }},
      {Fn::GetBreakStatus, [&] { return PrbGetBreakStatus(h, &status); }},
      {Fn::SetBreakpoint, [&] { return PrbSetBreakpoint(h, spec.data()); }},
      {Fn::RemoveBreakPoint, [&] { return PrbRemoveBreakPoint(h, spec.data()); }},
      {Fn::ReadAllReg64, [&] { return PrbReadAllReg64(h, buf.data()); }},
      {Fn::GetReg64, [&] { return PrbGetReg64(h, kPrbRegPc, &value); }},
      {Fn::SetReg64, [&] { return PrbSetReg64(h, PrbRegGpr(1), 1, 0); }},
      {Fn::GetData, [&] { buf.fill(0); return PrbGetData(h, buf.data(), kPrbTlbRecordSize); }},
      {Fn::SetData, [&] { buf.fill(0); return PrbSetData(h, buf.data(), kPrbTlbRecordSize); }},
      {Fn::GetDataEx, [&] { return PrbGetDataEx(h, kPrbItemHwBreak, buf.data(), 0); }},
      {Fn::SetDataEx, [&] { return PrbSetDataEx(h, kPrbItemHwBreak, buf.data(), 1028); }},
      {Fn::SetData2, [&] { return PrbSetData2(h, buf.data(), 8); }},
      {Fn::GetEnv, [&] { return PrbGetEnv(h, buf.data(), buf.data() + 512); }},
      {Fn::SetEnv, [&] { return PrbSetEnv(h, buf.data()); }},
      {Fn::MapList, [&] { return PrbMapList(h, buf.data(), 10); }},
      {Fn::Trace, [&] { return PrbTrace(h, 1); }},
      {Fn::OpenTraceEx2, [&] { return PrbOpenTraceEx2(h, buf.data()); }},
      {Fn::ReadTraceEx2, [&] { return PrbReadTraceEx2(h, buf.data()); }},
      {Fn::GetErrorString, [&] { return PrbGetErrorString(h, 1, reinterpret_cast<char*>(buf.data()), 64); }},
  };
  for (int32_t code : {kPrbErrLost, kPrbWarning, kPrbErrTimeout}) {
    for (const auto& [fn, call] : calls) {
      // The ordinary answer need not be kPrbOk; it is only recorded here, so that the call after
      // the fault can be compared with it.
      const int32_t normal = call();
      probetest::InjectFault(fn, code);
      EXPECT_EQ(call(), code) << probetest::FnName(fn);
      const auto log = probetest::CallLog();
      // Searched from the newest entry back, and by function, because an entry may log more than
      // one call: after PrbRun the last one in the log is PrbBreak.
      auto last = std::find_if(log.rbegin(), log.rend(), [&](const auto& c) { return c.fn == fn; });
      ASSERT_NE(last, log.rend());
      EXPECT_EQ(last->result, code) << probetest::FnName(fn);
      EXPECT_EQ(call(), normal) << probetest::FnName(fn) << ": the fault was injected once";
    }
  }
  // PrbTrace answers 0 without a trace recorder.
  EXPECT_EQ(PrbTrace(h, 1), kPrbOk);
  EXPECT_EQ(PrbTrace(h, 0), kPrbOk);
  // A standing fault stays until cleared.
  probetest::InjectFault(Fn::Info, kPrbErrTimeout, -1);
  EXPECT_EQ(PrbInfo(h, buf.data()), kPrbErrTimeout);
  EXPECT_EQ(PrbInfo(h, buf.data()), kPrbErrTimeout);
  probetest::ClearFaults();
  EXPECT_EQ(PrbInfo(h, buf.data()), kPrbOk);
}

TEST(ProbeFaults, OpenAndClose) {
  probetest::InjectFault(Fn::Open, kPrbErrTimeout);
  std::array<uint8_t, kPrbOpenBlockSize> block{};
  PrbPutU32(block.data(), 0, 1);
  EXPECT_EQ(PrbOpen(block.data()), 0u);
  EXPECT_EQ(PrbGetU16(block.data(), kPrbOpenErrorOff), kPrbErrTimeout);
  // The fault was spent by the refused open, and the same block serves again although it still
  // holds the error code.
  const PrbHandle h = PrbOpen(block.data());
  ASSERT_NE(h, 0u);
  probetest::InjectFault(Fn::Close, kPrbErrLost);
  // A close that answers with the fault leaves the connection open, so the second call with the
  // same handle still succeeds. A caller that drops the handle after the first answer would leave
  // the probe taken.
  EXPECT_EQ(PrbClose(h), kPrbErrLost);
  EXPECT_EQ(PrbClose(h), kPrbOk);
  probetest::ResetAll();
}

TEST(ProbeFaults, PowerLostAndATargetThatIgnoresBreaks) {
  SimSession sim;
  ASSERT_TRUE(sim.WriteWords(kCode, kLoop));
  sim.SetReg(kPrbRegPc, kCode);
  ASSERT_EQ(PrbRun(sim.h()), kPrbOk);
  probetest::SetPowerLost(true);
  std::array<uint8_t, kPrbInfoSize> info;
  // Filled with ones so that the zeros expected behind byte 0 must have been written by PrbInfo.
  info.fill(0xFF);
  ASSERT_EQ(PrbInfo(sim.h(), info.data()), kPrbOk);
  EXPECT_EQ(info[0], kPrbInfoPowerLost);
  for (size_t i = 1; i < info.size(); ++i) EXPECT_EQ(info[i], 0);
  ASSERT_EQ(PrbInit(sim.h()), kPrbOk);
  PrbInfo(sim.h(), info.data());
  // PrbInit clears the power-lost mark; no call to SetPowerLost(false) is needed.
  EXPECT_EQ(info[0], 0);

  probetest::SetIgnoreBreak(true);
  ASSERT_EQ(PrbRun(sim.h()), kPrbOk);
  // The answer is kPrbOk although the target goes on running, so success of PrbBreak does not
  // prove a stop; only the poll after it does. PrbReset still gets through.
  EXPECT_EQ(PrbBreak(sim.h()), kPrbOk);
  EXPECT_TRUE(sim.Running());
  EXPECT_EQ(PrbReset(sim.h()), kPrbOk);
  EXPECT_FALSE(sim.Running());
}

TEST(ProbeFaults, CallLogOnlyWhileSwitchedOn) {
  SimSession sim;
  PrbSetReg64(sim.h(), PrbRegGpr(5), 1, 0);
  EXPECT_EQ(probetest::CallLogText(), "");  // off by default
  probetest::RecordCalls(true);
  PrbSetReg64(sim.h(), PrbRegGpr(5), 0x80000000, 0xFFFFFFFF);
  char h[16];
  std::snprintf(h, sizeof h, "%X", sim.h());
  // A log line has the function, its arguments in hexadecimal without prefix, and the result.
  // Register 5 appears as A because its number is 2 * 5.
  EXPECT_EQ(probetest::CallLogText(), std::string("PrbSetReg64(") + h + ",A,80000000,FFFFFFFF)=0\n");
  // The argument lists functions to leave out of the text.
  EXPECT_EQ(probetest::CallLogText({Fn::SetReg64}), "");
  probetest::RecordCalls(false);
  PrbSetReg64(sim.h(), PrbRegGpr(5), 2, 0);
  // Still the one entry from before: switching the log off stops recording but does not empty it.
  EXPECT_EQ(probetest::CallLog().size(), 1u);
  // Switched on, the log keeps the newest calls only.
  probetest::RecordCalls(true);
  uint32_t status = 0;
  // 70000 calls are more than the 65536 entries kept, so the oldest give way. The front of the log
  // is then a PrbGetBreakStatus, and the earlier PrbSetReg64 is gone.
  for (int i = 0; i < 70000; ++i) PrbGetBreakStatus(sim.h(), &status);
  const auto log = probetest::CallLog();
  EXPECT_EQ(log.size(), 65536u);
  EXPECT_EQ(log.front().fn, Fn::GetBreakStatus);
}

// The resident size of the process, in bytes.
size_t ResidentBytes() {
  // The first two numbers of statm are the total and the resident size, both in pages, hence the
  // multiplication by the page size.
  std::ifstream in("/proc/self/statm");
  size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

TEST(ProbeFaults, ManyCallsWithTheLogOffKeepTheSizeFlat) {
  SimSession sim;
  std::array<uint8_t, kPrbInfoSize> info{};
  std::array<uint8_t, 16> bytes{};
  uint32_t status = 0;
  auto spec = PrbMakeSpec(4, kCode);
  auto calls = [&](int rounds) {
    for (int i = 0; i < rounds; ++i) {
      PrbInfo(sim.h(), info.data());
      PrbGetBreakStatus(sim.h(), &status);
      uint32_t n = static_cast<uint32_t>(bytes.size());
      PrbReadMemory(sim.h(), spec.data(), &n, bytes.data());
      uint64_t pc = 0;
      PrbGetReg64(sim.h(), kPrbRegPc, &pc);
      PrbSetReg64(sim.h(), PrbRegGpr(2), i, 0);
    }
  };
  // Buffers that are allocated once and then reused are in place before the first measurement, so
  // they do not count as growth.
  calls(100000);  // warmed up
  const size_t before = ResidentBytes();
  calls(1000000);  // 5 million calls
  // The allowance of 4 MB is less than one byte for each of the 5 million calls, so a library that
  // kept even a single byte per call would go over it.
  EXPECT_LT(ResidentBytes(), before + (4u << 20));
}

// The count is also an output, and callers use it to see how far a transfer got. A refusal must
// therefore set it to 0; left at the requested length it would read as a full transfer.
TEST(ProbeMemory, ARefusedTransferSaysNothingMoved) {
  SimSession sim;
  std::array<uint8_t, 16> buf{};
  struct Case {
    const char* name;
    PrbHandle h;
    uint16_t size;
    uint32_t count;
    bool null_buffer;
    int32_t code;
  };
  const Case cases[] = {
      {"length 0xFFFFFFFF", sim.h(), 4, 0xFFFFFFFF, false, kPrbErrArgument},
      {"no buffer", sim.h(), 4, 8, true, kPrbErrArgument},
      {"access size 3", sim.h(), 3, 8, false, kPrbErrAccessSize},
      {"bad handle", sim.h() + 1, 4, 8, false, kPrbErrHandle},
  };
  auto spec = PrbMakeSpec(4, kCode);
  for (const auto& c : cases) {
    auto s = PrbMakeSpec(c.size, kCode);
    uint8_t* b = c.null_buffer ? nullptr : buf.data();
    uint32_t n = c.count;
    EXPECT_EQ(PrbReadMemory(c.h, s.data(), &n, b), c.code) << c.name;
    EXPECT_EQ(n, 0u) << c.name;
    n = c.count;
    EXPECT_EQ(PrbWriteMemory(c.h, s.data(), &n, b), c.code) << c.name;
    EXPECT_EQ(n, 0u) << c.name;
  }
  uint32_t n = 8;
  // An injected fault has to follow the same rule as a real refusal and clear the count too.
  probetest::InjectFault(Fn::ReadMemory, kPrbErrTimeout);
  EXPECT_EQ(PrbReadMemory(sim.h(), spec.data(), &n, buf.data()), kPrbErrTimeout);
  EXPECT_EQ(n, 0u);
  n = 8;
  EXPECT_EQ(PrbReadMemory(sim.h(), nullptr, &n, buf.data()), kPrbErrArgument);
  EXPECT_EQ(n, 0u);
}

// ---------------------------------------------------------------------------
TEST(ProbeBoard, BadBoardTexts) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Each text breaks one rule, and message is a piece of the expected error. Examples: 0x800 is
  // half of 4096; the second RAM region starts at 512 KB inside the first megabyte; two regions of
  // 512 MB plus 4 KB exceed 1 GB in total; a ROM of 8 KB at 0xFFFFF000 would end at 0x100001000.
  const Case cases[] = {
      {"colour red\n", "line 1: unknown key 'colour'"},
      {"# fine\nendian middle\n", "line 2: endian"},
      {"ram 0x1000 0x800\n", "multiples of 4096"},
      {"ram 0 1M\nram 0x80000 1M\n", "overlaps"},
      {"ram 0 0x12G\n", "bad number"},
      {"ram 0 512M\nram 0x20000000 512M\nram 0x40000000 4K\n", "1 GB"},
      {"rom 0xFFFFF000 8K\n", "beyond 4 GB"},
      {"sw_breakpoints 0\n", "sw_breakpoints takes"},
      {"poll_budget\n", "poll_budget"},
      {"ram a b c d\n", "takes [name] base size"},
      {"ram 0 1M\nflash nor 0x80000 1M\n", "overlaps region 'ram'"},
      {"flash 0x1E000000\n", "flash takes [name] base size"},
  };
  for (const auto& c : cases) {
    // The text is only judged when PrbOpen builds the board, so the error shows up there. As each
    // open is refused, no connection is left in the way of the next case.
    probetest::SetBoardText(c.text);
    std::array<uint8_t, kPrbOpenBlockSize> block{};
    PrbPutU32(block.data(), 0, 1);
    EXPECT_EQ(PrbOpen(block.data()), 0u) << c.text;
    EXPECT_EQ(PrbGetU16(block.data(), kPrbOpenErrorOff), kPrbErrBoard);
    EXPECT_NE(ErrorString(kPrbErrBoard).find(c.message), std::string::npos) << ErrorString(kPrbErrBoard);
  }
  probetest::ResetAll();
}

TEST(ProbeBoard, FileNamedByTheEnvironment) {
  const std::string path = TempPath("zl-board");
  {
    std::ofstream out(path);
    // Mixes what a hand-edited file may contain: CRLF line ends, a comment line, a comment behind
    // a value, and region names.
    out << "# test board\r\nendian big\r\nram main 0x00000000 1M   # low RAM\r\nrom boot 0x1FC00000 64K\r\n";
  }
  setenv("ZLPROBE_BOARD", path.c_str(), 1);
  {
    std::array<uint8_t, kPrbOpenBlockSize> block{};
    PrbPutU32(block.data(), 0, 1);
    const PrbHandle h = PrbOpen(block.data());
    ASSERT_NE(h, 0u);
    // Left uninitialised, so the zero expected at byte 24 must come from PrbMapList. An entry
    // takes 12 bytes (base, size, kind), which makes byte 24 the start of the entry behind the two
    // regions.
    std::array<uint8_t, 10 * kPrbMapEntrySize> map;
    ASSERT_EQ(PrbMapList(h, map.data(), 10), kPrbOk);
    EXPECT_EQ(PrbGetU32(map.data(), 0), 0u);
    EXPECT_EQ(PrbGetU32(map.data(), 4), 0x100000u);
    EXPECT_EQ(PrbGetU16(map.data(), 8), kPrbMapRam);
    EXPECT_EQ(PrbGetU32(map.data(), 12), 0x1FC00000u);
    EXPECT_EQ(PrbGetU32(map.data(), 16), 0x10000u);
    EXPECT_EQ(PrbGetU16(map.data(), 20), kPrbMapRom);
    EXPECT_EQ(PrbGetU32(map.data(), 24), 0u);
    uint64_t config = 0;
    ASSERT_EQ(PrbGetReg64(h, kConfigReg, &config), kPrbOk);
    EXPECT_TRUE(config & 0x8000);
    std::vector<uint8_t> b(4);
    auto spec = PrbMakeSpec(4, 0x80100000);  // beyond the 1 MB of RAM
    uint32_t n = 4;
    EXPECT_EQ(PrbReadMemory(h, spec.data(), &n, b.data()), kPrbErrNoMemory);
    PrbClose(h);
  }
  // The variable still names the file when it is gone. The next open must then fail with the path
  // in its text and not fall back to the default board.
  std::filesystem::remove(path);
  {
    std::array<uint8_t, kPrbOpenBlockSize> block{};
    PrbPutU32(block.data(), 0, 1);
    EXPECT_EQ(PrbOpen(block.data()), 0u);
    EXPECT_EQ(PrbGetU16(block.data(), kPrbOpenErrorOff), kPrbErrBoard);
    EXPECT_NE(ErrorString(kPrbErrBoard).find(path), std::string::npos);
  }
  // The environment belongs to the whole process; left set, it would make later opens look for the
  // deleted file.
  unsetenv("ZLPROBE_BOARD");
}

}  // namespace
}  // namespace zl::test
