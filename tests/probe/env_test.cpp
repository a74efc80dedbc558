// Probe environment and settings: PrbGetEnv/PrbSetEnv by unit kind, the
// emulation memory list and ROM slots, cache records and the text commands.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "tests/probe/sim_harness.h"

namespace zl::test {
namespace {

using Env = std::array<uint8_t, kPrbEnvSize>;

// Runs for unit kinds 0, 1 and 2, each on a fresh session. `env` holds the last block the probe
// accepted, so each clock code is tried on top of a known state and a refusal can be checked
// against the whole block.
TEST(ProbeEnv, UnitKindClockCodesAndKeptFields) {
  struct Case {
    uint32_t unit;
    uint8_t byte19;
    uint16_t emem;
  };
  for (const Case c : {Case{0, 0x00, 0}, Case{1, 0x80, 1}, Case{2, 0x90, 8}}) {
    SCOPED_TRACE(c.unit);
    SimSession sim("unit_kind " + std::to_string(c.unit) + "\nibreak_channels 6\n");
    ASSERT_TRUE(sim.ok());
    std::array<uint8_t, kPrbEnvInfoSize> info{};
    Env env{};
    ASSERT_EQ(PrbGetEnv(sim.h(), info.data(), env.data()), kPrbOk);
    EXPECT_EQ(env[kPrbEnvUnitOff], c.byte19);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.data())), "ZLPROBE SIM");
    EXPECT_EQ(PrbGetU16(info.data(), 32), 6);

    // Every code on kinds 1 and 2; 0 and 1 only on kind 0 (refusal changes nothing).
    for (uint16_t clock = 0; clock <= 8; ++clock) {
      Env e = env;
      PrbPutU16(e.data(), kPrbEnvJtagOff, clock);
      PrbPutU16(e.data(), kPrbEnvNmiMaskOff, 1);
      PrbPutU16(e.data(), kPrbEnvVerifyOff, clock & 1);
      e[40] = static_cast<uint8_t>(clock);
      // Writing 0x55 here must neither fail the call nor stick, so the expected block gets the
      // unit's own byte back before the compare below.
      e[kPrbEnvUnitOff] = 0x55;  // read only
      // Clock 2 is refused on kind 0 but taken on kinds 1 and 2, and 8 is refused on all three.
      const bool ok = clock <= 7 && (c.unit != 0 || clock <= 1);
      EXPECT_EQ(PrbSetEnv(sim.h(), e.data()), ok ? kPrbOk : kPrbErrArgument) << clock;
      Env back{};
      ASSERT_EQ(PrbGetEnv(sim.h(), info.data(), back.data()), kPrbOk);
      if (ok) {
        e[kPrbEnvUnitOff] = c.byte19;
        EXPECT_EQ(back, e) << clock;
        // On kind 0 this stops moving after clock 1, so the refusals for 2 to 8 are all compared
        // with the block that clock 1 left.
        env = back;
      } else {
        EXPECT_EQ(back, env) << clock;
      }
    }

    // Emulation memory list and ROM slots.
    std::array<uint8_t, kPrbEmuListSize> emem{};
    ASSERT_EQ(PrbGetDataEx(sim.h(), kPrbItemEmuMemory, emem.data(), kPrbEmuListSize), kPrbOk);
    EXPECT_EQ(PrbGetU16(emem.data(), 0), c.emem);
    if (c.emem) {
      EXPECT_TRUE(emem[2 + 2] & 0x80);  // a ROM probe is fitted
    }
    std::array<uint8_t, kPrbRomSlotSize> slot{};
    // Slots are numbered from 1 to the count, so the numbers just outside are 0 and count + 1: 0
    // and 9 on kind 2, 0 and 1 on kind 0, which has no slot at all.
    for (uint16_t n : {uint16_t{0}, uint16_t(c.emem + 1)}) {
      PrbPutU16(slot.data(), kPrbRomSlotOff, n);
      EXPECT_EQ(PrbGetDataEx(sim.h(), kPrbItemRomSlots, slot.data(), kPrbRomSlotSize), kPrbErrArgument) << n;
      EXPECT_EQ(PrbSetDataEx(sim.h(), kPrbItemRomSlots, slot.data(), kPrbRomSlotSize), kPrbErrArgument) << n;
    }
    if (c.emem == 0) continue;
    slot.fill(0);
    PrbPutU16(slot.data(), kPrbRomSlotOff, c.emem);
    PrbPutU32(slot.data(), 16, 0xBFC00000);
    PrbPutU32(slot.data(), 24, 0x80000);
    PrbPutU16(slot.data(), 28, 0);
    PrbPutU16(slot.data(), 30, 0xC1);
    PrbPutU16(slot.data(), 32, 2);
    slot[50] = 0x77;  // other bytes are kept too
    ASSERT_EQ(PrbSetDataEx(sim.h(), kPrbItemRomSlots, slot.data(), kPrbRomSlotSize), kPrbOk);
    std::array<uint8_t, kPrbRomSlotSize> back{};
    // Only the slot number goes in, so each other nonzero byte that matches `slot` must have come
    // from the probe.
    PrbPutU16(back.data(), kPrbRomSlotOff, c.emem);
    ASSERT_EQ(PrbGetDataEx(sim.h(), kPrbItemRomSlots, back.data(), kPrbRomSlotSize), kPrbOk);
    EXPECT_EQ(back, slot);
  }
}

