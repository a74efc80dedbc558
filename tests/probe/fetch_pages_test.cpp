// The simulator keeps the pages it fetched from lately. Each test runs code on
// one page that calls code on another, changes what the called page is (from
// the calling page, or through the probe between two runs), and calls it
// again: the second call must run what the change made, in both byte orders.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "tests/probe/sim_harness.h"

namespace zl::test {
namespace {

enum Reg : uint32_t { zero = 0, v1 = 3, a0 = 4, t1 = 9, t2 = 10, t3 = 11, t4 = 12, t5 = 13, t8 = 24, t9 = 25, ra = 31 };
constexpr uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
  return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
}
constexpr uint32_t Addiu(uint32_t rt, uint32_t rs, int imm) { return I(9, rs, rt, static_cast<uint32_t>(imm)); }
constexpr uint32_t Sw(uint32_t rt, int off, uint32_t base) { return I(0x2B, base, rt, static_cast<uint32_t>(off)); }
constexpr uint32_t Lw(uint32_t rt, int off, uint32_t base) { return I(0x23, base, rt, static_cast<uint32_t>(off)); }
constexpr uint32_t Bne(uint32_t rs, uint32_t rt, int off) { return I(5, rs, rt, static_cast<uint32_t>(off)); }
constexpr uint32_t Bgtz(uint32_t rs, int off) { return I(7, rs, 0, static_cast<uint32_t>(off)); }
constexpr uint32_t Jal(uint32_t target) { return (3u << 26) | ((target >> 2) & 0x03FFFFFF); }
constexpr uint32_t Mtc0(uint32_t rt, uint32_t rd) { return 0x40800000 | (rt << 16) | (rd << 11); }
constexpr uint32_t kJalrT9 = (t9 << 21) | (ra << 11) | 9;
constexpr uint32_t kJrRa = (ra << 21) | 8;
constexpr uint32_t kJrT8 = (t8 << 21) | 8, kJrT9 = (t9 << 21) | 8;
constexpr uint32_t kTlbwi = 0x42000002, kEret = 0x42000018;
constexpr uint32_t kNop = 0, kSdbbp = 0x7000003F;

constexpr uint32_t kMain = 0x80001000;                        // the calling page (kseg0)
constexpr uint32_t kPageA = 0x00010000, kPageB = 0x00012000;  // physical: +1 and +100
constexpr uint32_t kStatusReg = 0x46 + 2 * 12, kEntryHiReg = 0x46 + 2 * 10, kCauseReg = 0x46 + 2 * 13;
constexpr uint32_t kStatusErl = 4, kStatusExl = 2, kStatusUm = 0x10;

struct Order {
  const char* name;
  bool be;
};
constexpr Order kOrders[] = {{"little-endian", false}, {"big-endian", true}};

std::vector<uint32_t> Callee(int add) { return {Addiu(v1, v1, add), kJrRa, kNop}; }

// One TLB entry through the probe: vpn2's even page at pfn_even, the odd one
// after it; global unless asid < 256.
void WriteTlb(SimSession& sim, uint16_t index, uint32_t vpn2, uint32_t pfn_even, uint32_t asid = 256) {
  std::array<uint8_t, kPrbTlbRecordSize> rec{};
  PrbPutU16(rec.data(), kPrbTlbIndexOff, index);
  PrbPutU16(rec.data(), kPrbTlbOneOff, 1);
  PrbPutU16(rec.data(), kPrbTlbIndex2Off, index);
  PrbPutU32(rec.data(), kPrbTlbEntryHiOff, vpn2 | (asid < 256 ? asid : 0));
  const uint32_t g = asid < 256 ? 0 : 1;
  PrbPutU32(rec.data(), kPrbTlbEntryLo0Off, (pfn_even << 6) | 0x1E | g);
  PrbPutU32(rec.data(), kPrbTlbEntryLo1Off, ((pfn_even + 1) << 6) | 0x1E | g);
  ASSERT_EQ(PrbSetData(sim.h(), rec.data(), kPrbTlbRecordSize), kPrbOk);
}

int32_t SetBp(PrbHandle h, uint32_t address) { return PrbSetBreakpoint(h, PrbMakeSpec(0, address).data()); }

// Function i, which adds i + 1, at func(i) for each i below n, and the table of
// their addresses at table.
template <typename Place>
bool WriteNumberedCallees(SimSession& sim, uint32_t n, Place func, uint32_t table, bool be) {
  std::vector<uint32_t> addresses;
  for (uint32_t i = 0; i < n; ++i) {
    if (!sim.WriteWords(func(i), Callee(static_cast<int>(i + 1)), be)) return false;
    addresses.push_back(func(i));
  }
  return sim.WriteWords(table, addresses, be);
}

// The calling page calls t9 (the callee, +1 before the change) once or twice
// from one call instruction, makes the change, and calls t9 from there again:
// v1 ends as calls + 100 when the last call ran the changed page (+100), as
// calls + 1 when it ran the page kept before (the second call before the
// change goes through the link the first one left).
TEST(FetchPages, ChangesMadeOnAnotherPageReachTheCalledPage) {
  struct Case {
    const char* name;
    std::vector<uint32_t> change;  // the words between the two calls
    void (*setup)(SimSession&);
  };
  constexpr uint32_t kVa = 0x00400000;
  const Case cases[] = {
      {"TLB entry rewritten (TLBWI)",
       {Mtc0(t1, 2), Mtc0(t2, 3), kTlbwi},
       [](SimSession& sim) {
         sim.SetReg(kStatusReg, 0);  // kernel mode, ERL clear: kuseg goes through the TLB
         sim.SetReg(kEntryHiReg, kVa);
         WriteTlb(sim, 0, kVa, kPageA >> 12);
         sim.SetReg(PrbRegCp0(0), 0);  // Index
         sim.SetReg(PrbRegGpr(t1), ((kPageB >> 12) << 6) | 0x1F);
         sim.SetReg(PrbRegGpr(t2), (((kPageB >> 12) + 1) << 6) | 0x1F);
         sim.SetReg(PrbRegGpr(t9), kVa);
       }},
      {"ASID switched (EntryHi)",
       {Mtc0(t3, 10)},
       [](SimSession& sim) {
         sim.SetReg(kStatusReg, 0);
         sim.SetReg(kEntryHiReg, 1);
         WriteTlb(sim, 0, kVa, kPageA >> 12, 1);
         WriteTlb(sim, 1, kVa, kPageB >> 12, 2);
         sim.SetReg(PrbRegGpr(t3), 2);
         sim.SetReg(PrbRegGpr(t9), kVa);
       }},
      {"ERL cleared (Status): kuseg goes from unmapped to the TLB",
       {Mtc0(zero, 12)},
       [](SimSession& sim) {
         sim.SetReg(kStatusReg, kStatusErl);
         WriteTlb(sim, 0, kPageA, kPageB >> 12);
         sim.SetReg(PrbRegGpr(t9), kPageA);
       }},
      {"store into the called page",
       {Sw(t1, 0, a0)},
       [](SimSession& sim) {
         sim.SetReg(PrbRegGpr(t9), 0x80000000 | kPageA);
         sim.SetReg(PrbRegGpr(a0), 0x80000000 | kPageA);
       }},
      {"store into the called page, which runs from a copy (an unhit breakpoint on it)",
       {Sw(t1, 0, a0)},
       [](SimSession& sim) {
         ASSERT_EQ(SetBp(sim.h(), 0x80000000 | (kPageA + 0x100)), kPrbOk);
         sim.SetReg(PrbRegGpr(t9), 0x80000000 | kPageA);
         sim.SetReg(PrbRegGpr(a0), 0x80000000 | kPageA);
       }},
  };
  for (const Order& o : kOrders) {
    for (const Case& c : cases) {
      for (const uint32_t calls : {1u, 2u}) {
        SCOPED_TRACE(std::string(o.name) + ", " + c.name + ", calls before the change: " + std::to_string(calls));
        SimSession sim(o.be ? "endian big\n" : "");
        ASSERT_TRUE(sim.WriteWords(0x80000000 | kPageA, Callee(1), o.be));
        ASSERT_TRUE(sim.WriteWords(0x80000000 | kPageB, Callee(100), o.be));
        // loop: jalr t9 ; nop ; addiu t4,t4,-1 ; bne t4,t5,over ; nop ; change ; over: bgtz t4,loop ; nop ; sdbbp
        const int n = static_cast<int>(c.change.size());
        std::vector<uint32_t> main = {kJalrT9, kNop, Addiu(t4, t4, -1), Bne(t4, t5, n + 1), kNop};
        main.insert(main.end(), c.change.begin(), c.change.end());
        main.insert(main.end(), {Bgtz(t4, -(n + 6)), kNop, kSdbbp});
        ASSERT_TRUE(sim.WriteWords(kMain, main, o.be));
        sim.SetReg(PrbRegGpr(t1), Addiu(v1, v1, 100));  // the stored word
        sim.SetReg(PrbRegGpr(t4), calls + 1);
        sim.SetReg(PrbRegGpr(t5), 1);  // the change comes after the last call but one
        c.setup(sim);
        sim.SetReg(kPrbRegPc, kMain);
        ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
        EXPECT_EQ(sim.Pc(), kMain + 4 * (main.size() - 1));
        EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), calls + 100);
      }
    }
  }
}

