// A test fixture for the target side over the simulated probe: a fresh working folder
// (the configuration file is read from the current directory), every target state reset,
// the probe opened in deterministic mode on a board of the test's choice, and direct probe
// access for checking what the target really holds.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "target/config_file.h"
#include "target/flash_area.h"
#include "target/flash_device.h"
#include "target/memory_layer.h"
#include "target/probe_link.h"
#include "target/target_hold.h"
#include "target/wait.h"
#include "tests/engine/engine_harness.h"

namespace zl::test {

class TargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("zl_target_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    ResetAll();
    g_fatal_box.show = [](const char* caption, const std::string& text, BoxKind) {
      Boxes().push_back(std::string(caption) + ": " + text);
      return 0u;
    };
  }
  void TearDown() override {
    ResetAll();
    g_fatal_box = FatalBoxService{};
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }

  static void ResetAll() {
    CloseProbeSession();
    ResetEngineState();
    ResetInputForTests();
    ResetKeyboardForTests();
    ResetWaitForTests();
    ResetProbeLinkForTests();
    ResetMemoryLayerForTests();
    ResetFlashForTests();
    ResetFlashDevicesForTests();
    ResetConfigForTests();
    ResetTargetHoldForTests();
    probetest::ResetAll();
    g_keyboard_hooks = KeyboardHooks{};
    g_wait_hooks = WaitHooks{};
    QuitFlag = 0;
    QuitExitCode = 1;
    Boxes().clear();
  }
  static std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }

  // Opens the probe on the board text ("" = the default board).
  void Open(const std::string& board = "") {
    probetest::SetDeterministic(true);
    probetest::SetBoardText(board);
    ASSERT_EQ(OpenProbe(""), 0);
    probetest::ClearCallLog();
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  void WriteConfig(const std::string& text) { WriteFile(kConfigFileName, text); }

  // The target's bytes as the probe reads them, and written past every layer.
  static std::string ProbeBytes(uint32_t address, uint32_t count) {
    std::string bytes(count, '\0');
    const PrbAccessSpec spec = PrbMakeSpec(1, address);
    EXPECT_EQ(PrbReadMemory(g_probe.ProbeHandle, spec.data(), &count, reinterpret_cast<uint8_t*>(bytes.data())), 0);
    return bytes;
  }
  static void PutProbeBytes(uint32_t address, const std::string& bytes) {
    const PrbAccessSpec spec = PrbMakeSpec(1, address);
    uint32_t count = static_cast<uint32_t>(bytes.size());
    EXPECT_EQ(PrbWriteMemory(g_probe.ProbeHandle, spec.data(), &count, reinterpret_cast<const uint8_t*>(bytes.data())),
              0);
  }
  // The call log without the handle ("PrbReadMemory(4,1000,10)=0" lines), leaving out
  // the state queries of the holds.
  static std::string CallLogText(const std::vector<probetest::Fn>& skip = {probetest::Fn::Info}) {
    std::string out;
    for (const probetest::Call& c : probetest::CallLog()) {
      if (std::find(skip.begin(), skip.end(), c.fn) != skip.end()) continue;
      out += probetest::FnName(c.fn);
      out += '(';
      char buf[16];
      for (size_t i = 1; i < c.args.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%X", i > 1 ? "," : "", c.args[i]);
        out += buf;
      }
      std::snprintf(buf, sizeof buf, ")=%d\n", c.result);
      out += buf;
    }
    return out;
  }
  // Calls of fn in the call log since it was last cleared.
  static int Calls(probetest::Fn fn) {
    const std::vector<probetest::Call> log = probetest::CallLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const probetest::Call& c) { return c.fn == fn; }));
  }
  // Calls of PrbSetDataEx for a data item.
  static int ItemCalls(uint32_t item) {
    const std::vector<probetest::Call> log = probetest::CallLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const probetest::Call& c) {
      return c.fn == probetest::Fn::SetDataEx && c.args.size() > 1 && c.args[1] == item;
    }));
  }

  std::filesystem::path old_dir_, dir_;
};

}  // namespace zl::test
