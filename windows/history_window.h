// The History window: the real-time trace as text, one frame (trace cycle) after another in
// the dump or the disassembly form. A list window over the History view, a view of the paged
// form (the trace is walked frame by frame): row 0 is the trace's column heading, and the
// view keeps the page. Its own keys and commands switch the form and the time tags (view
// actions), jump to a frame number, find, and switch sampling while the target runs.
#pragma once

#include "windows/list_window.h"

namespace zl::win {

class THistoryWindow : public TListWindow {
 public:
  THistoryWindow(QMdiArea* client, const QString& title);

  // The keys are the window's own (not the list window's); of the control characters only
  // Ctrl+Q Ctrl+R and Ctrl+Q Ctrl+C, to the first and the last frame.
  bool EvKeyDown(const shell::KeyStroke& key) override;
  bool EvChar(uint8_t character) override;
  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;

  // The commands.
  void DisplayModeCommand();
  void TimeTagCommand();
  void JumpCommand();
  void SamplingCommand();
  void SettingsCommand();
  void RunningEnabler(shell::CommandEnabler& state);
  void StoppedEnabler(shell::CommandEnabler& state);
  void JumpEnabler(shell::CommandEnabler& state);
  void TimeTagEnabler(shell::CommandEnabler& state);

  // The search (482, 483, Ctrl+F, Ctrl+L, F4 and Ctrl+F4): from the cursor's line through
  // the whole trace; the hit becomes the cursor's line and is shown marked. Refused while
  // the trace samples.
  void FindStringCommand() { FindString(false); }
  void FindNextCommand() { FindString(true); }
  void FindEnabler(shell::CommandEnabler& state);
  void FindNextEnabler(shell::CommandEnabler& state);

  // The menu texts that follow the window's state.
  static QString DisplayModeText();
  static QString TimeTagText();
  static QString SamplingText();

 private:
  // A switch of the view (the display form, the time tags), then the page again.
  void Switch(ViewAction action);

  bool quick_ = false;  // Ctrl+Q was typed
};

}  // namespace zl::win
