// How fast image bytes get from the page's JSON text into a byte vector: the
// tight loop alone, the argument body, and the command's decoding end to end.
// Bytes processed are characters of JSON text.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "shell/commands/argument_body.h"
#include "shell/commands/arguments.h"

namespace {

constexpr std::size_t image_size = 5'000'000;

// Compressed image data looks like uniformly random bytes.
const std::string& byte_array_text() {
  static const std::string text = [] {
    std::mt19937 random(42);
    std::string text = "[";
    for (std::size_t i = 0; i < image_size; ++i) {
      if (i > 0)
        text += ',';
      text += std::to_string(random() % 256);
    }
    return text + "]";
  }();
  return text;
}

const std::string& save_arguments_text() {
  static const std::string text =
      "{\"defaultName\":\"qr.png\",\"bytes\":" + byte_array_text() + "}";
  return text;
}

void decode_byte_array(benchmark::State& state) {
  const auto& text = byte_array_text();
  for (auto _ : state) {
    auto bytes = shell::decode_byte_array(text);
    if (!bytes || bytes->size() != image_size)
      state.SkipWithError("the array did not decode");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parse_argument_body(benchmark::State& state) {
  const auto& text = save_arguments_text();
  for (auto _ : state) {
    auto body = shell::parse_argument_body(text);
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// What the save command does with its body: the name, then the bytes.
void save_arguments(benchmark::State& state) {
  const shell::Body body = save_arguments_text();
  for (auto _ : state) {
    const shell::Arguments arguments("save_png_with_dialog", body);
    auto name = arguments.string("defaultName");
    auto bytes = arguments.bytes("bytes");
    if (!name || !bytes || bytes->size() != image_size)
      state.SkipWithError("the arguments did not decode");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * save_arguments_text().size()));
}

BENCHMARK(decode_byte_array)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(parse_argument_body)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(save_arguments)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
