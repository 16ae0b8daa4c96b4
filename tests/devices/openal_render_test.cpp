// What the listener hears: sounds played through the pools into OpenAL Soft, rendered offline
// by a loopback device, and measured (level, left/right balance, pitch, silence).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/decoders.h"
#include "audio/sound_pool.h"
#include "package/package.h"
#include "platform/headless/headless_platform.h"
#include "platform/openal/openal_audio.h"

namespace ambiora {
namespace {

constexpr int kOutputRate = 48000;
constexpr int kToneRate = 22050;

// A 16-bit WAV of a sine in each channel (a right frequency of 0 makes it mono; a negative one
// leaves the right channel silent).
std::vector<uint8_t> tone_wav(double seconds, double left_hz, double right_hz = 0) {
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

double decibels(double ratio) {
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

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio = OpenALAudio::loopback(clock, kOutputRate, kPoolVoices);
    if (!audio) GTEST_SKIP() << "this OpenAL library cannot render to a loopback device";
    pools = std::make_unique<SoundPools>(*audio, PackageKey{});
    pools->create(0, kEnvironmentPoolSetup);
    pools->create(1, kInterfacePoolSetup);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ambiora-render-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    for (int pool : {0, 1}) pools->set_base_folder(pool, dir.string());
  }
  void TearDown() override {
    pools.reset();
    audio.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Renders ms of output; the clock moves with it.
  Heard render(int ms) {
    int frames = kOutputRate * ms / 1000;
    std::vector<float> out(size_t(frames) * 2);
    audio->render(out.data(), frames);
    clock.advance(ms);
    Heard heard;
    for (int i = 0; i < frames; ++i) {
      heard.left.samples.push_back(out[2 * size_t(i)]);
      heard.right.samples.push_back(out[2 * size_t(i) + 1]);
    }
    return heard;
  }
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

TEST_F(RenderTest, SourceRightAndBehindHasThePoolsBalanceLevelAndPitch) {
  write("tone.wav", tone_wav(2, 1000));
  // The rule: 2 tiles right and 1 behind gives pan 44, -3 dB and 94 % pitch.
  Heard placed = hear(0, pools->play_2d(0, {.file = "tone.wav", .loop = true},
                                        {.listener = {5, 5, 0}, .source = {7, 4, 0}}));
  // Straight ahead, on the listener's tile: pan 0, 0 dB, 100 %.
  Heard ahead = hear(0, pools->play_2d(0, {.file = "tone.wav", .loop = true},
                                       {.listener = {5, 5, 0}, .source = {5, 5, 0}}));
  // The output's own pan law at pan 44 and 0 dB, for the balance and level the rule asks for.
  Heard panned = hear(1, pools->play(1, {.file = "tone.wav", .loop = true, .pan = 44}));

  EXPECT_NEAR(ahead.balance_db(), 0, 0.1);
  EXPECT_GT(placed.balance_db(), 10);  // clearly on the right
  EXPECT_NEAR(placed.balance_db(), panned.balance_db(), 1);
  EXPECT_NEAR(placed.level_db() - panned.level_db(), -3, 1);
  EXPECT_NEAR(ahead.left.frequency(), 1000, 20);
  EXPECT_NEAR(placed.right.frequency() / ahead.left.frequency(), 0.94, 0.94 * 0.02);
}

TEST_F(RenderTest, VolumeAboveZeroIsLouderAndStillFallsWithDistance) {
  ASSERT_GT(audio->gain_limit(), 2.0f);  // OpenAL Soft allows up to 16 (+24 dB)
  write("tone.wav", tone_wav(2, 1000));
  auto at = [&](float volume, int64_t tiles) {
    return hear(0, pools->play_2d(0, {.file = "tone.wav", .loop = true, .volume = volume},
                                  {.listener = {0, 0, 0}, .source = {0, tiles, 0}}))
        .level_db();
  };
  const double reference = at(0, 0);
  struct Case {
    float volume;
    int64_t tiles;
    double gain_db;
  };
  for (const Case& c : {Case{6, 0, 6}, Case{9, 0, 9}, Case{9, 3, 6}, Case{4, 2, 2}, Case{0, 3, -3}})
    EXPECT_NEAR(at(c.volume, c.tiles) - reference, c.gain_db, 1)
        << c.volume << " dB at " << c.tiles << " tiles";

  // A fixed sound above 0 dB too.
  Heard loud = hear(1, pools->play(1, {.file = "tone.wav", .loop = true}));
  int slot = pools->play(1, {.file = "tone.wav", .loop = true});
  pools->set_sound(1, slot, 0, 6, 100);
  EXPECT_NEAR(hear(1, slot).level_db() - loud.level_db(), 6, 1);
}

TEST_F(RenderTest, UnplacedStereoKeepsItsChannelsAndPlacedStereoIsOnePoint) {
  write("stereo.wav", tone_wav(2, 440, 1000));
  write("left_only.wav", tone_wav(2, 1000, -1));

  Heard both = hear(1, pools->play(1, {.file = "stereo.wav", .loop = true}));
  EXPECT_NEAR(both.left.frequency(), 440, 440 * 0.02);
  EXPECT_NEAR(both.right.frequency(), 1000, 1000 * 0.02);
  Heard left = hear(1, pools->play(1, {.file = "left_only.wav", .loop = true}));
  EXPECT_GT(left.left.rms(), 0.05);
  EXPECT_LT(decibels(left.right.rms() / left.left.rms()), -60);

  // Placed, or panned, a stereo sound is heard from one point: both sides carry the same mix.
  Heard placed = hear(0, pools->play_2d(0, {.file = "left_only.wav", .loop = true},
                                        {.listener = {0, 0, 0}, .source = {0, 1, 0}}));
  Heard panned = hear(1, pools->play(1, {.file = "left_only.wav", .loop = true, .pan = -20}));
  for (const Heard& one_point : {placed, panned}) {
    EXPECT_GT(one_point.right.rms(), 0.01);
    EXPECT_NEAR(one_point.right.frequency(), 1000, 20);
  }
  EXPECT_NEAR(placed.balance_db(), 0, 0.1);
}

TEST_F(RenderTest, StoppedLoopIsSilentAfterwards) {
  write("tone.wav", tone_wav(0.2, 1000));
  int slot = pools->play_2d(0, {.file = "tone.wav", .loop = true},
                            {.listener = {0, 0, 0}, .source = {1, 0, 0}});
  ASSERT_GE(slot, 0);
  EXPECT_GT(render(500).right.rms(), 0.01);  // still sounding after two and a half rounds
  pools->stop(0, slot);
  Heard after = render(300);
  EXPECT_EQ(after.left.peak(), 0);
  EXPECT_EQ(after.right.peak(), 0);
}

TEST_F(RenderTest, StreamedSoundsPlayWithoutGapsLoopAndEnd) {
  // Anything over 300 ms is streamed here, so a 1 s loop runs through its queue many times.
  pools->set_sound_limits({.stream_after_ms = 300});
  write("loop.wav", tone_wav(1, 1000));
  write("once.wav", tone_wav(0.5, 500));
  int loop = pools->play(1, {.file = "loop.wav", .loop = true});
  ASSERT_GE(loop, 0);
  ASSERT_EQ(pools->cache().used_bytes(), SoundCache::kStreamVoiceBytes);  // nothing decoded whole
  // 2.5 rounds of the loop in 10 ms windows: never a gap.
  double quietest = 1;
  for (int window = 0; window < 250; ++window) quietest = std::min(quietest, render(10).left.rms());
  EXPECT_GT(quietest, 0.05);
  EXPECT_EQ(pools->playing(1, loop), 1);
  pools->stop(1, loop);
  EXPECT_EQ(render(200).left.peak(), 0);

  int once = pools->play(1, {.file = "once.wav"});
  ASSERT_GE(once, 0);
  Heard start = render(300);
  EXPECT_NEAR(start.left.frequency(), 500, 10);
  EXPECT_EQ(pools->playing(1, once), 1);
  render(400);  // past its end
  EXPECT_EQ(pools->playing(1, once), 0);
  EXPECT_EQ(render(100).left.peak(), 0);
}

// The device holds a source for every sound both pools can play at once (OpenAL Soft gives 256
// unless asked for more).
TEST(OpenALDevice, GrantsASourceForEverySlotOfThePools) {
  ::setenv("ALSOFT_DRIVERS", "null", 0);
  VirtualClock clock;
  OpenALAudio audio(clock, kPoolVoices);
  if (!audio.has_device()) GTEST_SKIP() << "OpenAL opens no device, not even its null one";
  EXPECT_GE(audio.source_limit(), kPoolVoices);
}

// On a real device (OpenAL Soft's null device, which mixes in real time) streams are fed by the
// output's own thread.
TEST(OpenALDevice, TheOutputsThreadFeedsStreamsAndSeesThemEnd) {
  ::setenv("ALSOFT_DRIVERS", "null", 0);  // never a real sound card
  VirtualClock clock;
  OpenALAudio audio(clock, kPoolVoices);
  if (!audio.has_device()) GTEST_SKIP() << "OpenAL opens no device, not even its null one";
  auto stream_of = [](double seconds) {
    return open_sound_stream(
        memory_source(std::make_shared<std::vector<uint8_t>>(tone_wav(seconds, 1000))));
  };
  auto wait_until_stopped = [&](AudioOutput::Voice v) {
    auto start = std::chrono::steady_clock::now();
    while (audio.state(v) != VoiceState::Stopped &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::chrono::steady_clock::now() - start;
  };

  AudioOutput::Voice once = audio.create_stream_voice(stream_of(0.4), "once");
  ASSERT_NE(once, 0u);
  audio.play(once, false);
  EXPECT_EQ(audio.state(once), VoiceState::Playing);
  auto took = wait_until_stopped(once);
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::seconds(5));

  AudioOutput::Voice loop = audio.create_stream_voice(stream_of(0.2), "loop");
  audio.play(loop, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // three rounds and more
  EXPECT_EQ(audio.state(loop), VoiceState::Playing);
  audio.pause(loop);
  EXPECT_EQ(audio.state(loop), VoiceState::Paused);
  audio.resume(loop);
  EXPECT_EQ(audio.state(loop), VoiceState::Playing);
  audio.stop(loop);
  EXPECT_EQ(audio.state(loop), VoiceState::Stopped);
  // A stopped one-shot plays again from its start.
  audio.play(once, false);
  EXPECT_EQ(audio.state(once), VoiceState::Playing);
  audio.destroy_voice(once);
  audio.destroy_voice(loop);
}

}  // namespace
}  // namespace ambiora
