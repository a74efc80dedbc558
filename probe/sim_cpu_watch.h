// The CPU's slow-path checks for the hardware break channels. Included by
// sim_cpu.cpp only: the checks are inline there, so that the compiler sees
// everything the slow paths touch.
#pragma once

#include <cstring>

#include "probe/prb_layout.h"
#include "probe/sim_cpu.h"

namespace zl::sim {

inline bool Cpu::ClaimsFetch(uint32_t va) const {
  if (!watch_) return false;
  for (const auto& c : claims_.fetch)
    if (((va ^ c.address) & c.care & ~0xFFFu) == 0) return true;
  return false;
}

inline bool Cpu::ClaimsData(uint32_t va) const {
  if (!watch_) return false;
  for (const auto& c : claims_.data)
    if (((va ^ c.address) & c.care & ~0xFFFu) == 0) return true;
  return false;
}

inline bool Cpu::WatchAccess(uint32_t va, Access kind, const uint8_t* host, uint32_t size, uint32_t value) {
  if (data_suppressed_) return false;
  const bool store = kind == Access::Store;
  if (store) {
    if (size < 4) value &= (1u << (8 * size)) - 1;
  } else {
    value = 0;
    for (uint32_t i = 0; i < size; ++i)
      value = big_endian_ ? (value << 8) | host[i] : value | (uint32_t{host[i]} << (8 * i));
  }
  const uint32_t asid = entry_hi_ & 0xFF;
  for (const auto& c : claims_.data) {
    if (c.kind == (store ? kPrbHwRead : kPrbHwWrite)) continue;
    if (c.asid != kPrbHwAnyAsid && (c.asid & 0xFF) != asid) continue;
    bool hit = false;
    for (uint32_t i = 0; i < size && !hit; ++i) hit = (((va + i) ^ c.address) & c.care) == 0;
    if (!hit) continue;
    if (c.data_care && (size != c.data_size || ((value ^ c.data) & c.data_care) != 0)) continue;
    pend_stop_ = Stop::DataBreak;
    return true;
  }
  return false;
}

}  // namespace zl::sim
