// Test fixtures for the target side over the simulated probe. TargetTest: a fresh working
// folder (the configuration file is read from the current directory), every state reset,
// the probe opened in deterministic mode on a board of the test's choice, and direct probe
// access for checking what the target really holds. For the register and settings
// commands: the probe opened and initialised as at start-up, and a fake of the window
// side's option dialog.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/args.h"
#include "engine/builtin_table.h"
#include "engine/dispatch.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/macro_store.h"
#include "engine/option_command.h"
#include "engine/ports.h"
#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "target/config_file.h"
#include "target/flash_area.h"
#include "target/flash_device.h"
#include "target/memory_layer.h"
#include "target/option_dialog.h"
#include "target/probe_link.h"
#include "target/probe_settings.h"
#include "target/registers.h"
#include "target/run_control.h"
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

// For the tests of the register and settings commands: every state group reset (the probe
// closed) and the built-in definitions fed.
inline void ResetTargetState() {
  ResetEngineState();
  LoadBuiltinDefinitions();
}

// Opens the simulated probe on a board (text of a board file; "" the defaults) and
// initialises it as start-up does: registers read, break channels counted, unit kind.
inline bool OpenSimulatedTarget(const std::string& board = "") {
  probetest::ResetAll();
  probetest::SetDeterministic(true);
  probetest::SetBoardText(board);
  if (OpenProbe("") != 0) return false;
  probetest::RecordCalls(true);
  InitProbe(0);
  uint8_t environment[kPrbEnvSize];
  ReadProbeEnvironment(environment);
  return true;
}

inline void CloseSimulatedTarget() {
  ResetTargetState();
  probetest::ResetAll();
}

// Runs command lines inside the engine as the line executor hands them over; returns what
// the run printed and posted.
inline EngineRun RunCommands(const std::vector<std::string>& lines) {
  return RunInEngine([&lines] {
    for (const std::string& line : lines) {
      ClearCommandError();  // as the line executor does before each line
      MacroEntry e = FindMacro(line);
      RunBuiltinCommand(e && e.builtin ? e.code : static_cast<uint8_t>(kCodeNoMatch), line, e ? e.name.size() : 0);
    }
  });
}

// The window side's dialog, as a map of controls; radio buttons and combo boxes are set
// by the script as a user would set them.
class FakeDialogView : public OptionDialogView {
 public:
  struct Control {
    std::string text;
    bool checked = false;
    std::vector<std::string> items;
    std::string selected;
    bool enabled = true;
  };
  std::map<uint16_t, Control> controls;

  Control& operator[](uint16_t id) { return controls[id]; }
  void SetText(uint16_t id, std::string_view text) override { controls[id].text = text; }
  std::string Text(uint16_t id) override { return controls[id].text; }
  void SetChecked(uint16_t id, bool checked) override { controls[id].checked = checked; }
  bool Checked(uint16_t id) override { return controls[id].checked; }
  void ClearItems(uint16_t id) override { controls[id].items.clear(); }
  void AddItem(uint16_t id, std::string_view text) override { controls[id].items.emplace_back(text); }
  void SelectItem(uint16_t id, std::string_view text) override { controls[id].selected = text; }
  std::string SelectedItem(uint16_t id) override { return controls[id].selected; }
  void Enable(uint16_t id, bool enabled) override { controls[id].enabled = enabled; }
};

// The user's part of one dialog: sees the filled view, acts through Command; returns what
// the dialog returns to the window side (1 after OK).
using DialogScript = std::function<int(OptionDialog&, FakeDialogView&)>;

inline DialogScript& CurrentScript() {
  static DialogScript script;
  return script;
}
inline int& DialogsRun() {
  static int n = 0;
  return n;
}

// The window side that shows the dialogs through the fake.
class ScriptedDialogWindow : public WindowPort {
 public:
  int ShowOptionDialog(OptionDialog& dialog) override {
    ++DialogsRun();
    FakeDialogView view;
    dialog.Open(view);
    return CurrentScript()(dialog, view);
  }
};

// Connects the fake as the window side for the next dialogs (RunInEngine's window side
// hands dialogs on to the window connected before it).
inline void ScriptDialogs(DialogScript script) {
  static ScriptedDialogWindow window;
  CurrentScript() = std::move(script);
  DialogsRun() = 0;
  ConnectWindow(&window);
}

// OK as the window side does it: the dialog ends only when the read-back worked.
inline int PressOk(OptionDialog& dialog) { return dialog.Command(kOkControl) == OptionDialog::Step::kEndOk ? 1 : 0; }

}  // namespace zl::test
