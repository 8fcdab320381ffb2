#pragma once
// The menu bar of the app's windows: File, Edit, View, Window and Help. Each item names the
// action it triggers and its shortcuts; a backend builds its toolkit's menus and key bindings
// from this table, so that items, shortcuts and the About dialog act through the same actions.

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Where an item's action lives: the application ("quit", "present") or each window ("close",
// "minimize", "maximize", "full-screen", "about", the editing actions "undo", "redo", "cut",
// "copy", "paste", "select-all", and the navigation actions "reload", "back", "forward").
enum class ActionScope { application, window };

// Who answers an item's keys. The page sees the editing keys first, as in a browser, and the
// engine edits when the page leaves them alone; the menu only shows them. The app handles the
// others before the page sees them.
enum class KeyHandler { app, engine };

struct Shortcut {
  bool primary = false;  // Control here, Command on a Mac
  bool shift = false;
  bool alt = false;
  std::string_view key;  // a letter, or a key name: "Left", "Right", "F5", "F11"
};

struct MenuItem {
  std::string label;  // an underscore marks the letter that picks the item from the keyboard
  ActionScope scope;
  std::string_view action;
  std::vector<Shortcut> shortcuts;  // the first one is shown
  KeyHandler keys = KeyHandler::app;
};

using MenuSection = std::vector<MenuItem>;

struct Menu {
  std::string_view label;
  std::vector<MenuSection> sections;
};

std::vector<Menu> menu_bar(std::string_view product_name);

}  // namespace shell
