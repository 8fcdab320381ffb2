// The official API's slide status stream: the body bytes, cut into pieces where the first byte of
// the input says. However the stream is cut, the updates and the verdict on the cap must be the
// same as when it comes whole; no update may hold its own end or exceed the cap; and decoding an
// update gives slide texts or a fault, nothing else.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "src/propresenter/slide_status.h"

namespace {

using fuzz::fault;

constexpr std::size_t cap = 64;

struct Outcome {
  std::vector<std::string> updates;
  bool within_cap = true;
  bool operator==(const Outcome&) const = default;
};

Outcome read_in_pieces(std::string_view body, std::size_t piece) {
  propresenter::SlideStatusUpdates stream(cap);
  Outcome outcome;
  for (std::size_t at = 0; at < body.size() && outcome.within_cap; at += piece)
    outcome.within_cap = stream.add(body.substr(at, piece));
  if (outcome.within_cap)
    stream.finish();
  while (auto update = stream.take())
    outcome.updates.push_back(std::move(*update));
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::size_t piece = 1 + data[0] % 16;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  const auto whole = read_in_pieces(body, body.size() + 1);
  const auto cut = read_in_pieces(body, piece);
  // A stream cut short by the cap may have handed over fewer updates before it stopped.
  if (whole.within_cap != cut.within_cap || (whole.within_cap && whole != cut))
    fault("the pieces changed what the stream holds");
  for (const auto& update : cut.updates) {
    if (update.find("\r\n\r\n") != std::string::npos)
      fault("an update holds its own end");
    if (update.size() > cap)
      fault("an update exceeds the cap");
    const auto slide = propresenter::decode_slide_status(update);
    if (!slide && slide.error().empty())
      fault("a fault without a description");
  }
  return 0;
}
