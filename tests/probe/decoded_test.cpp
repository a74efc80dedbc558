// The simulator runs code from tables decoded once per page: every way the
// words or their translation change must reach the next execution. Each
// test runs the code once (so that its page is decoded), changes it, and
// runs it again, in both byte orders.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "tests/probe/sim_harness.h"

namespace zl::test {
namespace {

enum Reg : uint32_t { zero = 0, v0 = 2, v1 = 3, a0 = 4, t0 = 8, t1 = 9, t2 = 10, t3 = 11 };
constexpr uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
  return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
}
constexpr uint32_t Addiu(uint32_t rt, uint32_t rs, int imm) {
  return I(9, rs, rt, static_cast<uint32_t>(imm));
}
constexpr uint32_t Sw(uint32_t rt, int off, uint32_t base) {
  return I(0x2B, base, rt, static_cast<uint32_t>(off));
}
constexpr uint32_t Sh(uint32_t rt, int off, uint32_t base) {
  return I(0x29, base, rt, static_cast<uint32_t>(off));
}
constexpr uint32_t Bne(uint32_t rs, uint32_t rt, int off) {
  return I(5, rs, rt, static_cast<uint32_t>(off));
}
constexpr uint32_t J(uint32_t target) {
  return (2u << 26) | ((target >> 2) & 0x03FFFFFF);
}
constexpr uint32_t kNop = 0;
constexpr uint32_t kSdbbp = 0x7000003F;

constexpr uint32_t kCode = 0x80001000;
constexpr uint32_t kStatusReg = 0x46 + 2 * 12, kEntryHiReg = 0x46 + 2 * 10;

struct Order {
  const char* name;
  bool be;
};
constexpr Order kOrders[] = {{"little-endian", false}, {"big-endian", true}};

int32_t SetBp(PrbHandle h, uint32_t address) {
  auto spec = PrbMakeSpec(0, address);
  return PrbSetBreakpoint(h, spec.data());
}
int32_t RemoveBp(PrbHandle h, uint32_t address) {
  auto spec = PrbMakeSpec(0, address);
  return PrbRemoveBreakPoint(h, spec.data());
}

// A loop that rewrites one of its own words before each pass reaches it: the
// patched word is "addiu v1, v1, i" in pass i, so v1 ends as 1 + 2 + ... + 100.
// Each case puts the patched word where the loop reaches it differently.
TEST(DecodedCode, SelfModifyingLoopRunsEachNewWord) {
  constexpr uint32_t kPasses = 100;
  struct Case {
    const char* name;
    std::vector<uint32_t> code;  // t2 = the first patch, a0 = the patch's address base
    uint32_t base;               // a0: kCode, or its uncached alias
  };
  const Case cases[] = {
      // +0 v0++ ; +4 store the patch at +C ; +8 t2++ ; +C patched ; +10 bne v0,t0,+0 ; +14 nop ;
      // +18 sdbbp
      {"word further on in the run",
       {Addiu(v0, v0, 1), Sw(t2, 0xC, a0), Addiu(t2, t2, 1), kNop, Bne(v0, t0, -5), kNop, kSdbbp},
       kCode},
      // the store's own successor
      {"word right after the store",
       {Addiu(v0, v0, 1), Addiu(t2, t2, 1), Sw(t2, 0xC, a0), kNop, Bne(v0, t0, -5), kNop, kSdbbp},
       kCode},
      // the branch's delay slot
      {"word in the delay slot",
       {Addiu(v0, v0, 1), Sw(t2, 0x14, a0), Addiu(t2, t2, 1), kNop, Bne(v0, t0, -5), kNop, kSdbbp},
       kCode},
      {"word stored through the uncached alias",
       {Addiu(v0, v0, 1), Sw(t2, 0xC, a0), Addiu(t2, t2, 1), kNop, Bne(v0, t0, -5), kNop, kSdbbp},
       kCode | 0x20000000},
  };
  for (const Order& o : kOrders) {
    for (const Case& c : cases) {
      for (const bool copied : {false, true}) {
        // copied: an unreached breakpoint on the page has the loop run from a copy of it
        SCOPED_TRACE(std::string(o.name) + ", " + c.name +
                     (copied ? ", breakpoint on the page" : ""));
        SimSession sim(o.be ? "endian big\n" : "");
        ASSERT_TRUE(sim.WriteWords(kCode, c.code, o.be));
        if (copied) {
          ASSERT_EQ(SetBp(sim.h(), kCode + 0x100), kPrbOk);
        }
        // "word right after the store" increments first: its first patch adds 1 too.
        const bool first = c.code[1] == Addiu(t2, t2, 1);
        sim.SetReg(PrbRegGpr(t2), Addiu(v1, v1, first ? 0 : 1));
        sim.SetReg(PrbRegGpr(t0), kPasses);
        sim.SetReg(PrbRegGpr(a0), c.base);
        sim.SetReg(kPrbRegPc, kCode);
        ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
        EXPECT_EQ(sim.Pc(), kCode + 0x18);
        EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), kPasses * (kPasses + 1) / 2);
      }
    }
  }
}

