// The two Code windows, twins of each other. The current one shows the engine's code pane
// live from the ScreenBuffer and the engine's code-pane state is its state; the other keeps
// a copy of its last rows and of its own pane state and shows the copy. Lock modes decide,
// whenever the engine is about to show code, whether it belongs in the other window. Mouse
// actions become the engine's click pseudo-keys and debug keys; the windows carry the code
// commands of their menu; the primary Code window owns the 55 ms timer.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "shell/engine_port.h"
#include "windows/main_window.h"

namespace zl::win {

// Lock modes; the twin of a window that set a file or function lock holds the mode with
// kLockOtherSide.
enum : uint16_t {
  kLockNone = 0,
  kLockFile = 1,
  kLockFunction = 2,
  kLockFlip = 3,
  kLockOtherSide = 0x8000,
};

// What request 9 decides: whether the code about to be shown goes to the other Code window.
struct CodeWindowChoice {
  uint16_t lock = kLockNone;     // the current window's lock mode
  bool current_iconic = false;
  bool twin_iconic = false;
  bool file_differs = false;     // the code shown is of another file than the pane's
  uint16_t hint = 0;             // the engine's ShowCodeHint (0x1000: the stop of a run)
  uint32_t pc = 0;
  uint32_t start = 0, length = 0;  // the locked range
};
bool UseOtherCodeWindow(const CodeWindowChoice& choice);

class TCODEWindow : public TMainWindow {
 public:
  // The kind follows the title: "コード" or "Code" (the user interface then in English) is the
  // primary window, any other title the second one.
  TCODEWindow(QMdiArea* client, const QString& title);
  ~TCODEWindow() override;
  static const char* GetClassName() { return "ZLCODE"; }

  TCODEWindow* twin() const { return twin_; }
  void set_twin(TCODEWindow* twin) { twin_ = twin; }
  uint16_t lock_mode() const { return lock_mode_; }
  const QString& lock_suffix() const { return lock_suffix_; }
  const QString& base_title() const { return base_title_; }
  const CodeDisplaySettings& saved_settings() const { return saved_; }
  bool is_current() const;

  void Run() override;
  // This window and its twin.
  void Repaint() override;
  void EvSize(int size_type, QSize size) override;
  void Paint(const QRect& area) override;
  int FormatLine(int row) override;
  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;

  // Request 9 on the current window: true when the code goes to the twin.
  bool AnswerOtherWindow(uint32_t file_differs, uint32_t hint, uint32_t pc) const;
  // Request 21: no locks, the twin's saved pane state dropped.
  void ForgetLocks();

  // The commands.
  void ToggleSourceDisasmCommand();
  void ModuleDialogCommand();
  void GotoLineCommand();
  void GotoTopCommand();
  void GotoEndCommand();
  void GotoPcCommand();
  void LockSourceFileCommand();
  void LockFunctionCommand();
  void FlipModeCommand();
  void WatchFromCodeCommand();
  void InspectFromCodeCommand();
  void SourceCommandEnabler(shell::CommandEnabler& state);
  void GotoLineEnabler(shell::CommandEnabler& state);
  void SourceModeEnabler(shell::CommandEnabler& state);
  void StoppedEnabler(shell::CommandEnabler& state);
  void LockFileEnabler(shell::CommandEnabler& state);
  void LockFunctionEnabler(shell::CommandEnabler& state);
  void FlipModeEnabler(shell::CommandEnabler& state);
  void WatchFromCodeEnabler(shell::CommandEnabler& state);
  void InspectFromCodeEnabler(shell::CommandEnabler& state);

  // The window's rows copied out of the ScreenBuffer (it stops being current).
  void SaveRows();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  friend void SetCurrentCodeWindow(TCODEWindow* window, bool switching);
  friend void UpdateCodeWindowTitle(TCODEWindow* window);
  void Lock(bool module);
  void RunPseudoKey(uint16_t code);
  // Watch (Ctrl+W) or inspect (Ctrl+I) at the code cursor; while the engine refuses, the
  // expression dialog asks for the text.
  void FromCodeCursor(bool inspect);
  void ClickAt(QPoint at);
  bool DebugClick(const QMouseEvent& event) const;

  TCODEWindow* twin_ = nullptr;
  uint16_t lock_mode_ = kLockNone;
  uint32_t lock_start_ = 0, lock_length_ = 0;
  QString lock_suffix_;
  QString base_title_;
  CodeDisplaySettings saved_;
  int saved_columns_ = 0, saved_rows_ = 0;
  std::vector<uint8_t> saved_text_, saved_attr_;
  QPoint click_cell_{-1, -1};  // the console cell of the last click
};

// Makes window the current Code window: the old one keeps the engine's pane state and rows.
// switching: request 8 is being served (the engine draws the new code itself right after).
void SetCurrentCodeWindow(TCODEWindow* window, bool switching = false);
// The window's title: the pane's title, the lock suffix, "-1" for the second window.
void UpdateCodeWindowTitle(TCODEWindow* window);
// After each run of the engine: the current window's title follows a new pane title.
void FollowCodePaneTitle();
// The current Code window (none before the Code windows exist).
TCODEWindow* CurrentCodeWindow();
// Requests 8 (switch to the twin), 9 (show in the other window?) and 21 (after a load).
void SwitchCodeWindow();
uint32_t AskOtherCodeWindow(const GuiRequestBlock& request);
void ForgetCodeWindowLocks();
// Requests 23 and 26 on the current Code window.
void CodeLineRequest();
void CodePcRequest();

}  // namespace zl::win
