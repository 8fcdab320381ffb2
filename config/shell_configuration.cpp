#include "config/shell_configuration.h"

#include <regex>

namespace config {
namespace {

constexpr const char* product_name = "Veloriant AI";
constexpr const char* version = "0.1.0";
constexpr const char* development_address = "http://localhost:3000/";

shell::WindowSettings main_window() {
  shell::WindowSettings window;
  window.label = "main";
  window.title = product_name;
  window.entry_path = "index.html";
  window.inner_size = {1280, 800};
  window.min_inner_size = shell::Size{800, 600};
  window.devtools = VELORIANT_DEV_BUILD;
  return window;
}

}  // namespace

bool is_semantic_version(std::string_view text) {
  static const std::regex rule(
      R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$)");
  return std::regex_match(text.begin(), text.end(), rule);
}

shell::Result<shell::ShellConfiguration> make_shell_configuration() {
  shell::ShellConfiguration configuration;
  configuration.identity = {
      .product_name = product_name,
      .version = version,
      .identifier = VELORIANT_IDENTIFIER,
      .package_name = "veloriant-desktop",
      .package_description = "Veloriant desktop app",
      .package_authors = "Veloriant AI",
  };
  if (!is_semantic_version(configuration.identity.version)) {
    return shell::fail("the version is not a semantic version");
  }
  for (const auto* address : {VELORIANT_APP_URL, development_address}) {
    if (!shell::origin_of(address))
      return shell::fail(std::string("invalid page address ") + address);
  }
  configuration.development = VELORIANT_DEV_BUILD;
  configuration.base_address = configuration.development ? development_address : VELORIANT_APP_URL;
  configuration.base_origin = *shell::origin_of(configuration.base_address);
  configuration.windows = {main_window()};
  configuration.icon_paths = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                              "icons/icon.icns", "icons/icon.ico"};
  configuration.window_icon = {32, 32, window_icon_rgba};
  configuration.permissions = make_permission_set();
  return configuration;
}

}  // namespace config
