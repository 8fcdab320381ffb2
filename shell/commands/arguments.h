#pragma once
// Decoding a command's named arguments from its body. A command declares its
// arguments' types and keys at once, `get<std::string, std::string>("host",
// "path")`, and gets either all of their values or the invalid-args text of
// the first key, in the order given, that fails.
//
// A large body, or one with bytes in it, takes long to read; the window's
// thread leaves it to a worker (decodes_slowly), which may read it ahead of
// the command (decode_body) and hand it on read.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/commands/command.h"
#include "shell/commands/result.h"

namespace shell {

// A type that is read as the argument kind `T::Read`, then checked or
// converted by `T::from`.
template <class T>
concept ArgumentType = requires(std::string_view key, typename T::Read read) {
  { T::from(key, std::move(read)) } -> std::same_as<Result<T>>;
};

// A body as commands read it: its JSON value, with every member sent as bytes
// put in as a binary value (the last one of a name wins). A body whose text or
// bytes cannot be read holds a discarded value, and so has no members.
struct DecodedBody {
  nlohmann::json value;
  bool raw = false;       // a raw byte body, which has no members
  bool too_deep = false;  // nested deeper than any command's arguments
};

DecodedBody decode_body(const Body& body);

// Whether `body` is large (JSON text over 64 KiB) or carries bytes (an image):
// reading it would hold up the window's thread.
bool decodes_slowly(const Body& body);

class Arguments {
 public:
  Arguments(std::string_view command, const Body& body);

  // Each of `T` is std::string, std::uint64_t, std::vector<std::uint8_t> (an
  // array of integers from 0 to 255), nlohmann::json (any value; null counts as
  // present), an ArgumentType, or std::optional of one of these, which any
  // failure leaves empty.
  template <class... T>
  Result<std::tuple<T...>> get(const std::convertible_to<std::string_view> auto&... keys) const
      requires(sizeof...(T) == sizeof...(keys));

  // Single arguments, one kind each.
  Result<std::string> string(std::string_view key) const;
  Result<std::vector<std::uint8_t>> bytes(std::string_view key) const;
  Result<std::uint64_t> unsigned_integer(std::string_view key) const;
  Result<nlohmann::json> value(std::string_view key) const;

 private:
  Result<std::string> read(std::string_view key, std::string*) const { return string(key); }
  Result<std::vector<std::uint8_t>> read(std::string_view key, std::vector<std::uint8_t>*) const {
    return bytes(key);
  }
  Result<std::uint64_t> read(std::string_view key, std::uint64_t*) const {
    return unsigned_integer(key);
  }
  Result<nlohmann::json> read(std::string_view key, nlohmann::json*) const { return value(key); }
  template <ArgumentType T>
  Result<T> read(std::string_view key, T*) const {
    auto decoded = read(key, static_cast<typename T::Read*>(nullptr));
    if (!decoded)
      return Failure{std::move(decoded).error()};
    return T::from(key, std::move(*decoded));
  }

  template <class T>
  bool read_into(T& value, std::string_view key, std::optional<Failure>& failure) const {
    auto decoded = read(key, static_cast<T*>(nullptr));
    if (!decoded) {
      failure = Failure{std::move(decoded).error()};
      return false;
    }
    value = std::move(*decoded);
    return true;
  }
  template <class T>
  bool read_into(std::optional<T>& value, std::string_view key, std::optional<Failure>&) const {
    if (auto decoded = read(key, static_cast<T*>(nullptr)))
      value = std::move(*decoded);
    return true;
  }

  // The member, or the failure text when it is absent or the body is raw.
  Result<const nlohmann::json*> member(std::string_view key) const;
  // The member as `T` when `is` holds for it; otherwise a failure naming `expected`.
  template <class T>
  Result<T> typed(std::string_view key, bool (nlohmann::json::*is)() const noexcept,
                  std::string_view expected) const;
  Failure invalid(std::string_view key, std::string_view reason) const;
  // The body read: read ahead, or read now, once.
  const DecodedBody& decoded() const;

  std::string command_;
  const Body& body_;
  mutable std::optional<DecodedBody> decoded_;
};

template <class... T>
Result<std::tuple<T...>> Arguments::get(const std::convertible_to<std::string_view> auto&... keys)
    const requires(sizeof...(T) == sizeof...(keys)) {
  std::tuple<T...> values;
  std::optional<Failure> failure;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    // Stops at the first failure.
    static_cast<void>((read_into(std::get<I>(values), keys, failure) && ...));
  }
  (std::index_sequence_for<T...>{});
  if (failure)
    return std::move(*failure);
  return values;
}

}  // namespace shell
