#pragma once
// Shared by the benchmarks that measure the sound pool's own work.
#include <benchmark/benchmark.h>

#include "platform/platform.h"

namespace ambiora {

// An output that keeps nothing: what is left is the pool's own work.
class DiscardingAudio : public AudioOutput {
 public:
  Buffer create_buffer(const Pcm& pcm, std::string_view) override {
    rate_ = pcm.rate;
    return 1;
  }
  void destroy_buffer(Buffer) override {}
  Voice create_voice(Buffer) override { return ++voices_; }
  Voice create_stream_voice(std::unique_ptr<PcmStream>, std::string_view) override {
    return ++voices_;
  }
  void destroy_voice(Voice) override {}
  void play(Voice, bool) override {}
  void pause(Voice) override {}
  void resume(Voice) override {}
  void stop(Voice) override {}
  void set_position_ms(Voice, int64_t) override {}
  void set_placed(Voice, bool placed) override { benchmark::DoNotOptimize(placed); }
  void set_pan(Voice, int pan) override { benchmark::DoNotOptimize(pan); }
  void set_volume_mb(Voice, int mb) override { benchmark::DoNotOptimize(mb); }
  void set_frequency(Voice, int hz) override { benchmark::DoNotOptimize(hz); }
  int frequency(Voice) override { return rate_; }
  VoiceState state(Voice) override { return VoiceState::Playing; }

 private:
  int rate_ = 0;
  Voice voices_ = 0;
};

}  // namespace ambiora
