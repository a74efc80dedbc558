// Menus kept as data (resources/menus.txt): parsed once into a tree of pop-ups, items and
// separators, and built into QMenus whose items are the command router's actions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QMenu;

namespace zl::shell {

class CommandRouter;

struct MenuNode {
  enum Kind { kPopup, kItem, kSeparator } kind = kItem;
  int id = 0;                     // command id of an item
  std::string text;               // UTF-8; "\t" separates the key shown
  std::vector<MenuNode> children; // a pop-up's entries
};

struct MenuResource {
  int id = 0;
  std::vector<MenuNode> popups;
};

// Parses the menu file; false with a message naming the line when it is malformed.
bool ParseMenus(std::string_view text, std::vector<MenuResource>* menus, std::string* error);
// The built-in menus (parsed on first use); nullptr for an id without a menu.
const MenuResource* FindMenu(int id);
// Adds the pop-ups of a menu to a menu bar or menu; items become the router's actions.
void BuildMenu(QMenu* into, const MenuNode& popup, CommandRouter& router);

}  // namespace zl::shell
