// Hardware break channels (item 16) on the loop fixture: table round trip
// and refusals, instruction channels with address masks and ASIDs, data
// channels by direction, data and data mask.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "probe/prb_api.h"
#include "tests/probe/loop_fixture.h"

namespace zl::test {
namespace {

using Table = std::array<uint8_t, kPrbHwBreakSize>;

Table ReadTable(PrbHandle h) {
  Table t{};
  EXPECT_EQ(PrbGetDataEx(h, kPrbItemHwBreak, t.data(), kPrbHwBreakSize), kPrbOk);
  return t;
}

uint8_t* Inst(Table& t, size_t i) { return t.data() + kPrbHwInstOff + i * kPrbHwRecordSize; }
uint8_t* Data(Table& t, size_t i) { return t.data() + kPrbHwDataOff + i * kPrbHwRecordSize; }

void SetInst(Table& t, size_t i, uint32_t address, uint32_t mask, uint16_t asid = kPrbHwAnyAsid) {
  uint8_t* r = Inst(t, i);
  PrbPutU16(r, kPrbHwKindOff, kPrbHwInstOn);
  PrbPutU16(r, kPrbHwAsidOff, asid);
  PrbPutU32(r, kPrbHwAddressOff, address);
  PrbPutU32(r, kPrbHwAddressMaskOff, mask);
}

void SetData(Table& t, size_t i, uint16_t kind, uint32_t address, uint16_t size, uint32_t data, uint32_t data_mask) {
  uint8_t* r = Data(t, i);
  PrbPutU16(r, kPrbHwKindOff, kind);
  PrbPutU32(r, kPrbHwAddressOff, address);
  PrbPutU32(r, kPrbHwAddressMaskOff, 0);
  PrbPutU16(r, kPrbHwSizeOff, size);
  PrbPutU32(r, kPrbHwDataLowOff, data);
  PrbPutU32(r, kPrbHwDataMaskLowOff, data_mask);
}

TEST(HwBreak, CountsDefaultsAndRoundTrip) {
  SimSession sim("ibreak_channels 4\ndbreak_channels 2\n");
  ASSERT_TRUE(sim.ok());
  std::array<uint8_t, 4> counts{};
  ASSERT_EQ(PrbGetDataEx(sim.h(), kPrbItemHwBreak, counts.data(), 0), kPrbOk);
  EXPECT_EQ(PrbGetU16(counts.data(), 0), 4);
  EXPECT_EQ(PrbGetU16(counts.data(), 2), 2);

  Table t = ReadTable(sim.h());
  EXPECT_EQ(PrbGetU16(Inst(t, 0), kPrbHwKindOff), kPrbHwOff);
  EXPECT_EQ(PrbGetU16(Data(t, 15), kPrbHwAsidOff), kPrbHwAnyAsid);
  EXPECT_EQ(PrbGetU32(Data(t, 0), kPrbHwDataMaskLowOff), 0xFFFFFFFFu);  // any data

  // Header and reserved bytes come back as written.
  PrbPutU32(t.data(), 0, 0xA5A55A5A);
  PrbPutU16(Data(t, 1), 30, 0x1234);
  SetInst(t, 3, 0x80001000, 0);
  SetData(t, 1, kPrbHwWrite, 0x80002000, 2, 0xBEEF, 0);
  ASSERT_EQ(PrbSetDataEx(sim.h(), kPrbItemHwBreak, t.data(), kPrbHwBreakSize), kPrbOk);
  EXPECT_EQ(ReadTable(sim.h()), t);

  // Refusals leave the table as it was.
  struct Bad {
    const char* what;
    void (*edit)(Table&);
  };
  const Bad bad[] = {
      {"instruction channel beyond the count", [](Table& x) { SetInst(x, 4, 0x80001000, 0); }},
      {"data channel beyond the count", [](Table& x) { SetData(x, 2, kPrbHwRead, 0x80001000, 4, 0, ~0u); }},
      {"instruction kind 2", [](Table& x) { PrbPutU16(Inst(x, 0), kPrbHwKindOff, 2); }},
      {"data kind 1", [](Table& x) { PrbPutU16(Data(x, 0), kPrbHwKindOff, 1); }},
      {"data kind 5", [](Table& x) { PrbPutU16(Data(x, 0), kPrbHwKindOff, 5); }},
      {"data size 3", [](Table& x) { SetData(x, 0, kPrbHwRead, 0x80001000, 3, 0, ~0u); }},
  };
  for (const Bad& b : bad) {
    Table x = t;
    b.edit(x);
    EXPECT_EQ(PrbSetDataEx(sim.h(), kPrbItemHwBreak, x.data(), kPrbHwBreakSize), kPrbErrChannel) << b.what;
    EXPECT_EQ(ReadTable(sim.h()), t) << b.what;
  }
  EXPECT_EQ(PrbSetDataEx(sim.h(), kPrbItemHwBreak, t.data(), kPrbHwBreakSize - 1), kPrbErrArgument);

  // PrbInit turns every channel off and keeps the rest of the records.
  ASSERT_EQ(PrbInit(sim.h()), kPrbOk);
  Table after = ReadTable(sim.h());
  EXPECT_EQ(PrbGetU16(Inst(after, 3), kPrbHwKindOff), kPrbHwOff);
  EXPECT_EQ(PrbGetU32(Inst(after, 3), kPrbHwAddressOff), 0x80001000u);
  EXPECT_EQ(PrbGetU16(Data(after, 1), kPrbHwKindOff), kPrbHwOff);
}

// Instruction channels against `loop + 8` (addiu t0,t0,4), for both byte orders.
TEST(HwBreak, InstructionChannelStopsBeforeItsInstruction) {
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    struct Case {
      const char* what;
      int32_t delta;  // channel address = the target XOR delta
      uint32_t mask;
      uint16_t asid;
      int32_t stop;   // stop address - the target; 1 = no stop
    };
    // loop + 8 = _start + 0x14; with the low four bits masked the channel
    // also covers _start, the run's first instruction (stepped off), and
    // stops at _start + 4.
    const Case cases[] = {
        {"exact address", 0, 0, kPrbHwAnyAsid, 0},
        {"bit 8 differs, masked out", 0x100, 0x100, kPrbHwAnyAsid, 0},
        {"bit 8 differs, compared", 0x100, 0, kPrbHwAnyAsid, 1},
        {"low four bits masked", 0x14 ^ 0x4, 0xF, kPrbHwAnyAsid, -0x10},
        {"ASID 0 (EntryHi's)", 0, 0, 0, 0},
        {"ASID 5", 0, 0, 5, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SimSession sim(be ? "endian big\n" : "");
      ElfImage image;
      ASSERT_TRUE(LoadLoop(sim, be, image));
      const uint32_t target = image.Symbol("loop") + 8;
      ASSERT_EQ(target, image.Symbol("_start") + 0x14);
      Table t = ReadTable(sim.h());
      SetInst(t, 1, target ^ static_cast<uint32_t>(c.delta), c.mask, c.asid);
      ASSERT_EQ(PrbSetDataEx(sim.h(), kPrbItemHwBreak, t.data(), kPrbHwBreakSize), kPrbOk);
      const uint32_t status = sim.RunToStop();
      if (c.stop == 1) {
        EXPECT_EQ(status, PrbCauseBit(kPrbCauseSdbbp));
        EXPECT_EQ(sim.Pc(), image.Symbol("done"));
        continue;
      }
      EXPECT_EQ(status, PrbCauseBit(kPrbCauseInstBreak));
      EXPECT_EQ(sim.Pc(), target + c.stop);
      if (c.delta != 0) continue;
      // Before the instruction: t0 still points at buf[0]; the run steps off
      // the channel and stops there again one pass later.
      EXPECT_EQ(sim.Reg(kRegT0), image.Symbol("buf"));
      EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseInstBreak));
      EXPECT_EQ(sim.Pc(), target);
      EXPECT_EQ(sim.Reg(kRegT0), image.Symbol("buf") + 4);
      // A step onto the channel's instruction is no break.
      sim.SetReg(kPrbRegPc, target - 4);
      ASSERT_EQ(PrbStep(sim.h()), kPrbOk);
      uint32_t step_status = 1;
      PrbGetBreakStatus(sim.h(), &step_status);
      EXPECT_EQ(step_status, 0u);
    }
  }
}

