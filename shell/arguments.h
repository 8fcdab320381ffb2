#pragma once
// Decoding a command's named arguments from its body. Each accessor either
// gives the value or the invalid-args text that rejects the call; callers
// decode in their table's order and stop at the first failure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/command.h"
#include "shell/result.h"

namespace shell {

class Arguments {
 public:
  Arguments(std::string_view command, const Body& body);

  Result<std::string> string(std::string_view key) const;
  // An array of integers from 0 to 255.
  Result<std::vector<std::uint8_t>> bytes(std::string_view key) const;
  Result<std::uint64_t> unsigned_integer(std::string_view key) const;
  // Any JSON value; null counts as present.
  Result<nlohmann::json> value(std::string_view key) const;

 private:
  // The member, or the failure text when it is absent or the body is raw.
  Result<const nlohmann::json*> member(std::string_view key) const;
  // The body's JSON object, or the failure that any key of this body meets.
  Result<nlohmann::json*> object(std::string_view key) const;
  // The last member under `key` that was sent as bytes, if any.
  const std::vector<std::uint8_t>* sent_as_bytes(std::string_view key) const;
  Failure invalid(std::string_view key, std::string_view reason) const;

  std::string command_;
  const Body& body_;
  mutable std::optional<nlohmann::json> parsed_;
  mutable bool too_deep_ = false;
};

}  // namespace shell
