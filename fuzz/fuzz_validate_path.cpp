// validate_path against the rule written out plainly: a control byte anywhere refuses the path,
// then "://" anywhere does; everything else passes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/propresenter/validate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  std::string expected;
  // Scans raw unsigned bytes, so those from 0x80 up pass; a `char` could be negative there and
  // compare below 0x20.
  for (std::size_t i = 0; i < size && expected.empty(); ++i) {
    if (data[i] < 0x20 || data[i] == 0x7F)
      expected = "path contains invalid characters";
  }
  for (std::size_t i = 0; i + 3 <= size && expected.empty(); ++i) {
    if (data[i] == ':' && data[i + 1] == '/' && data[i + 2] == '/')
      expected = "path must be a relative path (e.g. v1/status/slide)";
  }
  const auto verdict = propresenter::validate_path(path);
  const std::string actual = verdict ? "" : verdict.error();
  // An empty text stands for acceptance, so a refusal with the wrong message fails too.
  if (actual != expected) {
    std::fprintf(stderr, "validate_path disagrees:\n  got:      %s\n  expected: %s\n",
                 actual.c_str(), expected.c_str());
    std::abort();
  }
  return 0;
}
