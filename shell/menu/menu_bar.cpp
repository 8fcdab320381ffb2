/*
 * Builds the menu table that a backend turns into real menus and key bindings. Small helpers make
 * the shortcuts and fill in an item's scope and key handler, and menu_bar nests the items into
 * sections and menus. Nothing is kept between calls; each one returns a fresh table.
 */
#include "shell/menu/menu_bar.h"

#include <utility>

namespace shell {
namespace {

constexpr Shortcut primary(std::string_view key) {
  return {.primary = true, .key = key};
}

constexpr Shortcut alt(std::string_view key) {
  return {.alt = true, .key = key};
}

constexpr Shortcut plain(std::string_view key) {
  return {.key = key};
}

// Defaults to keys the app handles itself; an item without shortcuts, such as Maximize, is reached
// through the menu only.
MenuItem window_item(std::string label, std::string_view action,
                     std::vector<Shortcut> shortcuts = {}, KeyHandler keys = KeyHandler::app) {
  return {std::move(label), ActionScope::window, action, std::move(shortcuts), keys};
}

// Marking the keys as the engine's keeps a backend from binding them, so the page sees them first.
MenuItem editing_item(std::string label, std::string_view action, Shortcut shortcut) {
  return window_item(std::move(label), action, {shortcut}, KeyHandler::engine);
}

}  // namespace

std::vector<Menu> menu_bar(std::string_view product_name) {
  // Defined once because it appears under both File and Window, which keeps label, action and
  // shortcut the same in both.
  const auto close = window_item("_Close Window", "close", {primary("w")});
  const MenuItem quit{"_Quit", ActionScope::application, "quit", {primary("q")}};
  return {
      {"_File", {{close, quit}}},
      {"_Edit",
       {{editing_item("_Undo", "undo", primary("z")),
         editing_item("_Redo", "redo", {.primary = true, .shift = true, .key = "z"})},
        {editing_item("Cu_t", "cut", primary("x")), editing_item("_Copy", "copy", primary("c")),
         editing_item("_Paste", "paste", primary("v"))},
        {editing_item("Select _All", "select-all", primary("a"))}}},
      {"_View",
       {{window_item("_Reload", "reload", {primary("r"), plain("F5")}),
         window_item("_Back", "back", {alt("Left")}),
         window_item("_Forward", "forward", {alt("Right")})},
        {window_item("Full _Screen", "full-screen", {plain("F11")})}}},
      {"_Window",
       {{window_item("Mi_nimize", "minimize", {primary("m")}),
         window_item("_Maximize", "maximize")},
        {close}}},
      {"_Help", {{window_item("_About " + std::string(product_name), "about")}}},
  };
}

}  // namespace shell
