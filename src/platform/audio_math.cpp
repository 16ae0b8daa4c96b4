/*
 * Converts levels, pans, directions and frequencies into the values an audio output takes, and
 * keeps time for voices that have no device behind them. TimedVoice stores a position and the
 * clock time at which it was taken, and works out progress from the two on demand. Its methods
 * expect now in milliseconds from one clock that does not run backwards.
 */
#include "platform/audio_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ambiora {

float millibels_to_gain(int millibels) {
  if (millibels <= -10000) return 0.0f;
  // 2000 millibels are 20 dB, a factor of ten in amplitude; -600 gives about 0.5.
  return float(std::pow(10.0, double(std::min(millibels, 20000)) / 2000.0));
}

PanPoint pan_to_point(int pan) {
  double angle = double(std::clamp(pan, -100, 100)) / 100.0 * std::numbers::pi / 2;
  return PanPoint{float(std::sin(angle)), float(-std::cos(angle))};
}

StereoGains unplaced_gains(int pan) {
  // The angle of the pan's point, widened by half as OpenAL Soft widens the front of a stereo
  // output, and that output's first-order decode: omni 0.5, sideways 0.5, forward 0.0957.
  const double angle = double(std::clamp(pan, -100, 100)) / 100.0 * std::numbers::pi / 2;
  // Full side is reached at a pan of about 67, since 0.67 * 1.5 passes 1.
  const double widened = std::clamp(angle * 1.5, -std::numbers::pi / 2, std::numbers::pi / 2);
  const double kOmni = 0.5, kSide = 0.288675135 * std::sqrt(3.0),
               kFront = 0.0552305643 * std::sqrt(3.0);
  const double side = std::sin(widened), front = std::cos(widened);
  return StereoGains{float(std::max(0.0, kOmni - kSide * side + kFront * front)),
                     float(std::max(0.0, kOmni + kSide * side + kFront * front))};
}

AlPoint direction_to_point(const SoundDirection& d) {
  const double length =
      std::sqrt(double(d.right) * d.right + double(d.up) * d.up + double(d.ahead) * d.ahead);
  // Written as a negation so that a NaN length also gives the default point.
  if (!(length > 1e-9)) return AlPoint{};
  return AlPoint{float(d.right / length), float(d.up / length), float(-d.ahead / length)};
}

float frequency_to_pitch(int hz, int rate, float min_pitch, float max_pitch) {
  if (hz <= 0 || rate <= 0) return 1.0f;
  return std::clamp(float(double(hz) / double(rate)), min_pitch, max_pitch);
}

std::vector<int16_t> mono_samples(const Pcm& pcm) {
  if (pcm.channels != 2) return pcm.samples;
  std::vector<int16_t> mono(pcm.samples.size() / 2);
  // Summed in 32 bits, because two 16-bit samples can overflow 16. An odd last sample is dropped.
  for (size_t i = 0; i < mono.size(); ++i)
    mono[i] = int16_t((int32_t(pcm.samples[2 * i]) + int32_t(pcm.samples[2 * i + 1])) / 2);
  return mono;
}

int64_t TimedVoice::played_ms(int64_t now) const {
  int64_t elapsed = now - started_at_;
  // At twice the rate, a millisecond of clock time plays two of the sound.
  if (frequency_ > 0 && rate_ > 0) elapsed = elapsed * frequency_ / rate_;
  return position_ + elapsed;
}

// The end of a sound is noticed only here, so methods that depend on the state call this first.
void TimedVoice::settle(int64_t now) {
  if (state_ != VoiceState::Playing || loop_) return;
  if (played_ms(now) >= duration_) {
    state_ = VoiceState::Stopped;
    position_ = 0;
  }
}

void TimedVoice::play(int64_t now, bool loop) {
  loop_ = loop;
  state_ = VoiceState::Playing;
  position_ = 0;
  started_at_ = now;
}

void TimedVoice::pause(int64_t now) {
  settle(now);
  if (state_ != VoiceState::Playing) return;
  position_ = played_ms(now);
  // A looping voice may have run past its end: 2500 ms of a 1000 ms sound pauses at 500.
  if (duration_ > 0) position_ %= duration_;
  state_ = VoiceState::Paused;
}

void TimedVoice::resume(int64_t now) {
  settle(now);
  // Restarting the clock of a playing voice would lose the time since started_at_.
  if (state_ == VoiceState::Playing) return;
  state_ = VoiceState::Playing;
  started_at_ = now;
}

void TimedVoice::stop() {
  state_ = VoiceState::Stopped;
  position_ = 0;
}

void TimedVoice::set_position_ms(int64_t now, int64_t ms) {
  settle(now);
  position_ = std::max<int64_t>(ms, 0);
  started_at_ = now;
}

void TimedVoice::set_frequency(int64_t now, int hz) {
  settle(now);
  if (state_ == VoiceState::Playing) {
    // Time so far is banked at the old frequency; otherwise doubling it after 1000 ms would make
    // those count as 2000.
    position_ = played_ms(now);
    started_at_ = now;
  }
  frequency_ = hz > 0 ? hz : rate_;
}

VoiceState TimedVoice::state(int64_t now) {
  settle(now);
  return state_;
}

}  // namespace ambiora
