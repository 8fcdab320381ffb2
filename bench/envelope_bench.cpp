// The window's bridge reading a request that carries a 10 MB image sent as a
// Uint8Array: base64 beside the JSON text. Bytes processed are characters of
// the request.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "shell/bridge/envelope.h"

namespace {

constexpr std::size_t image_size = 10'000'000;

const std::string& request_text() {
  static const std::string text = [] {
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(42);
    std::string base64(image_size / 3 * 4 + 4, 'A');
    for (auto& c : base64)
      c = alphabet[random() % 64];
    base64.replace(base64.size() - 2, 2, "==");
    return "http://localhost:3000/\n1\n\"save_png_with_dialog\"\nm{\"defaultName\":\"qr.png\"}"
           "\n\"bytes\"\n" +
           base64;
  }();
  return text;
}

void bridge_request_with_bytes(benchmark::State& state) {
  const auto& text = request_text();
  for (auto _ : state) {
    auto request = shell::parse_bridge_request(text);
    if (!request)
      state.SkipWithError("the request was refused");
    benchmark::DoNotOptimize(request);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(bridge_request_with_bytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
