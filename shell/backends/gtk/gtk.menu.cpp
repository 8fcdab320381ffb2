/*
 * Builds GTK's menu model from the toolkit-neutral menu description and binds the keyboard
 * shortcuts. Both walk the same menus and form action names and accelerator texts with the same
 * helpers, so an item's entry and its keys refer to one action. Models are built from the inside
 * out, items into sections, sections into submenus, submenus into the bar.
 */
#include "shell/backends/gtk/gtk.menu.h"

#include <vector>

#include "shell/backends/gtk/gtk.handles.h"
#include "shell/menu/menu_bar.h"

namespace shell::gtk {
namespace {

std::string action_name(const MenuItem& item) {
  return (item.scope == ActionScope::application ? "app." : "win.") + std::string(item.action);
}

// Gives GTK's accelerator syntax: primary and shift with the key z become <Primary><Shift>z.
std::string accelerator(const Shortcut& shortcut) {
  std::string text;
  if (shortcut.primary)
    text += "<Primary>";
  if (shortcut.shift)
    text += "<Shift>";
  if (shortcut.alt)
    text += "<Alt>";
  return text + std::string(shortcut.key);
}

// The caller owns the new item. Appending it to a menu copies its attributes, so it can be
// released straight after.
GMenuItem* menu_item(const MenuItem& item) {
  GMenuItem* entry = g_menu_item_new(item.label.c_str(), action_name(item).c_str());
  // Shortcuts the app binds are shown by GTK itself.
  if (item.keys == KeyHandler::engine && !item.shortcuts.empty())
    g_menu_item_set_attribute(entry, "accel", "s", accelerator(item.shortcuts.front()).c_str());
  return entry;
}

GMenu* submenu(const Menu& menu) {
  GMenu* model = g_menu_new();
  for (const auto& section : menu.sections) {
    const Object<GMenu> part(g_menu_new());
    for (const auto& item : section)
      g_menu_append_item(part.get(), Object<GMenuItem>(menu_item(item)).get());
    g_menu_append_section(model, nullptr, G_MENU_MODEL(part.get()));
  }
  return model;
}

}  // namespace

GMenuModel* create_menu_bar_model(const std::string& product_name) {
  GMenu* bar = g_menu_new();
  for (const auto& menu : menu_bar(product_name)) {
    const Object<GMenu> model(submenu(menu));
    g_menu_append_submenu(bar, std::string(menu.label).c_str(), G_MENU_MODEL(model.get()));
  }
  return G_MENU_MODEL(bar);
}

// Only actions and keys are read here, no labels, so the product name is left empty.
void set_shortcuts(GtkApplication* application) {
  for (const auto& menu : menu_bar("")) {
    for (const auto& section : menu.sections) {
      for (const auto& item : section) {
        if (item.keys != KeyHandler::app || item.shortcuts.empty())
          continue;
        // An action's accelerators are set as a whole, so its shortcuts go in one call. The texts
        // are all stored before any pointer is taken, since a growing vector moves its strings and
        // would leave earlier pointers dangling.
        std::vector<std::string> names;
        for (const auto& shortcut : item.shortcuts)
          names.push_back(accelerator(shortcut));
        std::vector<const char*> accels;
        for (const auto& name : names)
          accels.push_back(name.c_str());
        accels.push_back(nullptr);
        gtk_application_set_accels_for_action(application, action_name(item).c_str(),
                                              accels.data());
      }
    }
  }
}

}  // namespace shell::gtk
