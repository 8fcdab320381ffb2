// veloriant-desktop-chaos: the app as built, for the chaos run only, never
// installed. It shows http://localhost:3000/ whatever the build's page
// address and, when VELORIANT_CHAOS_KEEP_ALIVE_MS is "PING,GIVE_UP", assembles
// the stage link with those keep-alive periods (milliseconds) instead of the
// shipped ones.

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "shell/backends/gtk/gtk.backend.h"
#include "src/lib/assembly.h"
#include "src/propresenter/link_settings.h"

namespace {

std::optional<std::chrono::milliseconds> milliseconds(std::string_view text) {
  std::chrono::milliseconds::rep value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0)
    return std::nullopt;
  return std::chrono::milliseconds(value);
}

// The shipped settings with the WebSocket keep-alive periods of `text`.
std::optional<propresenter::LinkSettings> link_settings(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos)
    return std::nullopt;
  auto ping = milliseconds(text.substr(0, comma));
  auto give_up = milliseconds(text.substr(comma + 1));
  if (!ping || !give_up || *give_up <= *ping)
    return std::nullopt;
  propresenter::LinkSettings settings;
  settings.ping_after = *ping;
  settings.give_up_after = *give_up;
  return settings;
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  veloriant::RunOptions options{.page_address = "http://localhost:3000/"};
  if (const char* text = std::getenv("VELORIANT_CHAOS_KEEP_ALIVE_MS")) {
    auto settings = link_settings(text);
    if (!settings) {
      std::fprintf(stderr, "VELORIANT_CHAOS_KEEP_ALIVE_MS takes PING,GIVE_UP in ms: %s\n", text);
      return 2;
    }
    options.links = *settings;
  }
  return veloriant::run_on(shell::make_gtk_backend(), std::move(options));
}
