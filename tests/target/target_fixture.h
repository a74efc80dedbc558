// The simulated probe opened and initialised as at start-up, for tests of the register and
// settings commands, and a fake of the window side's option dialog.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/builtin_table.h"
#include "engine/dispatch.h"
#include "engine/macro_store.h"
#include "engine/option_command.h"
#include "probe/prb_test.h"
#include "target/memory_config_seam.h"
#include "target/option_dialog.h"
#include "target/probe_link.h"
#include "target/probe_settings.h"
#include "target/registers.h"
#include "target/target_services.h"
#include "tests/engine/engine_harness.h"

namespace zl::test {

inline void ResetTargetState() {
  ResetEngineState();
  LoadBuiltinDefinitions();
  ResetProbeLinkForTests();
  ResetRegistersForTests();
  ResetProbeSettingsForTests();
  ResetOptionParseForTests();
  ResetOptionForTests();
  g_memory = MemoryState{};
  g_config = ConfigState{};
  g_option_dialog_service = OptionDialogService{};
}

// Opens the simulated probe on a board (text of a board file; "" the defaults) and
// initialises it as start-up does: registers read, break channels counted, unit kind.
inline bool OpenSimulatedTarget(const std::string& board = "") {
  probetest::ResetAll();
  probetest::SetDeterministic(true);
  probetest::SetBoardText(board);
  if (OpenProbe("") != 0) return false;
  InitProbe(0);
  ReadProbeUnitKind();
  return true;
}

inline void CloseSimulatedTarget() {
  CloseProbeSession();
  probetest::ResetAll();
  ResetTargetState();
}

// Runs command lines inside the engine as the line executor hands them over, with the
// target services installed; returns what the run printed and posted.
inline EngineRun RunCommands(const std::vector<std::string>& lines) {
  return RunInEngine([&lines] {
    InstallTargetServices();
    for (const std::string& line : lines) {
      g_parse.CommandErrorFlag = 0;  // as the line executor does before each line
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

// Installs the fake as the window side's dialog service for the next dialogs.
inline void ScriptDialogs(DialogScript script) {
  CurrentScript() = std::move(script);
  DialogsRun() = 0;
  g_option_dialog_service.run = [](OptionDialog& dialog) {
    ++DialogsRun();
    FakeDialogView view;
    dialog.Open(view);
    return CurrentScript()(dialog, view);
  };
}

// OK as the window side does it: the dialog ends only when the read-back worked.
inline int PressOk(OptionDialog& dialog) { return dialog.Command(kOkControl) == OptionDialog::Step::kEndOk ? 1 : 0; }

}  // namespace zl::test