// Every page that runs holds an unhit breakpoint: the word it names is marked
// in the page's decoded table, and the other words run as decoded. Page i:
// +0 v1++ ; +4 j page i+1 ; +8 nop; the last one: +0 v1++ ; +4 sdbbp.
TEST(DecodedCode, UnhitBreakpointsOnEveryPageThatRuns) {
  constexpr uint32_t kPages = 12, kBase = 0x80010000;
  for (const Order& o : kOrders) {
    SCOPED_TRACE(o.name);
    SimSession sim(o.be ? "endian big\n" : "");
    for (uint32_t i = 0; i < kPages; ++i) {
      const uint32_t page = kBase + 0x1000 * i;
      const bool last = i + 1 == kPages;
      ASSERT_TRUE(
          sim.WriteWords(page, {Addiu(v1, v1, 1), last ? kSdbbp : J(page + 0x1000), kNop}, o.be));
      ASSERT_EQ(SetBp(sim.h(), page + 0x100), kPrbOk);
    }
    for (int pass = 1; pass <= 2; ++pass) {
      SCOPED_TRACE(pass);
      sim.SetReg(PrbRegGpr(v1), 0);
      sim.SetReg(kPrbRegPc, kBase);
      ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
      EXPECT_EQ(sim.Pc(), kBase + 0x1000 * (kPages - 1) + 4);
      EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), kPages);
    }
  }
}

// Stores made while the trace records (its loop does not use the decoded
// table) still reach it: the next untraced run sees the new word.
TEST(DecodedCode, StoresWhileTracingReachTheTable) {
  for (const Order& o : kOrders) {
    SCOPED_TRACE(o.name);
    SimSession sim(o.be ? "endian big\n" : "");
    // +0 nop ; +4 addiu v1,zero,1 ; +8 sdbbp ;
    // +C sw zero,0x40(a0) (a miss: fills the store entry) ; +10 sw t1,4(a0) (a hit) ; +14 j +0 ;
    // +18 nop
    ASSERT_TRUE(sim.WriteWords(
        kCode,
        {kNop, Addiu(v1, zero, 1), kSdbbp, Sw(zero, 0x40, a0), Sw(t1, 4, a0), J(kCode), kNop},
        o.be));
    sim.SetReg(kPrbRegPc, kCode);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    ASSERT_EQ(sim.Reg(PrbRegGpr(v1)), 1u);

    sim.SetReg(PrbRegGpr(a0), kCode);
    sim.SetReg(PrbRegGpr(t1), Addiu(v1, zero, 2));
    sim.SetReg(kPrbRegPc, kCode + 0xC);
    ASSERT_EQ(PrbTrace(sim.h(), 1), kPrbOk);
    ASSERT_EQ(sim.RunToStop() & ~kPrbStatusTraceFull, PrbCauseBit(kPrbCauseSdbbp));
    ASSERT_EQ(PrbTrace(sim.h(), 0), kPrbOk);
    ASSERT_EQ(sim.Reg(PrbRegGpr(v1)), 2u);

    sim.SetReg(PrbRegGpr(v1), 0);
    sim.SetReg(kPrbRegPc, kCode);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 2u);
  }
}

// A halfword store (the first store of the run: the slow path) patches only
// the immediate of a decoded word.
TEST(DecodedCode, PartialStoreIntoADecodedWord) {
  for (const Order& o : kOrders) {
    SCOPED_TRACE(o.name);
    SimSession sim(o.be ? "endian big\n" : "");
    // +0 nop ; +4 addiu v1,zero,1 ; +8 sdbbp (a run's first word takes the slow fetch: +4 is
    // decoded)
    ASSERT_TRUE(sim.WriteWords(kCode, {kNop, Addiu(v1, zero, 1), kSdbbp}, o.be));
    sim.SetReg(kPrbRegPc, kCode);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    ASSERT_EQ(sim.Reg(PrbRegGpr(v1)), 1u);
    // +C: sh t1, (the immediate's halfword at +4)(a0) ; +10 j +0 ; +14 nop
    ASSERT_TRUE(sim.WriteWords(kCode + 0xC, {Sh(t1, o.be ? 6 : 4, a0), J(kCode), kNop}, o.be));
    sim.SetReg(PrbRegGpr(t1), 0x1234);
    sim.SetReg(PrbRegGpr(a0), kCode);
    sim.SetReg(kPrbRegPc, kCode + 0xC);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 0x1234u);
  }
}

