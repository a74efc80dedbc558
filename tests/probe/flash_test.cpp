// Flash areas (items 22-27): the area table, reading like ROM and refusing
// plain writes, sector and whole-area erase with the busy status, programming,
// failure and abort, refused tables, a flash device of the board, what the
// bytes do when the table is set again, and layouts of more sector groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "tests/probe/sim_harness.h"

namespace zl::test {
namespace {

using Table = std::array<uint8_t, kPrbFlashTableSize>;

struct AreaSpec {
  uint32_t type, start, size, chip, bus;
  std::vector<std::pair<uint32_t, uint32_t>> groups;  // per-chip sector size, count
};

Table MakeTable(const std::vector<AreaSpec>& areas) {
  Table t{};
  PrbPutU32(t.data(), 0, static_cast<uint32_t>(areas.size()));
  for (size_t i = 0; i < areas.size(); ++i) {
    uint8_t* r = t.data() + 4 + i * kPrbFlashRecordSize;
    PrbPutU32(r, kPrbFlashTypeOff, areas[i].type);
    PrbPutU32(r, kPrbFlashStartOff, areas[i].start);
    PrbPutU32(r, kPrbFlashSizeOff, areas[i].size);
    PrbPutU32(r, kPrbFlashChipOff, areas[i].chip);
    PrbPutU32(r, kPrbFlashBusOff, areas[i].bus);
    for (size_t g = 0; g < areas[i].groups.size(); ++g) {
      PrbPutU32(r, kPrbFlashGroupsOff + 8 * g, areas[i].groups[g].first);
      PrbPutU32(r, kPrbFlashGroupsOff + 8 * g + 4, areas[i].groups[g].second);
    }
  }
  return t;
}

int32_t SetTable(PrbHandle h, const Table& t) {
  return PrbSetDataEx(h, kPrbItemFlashAreas, t.data(), kPrbFlashTableSize);
}

int32_t Erase(PrbHandle h, uint32_t mode, uint32_t address) {
  std::array<uint8_t, 12> b{};
  PrbPutU32(b.data(), 0, mode);
  PrbPutU32(b.data(), 8, address);
  return PrbSetDataEx(h, kPrbItemFlashErase, b.data(), 12);
}

uint32_t Status(PrbHandle h) {
  std::array<uint8_t, 4> b{};
  EXPECT_EQ(PrbGetDataEx(h, kPrbItemFlashStatus, b.data(), 0), kPrbOk);
  return PrbGetU32(b.data(), 0);
}

// Polls until the status is not busy; answers it and counts the busy polls.
uint32_t WaitStatus(PrbHandle h, int& busy) {
  busy = 0;
  for (int i = 0; i < 100; ++i) {
    const uint32_t s = Status(h);
    if (s != kPrbFlashBusy) return s;
    ++busy;
  }
  return ~0u;
}

int32_t Write(PrbHandle h, uint32_t address, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b(kPrbFlashWriteHeader + data.size());
  PrbPutU32(b.data(), 0, static_cast<uint32_t>(data.size()));
  PrbPutU32(b.data(), 8, address);
  std::copy(data.begin(), data.end(), b.begin() + kPrbFlashWriteHeader);
  return PrbSetDataEx(h, kPrbItemFlashWrite, b.data(), static_cast<uint32_t>(b.size()));
}

bool All(const std::vector<uint8_t>& bytes, uint8_t v) {
  for (uint8_t b : bytes)
    if (b != v) return false;
  return !bytes.empty();
}

// The default board's boot ROM (physical 1FC00000) holds a 256 KB area: 8 KB
// sectors x 8, then 64 KB ones, on a 16-bit bus of one chip.
constexpr uint32_t kBoot = 0xBFC00000;
const AreaSpec kBootArea{1, kBoot, 0x40000, 2, 2, {{0x2000, 8}, {0x10000, 0}}};

TEST(Flash, EraseBusyThenDoneThenProgram) {
  SimSession sim("flash_busy_polls 3\n");
  ASSERT_TRUE(sim.ok());
  // The ROM's bytes before the table: the area takes them over.
  uint32_t n = 8;
  const std::vector<uint8_t> old = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(PrbWriteMemory(sim.h(), PrbMakeSpec(4, kBoot + 0x1FFC).data(), &n, old.data()), kPrbOk);
  ASSERT_EQ(SetTable(sim.h(), MakeTable({kBootArea})), kPrbOk);
  EXPECT_EQ(sim.Read(kBoot + 0x1FFC, 8), old);

  // A plain write is refused and changes nothing, through either segment.
  for (uint32_t base : {kBoot, 0x9FC00000u}) {
    n = 4;
    const std::vector<uint8_t> x = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(PrbWriteMemory(sim.h(), PrbMakeSpec(4, base + 0x2000).data(), &n, x.data()), kPrbErrReadOnly);
    const std::array<uint8_t, 1> pat{0};
    EXPECT_EQ(PrbFillMemory(sim.h(), PrbMakeSpec(1, base + 0x2000).data(), 16, 1, pat.data()), kPrbErrReadOnly);
  }
  EXPECT_EQ(sim.Read(kBoot + 0x2000, 4), (std::vector<uint8_t>{5, 6, 7, 8}));

  // Erase the sector holding 0x2004 (the second 8 KB sector): busy for three
  // polls, then done, and only that sector reads 0xFF.
  ASSERT_EQ(Erase(sim.h(), 1, kBoot + 0x2004), kPrbOk);
  EXPECT_EQ(sim.Read(kBoot + 0x2000, 4), (std::vector<uint8_t>{5, 6, 7, 8}));  // not yet
  EXPECT_EQ(Write(sim.h(), kBoot + 0x2000, {0}), kPrbErrFlashBusy);
  EXPECT_EQ(Erase(sim.h(), 1, kBoot), kPrbErrFlashBusy);
  int busy = 0;
  EXPECT_EQ(WaitStatus(sim.h(), busy), kPrbFlashDone);
  EXPECT_EQ(busy, 3);
  EXPECT_TRUE(All(sim.Read(kBoot + 0x2000, 0x2000), 0xFF));
  EXPECT_EQ(sim.Read(kBoot + 0x1FFC, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(Status(sim.h()), kPrbFlashDone);  // idle

  // Program it: the data reads back, through kseg0 too.
  std::vector<uint8_t> data(1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_EQ(Write(sim.h(), kBoot + 0x2000, data), kPrbOk);
  EXPECT_EQ(sim.Read(kBoot + 0x2000, 1024), data);
  EXPECT_EQ(sim.Read(0x9FC02000, 1024), data);
  // Programming over programmed bytes: the same bytes again are fine, but
  // bits cannot go back to 1 (those that can go to 0 do).
  EXPECT_EQ(Write(sim.h(), kBoot + 0x2000, data), kPrbOk);
  std::vector<uint8_t> other(data);
  other[5] = static_cast<uint8_t>(~data[5]);
  EXPECT_EQ(Write(sim.h(), kBoot + 0x2000, other), kPrbErrFlashProgram);
  EXPECT_EQ(sim.Read(kBoot + 0x2005, 1), std::vector<uint8_t>{0});

  // A 64 KB sector: 0x20000 lies in the one from 0x20000 to 0x2FFFF.
  ASSERT_EQ(Write(sim.h(), kBoot + 0x1FFF0, std::vector<uint8_t>(16, 0)), kPrbOk);
  ASSERT_EQ(Write(sim.h(), kBoot + 0x30000, std::vector<uint8_t>(16, 0)), kPrbOk);
  ASSERT_EQ(Erase(sim.h(), 1, kBoot + 0x2ABCD), kPrbOk);
  EXPECT_EQ(WaitStatus(sim.h(), busy), kPrbFlashDone);
  EXPECT_TRUE(All(sim.Read(kBoot + 0x20000, 0x10000), 0xFF));
  EXPECT_TRUE(All(sim.Read(kBoot + 0x1FFF0, 16), 0));
  EXPECT_TRUE(All(sim.Read(kBoot + 0x30000, 16), 0));

  // The whole area (mode 0).
  ASSERT_EQ(Erase(sim.h(), 0, kBoot + 0x100), kPrbOk);
  EXPECT_EQ(WaitStatus(sim.h(), busy), kPrbFlashDone);
  EXPECT_TRUE(All(sim.Read(kBoot, 0x40000), 0xFF));
  // The ROM beyond the area stays ROM: the probe may write it.
  n = 4;
  EXPECT_EQ(PrbWriteMemory(sim.h(), PrbMakeSpec(4, kBoot + 0x40000).data(), &n, old.data()), kPrbOk);
}

TEST(Flash, CpuStoresAreDroppedAndTheCpuRunsFromFlash) {
  SimSession sim;
  ASSERT_TRUE(sim.ok());
  ASSERT_EQ(SetTable(sim.h(), MakeTable({kBootArea})), kPrbOk);
  int busy = 0;
  ASSERT_EQ(Erase(sim.h(), 1, kBoot), kPrbOk);
  ASSERT_EQ(WaitStatus(sim.h(), busy), kPrbFlashDone);
  // At BFC00000: lui t0,0xBFC0; li t1,0x55; sw t1,0x100(t0); lw t2,0x100(t0); sdbbp
  const std::vector<uint32_t> code = {0x3C08BFC0, 0x24090055, 0xAD090100, 0x8D0A0100, 0x7000003F};
  std::vector<uint8_t> bytes;
  for (uint32_t w : code)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  ASSERT_EQ(Write(sim.h(), kBoot, bytes), kPrbOk);
  // An unhit breakpoint on the page: the CPU runs the page from a copy.
  ASSERT_EQ(PrbSetBreakpoint(sim.h(), PrbMakeSpec(0, kBoot + 0x40).data()), kPrbOk);
  sim.SetReg(kPrbRegPc, kBoot);
  EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
  EXPECT_EQ(sim.Reg(2 * 10), 0xFFFFFFFFu);  // the store was dropped: t2 reads erased flash
  // Programmed again, the page runs its new code: li t2,0x77; sdbbp.
  ASSERT_EQ(Erase(sim.h(), 1, kBoot), kPrbOk);
  ASSERT_EQ(WaitStatus(sim.h(), busy), kPrbFlashDone);
  ASSERT_EQ(Write(sim.h(), kBoot, {0x77, 0x00, 0x0A, 0x24, 0x3F, 0x00, 0x00, 0x70}), kPrbOk);
  sim.SetReg(kPrbRegPc, kBoot);
  EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
  EXPECT_EQ(sim.Reg(2 * 10), 0x77u);
}

// Erasing and programming reach code the CPU ran before (no breakpoint on
// the page): nop; li t2,n; sdbbp, with 0x55 and then 0x77; or, called from a
// RAM page (jalr t9; nop; sdbbp), li t2,n; jr ra; nop.
TEST(Flash, ReprogrammedCodeRunsItsNewWords) {
  constexpr uint32_t kMain = 0x80001000;
  for (bool be : {false, true}) {
    for (bool called : {false, true}) {
      SCOPED_TRACE(std::string(be ? "big-endian" : "little-endian") + (called ? ", called from RAM" : ""));
      SimSession sim(be ? "endian big\n" : "");
      ASSERT_TRUE(sim.ok());
      ASSERT_EQ(SetTable(sim.h(), MakeTable({kBootArea})), kPrbOk);
      ASSERT_TRUE(sim.WriteWords(kMain, {0x0320F809, 0, 0x7000003F}, be));
      for (uint32_t n : {0x55u, 0x77u}) {
        SCOPED_TRACE(n);
        int busy = 0;
        ASSERT_EQ(Erase(sim.h(), 1, kBoot), kPrbOk);
        ASSERT_EQ(WaitStatus(sim.h(), busy), kPrbFlashDone);
        std::vector<uint8_t> bytes;
        const std::vector<uint32_t> words = called ? std::vector<uint32_t>{0x240A0000u | n, 0x03E00008u, 0u}
                                                   : std::vector<uint32_t>{0u, 0x240A0000u | n, 0x7000003Fu};
        for (uint32_t w : words)
          for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (be ? 24 - 8 * i : 8 * i)));
        ASSERT_EQ(Write(sim.h(), kBoot, bytes), kPrbOk);
        sim.SetReg(2 * 25, kBoot);  // t9
        sim.SetReg(kPrbRegPc, called ? kMain : kBoot);
        EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
        EXPECT_EQ(sim.Reg(2 * 10), n);
      }
    }
  }
}

// Code that ran from flash while the trace recorded, then erased and programmed
// anew: the trace shows the words that ran.
TEST(Flash, TheTraceKeepsTheWordsOfCodeErasedAfterItRan) {
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    SimSession sim(std::string(be ? "endian big\n" : "") + "flash_busy_polls 0\n");
    ASSERT_TRUE(sim.ok());
    ASSERT_EQ(SetTable(sim.h(), MakeTable({kBootArea})), kPrbOk);
    const auto program = [&](uint32_t n) {
      int busy = 0;
      ASSERT_EQ(Erase(sim.h(), 1, kBoot), kPrbOk);
      ASSERT_EQ(WaitStatus(sim.h(), busy), kPrbFlashDone);
      std::vector<uint8_t> bytes;
      for (uint32_t w : {0x240A0000u | n, 0x7000003Fu})  // li t2, n ; sdbbp
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (be ? 24 - 8 * i : 8 * i)));
      ASSERT_EQ(Write(sim.h(), kBoot, bytes), kPrbOk);
    };
    program(0x55);
    sim.SetReg(kPrbRegPc, kBoot);
    ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
    EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    ASSERT_EQ(PrbTrace(sim.h(), 0), kPrbOk);
    program(0x77);
    std::array<uint8_t, kPrbTraceOpenSize> open{};
    ASSERT_EQ(PrbOpenTraceEx2(sim.h(), open.data()), kPrbOk);
    std::array<uint8_t, kPrbTraceRecordSize> record{};
    ASSERT_EQ(PrbReadTraceEx2(sim.h(), record.data()), kPrbOk);
    EXPECT_EQ(PrbGetU32(record.data(), kPrbTraceAddressOff), kBoot);
    EXPECT_EQ(PrbGetU32(record.data(), kPrbTraceInsnOff), 0x240A0055u);
  }
}

