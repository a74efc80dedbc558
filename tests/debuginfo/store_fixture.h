// A fresh debug-information store for each test (U = 4 unless the test sizes it), every
// other state group at its start (the engine harness's reset).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "debuginfo/modules.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_slots.h"
#include "engine/args.h"
#include "engine/ports.h"
#include "engine/settings.h"
#include "engine/source_files.h"
#include "tests/engine/engine_harness.h"

namespace zl::test {

inline void ResetStore(uint32_t units = kMinStoreUnits) {
  ResetEngineState();
  AllocDebugStore(units);
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStore(); }
  void TearDown() override { ResetAllState(); }
};

// Target memory as a map of words; unmapped words cannot be read.
class FakeTarget : public TargetPort {
 public:
  std::map<uint32_t, uint32_t> words;
  uint32_t pc = 0;
  uint32_t gp = 0;
  bool big_endian = false;
  int writes = 0;
  int breaks_at_pc = 0;

  bool ReadWord(uint32_t address, uint32_t* word) override {
    auto it = words.find(address);
    if (it == words.end()) return false;
    *word = it->second;
    return true;
  }
  bool WriteWord(uint32_t address, uint32_t word) override {
    ++writes;
    words[address] = word;
    return true;
  }
  uint32_t RegisterWord(unsigned index) override {
    return index == kRegisterWordPc ? pc : index == kRegisterWordGp ? gp : 0;
  }
  void NoteFunctionBreakAtPc() override { ++breaks_at_pc; }
  bool BigEndian() override { return big_endian; }
};

}  // namespace zl::test
