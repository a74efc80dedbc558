// A test fixture for the target side over the simulated probe: a fresh working folder
// (the configuration file is read from the current directory), every target state reset,
// the probe opened in deterministic mode on a board of the test's choice, and direct probe
// access for checking what the target really holds.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/ports.h"
#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "target/config_file.h"
#include "target/flash_area.h"
#include "target/flash_device.h"
#include "target/memory_layer.h"
#include "target/probe_link.h"
#include "target/target_hold.h"
#include "tests/engine/engine_harness.h"
#include "wiring/state_registry.h"

namespace zl::test {

// The window side of the target tests: boxes shown outside the engine are recorded as
// "caption: text" and answered 0; the clock is the test's when it sets one.
class TargetTestWindow : public WindowPort {
 public:
  uint32_t ShowMessageBox(std::string_view caption, std::string_view cp932_text, BoxKind) override {
    boxes.push_back(std::string(caption) + ": " + std::string(cp932_text));
    return 0;
  }
  uint64_t Milliseconds() override { return clock ? clock() : WindowPort::Milliseconds(); }

  std::vector<std::string> boxes;
  std::function<uint64_t()> clock;
};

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
  }
  void TearDown() override {
    ResetAll();
    ResetAllState();
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }

  // Every state group reset (the probe closed) and the test's window side connected.
  static void ResetAll() {
    ResetEngineState();
    probetest::ResetAll();
    TestWindow() = TargetTestWindow{};
    ConnectWindow(&TestWindow());
  }
  static TargetTestWindow& TestWindow() {
    static TargetTestWindow window;
    return window;
  }
  static std::vector<std::string>& Boxes() { return TestWindow().boxes; }

  // Opens the probe on the board text ("" = the default board), with the call log on.
  void Open(const std::string& board = "") {
    probetest::SetDeterministic(true);
    probetest::SetBoardText(board);
    ASSERT_EQ(OpenProbe(""), 0);
    probetest::RecordCalls(true);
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
