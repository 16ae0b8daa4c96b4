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

// AL_SOFT_map_buffer (still AL_SOFTX_map_buffer in OpenAL Soft 1.19): buffers stored readable.
using BufferStorageFn = void(AL_APIENTRY*)(ALuint, ALenum, const ALvoid*, ALsizei, ALsizei,
                                           unsigned);
using MapBufferFn = void*(AL_APIENTRY*)(ALuint, ALsizei, ALsizei, unsigned);
using UnmapBufferFn = void(AL_APIENTRY*)(ALuint);
constexpr unsigned kMapRead = 0x1, kMapPersistent = 0x4;

int16_t scaled_sample(float sample, float gain) {
  return int16_t(std::clamp(std::lround(sample * gain), -32768L, 32767L));
}

// Frames (of channels samples each) as a stereo frame each with the gains of an unplaced pan; a
// stereo sound is mixed down first.
void bake_stereo(const int16_t* in, size_t frames, int channels, StereoGains gains, int16_t* out) {
  for (size_t i = 0; i < frames; ++i) {
    const float sample =
        channels == 2 ? (float(in[2 * i]) + float(in[2 * i + 1])) * 0.5f : float(in[i]);
    out[2 * i] = scaled_sample(sample, gains.left);
    out[2 * i + 1] = scaled_sample(sample, gains.right);
  }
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
  int channels = 1;          // as decoded for the queue (stereo mixed down when it must be)
  int rate = 0;
  // Unplaced, the queue holds stereo with the pan's gains in the samples; the gains follow the
  // pan from the next buffer on, the choice itself is taken at each start.
  bool bake = false;
  StereoGains gains;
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
  bool baking = false;           // the queue holds baked stereo
  bool ended = false;            // a one-shot played out
  bool dry = false;              // the decoder has nothing more
};

OpenALAudio::OpenALAudio(Clock& clock, int voices)
    : OpenALAudio(clock, voices, alcOpenDevice(nullptr), false, {}) {}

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
  std::vector<int> format = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                             ALC_FLOAT_SOFT,           ALC_FREQUENCY,   rate};
  std::unique_ptr<OpenALAudio> audio(
      new OpenALAudio(clock, voices, device, true, std::move(format)));
  if (!audio->has_device()) return nullptr;
  return audio;
}

std::vector<int> OpenALAudio::device_attributes(int hrtf_index) const {
  std::vector<int> all = format_;
  all.insert(all.end(), {ALC_MONO_SOURCES, wanted_sources_, ALC_STEREO_SOURCES, 16});
  // The pan is asked for plainly, so that the library does not choose an HRTF by itself (for
  // headphones, say).
  if (hrtf_index >= 0)
    all.insert(all.end(), {ALC_HRTF_SOFT, ALC_TRUE, ALC_HRTF_ID_SOFT, hrtf_index});
  else
    all.insert(all.end(), {ALC_HRTF_SOFT, ALC_FALSE});
  all.push_back(0);
  return all;
}

