// Flash areas (items 22-26): the area table, reading like ROM and refusing
// plain writes, sector and whole-area erase with the busy status, programming,
// failure and abort, and refused tables.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zl::test
