#pragma once
// The unit conversions of an audio output: millibels to gain, pan to a place on the listener's
// circle, playback frequency to a pitch factor, and mixing stereo down for an output that cannot
// place a stereo sound itself.
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace ambiora {

// Linear gain for a level in hundredths of a decibel: 0 is 1.0, -10000 and below are silent,
// +600 is about 2.0. Levels above +200 dB count as +200 dB (the output caps far below that).
float millibels_to_gain(int millibels);

// A point on the unit circle in front of the listener (x right, z forward negative) for a pan
// of -100 (hard left) .. 100 (hard right); values outside are clamped.
struct PanPoint {
  float x = 0, z = -1;
};
PanPoint pan_to_point(int pan);

// The gains of the two output channels for a sound that is not placed, by its pan: the stereo
// panning OpenAL Soft gives a placed voice at the pan's point on the circle (a half-power centre
// with the sides reached well before the pan's end), so that a sound keeps its balance and level
// whether it is placed or not. Pan 0 gives about 0.6 on both sides; -100 gives 1 and 0.
struct StereoGains {
  float left = 0, right = 0;
};
StereoGains unplaced_gains(int pan);

// A direction from the listener as a point for OpenAL (x right, y up, z forward negative), at
// one unit; straight ahead when the direction is none.
struct AlPoint {
  float x = 0, y = 0, z = -1;
};
AlPoint direction_to_point(const SoundDirection& direction);

// The pitch factor that plays a buffer recorded at rate at hz, within min_pitch..max_pitch. A
// frequency of 0 or less means the buffer's own rate.
float frequency_to_pitch(int hz, int rate, float min_pitch, float max_pitch);

// The samples of pcm as one channel (stereo is averaged; mono is copied).
std::vector<int16_t> mono_samples(const Pcm& pcm);

// A voice that makes no sound but knows, by the clock, whether it would still be playing: what
// the output reports for voices it could not give to the device.
class TimedVoice {
 public:
  TimedVoice() = default;
  TimedVoice(int rate, int64_t duration_ms)
      : rate_(rate), frequency_(rate), duration_(duration_ms) {}
  void play(int64_t now, bool loop);
  void pause(int64_t now);
  void resume(int64_t now);
  void stop();
  void set_position_ms(int64_t now, int64_t ms);
  void set_frequency(int64_t now, int hz);
  VoiceState state(int64_t now);

 private:
  void settle(int64_t now);
  // Length of the rest of the sound in clock time at the current frequency.
  int64_t played_ms(int64_t now) const;
  int rate_ = 0;
  int frequency_ = 0;
  int64_t duration_ = 0;
  bool loop_ = false;
  VoiceState state_ = VoiceState::Stopped;
  int64_t position_ = 0;  // sound time already played when started_at was read
  int64_t started_at_ = 0;
};

}  // namespace ambiora
