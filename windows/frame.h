// The MDI frame and its life cycle: the constructor reads the project file's options and
// layout (which opens the probe) and places the frame; the main-window set-up adds the menu,
// the bars and the status bar; StartCore runs the engine to its first key wait; the first
// show creates the child windows; the close asks whether to end, saves the settings, and
// the end gives the engine its exit key and starts the set-up tool when asked.
#pragma once

#include <QMainWindow>

#include <map>
#include <memory>
#include <vector>

#include "shell/command_table.h"
#include "windows/project_file.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace zl::win {

class CodeTimer;
class TCMDWindow;
class TMDIApp;
class TMemoWindow;
class TZLStatusBar;

// The set-up tool beside the program, and whether it is there to be started.
QString SetupToolPath();
bool SetupToolExists();

class ZLFrame : public QMainWindow, public shell::CommandTarget {
 public:
  // Reads %OPT and %SYS of the project file (the %SYS read opens the probe) and takes the
  // frame's place from its record. A missing project file or a failed probe sets QuitFlag.
  ZLFrame();
  ~ZLFrame() override;

  // The main-window set-up: the menu, the tool bar and the window bar, the status bar.
  void InitMainWindow();
  // Runs the engine until it first waits for a key (or parks); its messages are shown in
  // boxes that offer to end the program, its other requests are dropped.
  void StartCore();
  // Shows the frame as its record says; the first show creates the child windows.
  void ShowFirst();
  // The close question (when the windows exist and the program is not ending anyway); true
  // when the frame may close, the settings then saved.
  bool ConfirmExit();
  void SaveAllSettings();
  // The end, once: the engine's exit key (it saves its state), the probe closed, the set-up
  // tool started when asked.
  void EvDestroy();

  QMdiArea* client() const { return client_; }
  TCMDWindow* command_window() const { return command_; }
  TMemoWindow* memo_window() const { return memo_; }
  shell::CommandRouter& router() { return router_; }
  CodeTimer& timer() { return *timer_; }
  TZLStatusBar& status() { return *status_; }
  TMDIApp& app() { return *app_; }
  // The pop-ups of a child window's own menu (the last one joins the menu bar's object
  // group and is the window's context menu).
  const std::vector<QMenu*>& ChildMenus(int kind);
  // The menu bar's pop-ups in order, for the active child window.
  std::vector<QMenu*> MenuBarPopups() const;

  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;
  void ExitCommand();
  void StatusBarCommand();
  void ToolBarCommand();
  void WindowBarCommand();
  void StatusBarEnabler(shell::CommandEnabler& state);
  void ToolBarEnabler(shell::CommandEnabler& state);
  void WindowBarEnabler(shell::CommandEnabler& state);
  void CascadeCommand();
  void TileCommand();
  void ArrangeIconsCommand();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateChildWindows();
  void OnActivated(QMdiSubWindow* sub);
  void BuildMenuBar();
  void EvInitMenuPopup();
  void WatchPopup(QMenu* menu);
  bool LaunchSetupTool(bool model_switch);

  QMdiArea* client_;
  shell::CommandRouter router_;
  CodeTimer* timer_;
  TZLStatusBar* status_;
  TMDIApp* app_;
  TCMDWindow* command_ = nullptr;
  TMemoWindow* memo_ = nullptr;
  std::vector<QMenu*> frame_menus_;                 // menu 100's pop-ups
  std::map<int, std::vector<QMenu*>> child_menus_;  // by window kind
  uint8_t first_show_state_ = kShowNormal;
  bool destroyed_ = false;
};

// The bar flags, the status bar and the hint flag of the project file from the frame.
void StoreBarState(ProjectState& state);

}  // namespace zl::win