// The probe writes a decoded page.
TEST(DecodedCode, ProbeWriteIntoADecodedPage) {
  for (const Order& o : kOrders) {
    SCOPED_TRACE(o.name);
    SimSession sim(o.be ? "endian big\n" : "");
    ASSERT_TRUE(sim.WriteWords(kCode, {Addiu(v1, zero, 1), Addiu(v0, zero, 5), kSdbbp}, o.be));
    sim.SetReg(kPrbRegPc, kCode);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    ASSERT_EQ(sim.Reg(PrbRegGpr(v1)), 1u);
    ASSERT_TRUE(sim.WriteWords(kCode + 4, {Addiu(v1, v1, 2)}, o.be));
    sim.SetReg(kPrbRegPc, kCode);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 3u);
  }
}

// Writes one TLB entry through the probe: even page of vpn2 at pfn_even,
// odd page at pfn_even + 1; global unless asid < 256.
void WriteTlb(SimSession& sim, uint16_t index, uint32_t vpn2, uint32_t pfn_even,
              uint32_t asid = 256) {
  std::array<uint8_t, kPrbTlbRecordSize> rec{};
  PrbPutU16(rec.data(), kPrbTlbIndexOff, index);
  PrbPutU16(rec.data(), kPrbTlbOneOff, 1);
  PrbPutU16(rec.data(), kPrbTlbIndex2Off, index);
  PrbPutU32(rec.data(), kPrbTlbPageMaskOff, 0);
  PrbPutU32(rec.data(), kPrbTlbEntryHiOff, vpn2 | (asid < 256 ? asid : 0));
  const uint32_t g = asid < 256 ? 0 : 1;
  PrbPutU32(rec.data(), kPrbTlbEntryLo0Off, (pfn_even << 6) | 0x1E | g);  // C=3 D V
  PrbPutU32(rec.data(), kPrbTlbEntryLo1Off, ((pfn_even + 1) << 6) | 0x1E | g);
  ASSERT_EQ(PrbSetData(sim.h(), rec.data(), kPrbTlbRecordSize), kPrbOk);
}

// One virtual page, two physical pages of code: a TLB write or an ASID change
// between the runs selects the other page.
TEST(DecodedCode, TranslationChangesSelectTheNewPagesCode) {
  constexpr uint32_t kVa = 0x00400000;
  constexpr uint32_t kPageA = 0x00010000, kPageB = 0x00012000;  // physical
  for (const Order& o : kOrders) {
    for (const bool by_asid : {false, true}) {
      SCOPED_TRACE(std::string(o.name) + (by_asid ? ", ASID switched" : ", entry rewritten"));
      SimSession sim(o.be ? "endian big\n" : "");
      ASSERT_TRUE(sim.WriteWords(0x80000000 | kPageA, {Addiu(v1, zero, 1), kSdbbp}, o.be));
      ASSERT_TRUE(sim.WriteWords(0x80000000 | kPageB, {Addiu(v1, zero, 2), kSdbbp}, o.be));
      sim.SetReg(kStatusReg, 0);  // kernel mode, ERL clear: kuseg goes through the TLB
      sim.SetReg(kEntryHiReg, 1);
      if (by_asid) {
        WriteTlb(sim, 0, kVa, kPageA >> 12, 1);
        WriteTlb(sim, 1, kVa, kPageB >> 12, 2);
      } else {
        WriteTlb(sim, 0, kVa, kPageA >> 12);
      }
      sim.SetReg(kPrbRegPc, kVa);
      ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
      ASSERT_EQ(sim.Reg(PrbRegGpr(v1)), 1u);
      if (by_asid) {
        sim.SetReg(kEntryHiReg, 2);
      } else {
        WriteTlb(sim, 0, kVa, kPageB >> 12);
      }
      sim.SetReg(kPrbRegPc, kVa);
      ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
      EXPECT_EQ(sim.Pc(), kVa + 4);
      EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 2u);
    }
  }
}

