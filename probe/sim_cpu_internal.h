// What the simulated CPU's files share: the 4Kc's CP0 constants, the exception
// codes and the target-order memory accessors. Internal to sim_cpu*.cpp.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace zl::sim {

static_assert(std::endian::native == std::endian::little, "the simulator assumes a little-endian host");

// CP0 constants of the 4Kc, as QEMU's 4Kc has them.
inline constexpr uint32_t kPrId = 0x00018000;            // MIPS, 4Kc
inline constexpr uint32_t kConfigReset = 0x80000082;     // M, MT=1 (TLB), K0=2
inline constexpr uint32_t kConfigBe = 0x00008000;
inline constexpr uint32_t kConfigWritable = 0x00000007;  // K0
// Config1 (0x9E190C8A): M (Config2 follows), 16 TLB entries, 2 KB caches of
// 64 sets x 16 bytes x 2 ways, watch registers, EJTAG.
inline constexpr uint32_t kConfig1 = (1u << 31) | (15u << 25) | (0u << 22) | (3u << 19) | (1u << 16) |
                                     (0u << 13) | (3u << 10) | (1u << 7) | (1u << 3) | (1u << 1);
inline constexpr uint32_t kConfig2 = 0x80000000;         // M: Config3 (0) follows; no secondary cache
inline constexpr uint32_t kStatusWritable = 0x1278FF17;  // CU0 RE BEV TS SR NMI IM UM ERL EXL IE
inline constexpr uint32_t kStatusIe = 0x01, kStatusExl = 0x02, kStatusErl = 0x04, kStatusBev = 0x00400000;
inline constexpr uint32_t kStatusCu0 = 0x10000000;
inline constexpr uint32_t kCauseWritable = 0x00C00300;   // IV WP IP1:0
inline constexpr uint32_t kCauseBd = 0x80000000, kCauseIv = 0x00800000, kCauseTimer = 0x00008000;
inline constexpr uint32_t kEntryHiWritable = 0xFFFFE0FF;
inline constexpr uint32_t kEntryLoWritable = 0x03FFFFFF;
inline constexpr uint32_t kPageMaskWritable = 0x01FFE000;
inline constexpr uint32_t kWatchHiWritable = 0x40FF0FF8;
inline constexpr uint32_t kDebugDm = 0x40000000, kDebugDbd = 0x80000000, kDebugDbp = 0x00000002;

// Exception codes.
enum : int {
  kExcInt = 0, kExcMod = 1, kExcTlbl = 2, kExcTlbs = 3, kExcAdel = 4, kExcAdes = 5,
  kExcSys = 8, kExcBp = 9, kExcRi = 10, kExcCpu = 11, kExcOv = 12, kExcTr = 13, kExcWatch = 23,
};
inline constexpr uint32_t kWatchI = 4, kWatchR = 2, kWatchW = 1, kWatchHiG = 0x40000000;

template <bool BE>
inline uint32_t Rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return BE ? __builtin_bswap32(v) : v;
}
template <bool BE>
inline uint16_t Rd16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return BE ? __builtin_bswap16(v) : v;
}
template <bool BE>
inline void Wr32(uint8_t* p, uint32_t v) {
  if (BE) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}
template <bool BE>
inline void Wr16(uint8_t* p, uint16_t v) {
  if (BE) v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
}
// The value of a load of size bytes at p, as the trace records it.
template <bool BE, uint32_t Size>
inline uint32_t Loaded(const uint8_t* p) {
  if constexpr (Size == 1) return *p;
  else if constexpr (Size == 2) return Rd16<BE>(p);
  else return Rd32<BE>(p);
}
// The bytes of a register a store of size bytes writes.
template <uint32_t Size>
inline uint32_t Stored(uint32_t value) {
  return Size == 4 ? value : value & ((1u << (8 * Size)) - 1);
}

}  // namespace zl::sim