// ERET into user mode: a kernel page called before it cannot be fetched from
// user code; the call takes the address error to the general vector.
TEST(FetchPages, KernelPageCalledBeforeEretFaultsInUserMode) {
  // Each page in a slot of the cache of its own.
  constexpr uint32_t kUser = 0x00402000, kUserPhys = 0x00020000, kCallee = 0x80000000 | kPageA;
  constexpr uint32_t kVector = 0x80000180;
  for (const Order& o : kOrders) {
    SCOPED_TRACE(o.name);
    SimSession sim(o.be ? "endian big\n" : "");
    ASSERT_TRUE(sim.WriteWords(kCallee, Callee(1), o.be));
    ASSERT_TRUE(sim.WriteWords(kVector, {kSdbbp}, o.be));
    // user code: jalr t9 (the kernel page) ; nop ; sdbbp
    ASSERT_TRUE(sim.WriteWords(0x80000000 | kUserPhys, {kJalrT9, kNop, kSdbbp}, o.be));
    // kernel code (EXL set: kernel mode, UM already set for the ERET):
    // jalr t9 ; nop ; mtc0 t1,EPC ; eret
    ASSERT_TRUE(sim.WriteWords(kMain, {kJalrT9, kNop, Mtc0(t1, 14), kEret}, o.be));
    WriteTlb(sim, 0, kUser, kUserPhys >> 12);
    sim.SetReg(kStatusReg, kStatusUm | kStatusExl);
    sim.SetReg(PrbRegGpr(t1), kUser);
    sim.SetReg(PrbRegGpr(t9), kCallee);
    sim.SetReg(kPrbRegPc, kMain);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(sim.Pc(), kVector);
    EXPECT_EQ((sim.Reg(kCauseReg) >> 2) & 31, 4u);  // AdEL
    EXPECT_EQ(sim.Reg(PrbRegCp0(8)), kCallee);  // BadVAddr
    EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 1u);
  }
}

