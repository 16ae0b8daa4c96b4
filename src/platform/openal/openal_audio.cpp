#include "platform/openal/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

namespace ambiora {

namespace {

// OpenAL Soft refuses negative pitch and mixes at most 255 times faster; the pool never asks
// for less than 1 % of a sound's own rate.
constexpr float kMinPitch = 0.001f;
constexpr float kMaxPitch = 255.0f;
// How often the stream thread looks at the queues when nothing wakes it.
constexpr auto kStreamPoll = std::chrono::milliseconds(10);
// The most a loopback render mixes between two refills of the stream queues.
constexpr int kRenderStepMs = 50;

ALenum pcm_format(int channels) {
  return channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

}  // namespace

// A stream voice: its source, the buffers that take turns in the source's queue, and what the
// main thread asked for. Everything but the decoder is guarded by the mutex; the decoder and
// the `served`/`dry` bookkeeping belong to whoever refills the queue.
struct OpenALAudio::Stream {
  std::mutex mutex;
  std::unique_ptr<PcmStream> decoder;
  ALuint source = 0;
  std::vector<ALuint> buffers;
  std::vector<ALuint> free;  // buffers not in the queue
  int channels = 1;          // as queued (a stereo stream is mixed down when it must be)
  int rate = 0;
  size_t buffer_frames = 0;
  // Asked by the main thread.
  bool playing = false;  // play() until stop() or the end of a one-shot
  bool paused = false;
  bool loop = false;
  bool closed = false;
  uint64_t generation = 0;  // a new start or position: the queue starts over at start_ms
  int64_t start_ms = 0;
  // Found by the refill.
  uint64_t served = UINT64_MAX;  // the generation the queue holds
  bool ended = false;            // a one-shot played out
  bool dry = false;              // the decoder has nothing more
};

OpenALAudio::OpenALAudio(Clock& clock, int voices)
    : OpenALAudio(clock, voices, alcOpenDevice(nullptr), {}) {}

std::unique_ptr<OpenALAudio> OpenALAudio::loopback(Clock& clock, int rate, int voices) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
  auto open_loopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto format_supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  if (!open_loopback || !format_supported) return nullptr;
  ALCdevice* device = open_loopback(nullptr);
  if (!device) return nullptr;
  if (!format_supported(device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    alcCloseDevice(device);
    return nullptr;
  }
  std::vector<int> attributes = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 rate,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE};
  std::unique_ptr<OpenALAudio> audio(new OpenALAudio(clock, voices, device, attributes));
  if (!audio->has_device()) return nullptr;
  return audio;
}

OpenALAudio::OpenALAudio(Clock& clock, int voices, ALCdevice* device,
                         const std::vector<int>& attributes)
    : clock_(clock), device_(device), loopback_(!attributes.empty()) {
  if (!device_) return;
  std::vector<ALCint> all(attributes.begin(), attributes.end());
  const ALCint wanted = std::max(voices, 0) + kSpareSources;
  all.insert(all.end(), {ALC_MONO_SOURCES, wanted, ALC_STEREO_SOURCES, 16, 0});
  context_ = alcCreateContext(device_, all.data());
  if (!context_ || !alcMakeContextCurrent(context_)) {
    if (context_) alcDestroyContext(context_);
    context_ = nullptr;
    alcCloseDevice(device_);
    device_ = nullptr;
    return;
  }
  // Sounds are placed by pan alone; distance never changes their level.
  alDistanceModel(AL_NONE);
  ALCint mono = 0;
  alcGetIntegerv(device_, ALC_MONO_SOURCES, 1, &mono);
  source_limit_ = mono;
  // A source's gain stops at AL_MAX_GAIN (1.0 unless raised); the context says how far it may
  // be raised.
  if (alIsExtensionPresent("AL_SOFT_gain_clamp_ex")) {
    float limit = alGetFloat(AL_GAIN_LIMIT_SOFT);
    if (std::isfinite(limit) && limit > 1.0f) gain_limit_ = limit;
  }
  spatialize_ = alIsExtensionPresent("AL_SOFT_source_spatialize");
  direct_channels_ = alIsExtensionPresent("AL_SOFT_direct_channels");
  if (!loopback_) stream_thread_ = std::thread([this] { stream_thread(); });
}

OpenALAudio::~OpenALAudio() {
  if (stream_thread_.joinable()) {
    {
      std::lock_guard lock(streams_mutex_);
      quit_ = true;
    }
    streams_wake_.notify_all();
    stream_thread_.join();
  }
  if (!context_) return;
  for (auto& [id, voice] : voices_) {
    if (voice.stream) close_stream(*voice.stream);
    if (voice.source) {
      alSourceStop(voice.source);
      alDeleteSources(1, &voice.source);
    }
  }
  if (!spare_sources_.empty())
    alDeleteSources(ALsizei(spare_sources_.size()), spare_sources_.data());
  for (auto& [id, buffer] : buffers_)
    if (buffer.id) alDeleteBuffers(1, &buffer.id);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context_);
  alcCloseDevice(device_);
}