// A channel's page runs from a copy with the channel's word marked: a channel on a delay
// slot stops before its branch (the run from there steps off both), and code the CPU
// rewrites in that page runs as written, on the channel's own word too (after the stop
// there).
TEST(HwBreak, InstructionChannelPagesFollowTheCodeTheCpuWrites) {
  constexpr uint32_t kCode = 0x80001000;
  const std::vector<uint32_t> program = {
      0x24090000,  // addiu t1, zero, 0
      0x10000002,  // b +8
      0x25290001,  // addiu t1, t1, 1       (delay slot)
      0x25290010,  // addiu t1, t1, 0x10    (branched over)
      0xAD6A0018,  // sw t2, 0x18(t3)       rewrites the word at +0x18
      0x00000000,  // nop
      0x25290020,  // addiu t1, t1, 0x20    -> addiu t1, t1, 0x100
      0x7000003F,  // sdbbp
  };
  for (bool be : {false, true}) {
    for (uint32_t channel : {kCode + 8, kCode + 0x18}) {
      SCOPED_TRACE(testing::Message() << (be ? "big-endian" : "little-endian") << ", channel at " << std::hex
                                      << channel);
      SimSession sim(be ? "endian big\n" : "");
      ASSERT_TRUE(sim.WriteWords(kCode, program, be));
      sim.SetReg(kPrbRegPc, kCode);
      sim.SetReg(kRegT2, 0x25290100);
      sim.SetReg(2 * 11, kCode);  // t3
      Table t = ReadTable(sim.h());
      SetInst(t, 0, channel, 0);
      ASSERT_EQ(PrbSetDataEx(sim.h(), kPrbItemHwBreak, t.data(), kPrbHwBreakSize), kPrbOk);
      uint32_t status = sim.RunToStop();
      EXPECT_EQ(status, PrbCauseBit(kPrbCauseInstBreak));
      if (channel == kCode + 8) {
        EXPECT_EQ(sim.Pc(), kCode + 4);  // the branch, which runs again
        EXPECT_EQ(sim.Reg(kRegT1), 0u);
      } else {
        EXPECT_EQ(sim.Pc(), channel);
      }
      status = sim.RunToStop();
      EXPECT_EQ(status, PrbCauseBit(kPrbCauseSdbbp));
      EXPECT_EQ(sim.Pc(), kCode + 0x1C);
      EXPECT_EQ(sim.Reg(kRegT1), 0x101u);
    }
  }
}