// The probe sets or removes a breakpoint on a page that ran before: the next
// run from the calling page stops there, or runs through.
TEST(FetchPages, BreakpointsSetOrRemovedOnACalledPage) {
  constexpr uint32_t kCallee = 0x80000000 | kPageA;
  for (const Order& o : kOrders) {
    SCOPED_TRACE(o.name);
    SimSession sim(o.be ? "endian big\n" : "");
    ASSERT_TRUE(sim.WriteWords(kCallee, Callee(1), o.be));
    ASSERT_TRUE(sim.WriteWords(kMain, {Jal(kCallee), kNop, kSdbbp}, o.be));
    sim.SetReg(kPrbRegPc, kMain);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));

    ASSERT_EQ(SetBp(sim.h(), kCallee + 4), kPrbOk);
    sim.SetReg(kPrbRegPc, kMain);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSoftBreak));
    EXPECT_EQ(sim.Pc(), kCallee + 4);
    EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 2u);

    auto spec = PrbMakeSpec(0, kCallee + 4);
    ASSERT_EQ(PrbRemoveBreakPoint(sim.h(), spec.data()), kPrbOk);
    sim.SetReg(kPrbRegPc, kMain);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(sim.Pc(), kMain + 8);
    EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 3u);
  }
}

// Calls in a scattered order to functions on many pages, each adding its own
// number, with and without an unhit breakpoint on every page.
TEST(FetchPages, ScatteredCallsOverManyPagesRunEachPagesOwnWords) {
  constexpr uint32_t kPages = 150, kCalls = 3000, kFuncs = 0x80100000, kTable = 0x80040000;
  for (const Order& o : kOrders) {
    for (const bool copies : {false, true}) {
      SCOPED_TRACE(std::string(o.name) + (copies ? ", every page with a breakpoint" : ""));
      SimSession sim(o.be ? "endian big\n" : "");
      for (uint32_t i = 0; i < kPages; ++i) {
        const uint32_t f = kFuncs + 0x1000 * i + 0x40;
        ASSERT_TRUE(sim.WriteWords(f, Callee(static_cast<int>(i + 1)), o.be));
        if (copies) {
          ASSERT_EQ(SetBp(sim.h(), f + 0x100), kPrbOk);
        }
      }
      std::vector<uint32_t> table;
      uint32_t x = 12345, want = 0;
      for (uint32_t n = 0; n < kCalls; ++n) {
        x = x * 1103515245 + 12345;
        const uint32_t i = (x >> 16) % kPages;
        table.push_back(kFuncs + 0x1000 * i + 0x40);
        want += i + 1;
      }
      ASSERT_TRUE(sim.WriteWords(kTable, table, o.be));
      // loop: lw t9,0(a0) ; jalr t9 ; addiu a0,a0,4 (slot) ; bne a0,t3,loop ; nop ; sdbbp
      ASSERT_TRUE(sim.WriteWords(kMain, {Lw(t9, 0, a0), kJalrT9, Addiu(a0, a0, 4), Bne(a0, t3, -4), kNop, kSdbbp},
                                 o.be));
      sim.SetReg(PrbRegGpr(a0), kTable);
      sim.SetReg(PrbRegGpr(t3), kTable + 4 * kCalls);
      sim.SetReg(kPrbRegPc, kMain);
      ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
      EXPECT_EQ(sim.Pc(), kMain + 0x14);
      EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), want);
    }
  }
}