TEST(Flash, FailureAbortAndRefusedRequests) {
  SimSession sim("flash_busy_polls 1\n");
  ASSERT_TRUE(sim.ok());
  ASSERT_EQ(SetTable(sim.h(), MakeTable({kBootArea})), kPrbOk);
  // The boot ROM's zero bytes cannot take ones until erased.
  EXPECT_EQ(Write(sim.h(), kBoot, {0x12, 0x34}), kPrbErrFlashProgram);
  int busy = 0;
  ASSERT_EQ(Erase(sim.h(), 1, kBoot), kPrbOk);
  ASSERT_EQ(WaitStatus(sim.h(), busy), kPrbFlashDone);
  ASSERT_EQ(Write(sim.h(), kBoot, {0x12, 0x34}), kPrbOk);

  // A device failure: status 2, memory left as it was; abort ends it.
  probetest::FailNextFlashErase();
  ASSERT_EQ(Erase(sim.h(), 1, kBoot), kPrbOk);
  EXPECT_EQ(WaitStatus(sim.h(), busy), kPrbFlashFailed);
  EXPECT_EQ(Status(sim.h()), kPrbFlashFailed);
  EXPECT_EQ(sim.Read(kBoot, 2), (std::vector<uint8_t>{0x12, 0x34}));
  std::array<uint8_t, 8> abort{};
  PrbPutU32(abort.data(), 4, kBoot);
  ASSERT_EQ(PrbSetDataEx(sim.h(), kPrbItemFlashAbort, abort.data(), 8), kPrbOk);
  EXPECT_EQ(Status(sim.h()), kPrbFlashDone);

  // Abort while busy: nothing is erased.
  ASSERT_EQ(Erase(sim.h(), 1, kBoot), kPrbOk);
  ASSERT_EQ(PrbSetDataEx(sim.h(), kPrbItemFlashAbort, abort.data(), 8), kPrbOk);
  EXPECT_EQ(Status(sim.h()), kPrbFlashDone);
  EXPECT_EQ(sim.Read(kBoot, 2), (std::vector<uint8_t>{0x12, 0x34}));

  // Requests outside every area, or malformed.
  EXPECT_EQ(Erase(sim.h(), 1, 0x80000000), kPrbErrNotFlash);
  EXPECT_EQ(Erase(sim.h(), 2, kBoot), kPrbErrArgument);
  EXPECT_EQ(Write(sim.h(), kBoot + 0x40000 - 1, {0, 0}), kPrbErrNotFlash);  // runs past the end
  EXPECT_EQ(Write(sim.h(), kBoot, std::vector<uint8_t>(1025, 0)), kPrbErrArgument);
  EXPECT_EQ(Write(sim.h(), kBoot, {}), kPrbErrArgument);
  std::array<uint8_t, 12> short_write{};
  PrbPutU32(short_write.data(), 0, 4);
  PrbPutU32(short_write.data(), 8, kBoot);
  EXPECT_EQ(PrbSetDataEx(sim.h(), kPrbItemFlashWrite, short_write.data(), 12), kPrbErrArgument);
}

