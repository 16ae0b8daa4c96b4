// Decoding a whole FLAC sound: what loading a sound of an environment costs, per frame, for
// the sample depths and channel counts authors use.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "../tests/test_flac.h"
#include "audio/decoders.h"

namespace ambiora {
namespace {

// Ten seconds at 44.1 kHz: a tone a little different in each channel, at full scale for bits.
std::vector<uint8_t> ten_seconds_of_flac(int channels, int bits) {
  constexpr int kRate = 44100, kFrames = 10 * kRate;
  const double full = std::ldexp(1.0, bits - 1) - 1;
  std::vector<int32_t> samples(size_t(kFrames) * size_t(channels));
  for (int i = 0; i < kFrames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double hz = 220.0 * (c + 1);
      samples[size_t(i) * size_t(channels) + size_t(c)] =
          int32_t(0.6 * full * std::sin(2 * std::numbers::pi * hz * i / kRate));
    }
  }
  return testing::flac_bytes(channels, bits, kRate, samples);
}

void BM_DecodeFlac(benchmark::State& state) {
  const int channels = int(state.range(0)), bits = int(state.range(1));
  const std::vector<uint8_t> file = ten_seconds_of_flac(channels, bits);
  if (file.empty()) {
    state.SkipWithError("libFLAC could not make the file");
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    std::optional<Pcm> pcm = decode_sound(file);
    if (!pcm) {
      state.SkipWithError("the file did not decode");
      return;
    }
    frames += pcm->frames();
    benchmark::DoNotOptimize(pcm->samples.data());
  }
  state.SetItemsProcessed(frames);
}
BENCHMARK(BM_DecodeFlac)
    ->ArgNames({"channels", "bits"})
    ->Args({1, 16})
    ->Args({2, 16})
    ->Args({2, 24})
    ->Args({6, 24})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ambiora