OpenALAudio::OpenALAudio(Clock& clock, int voices, ALCdevice* device, bool loopback,
                         std::vector<int> format)
    : clock_(clock),
      device_(device),
      loopback_(loopback),
      format_(std::move(format)),
      wanted_sources_(std::max(voices, 0) + kSpareSources) {
  if (!device_) return;
  const std::vector<ALCint> all = device_attributes(-1);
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
  if (direct_channels_ &&
      (alIsExtensionPresent("AL_SOFT_map_buffer") || alIsExtensionPresent("AL_SOFTX_map_buffer"))) {
    buffer_storage_ = alGetProcAddress("alBufferStorageSOFT");
    map_buffer_ = alGetProcAddress("alMapBufferSOFT");
    unmap_buffer_ = alGetProcAddress("alUnmapBufferSOFT");
    twins_ = buffer_storage_ && map_buffer_ && unmap_buffer_;
  }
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
  for (auto& [id, buffer] : buffers_) {
    for (auto& [pan, twin] : buffer.twins)
      if (twin.id) alDeleteBuffers(1, &twin.id);
    if (buffer.id) alDeleteBuffers(1, &buffer.id);
  }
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
  data.frames = pcm.frames();
  data.duration_ms = pcm.duration_ms();
  if (context_) {
    alGetError();
    alGenBuffers(1, &data.id);
    if (alGetError() != AL_NO_ERROR) return 0;
    // Kept readable where twins are made of it; read only then, while the mixer reads it too.
    auto store = [&](ALenum format, const int16_t* samples, size_t count) {
      const ALsizei bytes = ALsizei(count * sizeof(int16_t));
      if (twins_)
        reinterpret_cast<BufferStorageFn>(buffer_storage_)(data.id, format, samples, bytes,
                                                           pcm.rate, kMapRead | kMapPersistent);
      else
        alBufferData(data.id, format, samples, bytes, pcm.rate);
    };
    if (pcm.channels == 2 && !spatialize_) {
      // This library cannot place a stereo source: every sound is kept mono so pan works.
      std::vector<int16_t> mono = mono_samples(pcm);
      data.channels = 1;
      store(AL_FORMAT_MONO16, mono.data(), mono.size());
    } else {
      store(pcm_format(pcm.channels), pcm.samples.data(), pcm.samples.size());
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
      voice.attached = 0;
      voice.twin_pan = kNoTwin;
    }
  }
  for (auto& [pan, twin] : it->second.twins)
    if (twin.id) alDeleteBuffers(1, &twin.id);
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
  // The buffer goes on the source when the voice first plays, once its layout is known.
  voice.source = take_source();
  if (voice.source) {
    reset_source(voice.source);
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
  VoiceData& v = it->second;
  if (v.stream) close_stream(*v.stream);
  if (v.source) give_back_source(v.source);
  if (v.twin_pan != kNoTwin) {
    auto b = buffers_.find(v.buffer);
    if (b != buffers_.end()) release_twin(b->second, v.twin_pan);
  }
  voices_.erase(it);
}

OpenALAudio::VoiceData* OpenALAudio::find(Voice voice) {
  auto it = voices_.find(voice);
  return it == voices_.end() ? nullptr : &it->second;
}

void OpenALAudio::apply_layout(VoiceData& v) {
  if (!v.source) return;
  const bool stereo_as_is = !v.placed && v.channels == 2 && v.pan == 0;
  bool direct = false;
  if (v.stream) {
    // A stream makes its stereo copy as it decodes.
    const bool bake = direct_channels_ && !v.placed && !stereo_as_is;
    direct = direct_channels_ && !v.placed;
    std::lock_guard lock(v.stream->mutex);
    v.stream->bake = bake;
    v.stream->gains = unplaced_gains(v.pan);
  } else {
    direct = v.twin_pan != kNoTwin || (direct_channels_ && stereo_as_is);
  }
  if (direct_channels_) alSourcei(v.source, AL_DIRECT_CHANNELS_SOFT, direct ? AL_TRUE : AL_FALSE);
  // A stereo sound is heard from one point when placed or panned; unplaced and unpanned, its
  // channels go to the output's left and right.
  if (spatialize_)
    alSourcei(v.source, AL_SOURCE_SPATIALIZE_SOFT, direct || stereo_as_is ? AL_FALSE : AL_TRUE);
  if (direct) return;
  if (v.placed && !hrtf_.empty()) {
    AlPoint p = direction_to_point(v.direction);
    alSource3f(v.source, AL_POSITION, p.x, p.y, p.z);
  } else {
    PanPoint p = pan_to_point(v.pan);
    alSource3f(v.source, AL_POSITION, p.x, 0.0f, p.z);
  }
}

unsigned OpenALAudio::acquire_twin(BufferData& b, int pan) {
  auto it = b.twins.find(pan);
  if (it != b.twins.end()) {
    ++it->second.users;
    return it->second.id;
  }
  if (!b.id || b.frames < 1) return 0;
  const size_t samples = size_t(b.frames) * size_t(b.channels);
  alGetError();
  const auto* data = static_cast<const int16_t*>(reinterpret_cast<MapBufferFn>(map_buffer_)(
      b.id, 0, ALsizei(samples * sizeof(int16_t)), kMapRead | kMapPersistent));
  if (!data || alGetError() != AL_NO_ERROR) return 0;
  std::vector<int16_t> twin(size_t(b.frames) * 2);
  bake_stereo(data, size_t(b.frames), b.channels, unplaced_gains(pan), twin.data());
  reinterpret_cast<UnmapBufferFn>(unmap_buffer_)(b.id);
  ALuint id = 0;
  alGenBuffers(1, &id);
  if (alGetError() != AL_NO_ERROR) return 0;
  alBufferData(id, AL_FORMAT_STEREO16, twin.data(), ALsizei(twin.size() * sizeof(int16_t)), b.rate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &id);
    return 0;
  }
  b.twins[pan] = Twin{id, 1};
  return id;
}

void OpenALAudio::release_twin(BufferData& b, int pan) {
  auto it = b.twins.find(pan);
  if (it == b.twins.end() || --it->second.users > 0) return;
  // The centred twin stays with its buffer: footsteps and menu clicks play unpanned again soon.
  if (pan == 0) return;
  alDeleteBuffers(1, &it->second.id);
  b.twins.erase(it);
}

