// The Register, Stack and Back-trace windows: list windows over the engine's register lines,
// the words above the stack pointer and the frame walker's back-trace. Each keeps display
// switches in a word that the project file saves; the Register window changes, zeroes,
// increments and decrements the register on its cursor line, the Back-trace window shows
// the frame on its cursor line in the code pane.
//
// The display words live in the engine (host::RegisterViewFlags, host::StackViewFlags,
// host::BacktraceViewFlags): the start-up read of the project file hands its words to the
// engine (windows/layout.cpp), the windows' switches change only the engine's, and writing a
// layout takes them from the engine.
#pragma once

#include <cstdint>
#include <string>

#include "windows/list_window.h"

namespace zl::win {

class TRegWindow : public TListWindow {
 public:
  TRegWindow(QMdiArea* client, const QString& title);

  // Also keeps the cursor line's text: a changeable register's line is not empty.
  int GetLine(int row, int32_t index, std::string* text) override;
  bool EvKeyDown(const shell::KeyStroke& key) override;
  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;
  // Enter and a double click: change the cursor's register.
  void SelectLine() override;

  void ChangeCommand();
  void ZeroCommand();
  void IncrementCommand();
  void DecrementCommand();
  template <uint16_t Bit>
  void ToggleShown();  // repaints: the lines keep their number
  template <uint16_t Bit>
  void ToggleSection();  // the line count changes: a forced refresh
  void EnableChange(shell::CommandEnabler& state);
  void EnableStep(shell::CommandEnabler& state);
  template <uint16_t Bit>
  void EnableShown(shell::CommandEnabler& state);
  template <uint16_t Bit>
  void EnableSection(shell::CommandEnabler& state);
  void EnableNever(shell::CommandEnabler& state);
  // 491: never enabled; its text names the precision it would switch to (bit 0x800).
  void EnablePrecision(shell::CommandEnabler& state);

 private:
  void Act(ViewAction action);
  std::string cursor_text_;  // the text of the cursor line as last drawn
};

class TStackWindow : public TListWindow {
 public:
  TStackWindow(QMdiArea* client, const QString& title);

  bool EvKeyDown(const shell::KeyStroke& key) override;
  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;
  template <uint16_t Bit>
  void Toggle();
  template <uint16_t Bit>
  void EnableToggle(shell::CommandEnabler& state);
};

class TBtraceWindow : public TListWindow {
 public:
  TBtraceWindow(QMdiArea* client, const QString& title);

  bool EvKeyDown(const shell::KeyStroke& key) override;
  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;
  // Enter, Tab, F6 and a double click: the cursor line's frame in the code pane.
  void SelectLine() override;

  void InspectCommand();
  template <uint16_t Bit>
  void Toggle();
  template <uint16_t Bit>
  void EnableToggle(shell::CommandEnabler& state);
  void EnableInspect(shell::CommandEnabler& state);

 protected:
  // Activation builds the back-trace again.
  void focusInEvent(QFocusEvent* event) override;
};

}  // namespace zl::win
