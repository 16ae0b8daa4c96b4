/*
 * Drives sound pools through a headless output and a virtual clock, so pan, level, frequency, slot
 * use and buffer sharing can be checked without hardware or real waiting. A play call returns a
 * slot, which later pool calls take, while the output knows the same sound by a voice handle, so
 * tests fetch that handle with last_voice() before starting another sound. The output records the
 * calls it gets and the state of its voices, and the expectations read both. Sounds end only when
 * the test advances the clock. The later tests leave the pools aside and exercise the decode cache
 * and the output arithmetic directly.
 */
#include "audio/sound_pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_cache.h"
#include "package/package.h"
#include "platform/audio_math.h"
#include "platform/file_io.h"
#include "platform/headless/headless_platform.h"

namespace ambiora {
namespace {

// Headings are radians clockwise from north, where north is +y and east is +x. At pi/2 the
// listener faces east, so a source to the north is on the left.
constexpr double kEast = std::numbers::pi / 2;
constexpr double kWest = 3 * std::numbers::pi / 2;
constexpr int kRate = 22050;  // the tone fixtures' rate

// Pool 0 takes the environment setup and holds 1201 slots (0 to 1200); pool 1 takes the interface
// setup and holds 91 (0 to 90). Both read from the same fixture folder, so a test can compare them
// with the same file.
class SoundPoolTest : public ::testing::Test {
 protected:
  SoundPoolTest() : audio(clock), pools(audio, PackageKey{}) {
    pools.create(0, kEnvironmentPoolSetup);
    pools.create(1, kInterfacePoolSetup);
    for (int pool : {0, 1}) pools.set_base_folder(pool, std::string(AMBIORA_TEST_DATA) + "/audio");
  }

  // The voice created last (handles only grow).
  AudioOutput::Voice last_voice() const {
    // With no voices this gives 0. Otherwise the voices are ordered by handle, so the last entry
    // is the newest one that still exists, which need not be the last ever created.
    return audio.voices().empty() ? 0 : audio.voices().rbegin()->first;
  }
  // Returns a reference into the output's own table, so a caller sees the current state on each
  // call. at() throws for a handle that is no longer listed, which fails the test instead of
  // inventing a voice.
  const HeadlessAudio::VoiceInfo& voice(AudioOutput::Voice v) const { return audio.voices().at(v); }
  // Counts calls sent, not values held. This is how a test tells "pan was set to 0" from "pan was
  // never set", which leave the voice looking the same.
  int calls_for(AudioOutput::Voice v, const std::string& op) const {
    int n = 0;
    for (const auto& call : audio.calls) n += call.voice == v && call.op == op;
    return n;
  }

