// The loop fixture (tests/fixtures/sim/loop.S) on a simulated target.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/probe/sim_harness.h"

namespace zl::test {

// Loads loop-<el|eb>.elf into sim; false (with a test failure) when it cannot.
inline bool LoadLoop(SimSession& sim, bool big_endian, ElfImage& image) {
  std::string error;
  const std::string path = FixturePath(big_endian ? "loop-eb.elf" : "loop-el.elf");
  if (!ReadElf(path, image, error)) {
    ADD_FAILURE() << path << ": " << error;
    return false;
  }
  if (!sim.ok() || !sim.Load(image)) {
    ADD_FAILURE() << "cannot load " << path;
    return false;
  }
  return true;
}

constexpr uint32_t kRegT0 = 2 * 8, kRegT1 = 2 * 9, kRegT2 = 2 * 10;

}  // namespace zl::test
