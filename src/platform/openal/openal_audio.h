#pragma once
// The audio output on OpenAL Soft. Every buffer is kept mono so that pan places every sound;
// pan becomes a point on a circle around the listener, with distance attenuation off. Without a
// sound device, or when the device has no source left for a voice, voices play silently and
// still report their state by the clock, so the program runs the same either way.
#include <AL/alc.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/audio_math.h"
#include "platform/platform.h"

namespace ambiora {

class OpenALAudio : public AudioOutput {
 public:
  // Sources asked of the device: both pools (1201 + 91 slots) and a margin.
  static constexpr int kWantedSources = 1201 + 91 + 64;

  explicit OpenALAudio(Clock& clock);
  ~OpenALAudio() override;
  OpenALAudio(const OpenALAudio&) = delete;
  OpenALAudio& operator=(const OpenALAudio&) = delete;

  // Whether a sound device is open (otherwise every voice is silent).
  bool has_device() const { return context_ != nullptr; }
  // How many sources the device granted.
  int source_limit() const { return source_limit_; }

  Buffer create_buffer(const Pcm& pcm, std::string_view name) override;
  void destroy_buffer(Buffer buffer) override;
  Voice create_voice(Buffer buffer) override;
  void destroy_voice(Voice voice) override;
  void play(Voice voice, bool loop) override;
  void pause(Voice voice) override;
  void resume(Voice voice) override;
  void stop(Voice voice) override;
  void set_position_ms(Voice voice, int64_t ms) override;
  void set_pan(Voice voice, int pan) override;
  void set_volume_mb(Voice voice, int millibels) override;
  void set_frequency(Voice voice, int hz) override;
  int frequency(Voice voice) override;
  VoiceState state(Voice voice) override;

 private:
  struct BufferData {
    unsigned id = 0;  // 0 when there is no device
    int rate = 0;
    int64_t duration_ms = 0;
  };
  struct VoiceData {
    Buffer buffer = 0;
    unsigned source = 0;  // 0: silent, timed by the clock
    int rate = 0;
    int frequency = 0;
    int64_t duration_ms = 0;
    bool loop = false;
    TimedVoice timed;
  };

  VoiceData* find(Voice voice);
  unsigned take_source();
  void give_back_source(unsigned source);

  Clock& clock_;
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  int source_limit_ = 0;
  bool sources_exhausted_ = false;
  std::vector<unsigned> spare_sources_;
  std::unordered_map<Buffer, BufferData> buffers_;
  std::unordered_map<Voice, VoiceData> voices_;
  Buffer next_buffer_ = 1;
  Voice next_voice_ = 1;
};

// The output the program uses: OpenAL Soft on the default device, silent without one.
std::unique_ptr<AudioOutput> make_openal_audio(Clock& clock);

}  // namespace ambiora