// Calls in order to functions on more pages than the simulator keeps decoded
// tables for (2,048): a call takes the table of the page fetched from longest
// ago, so the calling page's own table goes while that page stays a recent
// fetch page (the functions sit on every other page, and no function's page
// shares its set of recent fetch pages). A breakpoint set on a page whose
// table went stops there, and the run goes on to the end once it is removed.
TEST(FetchPages, MorePagesThanDecodedTables) {
  constexpr uint32_t kPages = 2100, kFuncs = 0x80100000, kTable = 0x80040000, kStop = 1500;
  const auto func = [](uint32_t i) { return kFuncs + 0x2000 * i + 0x40; };
  const auto sum = [](uint32_t n) { return n * (n + 1) / 2; };  // of the first n functions' numbers
  for (const Order& o : kOrders) {
    SCOPED_TRACE(o.name);
    SimSession sim(o.be ? "endian big\n" : "");
    ASSERT_TRUE(WriteNumberedCallees(sim, kPages, func, kTable, o.be));
    // loop: lw t9,0(a0) ; jalr t9 ; addiu a0,a0,4 (slot) ; bne a0,t3,loop ; nop ; sdbbp
    ASSERT_TRUE(sim.WriteWords(kMain, {Lw(t9, 0, a0), kJalrT9, Addiu(a0, a0, 4), Bne(a0, t3, -4), kNop, kSdbbp},
                               o.be));
    sim.SetReg(PrbRegGpr(t3), kTable + 4 * kPages);
    const auto start = [&] {
      sim.SetReg(PrbRegGpr(a0), kTable);
      sim.SetReg(PrbRegGpr(v1), 0);
      sim.SetReg(kPrbRegPc, kMain);
    };
    start();
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), sum(kPages));

    start();
    ASSERT_EQ(SetBp(sim.h(), func(kStop) + 4), kPrbOk);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSoftBreak));
    EXPECT_EQ(sim.Pc(), func(kStop) + 4);
    EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), sum(kStop + 1));
    ASSERT_EQ(PrbRemoveBreakPoint(sim.h(), PrbMakeSpec(0, func(kStop) + 4).data()), kPrbOk);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(sim.Pc(), kMain + 0x14);
    EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), sum(kPages));
  }
}