// A software breakpoint set on a decoded loop stops it where it sits (also
// on a branch target reached from the decoded branch), and once removed the
// loop runs to its end.
TEST(DecodedCode, BreakpointSetAndRemovedOnADecodedLoop) {
  // +0 v0++ ; +4 v1++ ; +8 bne v0,t0,+0 ; +C nop ; +10 sdbbp
  const std::vector<uint32_t> loop = {Addiu(v0, v0, 1), Addiu(v1, v1, 1), Bne(v0, t0, -3), kNop,
                                      kSdbbp};
  struct Case {
    uint32_t offset;
    uint32_t v0, v1;  // at the stop
  };
  const Case cases[] = {{0, 1, 1}, {4, 1, 0}};  // +0: the first pass steps off it
  for (const Order& o : kOrders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(o.name) + ", breakpoint at +" + std::to_string(c.offset));
      SimSession sim(o.be ? "endian big\n" : "");
      ASSERT_TRUE(sim.WriteWords(kCode, loop, o.be));
      sim.SetReg(PrbRegGpr(t0), 1000);
      sim.SetReg(kPrbRegPc, kCode);
      ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));  // decodes the page
      ASSERT_EQ(sim.Reg(PrbRegGpr(v1)), 1000u);

      sim.SetReg(PrbRegGpr(v0), 0);
      sim.SetReg(PrbRegGpr(v1), 0);
      sim.SetReg(kPrbRegPc, kCode);
      ASSERT_EQ(SetBp(sim.h(), kCode + c.offset), kPrbOk);
      ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSoftBreak));
      EXPECT_EQ(sim.Pc(), kCode + c.offset);
      EXPECT_EQ(sim.Reg(PrbRegGpr(v0)), c.v0);
      EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), c.v1);

      ASSERT_EQ(RemoveBp(sim.h(), kCode + c.offset), kPrbOk);
      ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
      EXPECT_EQ(sim.Pc(), kCode + 0x10);
      EXPECT_EQ(sim.Reg(PrbRegGpr(v0)), 1000u);
      EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 1000u);
    }
  }
}

// A budget that ends anywhere in a decoded run, a branch or its delay slot
// leaves the same state as one long run: small budgets, and budgets around
// the point where a run stops counting without checks (a page of words).
TEST(DecodedCode, EveryBudgetEndsWhereOneLongRunPasses) {
  // +0 v0++ ; +4 v1 += 2 ; +8 bne v0,t0,+0 ; +C v1 += 3 (slot) ; +10 sdbbp
  const std::vector<uint32_t> loop = {Addiu(v0, v0, 1), Addiu(v1, v1, 2), Bne(v0, t0, -3),
                                      Addiu(v1, v1, 3), kSdbbp};
  constexpr uint32_t kPasses = 2000;
  for (const Order& o : kOrders) {
    for (uint64_t budget :
         {1, 2, 3, 5, 7, 64, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1033, 1100, 4099}) {
      SCOPED_TRACE(std::string(o.name) + ", budget " + std::to_string(budget));
      SimSession sim(o.be ? "endian big\n" : "", true, budget);
      ASSERT_TRUE(sim.WriteWords(kCode, loop, o.be));
      sim.SetReg(PrbRegGpr(t0), kPasses);
      sim.SetReg(kPrbRegPc, kCode);
      ASSERT_EQ(sim.RunToStop(100000), PrbCauseBit(kPrbCauseSdbbp));
      EXPECT_EQ(sim.Pc(), kCode + 0x10);
      EXPECT_EQ(sim.Reg(PrbRegGpr(v0)), kPasses);
      EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 5 * kPasses);
    }
  }
}

// Two pages of arithmetic: a run leaves at the page's end and goes on in the
// next one, and budgets that end inside such a run count every word (the
// instruction count of the whole run is the words run).
TEST(DecodedCode, ARunAcrossPagesCountsEveryWord) {
  for (const Order& o : kOrders) {
    for (uint64_t budget : {700, 1500, 3000}) {
      SCOPED_TRACE(std::string(o.name) + ", budget " + std::to_string(budget));
      SimSession sim(o.be ? "endian big\n" : "", true, budget);
      std::vector<uint32_t> words(2048, Addiu(v1, v1, 1));
      words.push_back(kSdbbp);
      ASSERT_TRUE(sim.WriteWords(kCode, words, o.be));
      for (int pass = 1; pass <= 2; ++pass) {
        sim.SetReg(PrbRegGpr(v1), 0);
        sim.SetReg(kPrbRegPc, kCode);
        const uint64_t before = probetest::InstructionCount();
        ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
        EXPECT_EQ(sim.Pc(), kCode + 0x2000);
        EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 2048u);
        EXPECT_EQ(probetest::InstructionCount() - before, 2048u);
      }
      // One poll runs exactly the budget, also when it ends inside a run.
      if (budget < 2048) {
        sim.SetReg(PrbRegGpr(v1), 0);
        sim.SetReg(kPrbRegPc, kCode);
        const uint64_t before = probetest::InstructionCount();
        ASSERT_EQ(PrbRun(sim.h()), kPrbOk);
        EXPECT_TRUE(sim.Running());
        EXPECT_EQ(probetest::InstructionCount() - before, budget);
        PrbBreak(sim.h());
        EXPECT_EQ(sim.Pc(), kCode + 4 * budget);
        EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), budget);
      }
    }
  }
}

}  // namespace
}  // namespace zl::test