// A channel set on a loop that already ran (its page decoded) stops it; once
// cleared, the loop runs to its end.
TEST(HwBreak, InstructionChannelOnCodeThatRanBefore) {
  constexpr uint32_t kCode = 0x80001000;
  const std::vector<uint32_t> loop = {
      0x25290001,  // addiu t1, t1, 1
      0x254A0001,  // addiu t2, t2, 1
      0x152BFFFD,  // bne t1, t3, -3
      0x00000000,  // nop
      0x7000003F,  // sdbbp
  };
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    SimSession sim(be ? "endian big\n" : "");
    ASSERT_TRUE(sim.WriteWords(kCode, loop, be));
    sim.SetReg(2 * 11, 100);  // t3
    sim.SetReg(kPrbRegPc, kCode);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));

    sim.SetReg(kRegT1, 0);
    sim.SetReg(kRegT2, 0);
    sim.SetReg(kPrbRegPc, kCode);
    Table t = ReadTable(sim.h());
    SetInst(t, 0, kCode + 4, 0);
    ASSERT_EQ(PrbSetDataEx(sim.h(), kPrbItemHwBreak, t.data(), kPrbHwBreakSize), kPrbOk);
    EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseInstBreak));
    EXPECT_EQ(sim.Pc(), kCode + 4);
    EXPECT_EQ(sim.Reg(kRegT1), 1u);
    EXPECT_EQ(sim.Reg(kRegT2), 0u);

    PrbPutU16(Inst(t, 0), kPrbHwKindOff, kPrbHwOff);
    ASSERT_EQ(PrbSetDataEx(sim.h(), kPrbItemHwBreak, t.data(), kPrbHwBreakSize), kPrbOk);
    EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(sim.Reg(kRegT1), 100u);
    EXPECT_EQ(sim.Reg(kRegT2), 100u);
  }
}

