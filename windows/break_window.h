// The Break window: the software breakpoints under a heading, then the hardware channels'
// heading and a line per channel (the Break view, target/target_views.*). Its actions reach
// the engine as the breakpoint pseudo-key with an action word: toggle or delete the cursor
// line's entry, delete all, or only a refresh that moves the cursor to the last line.
#pragma once

#include "shell/command_table.h"
#include "windows/list_window.h"

class QMouseEvent;

namespace zl::win {

class TBreakWindow : public TListWindow {
 public:
  TBreakWindow(QMdiArea* client, const QString& title);

  int GetLine(int row, int32_t index, std::string* text) override;
  void Repaint() override;
  bool EvKeyDown(const shell::KeyStroke& key) override;
  void SelectLine() override;
  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;

  // Posts the action word: flags alone when they hold 0x2000, else the cursor line | flags.
  void RequestBreakAction(uint16_t flags);
  void AddBreakpointCommand();
  void ToggleCommand() { RequestBreakAction(kToggle); }
  void DeleteCommand() { RequestBreakAction(kDelete); }
  void DeleteAllCommand() { RequestBreakAction(kAll); }
  void LoadBreakpointSettings();
  void SaveBreakpointSettings();
  // F7: the hardware-break dialog on the cursor's channel (the first channel off the
  // hardware rows); the rows show the channels again after OK.
  void OpenHardwareBreakDialog();

  // Enablers (stopped below: the target is not running): toggle and delete on a breakpoint
  // line or a set channel, never on the hardware heading; add while fewer than 15 software
  // breakpoints exist; delete all with breakpoints or a set channel; restore with a saved
  // text; save with breakpoints.
  void EnableToggle(shell::CommandEnabler& state);
  void EnableDelete(shell::CommandEnabler& state);
  void EnableDeleteAll(shell::CommandEnabler& state);
  void EnableAdd(shell::CommandEnabler& state);
  void EnableLoad(shell::CommandEnabler& state);
  void EnableSave(shell::CommandEnabler& state);
  void EnableStopped(shell::CommandEnabler& state);

  static constexpr uint16_t kToggle = 0, kDelete = 0x4000, kAll = 0x8000, kRefreshToEnd = 0x2001;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The software breakpoints (N): the hardware heading is line N + 1.
  uint32_t SoftwareLines() const;
  bool Stopped() const;
  void EnableRow(shell::CommandEnabler& state);
};

}  // namespace zl::win
