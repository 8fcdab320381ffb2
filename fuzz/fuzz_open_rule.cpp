// The shell facility's rule for addresses it may open, read by hand, against the regular
// expression it stands for. Inputs are kept short: the expression's matcher recurses once per
// character, which is why the rule is not matched by it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "shell/app/facility.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 512)
    return 0;
  const std::string address(reinterpret_cast<const char*>(data), size);
  static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  const bool expected = std::regex_search(address, rule);
  if (shell::open_allowed(address) != expected) {
    std::fprintf(stderr, "open_allowed disagrees (expected %d) for: %s\n", expected,
                 address.c_str());
    std::abort();
  }
  return 0;
}
