#include "shell/backends/gtk/gtk.menu.h"

#include <vector>

#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {
namespace {

// Who answers an item's keys. The page sees the editing keys first, as in a
// browser, and the engine edits when the page leaves them alone; the menu
// only shows them. The app handles the others before the page sees them.
enum class Keys { app, engine };

struct Item {
  std::string label;
  const char* action;
  std::vector<const char*> shortcuts;  // GTK accelerator names, the first one shown
  Keys keys = Keys::app;
};

using Section = std::vector<Item>;

struct Menu {
  const char* label;
  std::vector<Section> sections;
};

std::vector<Menu> menus(const std::string& product_name) {
  const Item close{"_Close Window", "win.close", {"<Primary>w"}};
  return {
      {"_File", {{close, {"_Quit", "app.quit", {"<Primary>q"}}}}},
      {"_Edit",
       {{{"_Undo", "win.undo", {"<Primary>z"}, Keys::engine},
         {"_Redo", "win.redo", {"<Primary><Shift>z"}, Keys::engine}},
        {{"Cu_t", "win.cut", {"<Primary>x"}, Keys::engine},
         {"_Copy", "win.copy", {"<Primary>c"}, Keys::engine},
         {"_Paste", "win.paste", {"<Primary>v"}, Keys::engine}},
        {{"Select _All", "win.select-all", {"<Primary>a"}, Keys::engine}}}},
      {"_View",
       {{{"_Reload", "win.reload", {"<Primary>r", "F5"}},
         {"_Back", "win.back", {"<Alt>Left"}},
         {"_Forward", "win.forward", {"<Alt>Right"}}},
        {{"Full _Screen", "win.full-screen", {"F11"}}}}},
      {"_Window",
       {{{"Mi_nimize", "win.minimize", {"<Primary>m"}}, {"_Maximize", "win.maximize", {}}},
        {close}}},
      {"_Help", {{{"_About " + product_name, "win.about", {}}}}},
  };
}

GMenuItem* menu_item(const Item& item) {
  GMenuItem* entry = g_menu_item_new(item.label.c_str(), item.action);
  // Shortcuts the app binds are shown by GTK itself.
  if (item.keys == Keys::engine && !item.shortcuts.empty())
    g_menu_item_set_attribute(entry, "accel", "s", item.shortcuts.front());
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
  for (const auto& menu : menus(product_name)) {
    const Object<GMenu> model(submenu(menu));
    g_menu_append_submenu(bar, menu.label, G_MENU_MODEL(model.get()));
  }
  return G_MENU_MODEL(bar);
}

void set_shortcuts(GtkApplication* application) {
  for (const auto& menu : menus("")) {
    for (const auto& section : menu.sections) {
      for (const auto& item : section) {
        if (item.keys != Keys::app || item.shortcuts.empty())
          continue;
        std::vector<const char*> accels = item.shortcuts;
        accels.push_back(nullptr);
        gtk_application_set_accels_for_action(application, item.action, accels.data());
      }
    }
  }
}

}  // namespace shell::gtk