TEST(Flash, AreaTables) {
  SimSession sim;
  ASSERT_TRUE(sim.ok());
  // Outside every board region: a fresh, erased area; listed first by PrbMapList.
  const Table outside = MakeTable({{0, 0xBE000000, 0x20000, 1, 1, {}}});
  ASSERT_EQ(SetTable(sim.h(), outside), kPrbOk);
  EXPECT_TRUE(All(sim.Read(0xBE000000, 0x20000), 0xFF));
  Table back{};
  ASSERT_EQ(PrbGetDataEx(sim.h(), kPrbItemFlashAreas, back.data(), kPrbFlashTableSize), kPrbOk);
  EXPECT_EQ(back, outside);
  std::array<uint8_t, 4 * kPrbMapEntrySize> map{};
  ASSERT_EQ(PrbMapList(sim.h(), map.data(), 4), kPrbOk);
  EXPECT_EQ(PrbGetU32(map.data(), 0), 0x1E000000u);
  EXPECT_EQ(PrbGetU32(map.data(), 4), 0x20000u);
  EXPECT_EQ(PrbGetU16(map.data(), 8), kPrbMapFlash);
  // Default sectors: 64 KB per chip.
  ASSERT_EQ(Write(sim.h(), 0xBE00FFF0, std::vector<uint8_t>(32, 0)), kPrbOk);
  ASSERT_EQ(Erase(sim.h(), 1, 0xBE000000), kPrbOk);
  int busy = 0;
  ASSERT_EQ(WaitStatus(sim.h(), busy), kPrbFlashDone);
  EXPECT_TRUE(All(sim.Read(0xBE00FFF0, 16), 0xFF));
  EXPECT_TRUE(All(sim.Read(0xBE010000, 16), 0));

  struct Bad {
    const char* what;
    AreaSpec area;
  };
  const Bad bad[] = {
      {"over RAM", {1, 0x80000000, 0x10000, 1, 1, {}}},
      {"half in the boot ROM", {1, 0xBFBF0000, 0x20000, 1, 1, {}}},
      {"size not 4 KB", {1, 0xBE000000, 0x1800, 1, 1, {}}},
      {"kseg2", {1, 0xC0000000, 0x10000, 1, 1, {}}},
      {"bus width 3", {1, 0xBE000000, 0x10000, 1, 3, {}}},
      {"chip wider than bus", {1, 0xBE000000, 0x10000, 2, 1, {}}},
      {"sector larger than the area", {1, 0xBE000000, 0x10000, 1, 1, {{0x20000, 1}}}},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(SetTable(sim.h(), MakeTable({b.area})), kPrbErrFlashArea) << b.what;
    char text[kPrbErrorTextSize];
    PrbGetErrorString(sim.h(), kPrbErrFlashArea, text, sizeof text);
    EXPECT_NE(std::string(text).find("flash area 0"), std::string::npos) << text;
    // A refused table leaves no area: the old one is gone.
    EXPECT_EQ(Erase(sim.h(), 1, 0xBE000000), kPrbErrNotFlash) << b.what;
  }
  // Two overlapping areas.
  EXPECT_EQ(SetTable(sim.h(), MakeTable({{1, 0xBE000000, 0x20000, 1, 1, {}}, {1, 0xBE010000, 0x20000, 1, 1, {}}})),
            kPrbErrFlashArea);
  // An empty table removes every area: the boot ROM is plain ROM again.
  ASSERT_EQ(SetTable(sim.h(), MakeTable({kBootArea})), kPrbOk);
  ASSERT_EQ(SetTable(sim.h(), MakeTable({})), kPrbOk);
  uint32_t n = 1;
  const uint8_t x = 0x5A;
  EXPECT_EQ(PrbWriteMemory(sim.h(), PrbMakeSpec(1, kBoot).data(), &n, &x), kPrbOk);
}

