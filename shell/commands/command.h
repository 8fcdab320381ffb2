#pragma once
// A command request as the bridge hands it on: name, argument body, caller,
// and the resolver through which the page gets its answer exactly once.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "shell/commands/permissions.h"

namespace shell {

// The argument body: JSON text (normally an object of named arguments), a raw
// byte body, or JSON text with some members sent apart as bytes (a page's
// Uint8Array), which read as arrays of integers 0 to 255. Bytes stay base64
// until a command reads its arguments, on the thread that decodes them; a body
// read ahead of its command (arguments.h) is carried as read.
struct RawBody {
  std::string base64;
};
struct JsonWithBytes {
  std::string json;
  std::vector<std::pair<std::string, std::string>> base64_members;  // name, base64
};
struct DecodedBody;
using Body = std::variant<std::string, RawBody, JsonWithBytes, std::shared_ptr<const DecodedBody>>;

// What goes back to the page: the success value as JSON text, or the error text.
struct Answer {
  bool ok = false;
  std::string json;  // the value on success; a JSON string holding the text on failure
};

// Answers a call exactly once, from any thread; later answers are dropped.
// A resolver dropped without an answer rejects the call, so no page promise is
// left pending forever.
class Resolver {
 public:
  explicit Resolver(std::function<void(Answer)> deliver);

  void resolve(const nlohmann::json& value) const;
  void resolve_json(std::string json_text) const;
  void reject(std::string text) const;

 private:
  struct Once;
  std::shared_ptr<Once> once_;
};

struct CommandRequest {
  std::string name;
  Body body;
  Caller caller;
  Resolver resolver;
  std::vector<CommandGrant> grants;
};

}  // namespace shell