// Calls round and round, with no stop between, to functions on more pages than
// the simulator keeps decoded tables for, every other one through its kseg1
// alias: tables go and come back while the run goes on, and each call runs its
// own page's words.
TEST(FetchPages, RoundsOverMorePagesThanDecodedTablesThroughBothUnmappedSegments) {
  constexpr uint32_t kPages = 2100, kFuncs = 0x80100000, kTable = 0x80040000, kRounds = 3;
  const auto func = [](uint32_t i) { return kFuncs + 0x2000 * i + 0x40 + (i % 2 ? 0x20000000 : 0); };
  for (const Order& o : kOrders) {
    SCOPED_TRACE(o.name);
    SimSession sim(o.be ? "endian big\n" : "");
    ASSERT_TRUE(WriteNumberedCallees(sim, kPages, func, kTable, o.be));
    // round: addiu a0,t4,0 ; loop: lw t9,0(a0) ; jalr t9 ; addiu a0,a0,4 (slot) ; bne a0,t3,loop ; nop
    //        addiu t5,t5,-1 ; bgtz t5,round ; nop ; sdbbp
    ASSERT_TRUE(sim.WriteWords(kMain,
                               {Addiu(a0, t4, 0), Lw(t9, 0, a0), kJalrT9, Addiu(a0, a0, 4), Bne(a0, t3, -4), kNop,
                                Addiu(t5, t5, -1), Bgtz(t5, -8), kNop, kSdbbp},
                               o.be));
    sim.SetReg(PrbRegGpr(t4), kTable);
    sim.SetReg(PrbRegGpr(t3), kTable + 4 * kPages);
    sim.SetReg(PrbRegGpr(t5), kRounds);
    sim.SetReg(PrbRegGpr(v1), 0);
    sim.SetReg(kPrbRegPc, kMain);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(sim.Pc(), kMain + 0x24);
    EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), kRounds * (kPages * (kPages + 1) / 2));
  }
}

// One physical page run under three virtual addresses (kseg0, kseg1 and a TLB
// mapping) shares one decoded table, in which a breakpoint marks its word: it
// stops only at its own address, set after the page ran under all three and
// was decoded, and the run goes on to the end; once removed, nothing stops.
TEST(FetchPages, ABreakpointStopsOnlyAtItsOwnVirtualAddress) {
  constexpr uint32_t kPhys = 0x00010000, kMapped = 0x00400000;
  const uint32_t aliases[] = {0x80000000 | kPhys, 0xA0000000 | kPhys, kMapped};
  for (const Order& o : kOrders) {
    for (uint32_t b = 0; b < 3; ++b) {
      SCOPED_TRACE(std::string(o.name) + ", breakpoint under alias " + std::to_string(b));
      SimSession sim(o.be ? "endian big\n" : "");
      // the page: v1++ ; v0 = v1 ; jr ra ; nop. main: jalr t8 ; nop ; jalr t9 ; nop ; jalr t5 ; nop ; sdbbp
      ASSERT_TRUE(sim.WriteWords(aliases[0], {Addiu(v1, v1, 1), Addiu(t4, v1, 0), kJrRa, kNop}, o.be));
      constexpr uint32_t kJalrT8 = (t8 << 21) | (ra << 11) | 9, kJalrT5 = (t5 << 21) | (ra << 11) | 9;
      ASSERT_TRUE(sim.WriteWords(kMain, {kJalrT8, kNop, kJalrT9, kNop, kJalrT5, kNop, kSdbbp}, o.be));
      sim.SetReg(kStatusReg, 0);  // kernel mode, ERL clear: kuseg through the TLB
      WriteTlb(sim, 0, kMapped, kPhys >> 12);
      const auto start = [&] {
        sim.SetReg(PrbRegGpr(t8), aliases[0]);
        sim.SetReg(PrbRegGpr(t9), aliases[1]);
        sim.SetReg(PrbRegGpr(t5), aliases[2]);
        sim.SetReg(PrbRegGpr(v1), 0);
        sim.SetReg(PrbRegGpr(t4), 0);
        sim.SetReg(kPrbRegPc, kMain);
      };
      start();
      ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
      EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), 3u);

      start();
      ASSERT_EQ(SetBp(sim.h(), aliases[b] + 4), kPrbOk);
      ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSoftBreak));
      EXPECT_EQ(sim.Pc(), aliases[b] + 4);
      EXPECT_EQ(sim.Reg(PrbRegGpr(v1)), b + 1);
      EXPECT_EQ(sim.Reg(PrbRegGpr(t4)), b);
      ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
      EXPECT_EQ(sim.Pc(), kMain + 0x18);
      EXPECT_EQ(sim.Reg(PrbRegGpr(t4)), 3u);

      ASSERT_EQ(PrbRemoveBreakPoint(sim.h(), PrbMakeSpec(0, aliases[b] + 4).data()), kPrbOk);
      start();
      ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
      EXPECT_EQ(sim.Reg(PrbRegGpr(t4)), 3u);
    }
  }
}