// A board with a flash device between RAM and the boot ROM.
constexpr uint32_t kNor = 0xBE000000;  // physical 1E000000, 4 MB
const char* const kNorBoard = "ram main 0 32M\nrom boot 0x1FC00000 4M\nflash nor 0x1E000000 4M\n";

TEST(Flash, BoardFlashDeviceReadsErasedAndTakesOnlyTheFlashItems) {
  SimSession sim(kNorBoard);
  ASSERT_TRUE(sim.ok());
  EXPECT_TRUE(All(sim.Read(kNor, 0x1000), 0xFF));
  EXPECT_TRUE(All(sim.Read(0x9E3FF000, 0x1000), 0xFF));  // its end, through kseg0
  // Plain writes are refused; the CPU's stores are dropped.
  uint32_t n = 4;
  const std::vector<uint8_t> x = {1, 2, 3, 4};
  EXPECT_EQ(PrbWriteMemory(sim.h(), PrbMakeSpec(4, kNor).data(), &n, x.data()), kPrbErrReadOnly);
  const std::array<uint8_t, 1> zero{0};
  EXPECT_EQ(PrbFillMemory(sim.h(), PrbMakeSpec(1, kNor).data(), 16, 1, zero.data()),
            kPrbErrReadOnly);
  // At 80001000: lui t0,0xBE00; sw zero,0(t0); lw t2,0(t0); sdbbp
  ASSERT_TRUE(sim.WriteWords(0x80001000, {0x3C08BE00, 0xAD000000, 0x8D0A0000, 0x7000003F}));
  sim.SetReg(kPrbRegPc, 0x80001000);
  EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
  EXPECT_EQ(sim.Reg(2 * 10), 0xFFFFFFFFu);
  // The flash items need an area over it.
  EXPECT_EQ(Write(sim.h(), kNor, {0}), kPrbErrNotFlash);

  // Listed after RAM and ROM with the flash kind.
  std::array<uint8_t, 4 * kPrbMapEntrySize> map{};
  ASSERT_EQ(PrbMapList(sim.h(), map.data(), 4), kPrbOk);
  EXPECT_EQ(PrbGetU32(map.data(), 24), 0x1E000000u);
  EXPECT_EQ(PrbGetU32(map.data(), 28), 0x400000u);
  EXPECT_EQ(PrbGetU16(map.data(), 32), kPrbMapFlash);

  // An area over part of it programs the device; one running out of it is refused.
  ASSERT_EQ(SetTable(sim.h(), MakeTable({{1, kNor + 0x100000, 0x100000, 1, 1, {}}})), kPrbOk);
  ASSERT_EQ(Write(sim.h(), kNor + 0x100000, x), kPrbOk);
  EXPECT_EQ(sim.Read(0x9E100000, 4), x);
  EXPECT_EQ(SetTable(sim.h(), MakeTable({{1, kNor + 0x300000, 0x200000, 1, 1, {}}})),
            kPrbErrFlashArea);
  char text[kPrbErrorTextSize];
  PrbGetErrorString(sim.h(), kPrbErrFlashArea, text, sizeof text);
  EXPECT_NE(std::string(text).find("'nor'"), std::string::npos) << text;
  EXPECT_EQ(sim.Read(kNor + 0x100000, 4), x);  // the device keeps its bytes
}

