/*
 * Finds which target answers a command id and keeps one QAction per id in step with the answers. A
 * triggered action runs Execute, while enabler passes go through Apply and Query; both paths
 * search the targets through Route. Actions are made lazily, so a pass over the actions touches
 * just the ids that Action has been asked for.
 */
#include "shell/command_table.h"

#include <QAction>
#include <QMenu>

namespace zl::shell {

bool CommandTarget::ExecuteCommand(int) { return false; }
bool CommandTarget::EnableCommand(int, CommandEnabler&) { return false; }

CommandRouter::CommandRouter(std::function<CommandTarget*()> active_child, CommandTarget* frame,
                             CommandTarget* application, std::function<void()> after_enablers, QObject* parent)
    : QObject(parent),
      active_child_(std::move(active_child)),
      frame_(frame),
      application_(application),
      after_enablers_(std::move(after_enablers)) {}

CommandTarget* CommandRouter::Route(const std::function<bool(CommandTarget*)>& try_target) {
  // The active child is looked up anew on each call, so a command follows whichever window is
  // active at that moment.
  CommandTarget* order[] = {active_child_ ? active_child_() : nullptr, frame_, application_};
  for (CommandTarget* target : order)
    if (target && try_target(target)) return target;
  return nullptr;
}

bool CommandRouter::Execute(int id) {
  return Route([id](CommandTarget* t) { return t->ExecuteCommand(id); }) != nullptr;
}

CommandEnabler CommandRouter::Query(int id) {
  CommandEnabler state;
  // A fresh state starts enabled, so an id that no target answers for has to be switched off here.
  if (!Route([&](CommandTarget* t) { return t->EnableCommand(id, state); })) state.enabled = false;
  return state;
}

QAction* CommandRouter::Action(int id) {
  auto it = actions_.find(id);
  if (it != actions_.end()) return it->second;
  auto* action = new QAction(this);
  action->setData(id);
  connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
  // Stored before decorating, so a decorator that asks for the same id gets this action and not a
  // second one. Decorating comes before Apply because Apply may save the tips as the action's own.
  actions_.emplace(id, action);
  if (decorate_) decorate_(action);
  Apply(action);
  return action;
}

void CommandRouter::Apply(QAction* action) {
  const int id = action->data().toInt();
  CommandEnabler state = Query(id);
  action->setEnabled(state.enabled);
  // A disabled command whose enabler says why shows the reason as its tips until it is enabled.
  auto own = own_tips_.find(id);
  if (!state.enabled && !state.why_disabled.isEmpty()) {
    // Saved just once per disabled spell: a second save would take the reason itself for the
    // action's own tip.
    if (own == own_tips_.end()) own_tips_.emplace(id, std::pair(action->toolTip(), action->statusTip()));
    action->setToolTip(state.why_disabled);
    action->setStatusTip(state.why_disabled);
  } else if (own != own_tips_.end()) {
    action->setToolTip(own->second.first);
    action->setStatusTip(own->second.second);
    own_tips_.erase(own);
  }
  // Once checked, an action stays checkable, so a later pass can clear its mark. setChecked does
  // not emit triggered, so no command runs from here.
  if (action->isCheckable() || state.checked) {
    action->setCheckable(true);
    action->setChecked(state.checked);
  }
}

void CommandRouter::RunEnablers() {
  for (auto& [id, action] : actions_) Apply(action);
  if (after_enablers_) after_enablers_();
}

void CommandRouter::RunEnablers(QMenu* menu) {
  // An action without data, such as a separator, reads as id 0, and a foreign action may carry a
  // number that is also a command id; comparing the pointer keeps both out.
  for (QAction* action : menu->actions())
    if (auto it = actions_.find(action->data().toInt()); it != actions_.end() && it->second == action) Apply(action);
  if (after_enablers_) after_enablers_();
}

void CommandRouter::WatchMenu(QMenu* menu) {
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { RunEnablers(menu); });
}

}  // namespace zl::shell