// Two virtual pages of one physical page share its decoded words: a jump from
// one to the other whose delay slot faults reports the jump's own address.
TEST(FetchPages, AFaultInTheSlotOfAJumpToAnAliasOfItsPageNamesTheJump) {
  constexpr uint32_t kPhys = 0x00010000, kKseg0 = 0x80000000 | kPhys, kMapped = 0x00403000;
  constexpr uint32_t kRefillVector = 0x80000000;
  for (const Order& o : kOrders) {
    SCOPED_TRACE(o.name);
    SimSession sim(o.be ? "endian big\n" : "");
    // mapped: jr t9 (to kseg0 +0x10) ; nop ; sdbbp ; nop ; kseg0: jr t8 (to mapped +0x20) ; lw t1,0(a0) ; ...
    ASSERT_TRUE(sim.WriteWords(kKseg0, {kJrT9, kNop, kSdbbp, kNop, kJrT8, Lw(t1, 0, a0), kNop, kNop, kSdbbp}, o.be));
    ASSERT_TRUE(sim.WriteWords(kRefillVector, {kSdbbp}, o.be));
    sim.SetReg(kStatusReg, 0);                       // kernel mode, ERL clear: kuseg through the TLB
    WriteTlb(sim, 0, kMapped & ~0x1FFFu, (kPhys >> 12) - 1);  // the odd page of the pair is kPhys
    sim.SetReg(PrbRegGpr(t9), kKseg0 + 0x10);
    sim.SetReg(PrbRegGpr(t8), kMapped + 0x20);
    sim.SetReg(PrbRegGpr(a0), 0x00600000);          // unmapped: the load takes the TLB refill
    sim.SetReg(kPrbRegPc, kMapped);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(sim.Pc(), kRefillVector);
    EXPECT_EQ(sim.Reg(PrbRegCp0(14)), kKseg0 + 0x10);  // EPC: the jump
    EXPECT_EQ(sim.Reg(kCauseReg) >> 31, 1u);            // BD
    EXPECT_EQ((sim.Reg(kCauseReg) >> 2) & 31, 2u);      // TLBL
  }
}

// A PC whose low bits are set is an address error, also when nothing has been
// fetched yet.
TEST(FetchPages, MisalignedPcTakesTheAddressError) {
  constexpr uint32_t kBevVector = 0xBFC00380;
  for (const uint32_t pc : {0x00000001u, 0x80001002u}) {
    SCOPED_TRACE(pc);
    SimSession sim;
    ASSERT_TRUE(sim.WriteWords(kBevVector, {kSdbbp}));
    sim.SetReg(kPrbRegPc, pc);
    ASSERT_EQ(sim.RunToStop(), PrbCauseBit(kPrbCauseSdbbp));
    EXPECT_EQ(sim.Pc(), kBevVector);
    EXPECT_EQ((sim.Reg(kCauseReg) >> 2) & 31, 4u);  // AdEL
  }
}

}  // namespace
}  // namespace zl::test
