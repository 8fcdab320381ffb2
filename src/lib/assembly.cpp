#include "src/lib/assembly.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "config/shell_configuration.h"
#include "src/lib/dispatcher.h"
#include "src/lib/page_script.h"
#include "src/propresenter/propresenter_state.h"

namespace veloriant {
namespace {

constexpr int startup_failure = 101;

// How long quitting waits for the stage link's goodbye: enough for a Close to go out, short
// enough that a peer which takes nothing in cannot hold the app.
constexpr auto stage_goodbye_bound = std::chrono::milliseconds(500);

[[noreturn]] void fail_startup(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(startup_failure);
}

void* build_configuration(void* slot) {
  auto* result = static_cast<std::optional<shell::Result<shell::ShellConfiguration>>*>(slot);
  result->emplace(config::make_shell_configuration());
  return nullptr;
}

}  // namespace

shell::Builder assemble(propresenter::LinkSettings links) {
  shell::Builder builder;
  builder.add_facility(shell::shell_open_facility())
      .add_facility(shell::dialog_facility())
      .manage(std::make_shared<propresenter::PropresenterState>(links))
      .invoke_handler(dispatch_command)
      .on_page_load([](const shell::App& app, const std::string& webview, shell::PageLoad) {
        app.evaluate_script(webview, std::string(page_script));
      })
      // The stage display learns that its link ends, rather than seeing the connection drop.
      .on_exit([](const shell::App& app) {
        propresenter::stop_link_and_wait(app.state<propresenter::PropresenterState>(),
                                         stage_goodbye_bound);
      });
  return builder;
}

// On a stack of known size, not the main thread's that each platform sizes.
shell::ShellConfiguration configuration_on_startup_thread() {
  std::optional<shell::Result<shell::ShellConfiguration>> result;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, build_configuration, &result);
  pthread_attr_destroy(&attributes);
  if (created != 0)
    fail_startup("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!result || !*result) {
    fail_startup("the generated configuration failed during its creation: " +
                 (result ? result->error() : std::string("no result")));
  }
  return std::move(result->value());
}

int run_on(std::unique_ptr<shell::Backend> backend, RunOptions options) {
  auto builder = assemble(options.links);
  if (options.extend)
    options.extend(builder);
  auto configuration = configuration_on_startup_thread();
  if (!options.page_address.empty()) {
    if (auto set = shell::set_base_address(configuration, std::move(options.page_address)); !set)
      fail_startup(set.error());
  }
  const auto app = builder.build(std::move(configuration), std::move(backend));
  if (auto ran = app.run(); !ran) {
    fail_startup("running the application failed: " + ran.error());
  }
  return 0;
}

}  // namespace veloriant