void OpenALAudio::render(float* out, int frames) {
  if (!loopback_ || !device_) return;
  static auto render_samples =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  ALCint rate = 0;
  alcGetIntegerv(device_, ALC_FREQUENCY, 1, &rate);
  const int step = std::max(1, rate * kRenderStepMs / 1000);
  while (frames > 0) {
    int n = std::min(frames, step);
    service_streams();
    render_samples(device_, out, n);
    out += size_t(n) * 2;
    frames -= n;
  }
}

void OpenALAudio::reset_source(unsigned source) {
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, -1.0f);
  alSourcef(source, AL_MAX_GAIN, gain_limit_);
  alSourcef(source, AL_GAIN, 1.0f);
  alSourcef(source, AL_PITCH, 1.0f);
  alSourcei(source, AL_LOOPING, AL_FALSE);
  if (spatialize_) alSourcei(source, AL_SOURCE_SPATIALIZE_SOFT, AL_AUTO_SOFT);
  if (direct_channels_) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_FALSE);
}

AudioOutput::Buffer OpenALAudio::create_buffer(const Pcm& pcm, std::string_view name) {
  if (pcm.rate <= 0 || pcm.channels < 1 || pcm.channels > 2 || pcm.frames() < 1) return 0;
  BufferData data;
  data.rate = pcm.rate;
  data.channels = pcm.channels;
  data.duration_ms = pcm.duration_ms();
  if (context_) {
    alGetError();
    alGenBuffers(1, &data.id);
    if (alGetError() != AL_NO_ERROR) return 0;
    if (pcm.channels == 2 && !spatialize_) {
      // This library cannot place a stereo source: every sound is kept mono so pan works.
      std::vector<int16_t> mono = mono_samples(pcm);
      data.channels = 1;
      alBufferData(data.id, AL_FORMAT_MONO16, mono.data(), ALsizei(mono.size() * sizeof(int16_t)),
                   pcm.rate);
    } else {
      alBufferData(data.id, pcm_format(pcm.channels), pcm.samples.data(),
                   ALsizei(pcm.samples.size() * sizeof(int16_t)), pcm.rate);
    }
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &data.id);
      return 0;
    }
  }
  Buffer id = next_buffer_++;
  buffers_[id] = data;
  return id;
}

void OpenALAudio::destroy_buffer(Buffer buffer) {
  auto it = buffers_.find(buffer);
  if (it == buffers_.end()) return;
  // A voice still on this buffer goes silent rather than keep a deleted buffer.
  for (auto& [id, voice] : voices_) {
    if (voice.buffer == buffer && voice.source) {
      give_back_source(voice.source);
      voice.source = 0;
    }
  }
  if (it->second.id) alDeleteBuffers(1, &it->second.id);
  buffers_.erase(it);
}

unsigned OpenALAudio::take_source() {
  if (!context_) return 0;
  if (!spare_sources_.empty()) {
    ALuint source = spare_sources_.back();
    spare_sources_.pop_back();
    return source;
  }
  if (sources_exhausted_) return 0;
  ALuint source = 0;
  alGetError();
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) {
    sources_exhausted_ = true;  // further voices play silently until sources come back
    return 0;
  }
  return source;
}

void OpenALAudio::give_back_source(unsigned source) {
  reset_source(source);
  spare_sources_.push_back(source);
}

AudioOutput::Voice OpenALAudio::add_voice(VoiceData voice) {
  Voice id = next_voice_++;
  if (next_voice_ == 0) next_voice_ = 1;
  voices_[id] = std::move(voice);
  return id;
}

