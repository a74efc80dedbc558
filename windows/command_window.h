// The Command window: the console window that shows the engine's Command pane, with paste,
// the command-history and symbol-completion lists, and the list dialog of request 12.
#pragma once

#include "windows/main_window.h"

namespace zl::win {

class TCMDWindow : public TMainWindow {
 public:
  TCMDWindow(QMdiArea* client, const QString& title);
  ~TCMDWindow() override;
  static const char* GetClassName() { return "ZLCMD"; }

  void Run() override;
  // The input row at the bottom stands still while the scroll-back moves.
  int ScrollingRows() const override { return rows() - 1; }
  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;

  void PasteClipboardAsInput();
  void PasteEnabler(shell::CommandEnabler& state);
  void CommandHistoryCommand();
  void SymbolExtensionCommand();
};

// Request 12: the engine's command history or symbol list, chosen from in a dialog.
void ShowHistSymExtDialog(TMainWindow* window);

}  // namespace zl::win
