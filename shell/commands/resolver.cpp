/*
 * Lets the first answer to a call through and drops later ones. Copies of a Resolver share one
 * Once, whose destructor rejects the call if none came.
 */
#include <atomic>
#include <nlohmann/json.hpp>

#include "shell/commands/command.h"
#include "shell/commands/json_text.h"

namespace shell {

struct Resolver::Once {
  std::function<void(Answer)> deliver;
  std::atomic<bool> answered{false};

  void answer(Answer answer) {
    // The exchange reads and sets the flag in one step, so of two threads answering together only
    // one delivers.
    if (!answered.exchange(true))
      deliver(std::move(answer));
  }

  ~Once() {
    if (!answered)
      deliver({false, json_text(nlohmann::json("command ended without an answer"))});
  }
};

Resolver::Resolver(std::function<void(Answer)> deliver) : once_(std::make_shared<Once>()) {
  once_->deliver = std::move(deliver);
}

void Resolver::resolve(const nlohmann::json& value) const {
  once_->answer({true, json_text(value)});
}

void Resolver::resolve_json(std::string json_text) const {
  once_->answer({true, std::move(json_text)});
}

void Resolver::reject(std::string text) const {
  once_->answer({false, json_text(nlohmann::json(std::move(text)))});
}

}  // namespace shell