AudioOutput::Voice OpenALAudio::create_voice(Buffer buffer) {
  auto b = buffers_.find(buffer);
  if (b == buffers_.end()) return 0;
  VoiceData voice;
  voice.buffer = buffer;
  voice.rate = b->second.rate;
  voice.frequency = b->second.rate;
  voice.channels = b->second.channels;
  voice.duration_ms = b->second.duration_ms;
  voice.timed = TimedVoice(b->second.rate, b->second.duration_ms);
  voice.source = take_source();
  if (voice.source) {
    reset_source(voice.source);
    alSourcei(voice.source, AL_BUFFER, ALint(b->second.id));
    apply_layout(voice);
  }
  return add_voice(std::move(voice));
}

AudioOutput::Voice OpenALAudio::create_stream_voice(std::unique_ptr<PcmStream> decoder,
                                                    std::string_view name) {
  if (!decoder || decoder->rate() <= 0 || decoder->channels() < 1 || decoder->channels() > 2)
    return 0;
  VoiceData voice;
  voice.rate = voice.frequency = decoder->rate();
  voice.channels = decoder->channels() == 2 && spatialize_ ? 2 : 1;
  voice.duration_ms = std::max<int64_t>(decoder->length_ms(), 0);
  voice.timed = TimedVoice(voice.rate, voice.duration_ms);
  voice.source = take_source();
  if (voice.source) {
    auto stream = std::make_shared<Stream>();
    stream->buffers.resize(kStreamBuffers);
    alGetError();
    alGenBuffers(kStreamBuffers, stream->buffers.data());
    if (alGetError() != AL_NO_ERROR) {
      give_back_source(voice.source);
      return 0;
    }
    reset_source(voice.source);
    stream->decoder = std::move(decoder);
    stream->source = voice.source;
    stream->free = stream->buffers;
    stream->channels = voice.channels;
    stream->rate = voice.rate;
    stream->buffer_frames = size_t(std::clamp(voice.rate * kStreamBufferMs / 1000, 256, 1 << 16));
    voice.stream = stream;
    apply_layout(voice);
    {
      std::lock_guard lock(streams_mutex_);
      streams_.push_back(std::move(stream));
    }
    streams_wake_.notify_all();
  }
  return add_voice(std::move(voice));
}

void OpenALAudio::close_stream(Stream& stream) {
  {
    std::lock_guard lock(streams_mutex_);
    std::erase_if(streams_, [&](const std::shared_ptr<Stream>& s) { return s.get() == &stream; });
  }
  std::lock_guard lock(stream.mutex);
  stream.closed = true;
  alSourceStop(stream.source);
  alSourcei(stream.source, AL_BUFFER, 0);
  alDeleteBuffers(ALsizei(stream.buffers.size()), stream.buffers.data());
  stream.buffers.clear();
  stream.free.clear();
}

void OpenALAudio::destroy_voice(Voice voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  if (it->second.stream) close_stream(*it->second.stream);
  if (it->second.source) give_back_source(it->second.source);
  voices_.erase(it);
}

OpenALAudio::VoiceData* OpenALAudio::find(Voice voice) {
  auto it = voices_.find(voice);
  return it == voices_.end() ? nullptr : &it->second;
}

void OpenALAudio::apply_layout(const VoiceData& v) {
  if (!v.source || v.channels != 2) return;
  // A stereo source is placed only when spatialized (its channels then come from one point);
  // unplaced, its channels go straight to the output's left and right.
  bool one_point = v.placed || v.pan != 0;
  alSourcei(v.source, AL_SOURCE_SPATIALIZE_SOFT, one_point ? AL_TRUE : AL_FALSE);
  if (direct_channels_)
    alSourcei(v.source, AL_DIRECT_CHANNELS_SOFT, one_point ? AL_FALSE : AL_TRUE);
}

void OpenALAudio::play(Voice voice, bool loop) {
  VoiceData* v = find(voice);
  if (!v) return;
  v->loop = loop;
  v->timed.play(clock_.now_ms(), loop);
  if (!v->source) return;
  if (v->stream) {
    Stream& s = *v->stream;
    {
      std::lock_guard lock(s.mutex);
      alSourceStop(s.source);  // what played before stops now; the refill starts it again
      s.loop = loop;
      s.playing = true;
      s.paused = false;
      s.ended = false;
      s.start_ms = 0;
      ++s.generation;
    }
    streams_wake_.notify_all();
    return;
  }
  alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourceRewind(v->source);
  alSourcePlay(v->source);
}

void OpenALAudio::pause(Voice voice) {
  VoiceData* v = find(voice);
  if (!v) return;
  v->timed.pause(clock_.now_ms());
  if (!v->source) return;
  if (v->stream) {
    Stream& s = *v->stream;
    std::lock_guard lock(s.mutex);
    if (!s.playing || s.ended) return;
    s.paused = true;
    alSourcePause(s.source);
    return;
  }
  alSourcePause(v->source);
}

