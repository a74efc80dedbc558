// The Watch and Local windows: list windows over the watch view and the local view
// (symbolic/variable_views.*). They compute nothing: lines come from the views, Enter or a
// double click expands or collapses the cursor line, and the commands reach the engine as
// view actions (expansion, a line's expression added as a watch: it goes to the evaluator,
// never into the command line), the watch pseudo-key (a watch typed in the dialog) or the
// watch-delete operation.
#pragma once

#include <cstddef>

#include "shell/command_table.h"
#include "windows/list_window.h"

class QMouseEvent;

namespace zl::win {

// The most watches the engine keeps.
inline constexpr size_t kWatchLimit = 16;

// What the two windows share: expansion, the watch and inspect actions and their keys.
class TVariableWindow : public TListWindow {
 public:
  TVariableWindow(QMdiArea* client, const QString& title, WindowKind kind);

  bool EvKeyDown(const shell::KeyStroke& key) override;
  // Enter and a double click: expands or collapses the cursor line.
  void SelectLine() override;

  // The cursor line's expression becomes a watch.
  void WatchCommand();
  // Inspects the cursor line's expression in a new Inspect window.
  void InspectCommand();
  void ExpandCommand() { SelectLine(); }

  void EnableExpand(shell::CommandEnabler& state);
  void EnableWatch(shell::CommandEnabler& state);
  void EnableInspect(shell::CommandEnabler& state);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool Stopped() const;
  bool CursorOffers(uint32_t action) const;
  // The keys of a window's own commands: key code and command id.
  struct KeyRow {
    int key, command;
  };
  virtual std::span<const KeyRow> OwnKeys() const = 0;
};

class TWatchWindow : public TVariableWindow {
 public:
  TWatchWindow(QMdiArea* client, const QString& title);

  // A watch was added (request 10): the window comes up (from an icon, on top) with its
  // cursor on the newest line, and the keyboard stays with the window the user types in.
  void ShowAdded();
  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;

  // Asks for expressions until one is taken, the text is empty or the dialog is cancelled.
  void AddWatchCommand();
  // Deletes the watch whose head line holds the cursor (Y with its number).
  void DeleteWatchCommand();
  void DeleteAllCommand();

  void EnableAdd(shell::CommandEnabler& state);
  void EnableDelete(shell::CommandEnabler& state);
  void EnableDeleteAll(shell::CommandEnabler& state);

 protected:
  std::span<const KeyRow> OwnKeys() const override;

 private:
  size_t Watches() const;
};

class TLocalWindow : public TVariableWindow {
 public:
  TLocalWindow(QMdiArea* client, const QString& title);

  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;

  // Shows or hides each local's location in front of its line.
  void OffsetCommand();
  void EnableOffset(shell::CommandEnabler& state);

 protected:
  std::span<const KeyRow> OwnKeys() const override;
  // The view is given the position to restore and may change it (the position kept for
  // the function the PC is in).
  uint32_t RefreshLineCount() override;
};

}  // namespace zl::win
