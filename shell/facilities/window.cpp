// Queries about windows and web views, and toggling maximization: the window
// commands a page may use. Nothing here moves, resizes or creates a window.

#include <nlohmann/json.hpp>

#include "shell/app/facility.h"
#include "shell/commands/arguments.h"

namespace shell {
namespace {

// A braced list in which each entry is a pair starting with a string becomes a JSON object, here
// {"width": 800, "height": 600}; other entries would turn it into an array.
nlohmann::json size_json(Size size) {
  return {{"width", size.width}, {"height", size.height}};
}
nlohmann::json position_json(Position position) {
  return {{"x", position.x}, {"y", position.y}};
}

// Returns a pointer into the configuration's own list, valid only while that list is unchanged, or
// null when no label matches. With duplicate labels the first window wins.
const WindowSettings* window_settings(const ShellConfiguration& configuration,
                                      std::string_view label) {
  for (const auto& window : configuration.windows) {
    if (window.label == label)
      return &window;
  }
  return nullptr;
}

// Runs `query` on the window named by the optional "label" argument, or on the
// caller's own window.
FacilityCommand on_window(
    std::function<nlohmann::json(const FacilityContext&, const WindowSettings&)> query) {
  return [query](const FacilityContext& context, CommandRequest& request) {
    auto arguments = Arguments(request.name, request.body).get<std::optional<std::string>>("label");
    const auto& label = std::get<0>(*arguments);
    // Without a label the caller's own window is looked up in the same way. A label that is not in
    // the configuration is rejected, so `query` runs only for a configured window and never sees a
    // null.
    const auto* settings =
        window_settings(context.configuration, label.value_or(request.caller.window));
    if (!settings)
      return request.resolver.reject("window not found");
    request.resolver.resolve(query(context, *settings));
  };
}

// For what changes while the app runs. The backend is asked anew for each request, so two queries
// in a row, such as inner_size and outer_size, may describe different moments.
FacilityCommand state_query(std::function<nlohmann::json(const WindowState&)> query) {
  return on_window([query](const FacilityContext& context, const WindowSettings& settings) {
    return query(context.backend.window_state(settings.label));
  });
}

// For what is fixed in the configuration: the backend is not asked. The window is still looked up
// first, so even is_enabled, which is true for each configured window, rejects an unknown label.
FacilityCommand setting_query(std::function<bool(const WindowSettings&)> query) {
  return on_window(
      [query](const FacilityContext&, const WindowSettings& settings) { return query(settings); });
}

}  // namespace

// Commands that need only the live state or only the settings go through the two narrower helpers.
// The maximize toggle needs both the settings and the backend, so it uses on_window directly.
Facility window_facility() {
  return {
      "window",
      {
          {"title", state_query([](auto& s) { return s.title; })},
          {"inner_size", state_query([](auto& s) { return size_json(s.inner_size); })},
          {"outer_size", state_query([](auto& s) { return size_json(s.outer_size); })},
          {"inner_position", state_query([](auto& s) { return position_json(s.inner_position); })},
          {"outer_position", state_query([](auto& s) { return position_json(s.outer_position); })},
          {"scale_factor", state_query([](auto& s) { return s.scale_factor; })},
          {"theme", state_query([](auto& s) { return s.theme; })},
          {"is_maximized", state_query([](auto& s) { return s.maximized; })},
          {"is_minimized", state_query([](auto& s) { return s.minimized; })},
          {"is_fullscreen", state_query([](auto& s) { return s.fullscreen; })},
          {"is_focused", state_query([](auto& s) { return s.focused; })},
          {"is_visible", state_query([](auto& s) { return s.visible; })},
          {"is_enabled", setting_query([](auto&) { return true; })},
          {"is_decorated", setting_query([](auto& w) { return w.decorations; })},
          {"is_resizable", setting_query([](auto& w) { return w.resizable; })},
          {"is_maximizable", setting_query([](auto& w) { return w.maximizable; })},
          {"is_minimizable", setting_query([](auto& w) { return w.minimizable; })},
          {"is_closable", setting_query([](auto& w) { return w.closable; })},
          {"is_always_on_top", setting_query([](auto& w) { return w.always_on_top; })},
          {"internal_toggle_maximize",
           on_window([](const FacilityContext& context, const WindowSettings& settings) {
             // Both settings must allow it; a window that is maximizable but not resizable is left
             // as it is. The page is not told, since the answer is null either way.
             if (settings.maximizable && settings.resizable) {
               context.backend.toggle_maximize(settings.label);
             }
             return nlohmann::json();
           })},
          {"get_all_windows",
           [](const FacilityContext& context, CommandRequest& request) {
             // Starting from an explicit array makes the answer [] when no windows are configured;
             // a default JSON value would be null.
             auto labels = nlohmann::json::array();
             for (const auto& window : context.configuration.windows)
               labels.push_back(window.label);
             request.resolver.resolve(labels);
           }},
      }};
}

// Web views are not tracked separately: the list is derived from the configured windows, in their
// order.
Facility webview_facility() {
  return {"webview",
          {
              {"get_all_webviews",
               [](const FacilityContext& context, CommandRequest& request) {
                 auto webviews = nlohmann::json::array();
                 for (const auto& window : context.configuration.windows) {
                   // Each window counts as holding one web view of the same label, so the window
                   // main gives {"label": "main", "windowLabel": "main"}.
                   webviews.push_back({{"label", window.label}, {"windowLabel", window.label}});
                 }
                 request.resolver.resolve(webviews);
               }},
          }};
}

}  // namespace shell
