// The History window: the real-time trace as text, one frame (trace cycle) after another in
// the dump or the disassembly form, over the History line model that the engine keeps
// (reached through port::History...). Row 0 is the trace's column heading; the window asks
// the model for each row it paints, and its keys and commands move the model's position
// (a frame and a line within it), switch the form and the time tags, jump to a frame
// number, and switch sampling while the target runs.
#pragma once

#include "windows/zl_window.h"

namespace zl::win {

class THistoryWindow : public TZLWindow {
 public:
  THistoryWindow(QMdiArea* client, const QString& title);
  ~THistoryWindow() override;

  // Refresh modes: 0 or 1 ordinary, 2 from the start, 3 the end.
  void Refresh(int mode);
  void Repaint() override { Refresh(1); }
  int GetLine(int row, int32_t index, std::string* text) override;
  int FormatLine(int row) override;
  void PaintLine(int row) override;
  void Paint(const QRect& area) override;
  bool LineUp() override;
  bool LineDown() override;
  bool EvKeyDown(const shell::KeyStroke& key) override;
  void EvSize(int size_type, QSize size) override;
  int GetMinHeight() const override;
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

  // The menu texts that follow the window's state.
  static QString DisplayModeText();
  static QString TimeTagText();
  static QString SamplingText();

 private:
  void PaintAll();
  bool repaint_queued_ = false;
};

}  // namespace zl::win
