#pragma once
// The audio output on OpenAL Soft. A placed voice's pan becomes a point on a circle around the
// listener, with distance attenuation off; with an HRTF set in use, its direction becomes that
// point instead and the HRTF renders it. An unplaced voice goes straight to the two output
// channels, past any HRTF: a stereo sound with its own channels (unpanned), a mono one (or a
// panned stereo one, mixed down) with its pan's gains made into a stereo copy of the sound.
// Volumes above the file's own level are kept up to the device's gain limit. Long sounds play
// from streams that a thread of the output decodes a little ahead of what is heard. Without a
// sound device, or when the device has no source left for a voice, voices play silently and still
// report their state by the clock, so the program runs the same either way.
#include <AL/alc.h>

#include <climits>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/audio_math.h"
#include "platform/platform.h"

namespace ambiora {

class OpenALAudio : public AudioOutput {
 public:
  // Sources asked of the device beyond one per voice the program plays at once.
  static constexpr int kSpareSources = 64;
  // A stream voice keeps this many buffers queued, each this long.
  static constexpr int kStreamBuffers = 4;
  static constexpr int kStreamBufferMs = 100;

  // The default sound device, asked for a source for each of voices sounds played at once.
  OpenALAudio(Clock& clock, int voices);
  // An output that mixes only when render() asks, into memory (ALC_SOFT_loopback): stereo float
  // frames at rate, no HRTF until one is asked for. Streams are refilled by render() itself, so
  // what comes out does not depend on timing. nullptr when the library cannot render that way.
  static std::unique_ptr<OpenALAudio> loopback(Clock& clock, int rate, int voices);
  ~OpenALAudio() override;
  OpenALAudio(const OpenALAudio&) = delete;
  OpenALAudio& operator=(const OpenALAudio&) = delete;

  // Whether a sound device is open (otherwise every voice is silent).
  bool has_device() const { return context_ != nullptr; }
  // How many sources the device granted.
  int source_limit() const { return source_limit_; }
  // The highest gain a voice can be given (1.0 when the library cannot go above the file).
  float gain_limit() const { return gain_limit_; }
  // Whether unplaced stereo sounds keep their two channels (otherwise all is mixed to mono).
  bool keeps_stereo() const { return spatialize_; }
  // Whether unplaced voices go past the HRTF straight to the two output channels.
  bool unplaced_direct() const { return twins_; }
  // Loopback only: mixes the next frames (two floats each, left then right) into out.
  void render(float* out, int frames);

  Buffer create_buffer(const Pcm& pcm, std::string_view name) override;
  void destroy_buffer(Buffer buffer) override;
  Voice create_voice(Buffer buffer) override;
  Voice create_stream_voice(std::unique_ptr<PcmStream> stream, std::string_view name) override;
  void destroy_voice(Voice voice) override;
  void play(Voice voice, bool loop) override;
  void pause(Voice voice) override;
  void resume(Voice voice) override;
  void stop(Voice voice) override;
  void set_position_ms(Voice voice, int64_t ms) override;
  void set_placed(Voice voice, bool placed) override;
  void set_pan(Voice voice, int pan) override;
  void set_volume_mb(Voice voice, int millibels) override;
  void set_frequency(Voice voice, int hz) override;
  int frequency(Voice voice) override;
  VoiceState state(Voice voice) override;
  std::vector<std::string> hrtf_sets() override;
  std::string use_hrtf(std::string_view set) override;
  void set_direction(Voice voice, SoundDirection direction) override;

  struct Stream;  // a stream voice's queue, shared with the thread that fills it

 private:
  // A stereo copy of a buffer with an unplaced pan's gains in its samples.
  struct Twin {
    unsigned id = 0;
    int users = 0;
  };
  struct BufferData {
    unsigned id = 0;  // 0 when there is no device
    int rate = 0;
    int channels = 1;
    int64_t frames = 0;
    int64_t duration_ms = 0;
    std::map<int, Twin> twins;  // by pan
  };
  static constexpr int kNoTwin = INT_MIN;
  struct VoiceData {
    Buffer buffer = 0;
    unsigned source = 0;  // 0: silent, timed by the clock
    int rate = 0;
    int frequency = 0;
    int channels = 1;
    int64_t duration_ms = 0;
    bool loop = false;
    bool placed = false;
    int pan = 0;
    SoundDirection direction;
    unsigned attached = 0;           // the library buffer on the source (its own, or a twin)
    int twin_pan = kNoTwin;          // the twin attached, by its pan
    std::shared_ptr<Stream> stream;  // set for a stream voice with a source
    TimedVoice timed;
  };

  OpenALAudio(Clock& clock, int voices, ALCdevice* device, bool loopback, std::vector<int> format);
  VoiceData* find(Voice voice);
  Voice add_voice(VoiceData voice);
  unsigned take_source();
  void give_back_source(unsigned source);
  void reset_source(unsigned source);
  // Whether the voice goes straight to the output channels (unplaced), else where it is heard.
  void apply_layout(VoiceData& v);
  // Puts on the voice's source the buffer its layout needs (its own or a twin), going on from
  // where it was.
  void attach(VoiceData& v);
  unsigned acquire_twin(BufferData& buffer, int pan);
  void release_twin(BufferData& buffer, int pan);
  // The attributes a context or a reset of the device asks for, with or without an HRTF.
  std::vector<int> device_attributes(int hrtf_index) const;
  void close_stream(Stream& stream);
  // Refills every stream voice's queue (the stream thread, or render() on a loopback device).
  void service_streams();
  void stream_thread();

  Clock& clock_;
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  bool loopback_ = false;
  std::vector<int> format_;  // a loopback device's render format
  int wanted_sources_ = 0;
  std::string hrtf_;    // the HRTF set in use, "" for the pan
  bool twins_ = false;  // unplaced voices play straight to the output channels
  // AL_SOFT_map_buffer: a buffer kept readable, so that its twins can be made of it.
  void* buffer_storage_ = nullptr;
  void* map_buffer_ = nullptr;
  void* unmap_buffer_ = nullptr;
  int source_limit_ = 0;
  float gain_limit_ = 1.0f;
  bool spatialize_ = false;       // AL_SOFT_source_spatialize
  bool direct_channels_ = false;  // AL_SOFT_direct_channels
  bool sources_exhausted_ = false;
  std::vector<unsigned> spare_sources_;
  std::unordered_map<Buffer, BufferData> buffers_;
  std::unordered_map<Voice, VoiceData> voices_;
  Buffer next_buffer_ = 1;
  Voice next_voice_ = 1;

  // The stream voices, for the thread that fills them.
  std::mutex streams_mutex_;
  std::condition_variable streams_wake_;
  std::vector<std::shared_ptr<Stream>> streams_;
  bool quit_ = false;
  std::thread stream_thread_;
};

// The output the program uses: OpenAL Soft on the default device, silent without one, with a
// source for each of voices sounds played at once.
std::unique_ptr<AudioOutput> make_openal_audio(Clock& clock, int voices);

}  // namespace ambiora