// Setting the table again (as every INIT of the engine does), growing,
// shrinking and removing an area: the bytes belong to the physical memory.
TEST(Flash, BytesStayWithThePhysicalMemoryWhenTheTableIsSetAgain) {
  struct Place {
    const char* what;
    uint32_t start;
    uint8_t fresh;      // what a part first covered by the grown area reads
    bool kept_without;  // the bytes outlive a table without the area
  };
  const Place places[] = {
      {"board flash device", kNor, 0xFF, true},
      {"boot ROM", kBoot, 0x00, true},
      {"no board memory", 0xBD000000, 0xFF, false},
  };
  const std::vector<uint8_t> data = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11};
  for (const Place& p : places) {
    SCOPED_TRACE(p.what);
    SimSession sim(kNorBoard);
    ASSERT_TRUE(sim.ok());
    const Table small = MakeTable({{1, p.start, 0x10000, 1, 1, {}}});
    ASSERT_EQ(SetTable(sim.h(), small), kPrbOk);
    int busy = 0;
    ASSERT_EQ(Erase(sim.h(), 0, p.start), kPrbOk);
    ASSERT_EQ(WaitStatus(sim.h(), busy), kPrbFlashDone);
    ASSERT_EQ(Write(sim.h(), p.start + 0x100, data), kPrbOk);

    ASSERT_EQ(PrbInit(sim.h()), kPrbOk);
    ASSERT_EQ(SetTable(sim.h(), small), kPrbOk);
    EXPECT_EQ(sim.Read(p.start + 0x100, 6), data) << "same table again";
    ASSERT_EQ(SetTable(sim.h(), MakeTable({{1, p.start, 0x20000, 1, 1, {}}})), kPrbOk);
    EXPECT_EQ(sim.Read(p.start + 0x100, 6), data) << "grown";
    EXPECT_TRUE(All(sim.Read(p.start + 0x10000, 0x10000), p.fresh)) << "grown";
    ASSERT_EQ(SetTable(sim.h(), small), kPrbOk);
    EXPECT_EQ(sim.Read(p.start + 0x100, 6), data) << "shrunk";
    // A second area beside it leaves its bytes alone too.
    ASSERT_EQ(SetTable(sim.h(), MakeTable({{1, p.start + 0x10000, 0x10000, 1, 1, {}},
                                           {1, p.start, 0x10000, 1, 1, {}}})),
              kPrbOk);
    EXPECT_EQ(sim.Read(p.start + 0x100, 6), data) << "another place in the table";

    ASSERT_EQ(SetTable(sim.h(), MakeTable({})), kPrbOk);
    ASSERT_EQ(SetTable(sim.h(), small), kPrbOk);
    if (p.kept_without)
      EXPECT_EQ(sim.Read(p.start + 0x100, 6), data) << "removed and set again";
    else
      EXPECT_TRUE(All(sim.Read(p.start, 0x10000), 0xFF)) << "removed and set again";
  }
}

