#include "platform/openal/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>

namespace ambiora {

namespace {

// OpenAL Soft refuses negative pitch and mixes at most 255 times faster; the pool never asks
// for less than 1 % of a sound's own rate.
constexpr float kMinPitch = 0.001f;
constexpr float kMaxPitch = 255.0f;

// Puts a source back to the neutral state a new voice starts from.
void reset_source(ALuint source) {
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, -1.0f);
  alSourcef(source, AL_GAIN, 1.0f);
  alSourcef(source, AL_PITCH, 1.0f);
  alSourcei(source, AL_LOOPING, AL_FALSE);
}

}  // namespace

OpenALAudio::OpenALAudio(Clock& clock) : clock_(clock) {
  device_ = alcOpenDevice(nullptr);
  if (!device_) return;
  const ALCint attributes[] = {ALC_MONO_SOURCES, kWantedSources, ALC_STEREO_SOURCES, 16, 0};
  context_ = alcCreateContext(device_, attributes);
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
}

OpenALAudio::~OpenALAudio() {
  if (!context_) return;
  for (auto& [id, voice] : voices_) {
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

AudioOutput::Buffer OpenALAudio::create_buffer(const Pcm& pcm, std::string_view name) {
  if (pcm.rate <= 0 || pcm.channels < 1 || pcm.channels > 2 || pcm.frames() < 1) return 0;
  BufferData data;
  data.rate = pcm.rate;
  data.duration_ms = pcm.duration_ms();
  if (context_) {
    // A stereo buffer cannot be placed by OpenAL: keep every sound mono so pan always works.
    std::vector<int16_t> mono = mono_samples(pcm);
    alGetError();
    alGenBuffers(1, &data.id);
    if (alGetError() != AL_NO_ERROR) return 0;
    alBufferData(data.id, AL_FORMAT_MONO16, mono.data(), ALsizei(mono.size() * sizeof(int16_t)),
                 pcm.rate);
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

AudioOutput::Voice OpenALAudio::create_voice(Buffer buffer) {
  auto b = buffers_.find(buffer);
  if (b == buffers_.end()) return 0;
  VoiceData voice;
  voice.buffer = buffer;
  voice.rate = b->second.rate;
  voice.frequency = b->second.rate;
  voice.duration_ms = b->second.duration_ms;
  voice.timed = TimedVoice(b->second.rate, b->second.duration_ms);
  voice.source = take_source();
  if (voice.source) {
    reset_source(voice.source);
    alSourcei(voice.source, AL_BUFFER, ALint(b->second.id));
  }
  Voice id = next_voice_++;
  if (next_voice_ == 0) next_voice_ = 1;
  voices_[id] = voice;
  return id;
}

void OpenALAudio::destroy_voice(Voice voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  if (it->second.source) give_back_source(it->second.source);
  voices_.erase(it);
}

OpenALAudio::VoiceData* OpenALAudio::find(Voice voice) {
  auto it = voices_.find(voice);
  return it == voices_.end() ? nullptr : &it->second;
}

void OpenALAudio::play(Voice voice, bool loop) {
  VoiceData* v = find(voice);
  if (!v) return;
  v->loop = loop;
  v->timed.play(clock_.now_ms(), loop);
  if (!v->source) return;
  alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourceRewind(v->source);
  alSourcePlay(v->source);
}

void OpenALAudio::pause(Voice voice) {
  VoiceData* v = find(voice);
  if (!v) return;
  v->timed.pause(clock_.now_ms());
  if (v->source) alSourcePause(v->source);
}

void OpenALAudio::resume(Voice voice) {
  VoiceData* v = find(voice);
  if (!v) return;
  v->timed.resume(clock_.now_ms());
  if (!v->source) return;
  ALint state = AL_STOPPED;
  alGetSourcei(v->source, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) alSourcePlay(v->source);
}

void OpenALAudio::stop(Voice voice) {
  VoiceData* v = find(voice);
  if (!v) return;
  v->timed.stop();
  if (v->source) alSourceStop(v->source);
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
  if (v->source) alSourcef(v->source, AL_SEC_OFFSET, float(double(ms) / 1000.0));
}

void OpenALAudio::set_pan(Voice voice, int pan) {
  VoiceData* v = find(voice);
  if (!v || !v->source) return;
  PanPoint p = pan_to_point(pan);
  alSource3f(v->source, AL_POSITION, p.x, 0.0f, p.z);
}

void OpenALAudio::set_volume_mb(Voice voice, int millibels) {
  VoiceData* v = find(voice);
  if (!v || !v->source) return;
  alSourcef(v->source, AL_GAIN, millibels_to_gain(millibels));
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

std::unique_ptr<AudioOutput> make_openal_audio(Clock& clock) {
  return std::make_unique<OpenALAudio>(clock);
}

}  // namespace ambiora
