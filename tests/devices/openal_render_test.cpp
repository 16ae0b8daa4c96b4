// What the listener hears: sounds played through the pools into OpenAL Soft, rendered offline
// by a loopback device, and measured (level, left/right balance, pitch, silence).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <numbers>
#include <optional>
#include <thread>

#include "../temp_folder.h"
#include "audio/decoders.h"
#include "render_fixture.h"

namespace ambiora {
namespace {

using namespace render;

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

// Each channel's level, in decibels of full scale, for sounds of both pools placed and panned as
// the game places them. The figures are what OpenAL Soft's loopback render gives on the Linux
// build; every build must give them within 0.2 dB, whatever OpenAL Soft version it carries (a
// channel quieter than -60 dB only has to stay that quiet).
TEST_F(RenderTest, EachChannelsLevelIsTheLinuxBuildsWithinAFifthOfADecibel) {
  write("tone.wav", tone_wav(2, 1000));
  write("stereo.wav", tone_wav(2, 440, 1000));
  struct Case {
    const char* name;
    int pool;
    SoundStart start;
    std::optional<SoundPlace> place;
    double left_db, right_db;
  };
  const SoundStart tone{.file = "tone.wav", .loop = true};
  const Case cases[] = {
      {"on the listener", 0, tone, SoundPlace{{5, 5, 0}, 0, {5, 5, 0}}, -19.82, -19.82},
      {"right and behind", 0, tone, SoundPlace{{5, 5, 0}, 0, {7, 4, 0}}, -36.85, -18.50},
      {"far left", 0, tone, SoundPlace{{5, 5, 0}, 0, {1, 5, 0}}, -19.32, -100},
      {"ahead, louder",
       0,
       {.file = "tone.wav", .loop = true, .volume = 9},
       SoundPlace{{0, 0, 0}, 0, {0, 3, 0}},
       -13.82,
       -13.82},
      {"facing east", 0, tone, SoundPlace{{5, 5, 0}, std::numbers::pi / 2, {5, 7, 0}}, -17.50,
       -35.86},
      {"centred", 1, tone, std::nullopt, -19.82, -19.82},
      {"pan 44", 1, {.file = "tone.wav", .loop = true, .pan = 44}, std::nullopt, -33.86, -15.50},
      {"pan -100", 1, {.file = "tone.wav", .loop = true, .pan = -100}, std::nullopt, -15.32, -100},
      {"quieter",
       1,
       {.file = "tone.wav", .loop = true, .volume = -10},
       std::nullopt,
       -29.82,
       -29.82},
      {"stereo", 1, {.file = "stereo.wav", .loop = true}, std::nullopt, -15.27, -15.32},
  };
  for (const Case& c : cases) {
    const int slot =
        c.place ? pools->play_2d(c.pool, c.start, *c.place) : pools->play(c.pool, c.start);
    const Heard heard = hear(c.pool, slot);
    const double left = decibels(heard.left.rms()), right = decibels(heard.right.rms());
    for (const auto& [got, want] : {std::pair{left, c.left_db}, std::pair{right, c.right_db}}) {
      if (want < -60)
        EXPECT_LT(got, -60) << c.name;
      else
        EXPECT_NEAR(got, want, 0.2) << c.name;
    }
  }
}

// A stopped source may fade out over a few milliseconds first (OpenAL Soft does from 1.20 on,
// against clicks); after that nothing of it is heard.
constexpr int kStopFadeMs = 10;

TEST_F(RenderTest, StoppedLoopIsSilentAfterwards) {
  write("tone.wav", tone_wav(0.2, 1000));
  int slot = pools->play_2d(0, {.file = "tone.wav", .loop = true},
                            {.listener = {0, 0, 0}, .source = {1, 0, 0}});
  ASSERT_GE(slot, 0);
  EXPECT_GT(render(500).right.rms(), 0.01);  // still sounding after two and a half rounds
  pools->stop(0, slot);
  EXPECT_LT(render(kStopFadeMs).right.peak(), 0.05);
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
  render(kStopFadeMs);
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
  testing_support::set_environment("ALSOFT_DRIVERS", "null", false);
  VirtualClock clock;
  OpenALAudio audio(clock, kPoolVoices);
  if (!audio.has_device()) GTEST_SKIP() << "OpenAL opens no device, not even its null one";
  EXPECT_GE(audio.source_limit(), kPoolVoices);
}

// On a real device (OpenAL Soft's null device, which mixes in real time) streams are fed by the
// output's own thread.
TEST(OpenALDevice, TheOutputsThreadFeedsStreamsAndSeesThemEnd) {
  testing_support::set_environment("ALSOFT_DRIVERS", "null", false);  // never a real sound card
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
