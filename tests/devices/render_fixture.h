#pragma once
// Rendering through OpenAL Soft's loopback device for the device tests: test tones as WAV
// files, a pair of pools on a loopback output, and what the listener hears, measured.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "../temp_folder.h"
#include "audio/sound_pool.h"
#include "package/package.h"
#include "platform/file_io.h"
#include "platform/headless/headless_platform.h"
#include "platform/openal/openal_audio.h"

namespace ambiora::render {

constexpr int kOutputRate = 48000;
constexpr int kToneRate = 22050;

// A 16-bit WAV of a sine in each channel (a right frequency of 0 makes it mono; a negative one
// leaves the right channel silent).
inline std::vector<uint8_t> tone_wav(double seconds, double left_hz, double right_hz = 0) {
  const int channels = right_hz == 0 ? 1 : 2;
  const uint32_t frames = uint32_t(seconds * kToneRate);
  const uint32_t data = frames * uint32_t(channels) * 2;
  std::vector<uint8_t> out;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put(36 + data, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);
  put(uint32_t(channels), 2);
  put(kToneRate, 4);
  put(uint32_t(kToneRate * channels * 2), 4);
  put(uint32_t(channels * 2), 2);
  put(16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  auto sample = [](double hz, uint32_t i) {
    if (hz <= 0) return int16_t(0);
    return int16_t(std::lround(8000 * std::sin(2 * std::numbers::pi * hz * i / kToneRate)));
  };
  for (uint32_t i = 0; i < frames; ++i) {
    put(uint16_t(sample(left_hz, i)), 2);
    if (channels == 2) put(uint16_t(sample(right_hz, i)), 2);
  }
  return out;
}

struct Channel {
  std::vector<float> samples;

  double rms() const {
    double sum = 0;
    for (float s : samples) sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
  }
  double peak() const {
    double most = 0;
    for (float s : samples) most = std::max(most, double(std::abs(s)));
    return most;
  }
  // The frequency of a steady tone: rising zero crossings, interpolated between samples.
  double frequency() const {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
      if (samples[i - 1] < 0 && samples[i] >= 0) {
        double at = double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
        if (first < 0) first = at;
        last = at;
        ++crossings;
      }
    }
    return crossings < 2 ? 0 : (crossings - 1) * double(kOutputRate) / (last - first);
  }
};

inline double decibels(double ratio) {
  return 20 * std::log10(std::max(ratio, 1e-12));
}

struct Heard {
  Channel left, right;
  double level_db() const {
    double power = left.rms() * left.rms() + right.rms() * right.rms();
    return 10 * std::log10(std::max(power, 1e-24));
  }
  // Right over left, in decibels: positive when the sound is to the right.
  double balance_db() const { return decibels(right.rms() / std::max(left.rms(), 1e-12)); }
};

// Renders ms of a loopback output; the clock moves with it.
inline Heard render_output(OpenALAudio& audio, VirtualClock& clock, int ms) {
  int frames = kOutputRate * ms / 1000;
  std::vector<float> out(size_t(frames) * 2);
  audio.render(out.data(), frames);
  clock.advance(ms);
  Heard heard;
  for (int i = 0; i < frames; ++i) {
    heard.left.samples.push_back(out[2 * size_t(i)]);
    heard.right.samples.push_back(out[2 * size_t(i) + 1]);
  }
  return heard;
}

// A 16-bit WAV of the given samples.
inline std::vector<uint8_t> wav_file(const std::vector<int16_t>& samples, int channels, int rate) {
  const uint32_t data = uint32_t(samples.size() * 2);
  std::vector<uint8_t> out;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put(36 + data, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);
  put(uint32_t(channels), 2);
  put(uint32_t(rate), 4);
  put(uint32_t(rate * channels * 2), 4);
  put(uint32_t(channels * 2), 2);
  put(16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  for (int16_t sample : samples) put(uint16_t(sample), 2);
  return out;
}

// Mono white noise at the output's rate, the same on every run.
inline std::vector<uint8_t> noise_wav(double seconds) {
  std::vector<int16_t> samples(size_t(seconds * kOutputRate));
  uint32_t state = 12345;
  for (int16_t& s : samples) {
    state = state * 1664525u + 1013904223u;
    s = int16_t(int32_t(state >> 16) % 12000 - 6000);
  }
  return wav_file(samples, 1, kOutputRate);
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio = OpenALAudio::loopback(clock, kOutputRate, kPoolVoices);
    if (!audio) GTEST_SKIP() << "this OpenAL library cannot render to a loopback device";
    pools = std::make_unique<SoundPools>(*audio, PackageKey{});
    pools->create(0, kEnvironmentPoolSetup);
    pools->create(1, kInterfacePoolSetup);
    dir = testing_support::make_temp_folder("ambiora-render-");
    ASSERT_FALSE(dir.empty());
    for (int pool : {0, 1}) pools->set_base_folder(pool, dir.string());
  }
  void TearDown() override {
    pools.reset();
    audio.reset();
    if (!dir.empty()) remove_tree(dir);
  }

  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Renders ms of output; the clock moves with it.
  Heard render(int ms) { return render_output(*audio, clock, ms); }
  // What a started sound sounds like, measured over 300 ms once it has settled; then it stops.
  Heard hear(int pool, int slot) {
    EXPECT_GE(slot, 0);
    render(20);
    Heard heard = render(300);
    pools->stop(pool, slot);
    render(20);
    return heard;
  }

  VirtualClock clock;
  std::unique_ptr<OpenALAudio> audio;
  std::unique_ptr<SoundPools> pools;
  std::filesystem::path dir;
};

}  // namespace ambiora::render