// Erases the sector holding address in an area programmed to 0 and answers
// the range that reads erased afterwards (offset from start, length); then
// programs it back to 0.
std::pair<uint32_t, uint32_t> ErasedSector(SimSession& sim, uint32_t start, uint32_t size,
                                           uint32_t address) {
  int busy = 0;
  if (Erase(sim.h(), 1, address) != kPrbOk || WaitStatus(sim.h(), busy) != kPrbFlashDone)
    return {~0u, 0};
  const std::vector<uint8_t> bytes = sim.Read(start, size);
  uint32_t first = 0;
  while (first < size && bytes[first] != 0xFF) ++first;
  uint32_t end = first;
  while (end < size && bytes[end] == 0xFF) ++end;
  for (uint32_t at = first; at < end; at += kPrbFlashWriteMax)
    Write(sim.h(), start + at,
          std::vector<uint8_t>(std::min<uint32_t>(kPrbFlashWriteMax, end - at), 0));
  return {first, end - first};
}

using Sectors = std::vector<uint8_t>;

Sectors MakeSectors(uint32_t place, const std::vector<std::pair<uint32_t, uint32_t>>& groups) {
  Sectors t(std::max(kPrbFlashSectorTableSize, kPrbFlashSectorGroupsOff + 8 * groups.size()));
  PrbPutU32(t.data(), kPrbFlashSectorAreaOff, place);
  PrbPutU32(t.data(), kPrbFlashSectorCountOff, static_cast<uint32_t>(groups.size()));
  for (size_t g = 0; g < groups.size(); ++g) {
    PrbPutU32(t.data(), kPrbFlashSectorGroupsOff + 8 * g, groups[g].first);
    PrbPutU32(t.data(), kPrbFlashSectorGroupsOff + 8 * g + 4, groups[g].second);
  }
  return t;
}

