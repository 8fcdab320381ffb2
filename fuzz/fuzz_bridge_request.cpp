// The window's bridge reads every call as one string that the page writes itself. Any string must
// be read or refused without harm; a request that is read keeps its fields apart; and the base64
// that carries bytes is decoded exactly as a plain reading of standard padded base64 would.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "shell/bridge/envelope.h"
#include "shell/commands/base64.h"
#include "tools/bridge/base64.h"

using fuzz::fault;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    const auto request = shell::parse_bridge_request(input);
    if (request && (request->caller.find('\n') != std::string::npos || request->call_id.empty() ||
                    request->call_id.find_first_not_of("0123456789") != std::string::npos)) {
      fault("a field of the request runs into the next");
    }
    return 0;
  }
  // The bridge harness reads base64 the plain way, a group of four at a time.
  const auto decoded = shell::decode_base64(input);
  const auto expected = bridge::decode_base64(input);
  if (decoded.has_value() != expected.has_value())
    fault(decoded ? "took base64 that is not standard padded base64" : "refused good base64");
  if (decoded && *decoded != *expected)
    fault("the bytes differ from the base64's");
  return 0;
}
