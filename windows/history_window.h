// The History window: the real-time trace as text, one frame (trace cycle) after another in
// the dump or the disassembly form, over the History line model that the engine keeps
// (reached through port::History...). Row 0 is the trace's column heading; the window asks
// the model for each row it paints, and its keys and commands move the model's position
// (a frame and a line within it), switch the form and the time tags, jump to a frame
// number, and switch sampling while the target runs.
#pragma once

#include "windows/zl_window.h"

class QScrollBar;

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

  // The search (482, 483, Ctrl+F, Ctrl+L, F4 and Ctrl+F4): from the cursor's line through
  // the whole trace; the hit becomes the cursor's line and is shown marked. Refused while
  // the trace samples. False when nothing was found or the search was refused.
  bool FindString(bool again);
  void FindStringCommand() { FindString(false); }
  void FindNextCommand() { FindString(true); }
  void FindEnabler(shell::CommandEnabler& state);
  void FindNextEnabler(shell::CommandEnabler& state);
  // The scroll bar's codes (those of TMainWindow: kScrollLineUp ... kScrollBottom).
  void EvVScroll(int code, int position);
  QScrollBar* scroll_bar() const { return scroll_bar_; }
  QRect ClientRect() const override;

  // The menu texts that follow the window's state.
  static QString DisplayModeText();
  static QString TimeTagText();
  static QString SamplingText();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The cursor row's colours follow the focus.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void PaintAll();
  // Shows or hides the scroll bar as the lines need it and puts its thumb; true when the
  // bar came or went (the columns changed).
  bool UpdateScrollBar();
  // Draws the search hit over its row (when the page still shows it).
  void PaintHit(int row, int length);
  bool repaint_queued_ = false;
  QScrollBar* scroll_bar_;
  // The last hit: its row on the page it was found for, the column and the length.
  int hit_row_ = -1;
  int32_t hit_top_frame_ = 0;
  int16_t hit_top_line_ = 0;
  uint16_t hit_column_ = 0, hit_length_ = 0;
};

}  // namespace zl::win