void OpenALAudio::resume(Voice voice) {
  VoiceData* v = find(voice);
  if (!v) return;
  v->timed.resume(clock_.now_ms());
  if (!v->source) return;
  if (v->stream) {
    Stream& s = *v->stream;
    {
      std::lock_guard lock(s.mutex);
      // A stopped or finished stream starts over, as a stopped source would.
      if (!s.playing || s.ended) {
        s.playing = true;
        s.ended = false;
        s.start_ms = 0;
        ++s.generation;
      }
      s.paused = false;
      ALint state = AL_STOPPED;
      alGetSourcei(s.source, AL_SOURCE_STATE, &state);
      // A queue that is still the one asked for goes on; otherwise the refill starts it.
      if (state == AL_PAUSED && s.served == s.generation) alSourcePlay(s.source);
    }
    streams_wake_.notify_all();
    return;
  }
  ALint state = AL_STOPPED;
  alGetSourcei(v->source, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) alSourcePlay(v->source);
}

void OpenALAudio::stop(Voice voice) {
  VoiceData* v = find(voice);
  if (!v) return;
  v->timed.stop();
  if (!v->source) return;
  if (v->stream) {
    Stream& s = *v->stream;
    std::lock_guard lock(s.mutex);
    s.playing = false;
    s.paused = false;
    alSourceStop(s.source);
    return;
  }
  alSourceStop(v->source);
}

void OpenALAudio::set_position_ms(Voice voice, int64_t ms) {
  VoiceData* v = find(voice);
  if (!v) return;
  ms = std::max<int64_t>(ms, 0);
  if (v->duration_ms > 0 && ms >= v->duration_ms) {
    if (!v->loop) {
      // Past the end of a one-shot: nothing is left to play.
      stop(voice);
      return;
    }
    ms %= v->duration_ms;
  }
  v->timed.set_position_ms(clock_.now_ms(), ms);
  if (!v->source) return;
  if (v->stream) {
    Stream& s = *v->stream;
    {
      std::lock_guard lock(s.mutex);
      s.start_ms = ms;
      ++s.generation;
      if (s.playing && !s.paused) alSourceStop(s.source);  // the refill goes on from ms
    }
    streams_wake_.notify_all();
    return;
  }
  alSourcef(v->source, AL_SEC_OFFSET, float(double(ms) / 1000.0));
}

void OpenALAudio::set_placed(Voice voice, bool placed) {
  VoiceData* v = find(voice);
  if (!v) return;
  v->placed = placed;
  apply_layout(*v);
}

void OpenALAudio::set_pan(Voice voice, int pan) {
  VoiceData* v = find(voice);
  if (!v) return;
  v->pan = pan;
  if (!v->source) return;
  PanPoint p = pan_to_point(pan);
  alSource3f(v->source, AL_POSITION, p.x, 0.0f, p.z);
  apply_layout(*v);
}

void OpenALAudio::set_volume_mb(Voice voice, int millibels) {
  VoiceData* v = find(voice);
  if (!v || !v->source) return;
  alSourcef(v->source, AL_GAIN, std::min(millibels_to_gain(millibels), gain_limit_));
}

void OpenALAudio::set_frequency(Voice voice, int hz) {
  VoiceData* v = find(voice);
  if (!v) return;
  float pitch = frequency_to_pitch(hz, v->rate, kMinPitch, kMaxPitch);
  v->frequency = int(std::lround(double(pitch) * v->rate));
  v->timed.set_frequency(clock_.now_ms(), v->frequency);
  if (v->source) alSourcef(v->source, AL_PITCH, pitch);
}

int OpenALAudio::frequency(Voice voice) {
  VoiceData* v = find(voice);
  return v ? v->frequency : 0;
}

VoiceState OpenALAudio::state(Voice voice) {
  VoiceData* v = find(voice);
  if (!v) return VoiceState::Stopped;
  if (!v->source) return v->timed.state(clock_.now_ms());
  if (v->stream) {
    Stream& s = *v->stream;
    std::lock_guard lock(s.mutex);
    if (!s.playing || s.ended) return VoiceState::Stopped;
    // Between two refills a stream may be waiting for data; it still counts as playing.
    return s.paused ? VoiceState::Paused : VoiceState::Playing;
  }
  ALint state = AL_STOPPED;
  alGetSourcei(v->source, AL_SOURCE_STATE, &state);
  switch (state) {
    case AL_PLAYING:
      return VoiceState::Playing;
    case AL_PAUSED:
      return VoiceState::Paused;
    default:
      return VoiceState::Stopped;
  }
}

