// Commands of the window side in place of the window library's message maps: each class
// declares a table of rows {id, handler, enabler}; a command is searched in the active child
// window, then the frame, then the application, and the first target with a row for it
// handles it. Enablers run at every timer tick and before a menu is shown; a command with a
// handler and no enabler is enabled, one that no target handles is disabled, and so is a row
// without a handler (a command whose work is not there yet), whatever its enabler says.
#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <span>

#include "shell/command_ids.h"

class QAction;
class QMenu;

namespace zl::shell {

// What an enabler says about its command.
struct CommandEnabler {
  bool enabled = true;
  bool checked = false;
  QString why_disabled;  // the disabled command's tips, in place of its hint
  void Enable(bool on) { enabled = on; }
  void SetCheck(bool on) { checked = on; }
  void DisableBecause(const QString& why) {
    enabled = false;
    why_disabled = why;
  }
};

// A class with commands: a derived class answers from its own table and then asks its base.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // Runs the command; false when this target has no row for it.
  virtual bool ExecuteCommand(int id);
  // Fills the command's state; false when this target has no row for it.
  virtual bool EnableCommand(int id, CommandEnabler& state);
};

template <class T>
struct CommandRow {
  int id;
  void (T::*handler)();
  void (T::*enabler)(CommandEnabler&);  // nullptr: enabled while the handler exists
};

template <class T>
bool ExecuteFromTable(std::span<const CommandRow<T>> rows, T* self, int id) {
  for (const CommandRow<T>& row : rows)
    if (row.id == id && row.handler) {
      (self->*row.handler)();
      return true;
    }
  return false;
}

template <class T>
bool EnableFromTable(std::span<const CommandRow<T>> rows, T* self, int id, CommandEnabler& state) {
  for (const CommandRow<T>& row : rows)
    if (row.id == id) {
      state.enabled = true;
      if (row.enabler) (self->*row.enabler)(state);
      if (!row.handler) state.enabled = false;
      return true;
    }
  return false;
}

// The search order of commands and the one QAction per command id.
class CommandRouter : public QObject {
 public:
  // active_child: the active child window's target (or nullptr); frame and application
  // may be nullptr. after_enablers runs at the end of every enabler pass.
  CommandRouter(std::function<CommandTarget*()> active_child, CommandTarget* frame, CommandTarget* application,
                std::function<void()> after_enablers, QObject* parent = nullptr);

  bool Execute(int id);
  CommandEnabler Query(int id);
  // The action of a command id, made on first use; triggering it executes the command.
  QAction* Action(int id);
  // The application's commands, searched after the frame's.
  void set_application(CommandTarget* application) { application_ = application; }
  // Called once for every action as it is made (its hints, its icon).
  void SetActionDecorator(std::function<void(QAction*)> decorate) { decorate_ = std::move(decorate); }
  void RunEnablers();
  // Runs the enablers of a menu's actions (connected to the menu's aboutToShow).
  void RunEnablers(QMenu* menu);
  void WatchMenu(QMenu* menu);

 private:
  void Apply(QAction* action);
  CommandTarget* Route(const std::function<bool(CommandTarget*)>& try_target);

  std::function<CommandTarget*()> active_child_;
  CommandTarget* frame_;
  CommandTarget* application_;
  std::function<void()> after_enablers_;
  std::function<void(QAction*)> decorate_;
  std::map<int, QAction*> actions_;
  std::map<int, std::pair<QString, QString>> own_tips_;  // tool and status tips a reason replaced
};

}  // namespace zl::shell
