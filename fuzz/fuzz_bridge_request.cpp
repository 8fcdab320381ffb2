// The window's bridge reads every call as one string that the page writes itself. Any string must
// be read or refused without harm; a request that is read keeps its fields apart; and the base64
// of a byte body is decoded exactly as a plain reading of standard padded base64 would.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/backends/gtk/gtk.envelope.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

int sextet(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

// Standard alphabet, padded to a multiple of four, '=' only at the end.
std::optional<Bytes> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
    ++padding;
  Bytes bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const int value = sextet(text[i]);
    if (value < 0)
      return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    if ((count += 6) >= 8) {
      count -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  // One or two '=' stand for the two or one bytes of the last group.
  if (padding > 0 && (text.size() - padding) % 4 != 4 - padding)
    return std::nullopt;
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    const auto request = shell::gtk::parse_bridge_request(input);
    if (request && (request->key.find('\n') != std::string::npos ||
                    request->page_url.find('\n') != std::string::npos || request->call_id.empty() ||
                    request->call_id.find_first_not_of("0123456789") != std::string::npos)) {
      fault("a field of the request runs into the next");
    }
    return 0;
  }
  const std::string text = "key\nhttp://localhost:3000/\n1\n\"c\"\nb" + std::string(input);
  const auto request = shell::gtk::parse_bridge_request(text);
  const auto expected = decode_base64(input);
  if (request.ok() != expected.has_value())
    fault(request ? "took base64 that is not standard padded base64" : "refused good base64");
  if (request) {
    const auto* raw = std::get_if<shell::RawBody>(&request->body);
    if (!raw || raw->bytes != *expected)
      fault("the bytes differ from the base64's");
  }
  return 0;
}