// --- streams ---

namespace {

// Refills one stream voice's queue. The decoder runs without the lock, so the main thread never
// waits for decoding, only for a few calls to the library.
void refill(OpenALAudio::Stream& s) {
  std::unique_lock lock(s.mutex);
  if (s.closed || !s.playing || s.paused || s.ended) return;
  const uint64_t generation = s.generation;
  const bool restart = s.served != generation;
  const int64_t start_ms = s.start_ms;
  const bool loop = s.loop;
  // A stopped source counts every queued buffer as processed; a rewound one starts afresh.
  if (restart) {
    alSourceRewind(s.source);
    alSourcei(s.source, AL_BUFFER, 0);
    s.free = s.buffers;
    s.served = generation;
  } else {
    ALint state = AL_STOPPED, processed = 0;
    alGetSourcei(s.source, AL_SOURCE_STATE, &state);
    alGetSourcei(s.source, AL_BUFFERS_PROCESSED, &processed);
    if (processed > 0) {
      std::vector<ALuint> done(size_t(processed), 0);
      alSourceUnqueueBuffers(s.source, processed, done.data());
      s.free.insert(s.free.end(), done.begin(), done.end());
    }
    if (state == AL_STOPPED) alSourceRewind(s.source);  // it ran dry: all was played
  }
  const size_t wanted = s.free.size();
  lock.unlock();

  if (restart) s.dry = !s.decoder->seek_ms(start_ms);
  const size_t decoder_channels = size_t(s.decoder->channels());
  std::vector<std::vector<int16_t>> chunks;
  bool rewound_empty = false;
  while (chunks.size() < wanted && !s.dry) {
    std::vector<int16_t> chunk(s.buffer_frames * decoder_channels);
    size_t got = s.decoder->read(chunk.data(), s.buffer_frames);
    if (got == 0) {
      // A loop starts over; a sound with nothing in it (or that cannot start over) ends.
      if (!loop || rewound_empty || !s.decoder->seek_ms(0)) s.dry = true;
      rewound_empty = true;
      continue;
    }
    rewound_empty = false;
    chunk.resize(got * decoder_channels);
    if (decoder_channels == 2 && s.channels == 1) {
      Pcm stereo{2, s.rate, std::move(chunk)};
      chunk = mono_samples(stereo);
    }
    chunks.push_back(std::move(chunk));
  }

  lock.lock();
  // A newer start or position has come in meanwhile: its own refill starts over.
  if (s.closed || s.generation != generation || !s.playing) return;
  for (const std::vector<int16_t>& chunk : chunks) {
    ALuint buffer = s.free.back();
    s.free.pop_back();
    alBufferData(buffer, pcm_format(s.channels), chunk.data(),
                 ALsizei(chunk.size() * sizeof(int16_t)), s.rate);
    alSourceQueueBuffers(s.source, 1, &buffer);
  }
  ALint state = AL_STOPPED, queued = 0;
  alGetSourcei(s.source, AL_SOURCE_STATE, &state);
  alGetSourcei(s.source, AL_BUFFERS_QUEUED, &queued);
  if (s.paused || state == AL_PLAYING) return;
  if (queued > 0) {
    alSourcePlay(s.source);  // the first start, or going on after running dry
  } else if (s.dry) {
    s.ended = true;  // a one-shot played out
  }
}

}  // namespace

void OpenALAudio::service_streams() {
  std::vector<std::shared_ptr<Stream>> streams;
  {
    std::lock_guard lock(streams_mutex_);
    streams = streams_;
  }
  for (const std::shared_ptr<Stream>& s : streams) refill(*s);
}

void OpenALAudio::stream_thread() {
  std::unique_lock lock(streams_mutex_);
  while (!quit_) {
    if (streams_.empty()) {
      streams_wake_.wait(lock);  // until a stream voice is made, or the output closes
      continue;
    }
    lock.unlock();
    service_streams();
    lock.lock();
    streams_wake_.wait_for(lock, kStreamPoll);
  }
}

std::unique_ptr<AudioOutput> make_openal_audio(Clock& clock, int voices) {
  return std::make_unique<OpenALAudio>(clock, voices);
}

}  // namespace ambiora
