// The memory budget of decoded sounds: what is decoded whole, what is streamed, what is freed to
// make room and what is refused; and streams as the pools play them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../temp_folder.h"
#include "../test_wav.h"
#include "audio/sound_cache.h"
#include "audio/sound_pool.h"
#include "package/package.h"
#include "platform/file_io.h"
#include "platform/headless/headless_platform.h"

namespace ambiora {
namespace {

std::string fixture_path(const std::string& name) {
  return std::string(AMBIORA_TEST_DATA) + "/audio/" + name;
}

// A file that cannot be opened gives an empty vector, so flac_declaring, which indexes bytes 21 to
// 25, needs the fixture to be there.
std::vector<uint8_t> fixture_bytes(const std::string& name) {
  std::ifstream in(fixture_path(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tone FLAC with its declared length replaced (0: not declared).
std::shared_ptr<const ByteSource> flac_declaring(uint64_t total) {
  // FLAC keeps the number of samples in 36 bits: the low half of byte 21, whose high half belongs
  // to another field and must survive, then bytes 22 to 25 with the highest first. For 2205 these
  // four become 00 00 08 9D.
  auto bytes = std::make_shared<std::vector<uint8_t>>(fixture_bytes("tone.flac"));
  (*bytes)[21] = uint8_t(((*bytes)[21] & 0xF0) | ((total >> 32) & 0x0F));
  for (int i = 0; i < 4; ++i) (*bytes)[22 + size_t(i)] = uint8_t(total >> (24 - 8 * i));
  return memory_source(bytes);
}

constexpr size_t kToneBytes = 2205 * 2;  // the 100 ms mono tone, decoded

TEST(SoundBudget, IdleSoundsMakeRoomAndWhatCannotFitIsRefusedWithALine) {
  VirtualClock clock;
  HeadlessAudio audio(clock);
  // Room for two decoded tones of 4410 bytes and 100 bytes to spare, so a third cannot fit while
  // both are held.
  SoundCache cache(audio, {.budget_bytes = 2 * kToneBytes + 100});
  auto tone = [] { return file_source(fixture_path("tone.wav")); };
  // The same file under different names counts as separate sounds, each with its own buffer.
  auto a = cache.acquire("disk", "a.wav", "", tone);
  auto b = cache.acquire("disk", "b.wav", "", tone);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(cache.used_bytes(), 2 * kToneBytes);

  // Both are playing: the third does not fit, and says so once.
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(cache.acquire("disk", "c.wav", "", tone));
  EXPECT_FALSE(cache.acquire("disk", "c.wav", "", tone));
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("\"c.wav\" not played"), std::string::npos) << said;
  EXPECT_NE(said.find("SoundMemoryMB"), std::string::npos) << said;
  // The search goes on just past the first mention and must find nothing: the second refusal of
  // the same sound adds no line.
  EXPECT_EQ(said.find("c.wav", said.find("c.wav") + 6), std::string::npos) << said;
  EXPECT_EQ(audio.buffers().size(), 2u);

  // One stops: its idle buffer makes way for the new sound.
  cache.release(a->id);
  // Releasing a sound does not free it at once; it becomes idle and is dropped when room is
  // needed. The other one is still held and must keep its buffer.
  auto c = cache.acquire("disk", "c.wav", "", tone);
  ASSERT_TRUE(c);
  EXPECT_EQ(audio.buffers().count(a->buffer), 0u);
  EXPECT_EQ(audio.buffers().count(b->buffer), 1u);
  EXPECT_EQ(cache.used_bytes(), 2 * kToneBytes);
  EXPECT_LE(cache.used_bytes(), cache.limits().budget_bytes);
}

TEST(SoundBudget, LongSoundsAreStreamedWhateverTheirHeaderClaims) {
  struct Case {
    const char* name;
    uint64_t declared;
    int64_t stream_after_ms;
    bool streamed;
  };
  // The tone really lasts 100 ms. A header that claims 10 frames does not prevent streaming when
  // the data passes the 50 ms limit, and a header that claims an hour causes streaming although
  // the data is short. Without a declared length the decoded data decides.
  const Case cases[] = {
      {"true length, short limit", 2205, 50, true},
      {"no length, short limit", 0, 50, true},
      {"claims 10 frames, short limit", 10, 50, true},
      {"claims an hour, long limit", 22050ull * 3600, 1000, true},
      {"true length, long limit", 2205, 1000, false},
      {"no length, long limit", 0, 1000, false},
  };
  for (const Case& c : cases) {
    VirtualClock clock;
    HeadlessAudio audio(clock);
    SoundCache cache(audio, {.stream_after_ms = c.stream_after_ms});
    auto sound = cache.acquire("package", "s.flac", "", [&] { return flac_declaring(c.declared); });
    ASSERT_TRUE(sound) << c.name;
    EXPECT_EQ(cache.streamed(sound->id), c.streamed) << c.name;
    // The two forms exclude each other: a streamed sound has buffer 0 and can open a stream, a
    // decoded one has a buffer and cannot.
    EXPECT_EQ(sound->buffer == 0, c.streamed) << c.name;
    EXPECT_EQ(audio.buffers().size(), c.streamed ? 0u : 1u) << c.name;
    EXPECT_EQ(cache.open_stream(sound->id) != nullptr, c.streamed) << c.name;
  }
}

TEST(SoundBudget, EveryStreamingVoiceCountsAgainstTheBudget) {
  VirtualClock clock;
  HeadlessAudio audio(clock);
  auto source = flac_declaring(2205);
  const size_t held = source->memory_bytes();  // the FLAC file itself stays in memory
  // The budget covers the file once and two voices. The 1000 bytes left over are too few for a
  // third voice.
  SoundCache cache(audio, {.budget_bytes = held + 2 * SoundCache::kStreamVoiceBytes + 1000,
                           .stream_after_ms = 50});
  auto read = [&] { return source; };
  auto one = cache.acquire("package", "s.flac", "", read);
  auto two = cache.acquire("package", "s.flac", "", read);
  ASSERT_TRUE(one && two);
  // Both voices share one copy of the file, so its size is counted once and the voice cost twice.
  EXPECT_EQ(cache.used_bytes(), held + 2 * SoundCache::kStreamVoiceBytes);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(cache.acquire("package", "s.flac", "", read));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("s.flac"), std::string::npos);
  cache.release(one->id);
  EXPECT_TRUE(cache.acquire("package", "s.flac", "", read));
  // Three acquires succeeded and one release has been made, so two more are due. The third handle
  // was not kept, but the same sound is behind all of them and its id serves as well.
  cache.release(one->id);
  cache.release(two->id);
  EXPECT_EQ(cache.used_bytes(), held);  // idle: only the file is kept
  // The idle file still takes up memory until it is dropped explicitly.
  cache.drop_idle();
  EXPECT_EQ(cache.used_bytes(), 0u);
}

// Idle sounds streamed from disk hold no memory but an open file each: their number is bounded
// as well as their bytes.
TEST(SoundBudget, IdleStreamedFilesAreBoundedInNumber) {
  VirtualClock clock;
  HeadlessAudio audio(clock);
  SoundCache cache(audio, {.stream_after_ms = 50});
  auto tone = [] { return file_source(fixture_path("tone.wav")); };
  // Each sound is released before the next is acquired, so they all become idle, 50 more than the
  // cache may keep. The bytes stay at 0 throughout, so the byte budget could not be what limits
  // them.
  for (size_t i = 0; i < SoundCache::kMostIdle + 50; ++i) {
    auto sound = cache.acquire("disk", "s" + std::to_string(i) + ".wav", "", tone);
    ASSERT_TRUE(sound && cache.streamed(sound->id));
    cache.release(sound->id);
  }
  EXPECT_EQ(cache.size(), SoundCache::kMostIdle);
  EXPECT_EQ(cache.used_bytes(), 0u);
}

// Pools playing 3 s sounds (8 kHz WAV) that are streamed because they are over 1 s.
class StreamedPoolTest : public ::testing::Test {
 protected:
  // The audio output is built on the clock and the pools on the audio output, so the members must
  // stay declared in that order.
  StreamedPoolTest() : audio(clock), pools(audio, PackageKey::defaults()) {
    dir = testing_support::make_temp_folder("ambiora-stream-");
    EXPECT_FALSE(dir.empty());
    std::vector<uint8_t> bytes = testing::wav_bytes(3000);
    std::ofstream(dir / "long.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    pools.create(0, kEnvironmentPoolSetup);
    pools.set_base_folder(0, dir.string());
    // At 3000 ms the file is well over this limit, so each test that plays it gets a stream unless
    // it sets other limits.
    pools.set_sound_limits({.stream_after_ms = 1000});
  }
  ~StreamedPoolTest() override { ambiora::remove_tree(dir); }

  // Takes the voice with the highest id, which is the latest one as long as ids grow. At least one
  // voice must exist, because the map is not checked for being empty.
  const HeadlessAudio::VoiceInfo& voice() const { return audio.voices().rbegin()->second; }
  AudioOutput::Voice voice_id() const { return audio.voices().rbegin()->first; }

  std::filesystem::path dir;
  VirtualClock clock;
  HeadlessAudio audio;
  SoundPools pools;
};

TEST_F(StreamedPoolTest, AStreamIsDecodedAFewBuffersAheadAndEndsWithItsData) {
  int slot = pools.play(0, {.file = "long.wav"});
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(voice().streamed);
  EXPECT_TRUE(audio.buffers().empty());  // nothing decoded whole
  // Four buffers of 100 ms, so 400 ms are decoded before the clock has moved at all.
  const int64_t ahead = HeadlessAudio::kStreamBuffers * HeadlessAudio::kStreamBufferMs;
  EXPECT_EQ(voice().decoded_to_ms, ahead);

  clock.advance(1000);
  EXPECT_EQ(pools.playing(0, slot), 1);
  // At 8 frames per millisecond this is (1000 + 400) * 8 = 11200: the decoder stays the same
  // distance ahead of the playback.
  EXPECT_EQ(voice().decoded_frames, (1000 + ahead) * 8);
  EXPECT_LE(voice().most_ahead_ms, ahead + HeadlessAudio::kStreamBufferMs);

  // This brings the clock to 2999 ms, the last moment before the end of the sound.
  clock.advance(1999);
  EXPECT_EQ(pools.playing(0, slot), 1);
  clock.advance(1);
  EXPECT_EQ(pools.playing(0, slot), 0);
  // The count ends at exactly 24000 frames, so nothing is decoded twice or past the end.
  EXPECT_EQ(voice().decoded_frames, 3000 * 8);
}

TEST_F(StreamedPoolTest, AStreamedLoopGoesRoundUntilStoppedAndStartsWhereItIsPut) {
  int slot = pools.play_2d(0, {.file = "long.wav", .loop = true, .start_ms = 2500},
                           {.listener = {0, 0, 0}, .source = {2, -1, 0}});
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(voice().placed);
  EXPECT_EQ(voice().pan, 44);
  EXPECT_EQ(voice().decoded_to_ms, 2500 + 400);  // four buffers from 2.5 s on
  clock.advance(7000);                           // two and a half rounds
  EXPECT_EQ(pools.playing(0, slot), 1);
  // Over 7 s about 7400 ms are decoded, or 59200 frames, which is more than two whole passes of
  // 24000.
  EXPECT_GT(voice().decoded_frames, 3000 * 8 * 2);
  EXPECT_LE(voice().most_ahead_ms, 600);
  // The id is taken before the stop because the voice is gone afterwards and could no longer be
  // looked up.
  AudioOutput::Voice v = voice_id();
  pools.stop(0, slot);
  EXPECT_EQ(audio.voices().count(v), 0u);
  EXPECT_EQ(pools.cache().used_bytes(), 0u);  // a file on disk: nothing held once it stops
}

// A stream that played out, or was stopped, starts again from its start when resumed.
TEST_F(StreamedPoolTest, AFinishedOrStoppedStreamResumesFromItsStart) {
  int slot = pools.play(0, {.file = "long.wav"});
  ASSERT_GE(slot, 0);
  clock.advance(3000);
  ASSERT_EQ(pools.playing(0, slot), 0);
  for (const char* how : {"played out", "stopped"}) {
    // The frame count keeps growing when the same voice is resumed, so each round compares against
    // its value at the start.
    const int64_t decoded = voice().decoded_frames;
    pools.resume(0, slot);
    EXPECT_EQ(pools.playing(0, slot), 1) << how;
    clock.advance(1000);
    EXPECT_EQ(pools.playing(0, slot), 1) << how;
    // A second after resuming, 1400 ms have been decoded again, or 11200 frames. Had the stream
    // gone on from where it ended, there would have been nothing left to decode.
    EXPECT_EQ(voice().decoded_frames - decoded,
              (1000 + HeadlessAudio::kStreamBuffers * HeadlessAudio::kStreamBufferMs) * 8)
        << how;
    // This stops the voice directly in the audio output and so prepares the second round. Going
    // through the pools would remove the voice, as the looping test shows.
    audio.stop(voice_id());
  }
}

TEST_F(StreamedPoolTest, StreamsBeyondTheBudgetAreNotStartedUntilOneStops) {
  // A file on disk costs no memory of its own, so the budget is exactly two voices.
  pools.set_sound_limits(
      {.budget_bytes = 2 * SoundCache::kStreamVoiceBytes, .stream_after_ms = 1000});
  int first = pools.play(0, {.file = "long.wav", .loop = true});
  int second = pools.play(0, {.file = "long.wav", .loop = true});
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(pools.play(0, {.file = "long.wav", .loop = true}), -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("long.wav"), std::string::npos);
  // Stopping returns the voice's share to the budget at once, and the next play succeeds without
  // the clock moving.
  pools.stop(0, first);
  EXPECT_GE(pools.play(0, {.file = "long.wav", .loop = true}), 0);
}

TEST_F(StreamedPoolTest, PackageEntriesStreamFromTheEntryInMemory) {
  std::string path = (dir / "long.env").string();
  PackageWriter writer(PackageKey::defaults());
  ASSERT_TRUE(writer.create(path));
  std::vector<uint8_t> bytes = testing::wav_bytes(3000);
  ASSERT_TRUE(writer.add("music.wav", bytes));
  // The package has to be closed before the pool opens it, and it is written with the same default
  // key the pools were given.
  ASSERT_TRUE(writer.close());
  pools.open_package(0, path);
  int slot = pools.play(0, {.file = "music.wav", .loop = true});
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(voice().streamed);
  // The lower bound is one copy of the entry plus one voice. The upper bound rules out a second
  // full copy, such as the whole sound decoded beside the entry.
  EXPECT_GE(pools.cache().used_bytes(), bytes.size() + SoundCache::kStreamVoiceBytes);
  EXPECT_LT(pools.cache().used_bytes(), 2 * bytes.size() + SoundCache::kStreamVoiceBytes);
  // 4 s is past the 3 s end, so the loop must have gone back to the start of the entry in memory.
  clock.advance(4000);
  EXPECT_EQ(pools.playing(0, slot), 1);
  EXPECT_GT(voice().decoded_frames, 3000 * 8);
}

}  // namespace
}  // namespace ambiora