TEST(HwBreak, DataChannelMatchesDirectionDataAndMask) {
  struct Case {
    const char* what;
    uint16_t kind;
    int32_t offset;  // channel address - buf
    uint16_t size;
    uint32_t data, data_mask;
    int stop_after;  // the instruction after which it stops: 0 sw, 1 lw, -1 none
    uint32_t t1;     // the loop count then
  };
  const Case cases[] = {
      {"store of 2 only", kPrbHwWrite, 8, 4, 2, 0, 0, 2},
      {"store, wrong value", kPrbHwWrite, 8, 4, 3, 0, -1, 0},
      {"store, value bit 0 masked", kPrbHwWrite, 8, 4, 3, 1, 0, 2},
      {"any data: first store", kPrbHwWrite, 0, 4, 0, 0xFFFFFFFF, 0, 4},
      {"read of 3", kPrbHwRead, 4, 4, 3, 0, 1, 3},
      {"access: the store comes first", kPrbHwAccess, 12, 4, 1, 0, 0, 1},
      {"byte channel inside the word, any data", kPrbHwWrite, 4 + 2, 1, 0, 0xFF, 0, 3},
      {"byte channel with data: word access does not match", kPrbHwWrite, 4, 1, 3, 0, -1, 0},
      {"word past the stores", kPrbHwAccess, 16, 4, 0, 0xFFFFFFFF, -1, 0},
  };
  for (bool be : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (be ? " (big-endian)" : ""));
      SimSession sim(be ? "endian big\n" : "");
      ElfImage image;
      ASSERT_TRUE(LoadLoop(sim, be, image));
      const uint32_t buf = image.Symbol("buf"), loop = image.Symbol("loop");
      Table t = ReadTable(sim.h());
      SetData(t, 0, c.kind, buf + c.offset, c.size, c.data, c.data_mask);
      ASSERT_EQ(PrbSetDataEx(sim.h(), kPrbItemHwBreak, t.data(), kPrbHwBreakSize), kPrbOk);
      const uint32_t status = sim.RunToStop();
      if (c.stop_after < 0) {
        EXPECT_EQ(status, PrbCauseBit(kPrbCauseSdbbp));
        continue;
      }
      EXPECT_EQ(status, PrbCauseBit(kPrbCauseDataBreak));
      // Stopped before the access: the PC is the sw or lw, its effect not done.
      const uint32_t access = loop + 4 * c.stop_after;
      EXPECT_EQ(sim.Pc(), access);
      EXPECT_EQ(sim.Reg(kRegT1), c.t1);
      const uint32_t t0 = sim.Reg(kRegT0);
      const uint32_t slot = be ? 3 : 0;
      const uint8_t before = c.stop_after == 0 ? 0 : static_cast<uint8_t>(c.t1);
      EXPECT_EQ(sim.Read(t0, 4)[slot], before);
      // A run from the stop makes the access with the channel quiet: the next
      // stop (if any) is a later access (the access channel's lw after its sw).
      const uint32_t again = sim.RunToStop();
      EXPECT_TRUE(again == PrbCauseBit(kPrbCauseSdbbp) ||
                  (again == PrbCauseBit(kPrbCauseDataBreak) && sim.Pc() != access))
          << again;
      EXPECT_EQ(sim.Read(t0, 4)[slot], c.t1);
    }
  }
}

TEST(HwBreak, StepFromADataBreakMakesTheAccess) {
  SimSession sim;
  ElfImage image;
  ASSERT_TRUE(LoadLoop(sim, false, image));
  const uint32_t buf = image.Symbol("buf"), loop = image.Symbol("loop");
  Table t = ReadTable(sim.h());
  SetData(t, 0, kPrbHwWrite, buf + 4, 4, 0, 0xFFFFFFFF);
  ASSERT_EQ(PrbSetDataEx(sim.h(), kPrbItemHwBreak, t.data(), kPrbHwBreakSize), kPrbOk);
  ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseDataBreak));
  ASSERT_EQ(sim.Pc(), loop);
  EXPECT_EQ(sim.Read(buf + 4, 1)[0], 0);
  ASSERT_EQ(PrbStep(sim.h()), kPrbOk);
  uint32_t status = 1;
  PrbGetBreakStatus(sim.h(), &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(sim.Pc(), loop + 4);
  EXPECT_EQ(sim.Read(buf + 4, 1)[0], 3);
  // After a step the status is clear: the same store matches again.
  sim.SetReg(kPrbRegPc, loop);
  EXPECT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseDataBreak));
  EXPECT_EQ(sim.Pc(), loop);
}

}  // namespace
}  // namespace zl::test
