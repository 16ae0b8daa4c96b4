// Moving the listener re-positions every live sound of a pool: the cost of one step of the
// player when a full environment (1201 looping, positioned sounds) plays.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_pool.h"
#include "discarding_audio.h"
#include "package/package.h"
#include "platform/headless/headless_platform.h"
#ifdef AMBIORA_HAVE_BACKENDS
#include "platform/openal/openal_audio.h"
#endif

namespace ambiora {
namespace {

// A second of a 440 Hz tone as a small WAV file, written once to the temporary folder.
std::string tone_file() {
  static const std::string path = [] {
    std::string file = (std::filesystem::temp_directory_path() / "ambiora_bench_tone.wav").string();
    const int rate = 22050, frames = rate;
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    put(36 + frames * 2, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(frames * 2, 4);
    for (int i = 0; i < frames; ++i)
      put(uint16_t(int16_t(8000 * std::sin(2 * std::numbers::pi * 440 * i / rate))), 2);
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f) {
      std::fwrite(out.data(), 1, out.size(), f);
      std::fclose(f);
    }
    return file;
  }();
  return path;
}

// Pool 0 full of 1201 looping sounds spread over a 40 x 30 map; the number started.
int fill_pool(SoundPools& pools) {
  pools.create(0, kEnvironmentPoolSetup);
  std::string file = tone_file();
  int started = 0;
  for (int i = 0; i <= 1200; ++i)
    started += pools.play_3d(0, {.file = file, .loop = true},
                             {.listener = {0, 0, 0},
                              .source = {i % 40, i / 40, i % 3},
                              .area = {.left = i % 2, .front = i % 2}}) >= 0;
  return started;
}

// The first HRTF set the output can use ("" when none), left in use.
std::string first_hrtf(SoundPools& pools, AudioOutput& audio) {
  for (const std::string& set : audio.hrtf_sets())
    if (pools.use_hrtf(set) == set) return set;
  return {};
}

// Fills pool 0 with 1201 looping sounds, then walks the listener around the map, turning as it
// goes. With hrtf, placed sounds are heard through the output's first HRTF set.
// after_step runs after every step (the headless output uses it to empty its call log, which
// would otherwise grow by three records per sound and step).
void listen_over_full_pool(benchmark::State& state, AudioOutput& audio,
                           const std::function<void()>& after_step = {}, bool hrtf = false) {
  SoundPools pools(audio, PackageKey{});
  const int started = fill_pool(pools);
  if (hrtf && first_hrtf(pools, audio).empty()) {
    state.SkipWithError("no HRTF set (libopenal-data)");
    return;
  }
  int64_t step = 0;
  for (auto _ : state) {
    ++step;
    pools.listen(0, step % 40, (step / 40) % 30, 1, double(step % 8) * std::numbers::pi / 4);
    if (after_step) after_step();
  }
  state.counters["sounds"] = started;
  state.counters["highest"] = pools.highest(0);
  pools.clear(0);
}

// A pool whose slots all hold loops, as an environment with 1,201 looping sounds leaves pool 0:
// every further sound of the load asks for a slot and is refused.
void BM_PoolPlayFullPool(benchmark::State& state) {
  DiscardingAudio audio;
  SoundPools pools(audio, PackageKey{});
  pools.create(0, kEnvironmentPoolSetup);
  const std::string file = tone_file();
  for (int i = 0; i <= 1200; ++i)
    pools.play_3d(0, {.file = file, .loop = true}, {.source = {i % 40, i / 40, 0}});
  int refused = 0;
  for (auto _ : state)
    refused += pools.play_3d(0, {.file = file, .loop = true}, {.source = {3, 4, 0}}) < 0;
  if (refused != int(state.iterations())) state.SkipWithError("a full pool gave a slot");
  pools.clear(0);
}
BENCHMARK(BM_PoolPlayFullPool);

// The same pool with its last slot free: every sound finds it, and is stopped again.
void BM_PoolPlayLastFreeSlot(benchmark::State& state) {
  DiscardingAudio audio;
  SoundPools pools(audio, PackageKey{});
  pools.create(0, kEnvironmentPoolSetup);
  const std::string file = tone_file();
  for (int i = 0; i < 1200; ++i)
    pools.play_3d(0, {.file = file, .loop = true}, {.source = {i % 40, i / 40, 0}});
  for (auto _ : state) {
    const int slot = pools.play(0, {.file = file});
    if (slot != 1200) {
      state.SkipWithError("the last slot was not found");
      break;
    }
    pools.stop(0, slot);
  }
  pools.clear(0);
}
BENCHMARK(BM_PoolPlayLastFreeSlot);

void BM_PoolListenHeadless(benchmark::State& state) {
  VirtualClock clock;
  HeadlessAudio audio(clock);
  listen_over_full_pool(state, audio, [&] { audio.calls.clear(); });
}
BENCHMARK(BM_PoolListenHeadless)->Unit(benchmark::kMicrosecond);

void BM_PoolListenPoolOnly(benchmark::State& state) {
  DiscardingAudio audio;
  listen_over_full_pool(state, audio);
}
BENCHMARK(BM_PoolListenPoolOnly)->Unit(benchmark::kMicrosecond);

#ifdef AMBIORA_HAVE_BACKENDS
class SteadyClock : public Clock {
 public:
  int64_t now_ms() override { return 0; }
};

// Argument: 0 by pan, 1 through an HRTF (every step then also sends each sound's direction).
void BM_PoolListenOpenAL(benchmark::State& state) {
  // The null device mixes without a sound card; a real device is used when the caller sets
  // ALSOFT_DRIVERS otherwise.
  setenv("ALSOFT_DRIVERS", "null", 0);
  SteadyClock clock;
  OpenALAudio audio(clock, kPoolVoices);
  state.counters["device"] = audio.has_device();
  state.counters["sources"] = audio.source_limit();
  listen_over_full_pool(state, audio, {}, state.range(0) == 1);
}
BENCHMARK(BM_PoolListenOpenAL)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The mixer thread's work for 1201 playing placed sounds on the null device (it mixes in real
// time, as for a sound card): the process's CPU time while the benchmark's own thread sleeps a
// second, reported as the time of each iteration. Argument: 0 by pan, 1 through an HRTF.
void BM_MixerCpuFullPool(benchmark::State& state) {
  setenv("ALSOFT_DRIVERS", "null", 0);
  SteadyClock clock;
  OpenALAudio audio(clock, kPoolVoices);
  if (!audio.has_device()) {
    state.SkipWithError("OpenAL opens no device");
    return;
  }
  SoundPools pools(audio, PackageKey{});
  state.counters["sounds"] = fill_pool(pools);
  if (state.range(0) == 1 && first_hrtf(pools, audio).empty()) {
    state.SkipWithError("no HRTF set (libopenal-data)");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // settled
  for (auto _ : state) {
    const double before = process_cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.SetIterationTime(process_cpu_seconds() - before);
  }
  pools.clear(0);
}
BENCHMARK(BM_MixerCpuFullPool)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
}  // namespace ambiora
