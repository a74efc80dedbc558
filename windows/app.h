// The application's commands (those that belong to no child window): loading the program,
// the run commands, the settings of the window side, help, user layouts and window
// activation, each with its enabler; the tool bar and the window bar with their hint modes;
// the help contexts of the engine's commands.
#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "shell/command_table.h"
#include "windows/project_file.h"
#include "windows/window_rows.h"

class QAction;
class QMainWindow;
class QToolBar;

namespace zl::win {

// What the window side enables, derived from the engine's and the windows' state in one
// place.
struct CommandConditions {
  bool idle = false;            // the target does not run and no engine command is busy
  bool run_ready = false;       // idle and no Inspect window is open
  bool code_run_ready = false;  // run-ready and a Code window is the active window
  bool stoppable = false;       // the target runs or an engine command is busy
};
CommandConditions DeriveConditions(bool target_running, bool engine_busy, bool inspect_open, int active_kind);
CommandConditions CurrentConditions();

// The buttons the tool-bar customisation offers, in its order, and the definition its reset
// gives (kToolSeparator separates); the tool bar itself shows the project file's definition.
extern const std::array<int32_t, 29> kAvailableToolButtons;
extern const std::array<int32_t, 15> kDefaultToolButtons;

// Help context of an engine command by its code − 0x80 (request 14); 1401 is the general
// topic.
int HelpContextOf(int index);
void ShowHelpTopic(int index);

// Hint modes of the bars.
enum HintMode : int { kHintOnPress = 1, kHintOnRest = 2 };

class TMDIApp : public QObject, public shell::CommandTarget {
 public:
  TMDIApp(QMainWindow* frame, shell::CommandRouter& router);

  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;

  // The bars as the project file's flags say (called once the frame exists).
  void BuildBars();
  QToolBar* tool_bar() const { return tool_bar_; }
  QToolBar* window_bar() const { return window_bar_; }
  int hint_mode() const { return hint_mode_; }
  void SetHintMode(int mode);
  // Makes the tool bar's buttons again from the current definition.
  void RebuildToolBar();
  // The bar flags and the hint flag as the project file keeps them.
  uint8_t BarFlags() const;

  // ---- commands ----
  void LoadProgramCommand();
  void ReloadProgramCommand();
  // Loads a program through the engine's load operation; a failure is shown in a box.
  void LoadDebugFile(const std::string& name, bool reload);
  template <uint16_t kCode>
  void PostKeyCommand();
  void FontCommand();
  void ColourCommand();
  void ToolBarCustomCommand();
  void AboutCommand();
  void OptionCommand();
  // The cache-flush (518), emulation-ROM (512) and CPU-environment (513) dialogs.
  void CacheFlushCommand();
  void EmulationRomCommand();
  void CpuSettingsCommand();
  // The trace event (510) and trace mode (481) settings: nothing to set; the command error
  // while the trace is unavailable.
  void EventSettingsCommand();
  void TraceModeCommand();
  void ToggleResizeMode();
  void RequestSetupAndExit();
  void ToggleCodeTimer();
  void HelpContentsCommand();
  void HelpKeywordCommand();
  void ToggleHintMode();
  void MoveToolBar();
  void MoveWindowBar();
  template <int kSection>
  void LoadUserLayout();
  template <int kSection>
  void SaveUserLayout();
  // A window-bar command: its row's window activated.
  void ActivateWindowOf(const WindowRow& row);

  // ---- enablers ----
  void IdleEnabler(shell::CommandEnabler& state);
  void RunReadyEnabler(shell::CommandEnabler& state);
  void CodeRunReadyEnabler(shell::CommandEnabler& state);
  void StoppableEnabler(shell::CommandEnabler& state);
  void NotRunningEnabler(shell::CommandEnabler& state);
  void TraceModeEnabler(shell::CommandEnabler& state);
  void ReloadEnabler(shell::CommandEnabler& state);
  void ResizeModeEnabler(shell::CommandEnabler& state);
  void HintModeEnabler(shell::CommandEnabler& state);
  void SetupToolEnabler(shell::CommandEnabler& state);
  void HelpPagesEnabler(shell::CommandEnabler& state);
  // A window-bar command: enabled while its window is there (and the trace, for a window
  // that needs it).
  void WindowEnabler(const WindowRow& row, shell::CommandEnabler& state);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QToolBar* MakeBar(int id, const QString& name, bool at_left);
  void PlaceBar(QToolBar* bar, bool at_left);
  void MoveBar(bool* at_left);
  void WatchHints(QToolBar* bar);

  QMainWindow* frame_;
  shell::CommandRouter& router_;
  QToolBar* tool_bar_ = nullptr;
  QToolBar* window_bar_ = nullptr;
  bool tool_bar_left_ = false;
  bool window_bar_left_ = false;
  int hint_mode_ = kHintOnRest;
};

// The status tip and tool tip of a command from its hint string, and its button picture.
void DecorateAction(QAction* action);
// The icon of a child window kind (the picture of its window-bar button; none for Inspect
// windows), and the program's.
QIcon WindowIcon(int kind);
QIcon FrameIcon();
// The help context of a common dialog's Help button: the font dialog's or the others'.
int CommonDialogHelpContext(const QString& caption);

}  // namespace zl::win
