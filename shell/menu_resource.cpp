/*
 * Parses the embedded menu text into trees of nodes and builds Qt menus from them. FindMenu parses
 * the text on its first call and then looks menus up by id; BuildMenu walks a pop-up's children
 * and takes its actions from the CommandRouter, so a command shown in several menus shares one
 * QAction. Enablers are not connected here: a menu needs WatchMenu for that.
 */
#include "shell/menu_resource.h"

#include <QAction>
#include <QMenu>

#include <charconv>

#include "shell/command_table.h"

namespace zl {
extern const unsigned char kMenuData[];
extern const unsigned long kMenuDataSize;
}  // namespace zl

namespace zl::shell {

namespace {

std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// A quoted text with "\t" and "\\" escapes; false when the quotes are missing.
bool ReadQuoted(std::string_view s, std::string* out) {
  s = Trim(s);
  // The length check stops a single quote mark from counting as both the opening and the closing
  // one.
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  s = s.substr(1, s.size() - 2);
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash followed by t gives a tab, and any other escaped character stands for itself. A
    // lone backslash at the very end is kept as it is.
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      *out += c == 't' ? '\t' : c;
    } else {
      *out += s[i];
    }
  }
  return true;
}

// Reads a decimal number at the start of s and leaves the unread tail in rest: "12 x" gives 12 and
// " x". The caller decides whether a tail is allowed.
bool ReadNumber(std::string_view s, int* value, std::string_view* rest) {
  s = Trim(s);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
  if (ec != std::errc() || end == s.data()) return false;
  *rest = s.substr(static_cast<size_t>(end - s.data()));
  return true;
}

}  // namespace

bool ParseMenus(std::string_view text, std::vector<MenuResource>* menus, std::string* error) {
  // These pointers lead into vectors that may reallocate as they grow. They stay valid because
  // only the innermost list is appended to, and menus itself grows only while no menu is open.
  std::vector<std::vector<MenuNode>*> open;  // the entry lists being filled, innermost last
  int line_number = 0;
  auto fail = [&](const char* what) {
    *error = "menus line " + std::to_string(line_number) + ": " + what;
    // Menus parsed before the error stay in the output, so a caller must not use it after a false
    // result.
    return false;
  };
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = Trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++line_number;
    // Blank and comment lines are skipped after the count, so line numbers in errors match the
    // text.
    if (line.empty() || line.front() == '#') continue;
    size_t sp = line.find(' ');
    std::string_view word = line.substr(0, sp);
    std::string_view rest = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
    if (word == "MENU") {
      if (!open.empty()) return fail("MENU inside a menu");
      MenuResource menu;
      std::string_view after;
      if (!ReadNumber(rest, &menu.id, &after) || !Trim(after).empty()) return fail("MENU needs a number");
      menus->push_back(std::move(menu));
      open.push_back(&menus->back().popups);
    } else if (word == "POPUP") {
      if (open.empty()) return fail("POPUP outside a menu");
      MenuNode node{MenuNode::kPopup, 0, {}, {}};
      if (!ReadQuoted(rest, &node.text)) return fail("POPUP needs a quoted text");
      open.back()->push_back(std::move(node));
      open.push_back(&open.back()->back().children);
    } else if (word == "ITEM") {
      // One open list means the top level of a menu, which takes pop-ups only; two or more mean
      // the line is inside a pop-up.
      if (open.size() < 2) return fail("ITEM outside a pop-up");
      MenuNode node{MenuNode::kItem, 0, {}, {}};
      rest = Trim(rest);
      size_t name_end = rest.find(' ');
      std::string_view name = rest.substr(0, name_end);
      std::string_view after = name_end == std::string_view::npos ? std::string_view() : rest.substr(name_end);
      if (name.empty() || !ReadQuoted(after, &node.text)) return fail("ITEM needs a command name and a quoted text");
      node.id = CommandIdByName(name);
      // Id 0 marks an unknown name, so a misspelt command stops the parse and does not become a
      // dead entry.
      if (node.id == 0) return fail("ITEM names no window command");
      open.back()->push_back(std::move(node));
    } else if (word == "SEPARATOR") {
      if (open.size() < 2) return fail("SEPARATOR outside a pop-up");
      open.back()->push_back(MenuNode{MenuNode::kSeparator, 0, {}, {}});
    } else if (word == "END") {
      if (open.empty()) return fail("END without an open menu");
      // END closes whichever is innermost, a pop-up or the menu itself. Once the list is empty,
      // the next MENU may start.
      open.pop_back();
    } else {
      return fail("unknown word");
    }
  }
  if (!open.empty()) return fail("missing END");
  return true;
}

const MenuResource* FindMenu(int id) {
  // Parsed once and kept until the program ends, so the returned pointers stay valid. A parse
  // error ends the program through qFatal.
  static const std::vector<MenuResource> menus = [] {
    std::vector<MenuResource> parsed;
    std::string error;
    std::string_view data(reinterpret_cast<const char*>(kMenuData), kMenuDataSize);
    if (!ParseMenus(data, &parsed, &error)) qFatal("%s", error.c_str());
    return parsed;
  }();
  for (const MenuResource& menu : menus)
    if (menu.id == id) return &menu;
  return nullptr;
}

// Fills the menu with the children of popup; the text of popup itself is left to the caller, as
// the recursive call shows by passing it to addMenu.
void BuildMenu(QMenu* into, const MenuNode& popup, CommandRouter& router) {
  for (const MenuNode& node : popup.children) {
    switch (node.kind) {
      case MenuNode::kSeparator:
        into->addSeparator();
        break;
      case MenuNode::kItem: {
        QAction* action = router.Action(node.id);
        const QString text = QString::fromStdString(node.text);
        action->setText(text);
        // addAction does not take ownership; the action remains a child of the router, which must
        // outlive the menu's use of it.
        into->addAction(action);
        // One action serves every menu holding its command: each menu puts its own text back.
        QObject::connect(into, &QMenu::aboutToShow, action, [action, text] { action->setText(text); });
        break;
      }
      case MenuNode::kPopup:
        BuildMenu(into->addMenu(QString::fromStdString(node.text)), node, router);
        break;
    }
  }
}

}  // namespace zl::shell