int32_t SetSectors(PrbHandle h, const Sectors& t, uint32_t length) {
  return PrbSetDataEx(h, kPrbItemFlashSectors, t.data(), length);
}

Sectors GetSectors(PrbHandle h, uint32_t place) {
  Sectors t(kPrbFlashSectorTableSize);
  PrbPutU32(t.data(), kPrbFlashSectorAreaOff, place);
  EXPECT_EQ(PrbGetDataEx(h, kPrbItemFlashSectors, t.data(), kPrbFlashSectorTableSize), kPrbOk);
  return t;
}

// A device of seven sector groups (8, 16, 32, 64 x 5, 32, 16, 8 KB on the bus)
// on a 16-bit bus of two 8-bit chips: the groups go by item 27.
TEST(Flash, SectorLayoutOfMoreGroupsThanTheRecordHolds) {
  SimSession sim(kNorBoard);
  ASSERT_TRUE(sim.ok());
  constexpr uint32_t kSize = 0x80000;
  const AreaSpec area{1, kNor, kSize, 1, 2, {}};
  ASSERT_EQ(SetTable(sim.h(), MakeTable({area})), kPrbOk);
  const std::vector<std::pair<uint32_t, uint32_t>> seven = {
      {0x1000, 4}, {0x2000, 2}, {0x4000, 1}, {0x8000, 5}, {0x4000, 1}, {0x2000, 2}, {0x1000, 4}};
  const Sectors layout = MakeSectors(0, seven);
  // Sent with the length the groups need.
  ASSERT_EQ(SetSectors(sim.h(), layout, kPrbFlashSectorGroupsOff + 8 * 7), kPrbOk);
  EXPECT_EQ(GetSectors(sim.h(), 0), layout);
  for (uint32_t at = 0; at < kSize; at += kPrbFlashWriteMax)
    ASSERT_EQ(Write(sim.h(), kNor + at, std::vector<uint8_t>(kPrbFlashWriteMax, 0)), kPrbOk);

  struct Case {
    uint32_t offset;                       // inside the area
    std::pair<uint32_t, uint32_t> sector;  // offset, bytes
  };
  const Case cases[] = {
      {0x0, {0x0, 0x2000}},         {0x7FFF, {0x6000, 0x2000}},    {0x8000, {0x8000, 0x4000}},
      {0x17FFF, {0x10000, 0x8000}}, {0x18000, {0x18000, 0x10000}}, {0x60000, {0x58000, 0x10000}},
      {0x6A000, {0x68000, 0x8000}}, {0x70000, {0x70000, 0x4000}},  {0x7E001, {0x7E000, 0x2000}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErasedSector(sim, kNor, kSize, kNor + c.offset), c.sector) << std::hex << c.offset;

  // Refused layouts change nothing.
  struct Bad {
    const char* what;
    Sectors table;
    uint32_t length;
    int32_t code;
  };
  const Bad bad[] = {
      {"no area at place 1", MakeSectors(1, seven), kPrbFlashSectorTableSize, kPrbErrArgument},
      {"129 groups", MakeSectors(0, std::vector<std::pair<uint32_t, uint32_t>>(129, {0x1000, 1})),
       kPrbFlashSectorTableSize + 8, kPrbErrArgument},
      {"length short of the groups", MakeSectors(0, seven), kPrbFlashSectorGroupsOff + 8 * 6,
       kPrbErrArgument},
      {"a sector size of 0", MakeSectors(0, {{0x1000, 4}, {0, 1}, {0x8000, 0}}),
       kPrbFlashSectorTableSize, kPrbErrFlashArea},
      {"a sector larger than the area", MakeSectors(0, {{0x1000, 4}, {0x41000, 0}}),
       kPrbFlashSectorTableSize, kPrbErrFlashArea},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(SetSectors(sim.h(), b.table, b.length), b.code) << b.what;
    EXPECT_EQ(GetSectors(sim.h(), 0), layout) << b.what;
  }
  Sectors out(kPrbFlashSectorTableSize);
  PrbPutU32(out.data(), 0, 3);
  EXPECT_EQ(PrbGetDataEx(sim.h(), kPrbItemFlashSectors, out.data(), kPrbFlashSectorTableSize),
            kPrbErrArgument);
  EXPECT_EQ(PrbGetDataEx(sim.h(), kPrbItemFlashSectors, out.data(), kPrbFlashSectorTableSize - 1),
            kPrbErrArgument);

  // No group: the record's layout again (here none: 64 KB per chip, 128 KB on the bus).
  ASSERT_EQ(SetSectors(sim.h(), MakeSectors(0, {}), kPrbFlashSectorGroupsOff), kPrbOk);
  EXPECT_EQ(ErasedSector(sim, kNor, kSize, kNor + 0x7E001), std::pair(0x60000u, 0x20000u));
  ASSERT_EQ(SetSectors(sim.h(), layout, kPrbFlashSectorTableSize), kPrbOk);
  // Setting the table again puts the record's groups back.
  ASSERT_EQ(SetTable(sim.h(), MakeTable({{1, kNor, kSize, 1, 2, {{0x1000, 8}, {0x8000, 0}}}})),
            kPrbOk);
  EXPECT_EQ(GetSectors(sim.h(), 0), MakeSectors(0, {{0x1000, 8}, {0x8000, 0}}));
  EXPECT_EQ(ErasedSector(sim, kNor, kSize, kNor + 0x7E001), std::pair(0x70000u, 0x10000u));
}

}  // namespace
}  // namespace zl::test
