#include "shell/app/app_core.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "shell/commands/arguments.h"
#include "shell/commands/json_text.h"
#include "shell/commands/origin.h"

namespace shell {
namespace {

constexpr std::string_view facility_prefix = "plugin:";

std::string not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

// Splits "plugin:<facility>|<command>".
std::pair<std::string_view, std::string_view> facility_and_command(std::string_view name) {
  name.remove_prefix(facility_prefix.size());
  const auto bar = name.find('|');
  if (bar == std::string_view::npos)
    return {name, {}};
  return {name.substr(0, bar), name.substr(bar + 1)};
}

// A window the configuration made; a pop-up that a page opened is none of them.
bool from_app_window(const ShellConfiguration& configuration, const Caller& caller) {
  return std::ranges::any_of(configuration.windows, [&](const WindowSettings& window) {
    return window.label == caller.window;
  });
}

}  // namespace

AppCore::AppCore(ShellConfiguration configuration, std::unique_ptr<Backend> backend)
    : configuration(std::move(configuration)), backend(std::move(backend)) {
  for (const auto& window : this->configuration.windows)
    outboxes.try_emplace(window.label);
}

AppCore::~AppCore() {
  runtime.stop();
  backend.reset();
}

void AppCore::page_loaded(const std::string& webview, PageLoad load) {
  if (load == PageLoad::committed) {
    listeners.forget_webview(webview);
    if (const auto outbox = outboxes.find(webview); outbox != outboxes.end())
      outbox->second.restart();  // what waits was for the document that has gone
  }
  if (load != PageLoad::started && page_load_hook)
    page_load_hook(handle(), webview, load);
}

void AppCore::emit(std::string_view target, OutgoingEvent event,
                   const nlohmann::ordered_json& payload) {
  if (observer)
    observer(event.event, payload);
  for (auto& [webview, outbox] : outboxes) {
    if (!target.empty() && target != webview)
      continue;
    const auto hand_over = [this, &label = webview](const OutgoingEvent& waiting) {
      return deliver_now(label, waiting);
    };
    if (outbox.put(event, hand_over))
      backend->post([core = self.lock(), label = webview] { core->send_events(label); });
  }
}

void AppCore::add_deliveries(std::string& deliveries, const OutgoingEvent& event,
                             const std::string& webview) const {
  for (const auto& listener : listeners.matching(event.event, webview)) {
    deliveries += deliveries.empty() ? '[' : ',';
    deliveries += event_delivery(listener, event.payload_json);
  }
}

bool AppCore::deliver_now(const std::string& webview, const OutgoingEvent& event) {
  std::string deliveries;
  add_deliveries(deliveries, event, webview);
  return deliveries.empty() || backend->deliver_events_now(webview, deliveries + ']');
}

void AppCore::send_events(const std::string& webview) {
  auto& outbox = outboxes.find(webview)->second;
  // Events that reach the main thread together, as a burst of slides does, go to the page in
  // one delivery, not one each.
  while (auto batch = outbox.take()) {
    std::string deliveries;
    for (const auto& event : batch->events)
      add_deliveries(deliveries, event, webview);
    if (!batch->reply_wanted) {
      if (!deliveries.empty())
        backend->deliver_events(webview, deliveries + ']', {});
      continue;
    }
    if (!deliveries.empty()) {
      backend->deliver_events(webview, deliveries + ']',
                              [core = self.lock(), webview, generation = batch->generation] {
                                if (core->outboxes.find(webview)->second.sent(generation))
                                  core->send_events(webview);
                              });
      return;
    }
    if (!outbox.sent(batch->generation))
      return;
  }
}

// Facility commands run on the main thread, where calls arrive; a body that takes long to read
// is read on a worker first.
void AppCore::run_facility_command(const FacilityCommand& command, CommandRequest request) {
  if (!decodes_slowly(request.body)) {
    command(FacilityContext{configuration, *backend, listeners, handle()}, request);
    return;
  }
  auto waiting = std::make_shared<CommandRequest>(std::move(request));
  boost::asio::post(runtime.executor(), [core = self.lock(), &command, waiting] {
    waiting->body = std::make_shared<const DecodedBody>(decode_body(waiting->body));
    core->backend->post([core, &command, waiting] {
      command(FacilityContext{core->configuration, *core->backend, core->listeners, core->handle()},
              *waiting);
    });
  });
}

// The command bridge's router: classify the calling page, judge the command by
// the permission set, then hand it to its facility or to the application's
// command handler.
void AppCore::invoke(Invocation invocation, std::function<void(Answer)> reply) {
  invocation.caller.page = classify_page(invocation.caller.page_url, configuration.base_origin);
  // Answers travel back to the page on the main thread, where calls arrive.
  // One given there goes straight back; posting it would cost the page a
  // turn of the main loop.
  Resolver resolver([backend = backend.get(), main_thread = std::this_thread::get_id(),
                     reply = std::move(reply)](Answer answer) {
    if (std::this_thread::get_id() == main_thread)
      reply(answer);
    else
      backend->post([reply, answer = std::move(answer)] { reply(answer); });
  });
  CommandRequest request{std::move(invocation.command),
                         std::move(invocation.body),
                         std::move(invocation.caller),
                         std::move(resolver),
                         {}};

  const bool facility_command = request.name.starts_with(facility_prefix);
  const bool own_command_from_own_page = !facility_command &&
                                         request.caller.page == PageKind::own &&
                                         from_app_window(configuration, request.caller) &&
                                         !configuration.permissions.app_declares_own_commands;

  if (!own_command_from_own_page) {
    auto grants = check_permission(configuration.permissions, request.name, request.caller);
    if (!grants) {
      request.resolver.reject(std::move(grants).error());
      return;
    }
    request.grants = std::move(grants.value());
  }

  if (facility_command) {
    const auto [facility_name, command_name] = facility_and_command(request.name);
    const auto facility = facilities.find(facility_name);
    if (facility != facilities.end()) {
      const auto command = facility->second.commands.find(command_name);
      if (command != facility->second.commands.end()) {
        run_facility_command(command->second, std::move(request));
        return;
      }
    }
  } else if (handler && handler(handle(), request)) {
    return;
  }
  request.resolver.reject(not_found(request.name));
}

// The handle's calls, each a step into the core above: the handle is declared on its own
// (app.h) so that commands and links see only it, and defined here, beside what it reaches.

App::App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

void App::emit(std::string_view event, const nlohmann::ordered_json& payload) const {
  emit_to("", event, payload);
}

void App::emit_to(std::string_view target, std::string_view event,
                  const nlohmann::ordered_json& payload) const {
  core_->emit(target, {std::string(event), json_text(payload), {}}, payload);
}

void App::emit_state(std::string_view event, const nlohmann::ordered_json& payload) const {
  core_->emit(
      "",
      {std::string(event), json_text(payload), std::to_string(states_) + ' ' + std::string(event)},
      payload);
}

App App::with_own_states() const {
  static std::atomic<std::uint64_t> last{0};
  App copy(core_);
  copy.states_ = ++last;
  return copy;
}

void App::show_save_dialog(SaveDialogRequest request, SaveDialogCallback done) const {
  core_->backend->post([core = core_, request = std::move(request), done = std::move(done)] {
    core->backend->show_save_dialog(request, done);
  });
}

void App::evaluate_script(const std::string& webview, std::string script) const {
  core_->backend->post([core = core_, webview, script = std::move(script)] {
    core->backend->evaluate_script(webview, script);
  });
}

void App::post(std::function<void()> task) const {
  core_->backend->post(std::move(task));
}

void App::quit() const {
  core_->backend->post([core = core_] { core->backend->quit(); });
}

const ShellConfiguration& App::configuration() const {
  return core_->configuration;
}

const Runtime& App::runtime() const {
  return core_->runtime;
}

// The one way out, whatever asks for it (Quit, closing the last window, SIGTERM, SIGHUP or
// SIGINT), in this order:
//  1. The backend marks the app as quitting: from here a second termination signal ends the
//     process at once.
//  2. It closes every window, pop-ups too. Their web views go; an open dialog answers "cancelled";
//     a download still running is cancelled and its partial file removed.
//  3. It releases the web context, so that the engine writes its cookies and local storage and
//     ends its processes, and waits for that, 1 s at most. The event loop has ended.
//  4. The exit hook: the stage link closes with a Close frame, 0.5 s at most.
//  5. The runtime stops: a file write already under way finishes (replace-by-rename, so no
//     half-written file), a name lookup in flight is abandoned, every other waiting task is
//     dropped unanswered.
// Then the process ends with status 0, within 2 s of the request.
Result<void> App::run() const {
  auto ran = core_->backend->run(core_->configuration, *core_);
  if (core_->exit_hook)
    core_->exit_hook(*this);
  core_->runtime.stop();
  return ran;
}

void* App::managed(StateKey key) const {
  return core_->managed.at(key).get();
}

}  // namespace shell