void OpenALAudio::attach(VoiceData& v) {
  if (!v.source || v.stream) return;
  const bool twin = twins_ && !v.placed && !(v.channels == 2 && v.pan == 0);
  if (v.attached && (twin ? v.twin_pan == v.pan : v.twin_pan == kNoTwin)) return;
  auto b = buffers_.find(v.buffer);
  if (b == buffers_.end()) return;
  unsigned wanted = b->second.id;
  int wanted_twin = kNoTwin;
  if (twin) {
    if (unsigned id = acquire_twin(b->second, v.pan)) {
      wanted = id;
      wanted_twin = v.pan;
    }
  }
  if (v.attached && wanted == v.attached) return;  // no twin could be made: it stays as it is
  // A playing voice goes on from the same frame with the other buffer.
  ALint state = AL_INITIAL, offset = 0;
  if (v.attached) {
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    alGetSourcei(v.source, AL_SAMPLE_OFFSET, &offset);
    alSourceStop(v.source);
  }
  alSourcei(v.source, AL_BUFFER, ALint(wanted));
  if (v.twin_pan != kNoTwin) release_twin(b->second, v.twin_pan);
  v.attached = wanted;
  v.twin_pan = wanted_twin;
  alSourcei(v.source, AL_LOOPING, v.loop ? AL_TRUE : AL_FALSE);
  apply_layout(v);
  if (state == AL_PLAYING || state == AL_PAUSED) {
    alSourcei(v.source, AL_SAMPLE_OFFSET, offset);
    alSourcePlay(v.source);
    if (state == AL_PAUSED) alSourcePause(v.source);
  }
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
  attach(*v);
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
  attach(*v);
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
  attach(*v);
  alSourcef(v->source, AL_SEC_OFFSET, float(double(ms) / 1000.0));
}

void OpenALAudio::set_placed(Voice voice, bool placed) {
  VoiceData* v = find(voice);
  if (!v) return;
  v->placed = placed;
  if (v->attached) attach(*v);
  apply_layout(*v);
}

void OpenALAudio::set_pan(Voice voice, int pan) {
  VoiceData* v = find(voice);
  if (!v) return;
  v->pan = pan;
  if (!v->source) return;
  if (v->placed) {
    // The listener's every step: only the point moves (and not at all under an HRTF).
    if (hrtf_.empty()) {
      PanPoint p = pan_to_point(pan);
      alSource3f(v->source, AL_POSITION, p.x, 0.0f, p.z);
    }
    return;
  }
  if (v->attached) attach(*v);
  apply_layout(*v);
}

void OpenALAudio::set_direction(Voice voice, SoundDirection direction) {
  VoiceData* v = find(voice);
  if (!v) return;
  v->direction = direction;
  if (v->source && v->placed && !hrtf_.empty()) {
    AlPoint p = direction_to_point(direction);
    alSource3f(v->source, AL_POSITION, p.x, p.y, p.z);
  }
}

std::vector<std::string> OpenALAudio::hrtf_sets() {
  std::vector<std::string> sets;
  if (!context_ || !alcIsExtensionPresent(device_, "ALC_SOFT_HRTF")) return sets;
  auto name_of =
      reinterpret_cast<LPALCGETSTRINGISOFT>(alcGetProcAddress(device_, "alcGetStringiSOFT"));
  if (!name_of) return sets;
  ALCint count = 0;
  alcGetIntegerv(device_, ALC_NUM_HRTF_SPECIFIERS_SOFT, 1, &count);
  for (ALCint i = 0; i < count; ++i) {
    const ALCchar* name = name_of(device_, ALC_HRTF_SPECIFIER_SOFT, i);
    sets.emplace_back(name ? name : "");
  }
  return sets;
}

std::string OpenALAudio::use_hrtf(std::string_view set) {
  if (set == hrtf_) return hrtf_;
  if (!context_ || !alcIsExtensionPresent(device_, "ALC_SOFT_HRTF")) return hrtf_ = {};
  auto reset =
      reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(device_, "alcResetDeviceSOFT"));
  if (!reset) return hrtf_ = {};
  const std::vector<std::string> sets = hrtf_sets();
  const auto found = set.empty() ? sets.end() : std::find(sets.begin(), sets.end(), set);
  // The device is opened again with the new rendering; sources, buffers and what plays stay.
  bool in_use = false;
  if (found != sets.end() && reset(device_, device_attributes(int(found - sets.begin())).data())) {
    ALCint enabled = 0;
    alcGetIntegerv(device_, ALC_HRTF_SOFT, 1, &enabled);
    const ALCchar* name = alcGetString(device_, ALC_HRTF_SPECIFIER_SOFT);
    // The library may take another set (one made for another rate) or none (a user setting).
    in_use = enabled && name && set == name;
  }
  if (!in_use) reset(device_, device_attributes(-1).data());
  hrtf_ = in_use ? std::string(set) : std::string();
  for (auto& [id, v] : voices_) apply_layout(v);
  return hrtf_;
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
    s.baking = s.bake;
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
  const bool baking = s.baking;
  const StereoGains gains = s.gains;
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
    if (baking) {
      std::vector<int16_t> stereo(got * 2);
      bake_stereo(chunk.data(), got, int(decoder_channels), gains, stereo.data());
      chunk = std::move(stereo);
    } else if (decoder_channels == 2 && s.channels == 1) {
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
    alBufferData(buffer, pcm_format(baking ? 2 : s.channels), chunk.data(),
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
