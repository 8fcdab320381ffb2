/*
 * Assembles the configuration from compiled-in constants and build macros, checking the values
 * that could be malformed before handing it out. The version goes through a small hand-written
 * parser whose helpers consume a shared string_view from the front, so each step continues where
 * the last one stopped. The permission set comes from make_permission_set, and the first check
 * that fails ends the build of the configuration with an error.
 */
#include "config/shell_configuration.h"

#include <string_view>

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

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_character(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Consumes the character only on a match; otherwise the text is left untouched, which lets callers
// probe for optional parts.
bool take(std::string_view& text, char c) {
  if (!text.starts_with(c))
    return false;
  text.remove_prefix(1);
  return true;
}

// Takes the longest prefix of characters that `accepts` accepts.
std::string_view take_while(std::string_view& text, bool (*accepts)(char)) {
  std::size_t length = 0;
  while (length < text.size() && accepts(text[length]))
    ++length;
  const auto taken = text.substr(0, length);
  text.remove_prefix(length);
  return taken;
}

// A number without leading zeros.
bool take_number(std::string_view& text) {
  // Accepts "0" and "10" but refuses "" and "01". The digits are consumed even when the answer is
  // false, so a caller cannot retry from the same place.
  const auto digits = take_while(text, is_digit);
  return digits.size() == 1 || (!digits.empty() && digits.front() != '0');
}

// Dot-separated identifiers of ASCII letters, digits and hyphens.
bool take_identifiers(std::string_view& text) {
  // Each round needs at least one character, so "rc.1" passes while "rc..1" and a trailing dot
  // fail.
  do {
    if (take_while(text, is_identifier_character).empty())
      return false;
  } while (take(text, '.'));
  return true;
}

}  // namespace

// For "1.2.3-rc.1+5" the numbers take "1.2.3", the hyphen opens "rc.1", which ends at the plus
// because that is no identifier character, and the plus opens "5".
bool is_semantic_version(std::string_view text) {
  if (!(take_number(text) && take(text, '.') && take_number(text) && take(text, '.') &&
        take_number(text))) {
    return false;
  }
  if (take(text, '-') && !take_identifiers(text))
    return false;
  if (take(text, '+') && !take_identifiers(text))
    return false;
  return text.empty();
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
  // Both addresses are checked whichever one this build uses, so a malformed one shows up in
  // either kind of build.
  for (const auto* address : {VELORIANT_APP_URL, development_address}) {
    if (!shell::origin_of(address))
      return shell::fail(std::string("invalid page address ") + address);
  }
  configuration.development = VELORIANT_DEV_BUILD;
  if (auto set = shell::set_base_address(
          configuration, configuration.development ? development_address : VELORIANT_APP_URL);
      !set) {
    // The result types differ, so the error is moved into a new failure instead of returning `set`
    // itself.
    return shell::Failure{std::move(set).error()};
  }
  configuration.windows = {main_window()};
  configuration.icon_paths = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                              "icons/icon.icns", "icons/icon.ico"};
  // Width and height must match the pixel array: 32 × 32 × 4 bytes is 4096.
  configuration.window_icon = {32, 32, window_icon_rgba};
  configuration.permissions = make_permission_set();
  return configuration;
}

}  // namespace config