// Sends one text command and returns the reply, which the probe writes over the text in the same
// buffer. The kind byte in front and the terminating zero leave room for kPrbCommandBufferSize - 2
// characters of text; the copy does not check this, so callers must keep to it.
std::string Command(PrbHandle h, const std::string& text) {
  std::array<uint8_t, kPrbCommandBufferSize> buf{};
  buf[0] = kPrbCommandText;
  std::memcpy(&buf[1], text.c_str(), text.size() + 1);
  EXPECT_EQ(PrbCommand(h, buf.data(), 1), kPrbOk);
  EXPECT_EQ(buf[0], kPrbCommandText);
  return std::string(reinterpret_cast<char*>(&buf[1]));
}

TEST(ProbeEnv, TextCommandsAndCacheRecords) {
  SimSession sim("ibreak_channels 2\ndbreak_channels 1\n");
  ASSERT_TRUE(sim.ok());
  EXPECT_NE(Command(sim.h(), "nc").find("break channels 2/1"), std::string::npos);
  auto spec = PrbMakeSpec(0, 0x80001000);
  ASSERT_EQ(PrbSetBreakpoint(sim.h(), spec.data()), kPrbOk);
  EXPECT_EQ(Command(sim.h(), "NSBP"), "nsbp: software breaks 1 of 256 in use");
  EXPECT_EQ(Command(sim.h(), "nrom"), "nrom: no ROM slot in use");
  const std::string all = Command(sim.h(), "nromd");
  EXPECT_EQ(all.rfind("nromd:\r\nROM1 00000000 00000000 off", 0), 0u) << all;
  EXPECT_NE(all.find("ROM8"), std::string::npos);
  EXPECT_EQ(Command(sim.h(), "xyz 1"), "Unknown probe command: xyz 1");
  // A text as long as the buffer allows gets a reply cut to the buffer.
  EXPECT_LT(Command(sim.h(), std::string(kPrbCommandBufferSize - 2, 'q')).size(), kPrbCommandBufferSize);

  // Cache records: flush a range, initialise (length 0), the flash window.
  // The log shows each record's words as far as the length covers them.
  probetest::RecordCalls(true);
  struct Rec {
    uint32_t start, length;
  };
  for (const Rec r : {Rec{0x80001000, 0x100}, Rec{0, 0}, Rec{0x80000000, 0x4000}}) {
    std::array<uint8_t, 8> b{};
    PrbPutU32(b.data(), 0, r.start);
    PrbPutU32(b.data(), 4, r.length);
    EXPECT_EQ(PrbSetData2(sim.h(), b.data(), 8), kPrbOk);
  }
  // The first four bytes are 0x12345678 in little-endian order. With length 4 the log may show
  // only that word; the 0xFF bytes would appear as a second one if the length were ignored.
  std::array<uint8_t, 8> b{0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(PrbSetData2(sim.h(), b.data(), 4), kPrbErrArgument);
  EXPECT_EQ(PrbSetData2(sim.h(), nullptr, 8), kPrbErrArgument);
  char h[16];
  std::snprintf(h, sizeof h, "%X", sim.h());
  const std::string call = "PrbSetData2(" + std::string(h);
  // Words appear in hex without leading zeros, and the two refused calls end in 2, the value of
  // kPrbErrArgument. The null buffer logs its length but no words.
  EXPECT_EQ(probetest::CallLogText(), call + ",8,80001000,100)=0\n" + call + ",8,0,0)=0\n" + call +
                                          ",8,80000000,4000)=0\n" + call + ",4,12345678)=2\n" +
                                          call + ",8)=2\n");
  probetest::RecordCalls(false);
}

}  // namespace
}  // namespace zl::test