  // Order matters: audio is built on clock and pools on audio. Members are destroyed in reverse,
  // so pools goes while the output and clock it uses still exist.
  VirtualClock clock;
  HeadlessAudio audio;
  SoundPools pools;
};

// One row of the positioning table: listener and source tiles, heading, the sound's base values,
// how far the source's box reaches each way, and the wanted result in pan units, millibels
// (hundredths of a dB) and Hz.
struct PositionCase {
  const char* name;
  int64_t lx, ly, lz, sx, sy, sz;
  double heading;
  float pan, volume, pitch;
  // Rows give up before down, while the area struct is filled down before up; the loop below names
  // each field so the two orders cannot be mixed up.
  int64_t left, right, back, front, up, down;
  int want_pan, want_mb, want_hz;
};

// With the pool's starting steps, each tile to the right adds 22 to pan, each tile of distance on
// any axis costs 1 dB, and being behind or below costs 6 percent of pitch each. For 2 right and 1
// behind that gives pan 44, 3 tiles or -300 mb, and 94 percent of 22050, which is 20727 Hz. Pan
// stops at 100 either way, volume at -10000 and pitch at 1 percent: 5 - 12 is raised to 1, giving
// 220.5, rounded to 221.
TEST_F(SoundPoolTest, PositioningTurnsDistanceAndDirectionIntoPanVolumeAndPitch) {
  // The distance between these two ends does not fit in an int64_t, so the last row checks that
  // the result still clamps to far left and silent. The source is both behind and below, hence 88
  // percent of 22050, or 19404 Hz.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // clang-format off
  const PositionCase cases[] = {
      // name                     lx ly lz  sx  sy  sz  heading  pan vol pitch  l  r  b  f  u  d  -> pan, mb, hz
      {"own tile",                 4, 4, 1,  4,  4,  1, 0,        0,  0, 100,   0, 0, 0, 0, 0, 0,    0,      0, kRate},
      {"2 right, 1 behind",        0, 0, 0,  2, -1,  0, 0,        0,  0, 100,   0, 0, 0, 0, 0, 0,   44,   -300, 20727},
      {"3 left",                   5, 0, 0,  2,  0,  0, 0,        0,  0, 100,   0, 0, 0, 0, 0, 0,  -66,   -300, kRate},
      {"2 ahead, 1 above",         0, 0, 0,  0,  2,  1, 0,        0,  0, 100,   0, 0, 0, 0, 0, 0,    0,   -300, kRate},
      {"150 away is silent",       0, 0, 0, 150, 0,  0, 0,        0,  0, 100,   0, 0, 0, 0, 0, 0,  100, -10000, kRate},
      {"behind and below",         0, 0, 0,  0, -1, -1, 0,        0,  0, 100,   0, 0, 0, 0, 0, 0,    0,   -200, 19404},
      {"pitch floor",              0, 0, 0,  0, -1, -1, 0,        0,  0,   5,   0, 0, 0, 0, 0, 0,    0,   -200, 221},
      {"base values",              0, 0, 0,  0,  0,  0, 0,       10, -5, 120,   0, 0, 0, 0, 0, 0,   10,   -500, 26460},
      {"pan clamps",               0, 0, 0,  3,  0,  0, 0,       50,  0, 100,   0, 0, 0, 0, 0, 0,  100,   -300, kRate},
      {"facing east, source east", 0, 0, 0,  1,  0,  0, kEast,    0,  0, 100,   0, 0, 0, 0, 0, 0,    0,   -100, kRate},
      {"facing east, source north",0, 0, 0,  0,  1,  0, kEast,    0,  0, 100,   0, 0, 0, 0, 0, 0,  -22,   -100, kRate},
      {"facing west, source north",1, 1, 0,  1,  2,  0, kWest,    0,  0, 100,   0, 0, 0, 0, 0, 0,   22,   -100, kRate},
      {"facing east, source south",7, 7, 0,  7,  6,  0, kEast,    0,  0, 100,   0, 0, 0, 0, 0, 0,   22,   -100, kRate},
      {"negative heading: no turn",0, 0, 0,  1,  0,  0, -kEast,   0,  0, 100,   0, 0, 0, 0, 0, 0,   22,   -100, kRate},
      {"listener inside the box",  0, 0, 0,  5,  5,  0, 0,        0,  0, 100,  10,10,10,10, 0, 0,    0,      0, kRate},
      {"nearest point of the box", 0, 0, 0, 10,  0,  0, 0,        0,  0, 100,   5, 0, 0, 0, 0, 0,  100,   -500, kRate},
      {"box below reaches up",     0, 0, 5,  0,  0,  0, 0,        0,  0, 100,   0, 0, 0, 0, 3, 0,    0,   -200, 20727},
      {"box above reaches down",   0, 0, 0,  0,  0,  4, 0,        0,  0, 100,   0, 0, 0, 0, 0, 4,    0,      0, kRate},
      {"ends of the range", kMax, kMax, kMax, kMin, kMin, kMin, 0, 0,  0, 100,   0, 0, 0, 0, 0, 0, -100, -10000, 19404},
  };
  // clang-format on
  for (const PositionCase& c : cases) {
    // The box stretches the source from its tile, and distance counts from its nearest point. With
    // the source at x 10 and left 5 the box starts at x 5, so a listener at 0 is 5 tiles away:
    // -500 mb. Inside the box the distance is 0.
    int slot = pools.play_3d(
        0, {.file = "tone.wav", .loop = true, .pan = c.pan, .volume = c.volume, .pitch = c.pitch},
        {.listener = {c.lx, c.ly, c.lz},
         .heading = c.heading,
         .source = {c.sx, c.sy, c.sz},
         .area = {.left = c.left,
                  .right = c.right,
                  .back = c.back,
                  .front = c.front,
                  .down = c.down,
                  .up = c.up}});
    // A failed play returns -1 and makes no voice, so the checks after this would read an older
    // one; the assertion stops first.
    ASSERT_GE(slot, 0) << c.name;
    const auto& v = voice(last_voice());
    EXPECT_EQ(v.pan, c.want_pan) << c.name;
    EXPECT_EQ(v.volume_mb, c.want_mb) << c.name;
    EXPECT_EQ(v.frequency, c.want_hz) << c.name;
    EXPECT_EQ(v.state, VoiceState::Playing) << c.name;
    EXPECT_TRUE(v.loop) << c.name;
    pools.stop(0, slot);
  }
}

TEST_F(SoundPoolTest, StepsAreCopiedWhenASoundStarts) {
  // The arguments are pan per tile, dB per tile and pitch percent for behind. For a source 1 left
  // and 2 behind: pan -10, 3 tiles at 2 dB is -600 mb, and 96 percent of 22050 is 21168 Hz.
  pools.set_steps(0, 10, 2, -4);  // a negative behindpitch counts by its size
  int slot = pools.play_3d(0, {.file = "tone.wav", .loop = true},
                           {.listener = {0, 0, 0}, .source = {-1, -2, 0}});
  auto v = last_voice();
  EXPECT_EQ(voice(v).pan, -10);
  EXPECT_EQ(voice(v).volume_mb, -600);
  EXPECT_EQ(voice(v).frequency, 21168);
  pools.set_steps(0, 22, 1, 6);  // later changes leave the running sound alone
  // Recomputes the running sound from the same spot. Had it picked up the new pan step, its pan
  // would now be -22.
  pools.listen(0, 0, 0, 0, 0);
  EXPECT_EQ(voice(v).pan, -10);
  EXPECT_EQ(pools.stop(0, slot), 1);
}

// Too distant a sound plays on silently and does not stop, so it can become audible again when the
// listener comes near.
TEST_F(SoundPoolTest, ListenerMovesRepositionEverySound) {
  pools.play_2d(0, {.file = "tone.wav", .loop = true},
                {.listener = {0, 0, 0}, .source = {150, 0, 0}});
  auto far = last_voice();
  pools.play_2d(0, {.file = "tone.wav", .loop = true},
                {.listener = {0, 0, 0}, .source = {0, 3, 0}});
  auto ahead = last_voice();
  EXPECT_EQ(voice(far).volume_mb, -10000);
  EXPECT_EQ(voice(far).state, VoiceState::Playing);

  // The far source at x 150 is now 1 tile to the right, so pan 22 and -100 mb. The other is 149
  // tiles left and 3 ahead, past both the pan and the volume limit.
  pools.listen(0, 149, 0, 0, 0);
  EXPECT_EQ(voice(far).pan, 22);
  EXPECT_EQ(voice(far).volume_mb, -100);
  EXPECT_EQ(voice(ahead).pan, -100);
  EXPECT_EQ(voice(ahead).volume_mb, -10000);

  // Facing east at the origin: the sound 3 tiles north is on the left.
  pools.listen(0, 0, 0, 0, kEast);
  EXPECT_EQ(voice(ahead).pan, -66);
  EXPECT_EQ(voice(ahead).volume_mb, -300);
}

// A fixed sound has no place, so its pan and volume are sent at the start only when they differ
// from 0, while frequency is sent regardless. set_sound sends all three, even pan and volume that
// stay at 0.
TEST_F(SoundPoolTest, FixedSoundLeavesDefaultsUntilPoolsetAppliesThem) {
  int slot = pools.play(1, {.file = "tone.wav"});
  ASSERT_EQ(slot, 0);
  auto v = last_voice();
  EXPECT_EQ(calls_for(v, "pan"), 0);
  EXPECT_EQ(calls_for(v, "volume"), 0);
  EXPECT_EQ(calls_for(v, "frequency"), 1);
  EXPECT_EQ(voice(v).frequency, kRate);

  EXPECT_EQ(pools.set_sound(1, slot, 0, 0, 50), 1);
  EXPECT_EQ(calls_for(v, "pan"), 1);
  EXPECT_EQ(calls_for(v, "volume"), 1);
  EXPECT_EQ(voice(v).frequency, 11025);

  // Fixed sounds ignore the listener.
  pools.listen(1, 100, 0, 0, 0);
  EXPECT_EQ(voice(v).pan, 0);
  EXPECT_EQ(voice(v).volume_mb, 0);

  // Values are rounded when converted: pan -30.4 becomes -30, -6.5 dB becomes -650 mb, and 200
  // percent doubles the rate to 44100 Hz.
  pools.play(1, {.file = "tone.wav", .pan = -30.4f, .volume = -6.5f, .pitch = 200});
  auto w = last_voice();
  EXPECT_EQ(voice(w).pan, -30);
  EXPECT_EQ(voice(w).volume_mb, -650);
  EXPECT_EQ(voice(w).frequency, 44100);
}

// The position call has to be the last one the output receives, after play. Fractions are rounded
// to whole milliseconds, 40.6 to 41.
TEST_F(SoundPoolTest, StartPositionIsSetAfterPlay) {
  pools.play(1, {.file = "tone.wav", .loop = true, .start_ms = 40.6});
  auto v = last_voice();
  ASSERT_FALSE(audio.calls.empty());
  EXPECT_EQ(audio.calls.back().op, "position");
  EXPECT_EQ(voice(v).position_ms, 41);
  EXPECT_EQ(calls_for(v, "play"), 1);
}

// The last index belongs to the pool, so pool 0 holds 1201 sounds, not 1200. Loops do not end by
// themselves, so the full pool refuses placed and fixed sounds alike, and the distant, silent ones
// keep their slots too.
TEST_F(SoundPoolTest, LoopsFillThePoolAndTheLastIndexIsAValidSlot) {
  for (int i = 0; i <= 1200; ++i)
    ASSERT_EQ(pools.play_2d(0, {.file = "tone.wav", .loop = true},
                            {.listener = {0, 0, 0}, .source = {i, 0, 0}}),
              i);
  EXPECT_EQ(pools.play_2d(0, {.file = "tone.wav", .loop = true},
                          {.listener = {0, 0, 0}, .source = {0, 0, 0}}),
            -1);
  EXPECT_EQ(pools.play(0, {.file = "tone.wav"}), -1);
  EXPECT_EQ(pools.highest(0), 1200);
  EXPECT_EQ(audio.buffers().size(), 1u);  // one decode shared by 1201 voices

  EXPECT_EQ(pools.playing(0, 1200), 1);
  EXPECT_EQ(pools.set_sound(0, 1200, 0, -10, 100), 1);
  EXPECT_EQ(pools.set_area(0, 1200, {}), 1);
  EXPECT_EQ(pools.file_of(0, 1200), "tone.wav");
  // One below and one above the valid range. Calls that return a flag give 0 and file_of gives an
  // empty string, with no error raised.
  for (int bad : {-1, 1201}) {
    EXPECT_EQ(pools.set_sound(0, bad, 0, 0, 100), 0);
    EXPECT_EQ(pools.set_area(0, bad, {}), 0);
    EXPECT_EQ(pools.stop(0, bad), 0);
    EXPECT_EQ(pools.playing(0, bad), 0);
    EXPECT_EQ(pools.file_of(0, bad), "");
  }

  // Stopping the highest slot lowers highest to the next live one.
  EXPECT_EQ(pools.stop(0, 1200), 1);
  // Stopping returns 1 only when there was a sound in the slot, so repeating it gives 0 and does
  // no harm to the count.
  EXPECT_EQ(pools.stop(0, 1200), 0);  // now free
  EXPECT_EQ(pools.highest(0), 1199);
  EXPECT_EQ(pools.play(0, {.file = "tone.wav"}), 1200);

  pools.clear(0);
  // 0 is also a valid slot index, so highest alone does not tell an empty pool from one that uses
  // only slot 0. The voice and buffer lists below show that everything really went.
  EXPECT_EQ(pools.highest(0), 0);
  EXPECT_TRUE(audio.voices().empty());
  EXPECT_TRUE(audio.buffers().empty());
}

// A new sound takes the lowest free slot, wherever the gaps lie and in whatever order they were
// made. A kept sound holds its slot after it has ended, until it is stopped or the pool is
// cleared.
TEST_F(SoundPoolTest, SlotsFreedAmongLoopsAreFoundLowestFirstAcrossTheWholePool) {
  for (int i = 0; i < 130; ++i) ASSERT_EQ(pools.play(0, {.file = "tone.wav", .loop = true}), i);
  // Frees slots on both sides of 64 and one at 128, from high to low, so that handing them out in
  // the order they were freed would fail the checks below.
  for (int slot : {128, 64, 63}) EXPECT_EQ(pools.stop(0, slot), 1);
  // A loop that cannot be loaded gives its slot back at once.
  EXPECT_EQ(pools.play(0, {.file = "missing.wav", .loop = true}), -1);
  // The failed load before this must have returned 63, or this one-shot would land on 64.
  EXPECT_EQ(pools.play(0, {.file = "tone.wav"}), 63);
  EXPECT_EQ(pools.play(0, {.file = "tone.wav", .keep = true}), 64);
  EXPECT_EQ(pools.stop(0, 0), 1);
  EXPECT_EQ(pools.play(0, {.file = "tone.wav", .loop = true}), 0);
  EXPECT_EQ(pools.play(0, {.file = "tone.wav", .loop = true}), 128);
  EXPECT_EQ(pools.play(0, {.file = "tone.wav", .loop = true}), 130);
  // Once they have ended, the one-shot's slot is free again and the kept one's is not.
  clock.advance(150);
  EXPECT_EQ(pools.play(0, {.file = "tone.wav"}), 63);
  EXPECT_EQ(pools.play(0, {.file = "tone.wav"}), 131);
  pools.clear(0);
  EXPECT_EQ(pools.play(0, {.file = "tone.wav", .loop = true}), 0);
  EXPECT_EQ(pools.play(0, {.file = "tone.wav", .loop = true}), 1);
}

// An ended one-shot needs no stop call: its slot counts as free at the next allocation. Until the
// clock passes its 100 ms it still fills the slot, so the 92nd sound is refused.
TEST_F(SoundPoolTest, FinishedOneShotsAreReusedLowestFirst) {
  for (int i = 0; i <= 90; ++i) ASSERT_EQ(pools.play(1, {.file = "tone.wav"}), i);
  EXPECT_EQ(pools.play(1, {.file = "tone.wav"}), -1);
  EXPECT_EQ(pools.playing(1, 5), 1);

  clock.advance(150);  // the 100 ms tone has ended everywhere
  EXPECT_EQ(pools.playing(1, 5), 0);
  EXPECT_EQ(pools.play(1, {.file = "tone.wav", .loop = true}), 0);
  EXPECT_EQ(pools.play(1, {.file = "tone.wav"}), 1);
}

// Besides reusing one slot at a time, the pool clears out all ended one-shots on every third
// allocation. The six plays here complete two such rounds with nothing ended yet, so the count
// starts anew before the clock moves. Loads that fail count as allocations too.
TEST_F(SoundPoolTest, EveryThirdAllocationReclaimsFinishedOneShots) {
  pools.play(1, {.file = "tone.wav", .loop = true});  // slot 0, looping
  pools.play(1, {.file = "tone.wav", .keep = true});  // slot 1, kept one-shot
  for (int i = 2; i <= 5; ++i) pools.play(1, {.file = "tone.wav"});
  EXPECT_EQ(pools.highest(1), 5);
  clock.advance(150);
  // Two allocations, the third reclaims before it looks for a slot.
  pools.play(1, {.file = "missing.wav"});
  pools.play(1, {.file = "missing.wav"});
  // Five voices remain at this point: the loop, the kept sound and slots 3, 4 and 5. The next play
  // removes those last three and adds one, leaving 3.
  size_t before = audio.voices().size();
  EXPECT_EQ(pools.play(1, {.file = "tone.wav", .loop = true}), 2);
  // The failed loads took slot 2; the reclaim freed 3, 4 and 5; the loop and the kept slot stay.
  EXPECT_EQ(audio.voices().size(), before - 3 + 1);
  EXPECT_EQ(pools.file_of(1, 1), "tone.wav");
  EXPECT_EQ(pools.playing(1, 0), 1);
  EXPECT_EQ(pools.highest(1), 2);
}

// Covers names that are missing and names that lead to a folder. Even with loop and keep set, a
// failed load must not hold its slot, and the final play proves it by getting slot 0.
TEST_F(SoundPoolTest, MissingOrUndecodableFilesGiveMinusOneAndLeaveTheSlotFree) {
  for (const char* file : {"missing.ogg", "", ".", "../audio"})
    EXPECT_EQ(pools.play(1, {.file = file, .loop = true, .keep = true}), -1) << file;
  EXPECT_EQ(pools.play_3d(0, {.file = "missing.ogg", .loop = true, .keep = true},
                          {.listener = {0, 0, 0}, .source = {1, 1, 1}}),
            -1);
  EXPECT_EQ(pools.file_of(1, 0), "");
  EXPECT_EQ(pools.stop(1, 0), 0);
  EXPECT_TRUE(audio.voices().empty());
  EXPECT_EQ(pools.play(1, {.file = "tone.ogg"}), 0);
}

TEST_F(SoundPoolTest, PauseAllAndResumeAllKeepTrackOfWhatWasPlaying) {
  int loop = pools.play_2d(0, {.file = "tone.wav", .loop = true},
                           {.listener = {0, 0, 0}, .source = {2, 0, 0}});
  auto lv = last_voice();
  int shot = pools.play(0, {.file = "tone.wav"});
  auto sv = last_voice();
  int stopped = pools.play(0, {.file = "tone.ogg", .keep = true});  // kept; ends before pausing
  auto xv = last_voice();
  clock.advance(50);
  // Stops the voice on the output directly, so the pool is not told and the kept slot stays taken.
  // It is the case that resuming must leave alone.
  audio.stop(xv);

  // Only sounds playing at this moment are paused. A paused one reports as not playing, though it
  // keeps its slot.
  pools.pause_all(0);
  EXPECT_EQ(voice(lv).state, VoiceState::Paused);
  EXPECT_EQ(voice(sv).state, VoiceState::Paused);
  EXPECT_EQ(pools.playing(0, loop), 0);

  clock.advance(1000);          // paused sounds do not run out
  pools.listen(0, 2, 0, 0, 0);  // the listener moved while paused
  // The one-shot had played 50 of its 100 ms and goes on from there, so it is still playing here
  // despite the 1000 ms that passed.
  pools.resume_all(0);
  EXPECT_EQ(voice(lv).state, VoiceState::Playing);
  EXPECT_EQ(voice(lv).pan, 0);
  EXPECT_EQ(voice(sv).state, VoiceState::Playing);
  EXPECT_EQ(voice(xv).state, VoiceState::Stopped);  // was not paused, is not resumed
  EXPECT_EQ(pools.playing(0, shot), 1);
  EXPECT_EQ(pools.playing(0, stopped), 0);
}

// The base volume is added to the distance loss: -20 dB and 1 tile give -2100 mb. Writing a new
// base only stores it, and the level changes when listen recomputes the position: 0 and 1 tile
// give -100.
TEST_F(SoundPoolTest, RewindResumeAndBaseVolume) {
  int slot = pools.play_2d(0, {.file = "tone.wav", .loop = true, .volume = -20},
                           {.listener = {0, 0, 0}, .source = {1, 0, 0}});
  auto v = last_voice();
  EXPECT_EQ(voice(v).volume_mb, -2100);
  EXPECT_FLOAT_EQ(pools.base_volume(0, slot), -20);
  pools.base_volume(0, slot, 0);
  EXPECT_EQ(voice(v).volume_mb, -2100);  // not applied until the next positioning
  pools.listen(0, 0, 0, 0, 0);
  EXPECT_EQ(voice(v).volume_mb, -100);

  // Paused through the output and not the pool, so that rewind and resume are checked on a voice
  // whose state the pool did not set itself.
  audio.pause(v);
  clock.advance(30);
  pools.rewind(0, slot);
  EXPECT_EQ(voice(v).position_ms, 0);
  pools.resume(0, slot);
  EXPECT_EQ(voice(v).state, VoiceState::Playing);
  EXPECT_FLOAT_EQ(pools.base_volume(0, 7), 0);  // a free slot reads 0
}

// Both pools use one cache, so the same file played in each is decoded once. Clearing pool 1 frees
// the flac buffer at once but not the wav's, which pool 0 still uses.
TEST_F(SoundPoolTest, CacheSharesOneBufferAndReleasesItWhenCleared) {
  pools.play(1, {.file = "tone.wav", .loop = true});
  auto a = last_voice();
  pools.play_2d(0, {.file = "tone.wav", .loop = true},
                {.listener = {0, 0, 0}, .source = {1, 1, 0}});
  auto b = last_voice();
  pools.play(1, {.file = "tone.flac", .loop = true});
  EXPECT_EQ(voice(a).buffer, voice(b).buffer);
  EXPECT_EQ(audio.buffers().size(), 2u);

  pools.clear(1);
  EXPECT_EQ(audio.buffers().size(), 1u);  // pool 0 still plays the wav
  pools.clear(0);
  EXPECT_TRUE(audio.buffers().empty());
}

// The voice keeps its 2 channels in each case; what changes is how many are heard. The placed case
// sits on the listener's own tile with pan 0, so being placed is enough by itself to make it mono.
TEST_F(SoundPoolTest, StereoIsHeardInStereoOnlyUnplacedAndUnpanned) {
  struct Case {
    const char* name;
    int pool;
    bool placed;
    float pan;
    int heard;
  };
  for (const Case& c : {Case{"interface sound", 1, false, 0, 2}, Case{"panned", 1, false, 30, 1},
                        Case{"placed", 0, true, 0, 1}}) {
    int slot = c.placed ? pools.play_2d(c.pool, {.file = "tone_stereo.flac"},
                                        {.listener = {0, 0, 0}, .source = {0, 0, 0}})
                        : pools.play(c.pool, {.file = "tone_stereo.flac", .pan = c.pan});
    ASSERT_GE(slot, 0) << c.name;
    EXPECT_EQ(voice(last_voice()).channels, 2) << c.name;
    EXPECT_EQ(voice(last_voice()).heard_channels(), c.heard) << c.name;
  }
}

// A file that cannot be opened gives an empty vector and no error, so a missing fixture shows up
// later as an entry that does not decode.
std::vector<uint8_t> fixture_bytes(const std::string& name) {
  std::ifstream in(std::string(AMBIORA_TEST_DATA) + "/audio/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pool 0 only, with packages written to a temporary folder. The process id in its name keeps test
// processes running at the same time out of each other's files. The pools get the same key the
// writer uses, as they must to read what it wrote.
class SoundPoolPackageTest : public ::testing::Test {
 protected:
  SoundPoolPackageTest()
      : dir(std::filesystem::temp_directory_path() /
            ("ambiora_pool_" + std::to_string(::getpid()))),
        audio(clock),
        pools(audio, PackageKey::defaults()) {
    std::filesystem::create_directories(dir);
    pools.create(0, kEnvironmentPoolSetup);
    pools.set_base_folder(0, std::string(AMBIORA_TEST_DATA) + "/audio");
  }
  ~SoundPoolPackageTest() override { ambiora::remove_tree(dir); }

  // Writes the pairs of entry name and fixture name as a package and returns its path. An empty
  // fixture name makes an entry of zero bytes. Reusing a package name replaces the earlier file.
  // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
  std::string write_package(const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string path = (dir / name).string();
    PackageWriter writer(PackageKey::defaults());
    EXPECT_TRUE(writer.create(path));
    for (const auto& [entry, file] : entries) {
      std::vector<uint8_t> bytes = file.empty() ? std::vector<uint8_t>{} : fixture_bytes(file);
      EXPECT_TRUE(writer.add(entry, bytes));
    }
    EXPECT_TRUE(writer.close());
    return path;
  }
  // Looped, so that each voice lasts until it is stopped and the clock plays no part in these
  // tests.
  int play(const char* file) { return pools.play(0, {.file = file, .loop = true}); }

  std::filesystem::path dir;
  VirtualClock clock;
  HeadlessAudio audio;
  SoundPools pools;
};

// While a package is open there is no falling back to the base folder, and a name that differs
// only in case is not found. An entry without data is found but cannot be decoded, so it gives -1
// as well.
TEST_F(SoundPoolPackageTest, OpenPackageIsTheOnlySourceAndEntryNamesMatchExactly) {
  std::string path = write_package(
      "a.env", {{"tone.ogg", "tone.ogg"}, {"steps/wood1.flac", "tone.flac"}, {"empty.ogg", ""}});
  pools.open_package(0, path);
  ASSERT_NE(pools.package(0), nullptr);
  EXPECT_GE(play("tone.ogg"), 0);
  EXPECT_GE(play("steps/wood1.flac"), 0);
  EXPECT_EQ(play("TONE.OGG"), -1);
  EXPECT_EQ(play("empty.ogg"), -1);
  EXPECT_EQ(play("tone.wav"), -1);  // on disk, but not in the package

  // A package that cannot be opened leaves the open one in place.
  pools.open_package(0, (dir / "missing.env").string());
  EXPECT_EQ(pools.package(0)->path(), path);
  EXPECT_GE(play("tone.ogg"), 0);

  // An empty path closes the package, and the base folder becomes the source again: the wav on
  // disk plays and the entry known only to the package does not.
  pools.open_package(0, "");
  EXPECT_EQ(pools.package(0), nullptr);
  EXPECT_GE(play("tone.wav"), 0);
  EXPECT_EQ(play("steps/wood1.flac"), -1);
}

// Path and entry name stay the same while the content changes, so the cache must not go by names
// alone. Otherwise the second play would give the old tone.
TEST_F(SoundPoolPackageTest, RebuiltPackageIsDecodedAfresh) {
  std::string path = write_package("b.env", {{"s.ogg", "tone.ogg"}});
  pools.open_package(0, path);
  ASSERT_GE(play("s.ogg"), 0);
  // A copy, not a reference, so it still holds the first voice's buffer after the second sound has
  // started.
  auto old_voice = audio.voices().rbegin()->second;

  // Compiled again while the old sound still plays, then opened again under the same path.
  write_package("b.env", {{"s.ogg", "tone_stereo.flac"}});
  pools.open_package(0, path);
  ASSERT_GE(play("s.ogg"), 0);
  auto new_voice = audio.voices().rbegin()->second;
  EXPECT_NE(new_voice.buffer, old_voice.buffer);
  // The old voice still plays, so its buffer has to stay beside the new one.
  EXPECT_EQ(audio.buffers().size(), 2u);
}

// The limit applies only to sounds nobody uses. Two idle tones take 8820 bytes and fit in 10000, a
// third would make 13230, so older ones are dropped. Sounds in use stay, whatever their size.
TEST(SoundCache, IdleSoundsStayWithinTheirShare) {
  VirtualClock clock;
  HeadlessAudio audio(clock);
  // The tone is 2205 samples (4410 bytes): room for two idle sounds.
  SoundCache cache(audio, {.idle_bytes = 10000});
  std::string path = std::string(AMBIORA_TEST_DATA) + "/audio/tone.wav";
  int reads = 0;
  // Counts how often the cache really asks for data. A sound it already holds must not raise the
  // count.
  auto reader = [&] {
    ++reads;
    return file_source(path);
  };
  std::vector<SoundCache::Sound> held;
  // Five names for the same file: the cache tells sounds apart by name, not by content, so this
  // means five reads and five buffers.
  for (int i = 0; i < 5; ++i) held.push_back(*cache.acquire("disk", std::to_string(i), "", reader));
  auto again = cache.acquire("disk", "0", "", reader);
  EXPECT_EQ(again->buffer, held[0].buffer);
  EXPECT_EQ(cache.users(held[0].id), 2);
  EXPECT_EQ(reads, 5);

  // Takes one user from each. "0" was acquired twice and still has one, while the other four
  // become idle and two of them must go.
  for (const auto& sound : held) cache.release(sound.id);
  EXPECT_LE(cache.idle_bytes(), 10000u);
  EXPECT_EQ(cache.size(), 3u);  // "0" still in use, two idle
  EXPECT_EQ(audio.buffers().size(), 3u);

  // A changed file (another stamp) is decoded again.
  auto changed = cache.acquire("disk", "0", "new", reader);
  // The old "0" is still held through again, so its buffer exists beside the new one and the two
  // handles must differ.
  EXPECT_NE(changed->buffer, held[0].buffer);
  EXPECT_EQ(reads, 6);

  // A reader that returns nothing gives no sound, and the sizes at the end show that it leaves no
  // entry behind.
  EXPECT_FALSE(cache.acquire("disk", "bad", "", [] { return nullptr; }));
  cache.release(again->id);
  cache.release(changed->id);
  // Drops only sounds without users, so both releases have to come first.
  cache.drop_idle();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.used_bytes(), 0u);
  EXPECT_TRUE(audio.buffers().empty());
}

// The gain is 10 to the power of mb / 2000: 600 gives 1.995 and -2000 gives 0.1. Positive values
// amplify. From -10000 down the table wants plain silence, 0.
TEST(OutputMath, MillibelsBecomeGainAboveAndBelowTheFilesOwnLevel) {
  struct Case {
    int mb;
    float gain;
  };
  for (const Case& c :
       {Case{0, 1.0f}, Case{600, 1.995262f}, Case{900, 2.818383f}, Case{-600, 0.501187f},
        Case{-2000, 0.1f}, Case{-9999, 1.0116e-5f}, Case{-10000, 0.0f}, Case{-15000, 0.0f}})
    EXPECT_NEAR(millibels_to_gain(c.mb), c.gain, 1e-5) << c.mb;
}

TEST(OutputMath, PanPlacesTheSoundOnACircleInFront) {
  struct Case {
    int pan;
    float x, z;
  };
  for (const Case& c : {Case{0, 0, -1}, Case{100, 1, 0}, Case{-100, -1, 0},
                        Case{50, 0.7071f, -0.7071f}, Case{250, 1, 0}, Case{-250, -1, 0}}) {
    PanPoint p = pan_to_point(c.pan);
    EXPECT_NEAR(p.x, c.x, 1e-4) << c.pan;
    EXPECT_NEAR(p.z, c.z, 1e-4) << c.pan;
  }
}

// The pitch is the wanted frequency over the sound's own rate, held between the two limits. Zero
// or less means the sound's own rate, so pitch 1 and not the lower limit. The last case would be
// 250000 and is cut to 255.
TEST(OutputMath, FrequencyBecomesAClampedPitch) {
  EXPECT_FLOAT_EQ(frequency_to_pitch(44100, 22050, 0.001f, 255), 2.0f);
  EXPECT_FLOAT_EQ(frequency_to_pitch(221, 22050, 0.001f, 255), 221.0f / 22050);
  EXPECT_FLOAT_EQ(frequency_to_pitch(0, 22050, 0.001f, 255), 1.0f);  // the sound's own rate
  EXPECT_FLOAT_EQ(frequency_to_pitch(-5, 22050, 0.001f, 255), 1.0f);
  EXPECT_FLOAT_EQ(frequency_to_pitch(2'000'000'000, 8000, 0.001f, 255), 255.0f);
}

TEST(OutputMath, StereoIsMixedToMono) {
  Pcm stereo;
  stereo.channels = 2;
  // Three left and right pairs. The second needs a sum wider than 16 bits, since -32768 twice is
  // -65536 before halving. The third sums to -1, and its half is rounded toward zero, giving 0 and
  // not -1.
  stereo.samples = {100, 300, -32768, -32768, 32767, -32768};
  EXPECT_EQ(mono_samples(stereo), (std::vector<int16_t>{200, -32768, 0}));
  Pcm mono;
  mono.samples = {1, 2, 3};
  EXPECT_EQ(mono_samples(mono), mono.samples);
}

// The voice is told the time in each call and has no clock of its own. It is made with a rate of
// 22050 Hz and a length of 100 ms, and it counts as stopped from the very millisecond its length
// is used up.
TEST(OutputMath, SilentVoiceKeepsTimeLikeAPlayingOne) {
  TimedVoice v(22050, 100);
  EXPECT_EQ(v.state(0), VoiceState::Stopped);
  v.play(0, false);
  EXPECT_EQ(v.state(99), VoiceState::Playing);
  EXPECT_EQ(v.state(100), VoiceState::Stopped);

  v.play(1000, false);
  // Paused after 40 ms, so 60 remain. They count from the resume at 5000, which puts the end at
  // 5060, however long the pause was.
  v.pause(1040);
  EXPECT_EQ(v.state(5000), VoiceState::Paused);
  v.resume(5000);
  EXPECT_EQ(v.state(5059), VoiceState::Playing);
  EXPECT_EQ(v.state(5060), VoiceState::Stopped);

  v.play(6000, false);
  v.set_frequency(6000, 44100);  // twice as fast: over in 50 ms
  EXPECT_EQ(v.state(6049), VoiceState::Playing);
  EXPECT_EQ(v.state(6050), VoiceState::Stopped);

  // Sets the normal rate again, since the doubled one from above would otherwise still apply.
  v.set_frequency(7000, 22050);
  v.play(7000, true);
  EXPECT_EQ(v.state(1'000'000), VoiceState::Playing);
  v.stop();
  EXPECT_EQ(v.state(1'000'000), VoiceState::Stopped);
  v.set_position_ms(2'000'000, 80);
  // Resuming also starts a voice that was stopped, from the position set before it: 80 of 100 ms,
  // so 20 ms later it reaches the end of the sound.
  v.resume(2'000'000);
  EXPECT_EQ(v.state(2'000'019), VoiceState::Playing);
}

}  // namespace
}  // namespace ambiora

namespace ambiora {
namespace {

class PoolSpatialTest : public SoundPoolTest {};

// The pool's volume is added after the distance rule, and the sum may go above 0. A sound the rule
// has silenced stays at -10000: adding 10 dB to that clamped level would give -9000 and bring it
// back.
TEST_F(PoolSpatialTest, APoolsVolumeRaisesOrLowersEverySoundButNeverWakesASilentOne) {
  const int placed = pools.play_2d(0, {.file = "tone.wav", .loop = true},
                                   {.listener = {0, 0, 0}, .source = {2, 0, 0}});
  const AudioOutput::Voice placed_voice = last_voice();
  const int fixed = pools.play(0, {.file = "tone.wav", .loop = true});
  const AudioOutput::Voice fixed_voice = last_voice();
  const int silent = pools.play_2d(0, {.file = "tone.wav", .loop = true},
                                   {.listener = {0, 0, 0}, .source = {150, 0, 0}});
  const AudioOutput::Voice silent_voice = last_voice();
  ASSERT_GE(std::min({placed, fixed, silent}), 0);
  EXPECT_EQ(calls_for(fixed_voice, "volume"), 0);  // 0 dB in a pool at 0 dB: left as it is

  pools.set_volume(0, -8);
  EXPECT_EQ(voice(placed_voice).volume_mb, -1000);  // the rule's -2 dB, then -8
  EXPECT_EQ(voice(fixed_voice).volume_mb, -800);
  EXPECT_EQ(voice(silent_voice).volume_mb, -10000);
  // The new volume replaces the old one and is not added to it: -200 + 1000 is 800, where adding
  // up would give 0.
  pools.set_volume(0, 10);
  EXPECT_EQ(voice(placed_voice).volume_mb, 800);
  EXPECT_EQ(voice(fixed_voice).volume_mb, 1000);
  EXPECT_EQ(voice(silent_voice).volume_mb, -10000);

  // What starts later, and what the listener's moves and poolset send, keep the pool's volume.
  pools.play(0, {.file = "tone.wav", .volume = -3});
  EXPECT_EQ(voice(last_voice()).volume_mb, 700);
  pools.listen(0, 1, 0, 0, 0);
  EXPECT_EQ(voice(placed_voice).volume_mb, 900);
  pools.set_sound(0, fixed, 0, -4, 100);
  EXPECT_EQ(voice(fixed_voice).volume_mb, 600);
  // The other pool is not touched, and a pool back at 0 dB sends the levels as computed.
  EXPECT_EQ(pools.volume(1), 0);
  pools.set_volume(0, 0);
  EXPECT_EQ(voice(fixed_voice).volume_mb, -400);
  EXPECT_EQ(voice(placed_voice).volume_mb, -100);
}

// Directions are sent only while an HRTF is in use, and they come on top of pan, volume and pitch,
// which keep their values. They are offsets in tiles, not unit vectors, turned so that they follow
// the way the listener faces.
TEST_F(PoolSpatialTest, UnderAnHrtfPlacedSoundsAreToldTheirDirectionInTheListenersFrame) {
  // No set: no direction is ever sent.
  pools.play_3d(0, {.file = "tone.wav", .loop = true},
                {.listener = {0, 0, 0}, .source = {1, 0, 0}});
  EXPECT_EQ(calls_for(last_voice(), "direction"), 0);
  // Asking for a set the output does not offer returns an empty name and turns nothing on.
  EXPECT_EQ(pools.use_hrtf("none offered"), "");

  audio.hrtf_offered = {"kemar"};
  ASSERT_EQ(pools.use_hrtf("kemar"), "kemar");
  // Switching tells the sounds already playing where they are.
  EXPECT_EQ(voice(last_voice()).direction, (SoundDirection{1, 0, 0}));
  struct Case {
    const char* name;
    bool flat;
    Tile listener, source;
    double heading;
    // The order differs from the tiles' x, y, z: a source 3 north and 2 up is tile {0, 3, 2} but
    // direction {0, 2, 3}.
    SoundDirection want;  // right, up, ahead
  };
  const Case cases[] = {
      {"3D: ahead, above", false, {0, 0, 0}, {0, 3, 2}, 0, {0, 2, 3}},
      {"3D: behind, below, left", false, {5, 5, 5}, {4, 3, 4}, 0, {-1, -1, -2}},
      {"3D facing east: north is to the left", false, {0, 0, 0}, {0, 2, 0}, kEast, {-2, 0, 0}},
      {"3D facing west: north is to the right", false, {0, 0, 0}, {0, 2, 0}, kWest, {2, 0, 0}},
      {"2D: y is the height", true, {3, 3, 0}, {5, 7, 0}, 0, {2, 4, 0}},
      {"2D: below", true, {3, 3, 0}, {3, 1, 0}, 0, {0, -2, 0}},
  };
  for (const Case& c : cases) {
    const SoundPlace place{.listener = c.listener, .heading = c.heading, .source = c.source};
    const SoundStart sound{.file = "tone.wav", .loop = true};
    ASSERT_GE(c.flat ? pools.play_2d(0, sound, place) : pools.play_3d(0, sound, place), 0);
    const SoundDirection got = voice(last_voice()).direction;
    // Compared with a tolerance because the cosine of pi/2 is not exactly 0 in floating point, so
    // turned directions carry a tiny remainder.
    EXPECT_NEAR(got.right, c.want.right, 1e-6) << c.name;
    EXPECT_NEAR(got.up, c.want.up, 1e-6) << c.name;
    EXPECT_NEAR(got.ahead, c.want.ahead, 1e-6) << c.name;
  }
  // A sound placed in 3D on a flat map (hazards are, with z 0): its y is the height too.
  pools.set_flat(0, true);
  pools.play_3d(0, {.file = "tone.wav", .loop = true},
                {.listener = {3, 3, 0}, .source = {3, 5, 0}});
  EXPECT_EQ(voice(last_voice()).direction, (SoundDirection{0, 2, 0}));
  // The same 2 tiles of y turn from height into distance ahead. Changing the map's kind must
  // resend directions by itself, without waiting for a listener move.
  pools.set_flat(0, false);
  EXPECT_EQ(voice(last_voice()).direction, (SoundDirection{0, 0, 2})) << "told again at once";
  pools.set_flat(0, true);
  // The listener's move updates them; pan, volume and pitch are the rule's as before.
  const AudioOutput::Voice flat = last_voice();
  // The listener goes down to y 0, so the source at y 5 is 5 above. The distance rule still counts
  // 5 tiles, hence -500 mb, and pan stays 0 because both have x 3.
  pools.listen(0, 3, 0, 0, 0);
  EXPECT_EQ(voice(flat).direction, (SoundDirection{0, 5, 0}));
  EXPECT_EQ(voice(flat).volume_mb, -500);
  EXPECT_EQ(voice(flat).pan, 0);
  // Fixed sounds have no direction.
  pools.play(1, {.file = "tone.wav"});
  EXPECT_EQ(calls_for(last_voice(), "direction"), 0);
}

}  // namespace
}  // namespace ambiora
