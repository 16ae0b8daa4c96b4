/*
 * Runs the sound decoders over short tone files and over files built in memory, and compares
 * samples, rate and channel count. make_wav, flac_declaring and the FLAC helper give inputs whose
 * headers the tests control, while decode_sound picks the decoder from the data's first bytes.
 * Output is 16-bit whatever the source depth, in one or two channels. read_all drains a PcmStream,
 * so that streaming can be held against decoding the whole sound at once. Bad input is expected to
 * give an empty optional or a null stream.
 */
#include "audio/decoders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../test_flac.h"

namespace ambiora {
namespace {

// A file that cannot be opened gives an empty vector and no error, so a wrong path shows up only
// in the checks of the callers.
std::vector<uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::string(AMBIORA_TEST_DATA) + "/audio/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first, as RIFF wants it; bits above the lowest 16 are dropped.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Writes exactly four characters without a terminator, so a short id needs its space, as in "fmt
// ".
void tag(std::vector<uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(id[i]));
}

// A RIFF WAV file; data_size_field overrides the data chunk's declared size when set.
std::vector<uint8_t> make_wav(int format, int channels, int rate, int bits,
                              const std::vector<uint8_t>& data,
                              std::optional<uint32_t> data_size_field = std::nullopt) {
  std::vector<uint8_t> out;
  tag(out, "RIFF");
  put32(out, uint32_t(36 + data.size()));
  tag(out, "WAVE");
  tag(out, "LIST");  // an unrelated chunk of odd size, padded, before the format
  // The size says 3 but four bytes follow: RIFF pads odd chunks to an even length. A reader that
  // skipped only 3 would look for the next chunk one byte too early.
  put32(out, 3);
  out.insert(out.end(), {'a', 'b', 'c', 0});
  tag(out, "fmt ");
  put32(out, 16);
  put16(out, uint32_t(format));
  put16(out, uint32_t(channels));
  put32(out, uint32_t(rate));
  // Multiplied in 64 bits because the test with a rate of 2,000,000,000 would overflow 32; the
  // cast then keeps the low half.
  put32(out, uint32_t(uint64_t(rate) * uint64_t(channels) * uint64_t(bits) / 8));
  put16(out, uint32_t(channels * bits / 8));
  put16(out, uint32_t(bits));
  tag(out, "data");
  // Only the declared size can be overridden; the bytes written after it are always the real data.
  put32(out, data_size_field.value_or(uint32_t(data.size())));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

template <typename T>
std::vector<uint8_t> bytes_of(std::initializer_list<T> values) {
  // Copies the values in the machine's own byte order, which matches WAV data on a little-endian
  // machine.
  std::vector<uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

TEST(Decoders, FixturesDecodeToTheirToneByMagicBytes) {
  struct Case {
    const char* file;
    SoundFormat format;
    int channels;
  };
  for (const Case& c :
       {Case{"tone.wav", SoundFormat::Wav, 1}, Case{"tone.ogg", SoundFormat::Ogg, 1},
        Case{"tone.flac", SoundFormat::Flac, 1}, Case{"tone_stereo.flac", SoundFormat::Flac, 2}}) {
    std::vector<uint8_t> bytes = fixture(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    EXPECT_EQ(sniff_sound_format(bytes), c.format) << c.file;
    std::optional<Pcm> pcm = decode_sound(bytes);
    ASSERT_TRUE(pcm) << c.file;
    EXPECT_EQ(pcm->rate, 22050) << c.file;
    EXPECT_EQ(pcm->channels, c.channels) << c.file;
    // 2205 frames at 22050 Hz are a tenth of a second; two frames either way are allowed.
    EXPECT_NEAR(double(pcm->frames()), 2205, 2) << c.file;
    // A 440 Hz sine, not silence: its peak is near full scale.
    int peak = 0;
    for (int16_t s : pcm->samples) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 20000) << c.file;
  }
}

TEST(Decoders, WavSampleFormatsScaleTo16Bits) {
  struct Case {
    const char* name;
    int format, bits;
    std::vector<uint8_t> data;
    std::vector<int16_t> expected;
  };
  // 8-bit samples are unsigned around 128, so 255 gives (255 - 128) * 256 = 32512. Wider integers
  // keep their top 16 bits: 0x1234FF becomes 0x1234. Floats are clamped to -1..1, multiplied by
  // 32767 and rounded: 0.5 gives 16383.5 and so 16384, and -2.0 gives -32767, never -32768.
  const Case cases[] = {
      {"8-bit", 1, 8, {0, 128, 255}, {-32768, 0, 32512}},
      {"16-bit", 1, 16, bytes_of<int16_t>({-32768, 1234, 32767}), {-32768, 1234, 32767}},
      {"24-bit",
       1,
       24,
       {0x00, 0x00, 0x80, 0xFF, 0x34, 0x12, 0xFF, 0xFF, 0x7F},
       {-32768, 0x1234, 32767}},
      {"32-bit",
       1,
       32,
       bytes_of<int32_t>({INT32_MIN, 0x12340000, INT32_MAX}),
       {-32768, 0x1234, 32767}},
      {"float", 3, 32, bytes_of<float>({-2.0f, 0.5f, 1.0f}), {-32767, 16384, 32767}},
      {"double", 3, 64, bytes_of<double>({-1.0, 0.0, 0.25}), {-32767, 0, 8192}},
  };
  for (const Case& c : cases) {
    std::optional<Pcm> pcm = decode_wav(make_wav(c.format, 1, 8000, c.bits, c.data));
    ASSERT_TRUE(pcm) << c.name;
    EXPECT_EQ(pcm->rate, 8000);
    EXPECT_EQ(pcm->samples, c.expected) << c.name;
  }
}

TEST(Decoders, WavKeepsStereoAndMixesMoreChannelsToMono) {
  std::optional<Pcm> stereo = decode_wav(make_wav(1, 2, 44100, 16, bytes_of<int16_t>({100, -100})));
  ASSERT_TRUE(stereo);
  EXPECT_EQ(stereo->channels, 2);
  EXPECT_EQ(stereo->samples, (std::vector<int16_t>{100, -100}));

  // Four channels make one frame here, and their average is (100 + 200 + 300 + 400) / 4 = 250.
  std::optional<Pcm> surround =
      decode_wav(make_wav(1, 4, 44100, 16, bytes_of<int16_t>({100, 200, 300, 400})));
  ASSERT_TRUE(surround);
  EXPECT_EQ(surround->channels, 1);
  EXPECT_EQ(surround->samples, (std::vector<int16_t>{250}));
}

TEST(Decoders, WavWithDataSizePastTheEndPlaysWhatIsThere) {
  // The declared size is the largest a 32-bit field holds, yet 6 bytes follow, so reading must
  // stop at the end of the file with 3 samples.
  std::optional<Pcm> pcm =
      decode_wav(make_wav(1, 1, 8000, 16, bytes_of<int16_t>({1, 2, 3}), 0xFFFFFFFF));
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->samples, (std::vector<int16_t>{1, 2, 3}));
}

TEST(Decoders, DamagedWavHeadersAreRefused) {
  std::vector<uint8_t> one = bytes_of<int16_t>({1});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Apart from the broken property the inputs are kept plausible: the 200-channel file holds 200
  // bytes, one complete 8-bit frame, so it is not refused for lack of data.
  std::vector<Case> cases = {
      {"no channels", make_wav(1, 0, 8000, 16, one)},
      {"rate 0", make_wav(1, 1, 0, 16, one)},
      {"absurd rate", make_wav(1, 1, 2'000'000'000, 16, one)},
      {"12 bits", make_wav(1, 1, 8000, 12, one)},
      {"compressed", make_wav(2, 1, 8000, 16, one)},
      {"no frames", make_wav(1, 1, 8000, 16, {})},
      {"half a frame", make_wav(1, 1, 8000, 16, {7})},
      {"too many channels", make_wav(1, 200, 8000, 8, std::vector<uint8_t>(200, 1))},
  };
  std::vector<uint8_t> no_data = make_wav(1, 1, 8000, 16, one);
  // The 10 bytes are the chunk's 8-byte header and its one 2-byte sample.
  no_data.resize(no_data.size() - 10);  // cuts into the data chunk header
  cases.push_back({"no data chunk", no_data});
  std::vector<uint8_t> short_fmt = make_wav(1, 1, 8000, 16, one);
  short_fmt[24] = 8;  // fmt chunk claims 8 bytes
  cases.push_back({"short fmt", short_fmt});
  for (const Case& c : cases) EXPECT_FALSE(decode_sound(c.bytes)) << c.name;
}

TEST(Decoders, UnknownAndEmptyDataGiveNothing) {
  EXPECT_FALSE(decode_sound({}));
  std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
  EXPECT_EQ(sniff_sound_format(text), SoundFormat::Unknown);
  EXPECT_FALSE(decode_sound(text));
  // A bare signature is enough to choose a decoder but leaves it nothing to decode.
  EXPECT_FALSE(decode_sound(std::vector<uint8_t>{'O', 'g', 'g', 'S'}));
  EXPECT_FALSE(decode_sound(std::vector<uint8_t>{'f', 'L', 'a', 'C'}));
  EXPECT_FALSE(
      decode_sound(std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}));
}

// The fixture with its STREAMINFO total sample count replaced (0 means "not known").
std::vector<uint8_t> flac_declaring(uint64_t total) {
  std::vector<uint8_t> bytes = fixture("tone.flac");
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "fLaC");
  // The top bit marks the last metadata block and is masked off; type 0 is STREAMINFO. The fixed
  // offsets below hold only if it comes first.
  EXPECT_EQ(bytes[4] & 0x7F, 0);  // the first block is STREAMINFO
  // The total is a 36-bit number whose top 4 bits share this byte with the end of the sample
  // depth, so the upper half must be kept.
  bytes[21] = uint8_t((bytes[21] & 0xF0) | ((total >> 32) & 0x0F));
  // The other 32 bits go high byte first: 2205 (0x89D) is stored as 00 00 08 9D.
  for (int i = 0; i < 4; ++i) bytes[22 + size_t(i)] = uint8_t(total >> (24 - 8 * i));
  return bytes;
}

// step and the result of read() count frames, while the buffers count samples: 333 stereo frames
// need room for 666. A read of 0 frames ends the loop.
std::vector<int16_t> read_all(PcmStream& stream, size_t step) {
  std::vector<int16_t> out;
  std::vector<int16_t> chunk(step * size_t(stream.channels()));
  while (size_t got = stream.read(chunk.data(), step))
    out.insert(out.end(), chunk.begin(), chunk.begin() + long(got) * stream.channels());
  return out;
}

TEST(Decoders, FlacDepthsScaleTo16BitsAndMoreChannelsMixToMono) {
  struct Case {
    int channels, bits;
    std::vector<int32_t> interleaved;
    std::vector<int16_t> expected;
  };
  // Shallow samples are shifted up (12-bit 2047 * 16 = 32752) and deep ones shifted down, which
  // rounds negatives downwards: -0x123456 becomes -0x1235. Mixing divides towards zero instead:
  // the sum -98303 over 3 channels gives -32767.
  const Case cases[] = {
      {1, 8, {-128, -1, 0, 77, 127}, {-32768, -256, 0, 77 * 256, 32512}},
      {2, 12, {-2048, 2047, 5, -5}, {-32768, 32752, 80, -80}},
      {1, 16, {-32768, 1234, 32767}, {-32768, 1234, 32767}},
      {2, 24, {-8388608, 8388607, 0x123456, -0x123456}, {-32768, 32767, 0x1234, -0x1235}},
      {3, 16, {300, 600, 900, -32768, -32768, -32767}, {600, -32767}},
      {4, 24, {256, 512, 768, 1024, -256, -256, -256, -256}, {2, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.channels << " channels of " << c.bits << " bits");
    std::optional<Pcm> pcm =
        decode_sound(testing::flac_bytes(c.channels, c.bits, 8000, c.interleaved));
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->channels, c.channels > 2 ? 1 : c.channels);
    EXPECT_EQ(pcm->rate, 8000);
    EXPECT_EQ(pcm->samples, c.expected);
  }
}

TEST(Decoders, StreamsGiveWhatWholeDecodingGivesAndStartOverAnywhere) {
  for (const char* name : {"tone.wav", "tone.ogg", "tone.flac", "tone_stereo.flac"}) {
    std::vector<uint8_t> bytes = fixture(name);
    std::optional<Pcm> whole = decode_sound(bytes);
    ASSERT_TRUE(whole) << name;
    auto from_memory =
        open_sound_stream(memory_source(std::make_shared<std::vector<uint8_t>>(bytes)));
    auto from_file =
        open_sound_stream(file_source(std::string(AMBIORA_TEST_DATA) + "/audio/" + name));
    // The same checks run on both sources, so reading from disk and from memory must agree to the
    // sample.
    for (auto* stream : {from_memory.get(), from_file.get()}) {
      ASSERT_NE(stream, nullptr) << name;
      EXPECT_EQ(stream->channels(), whole->channels) << name;
      EXPECT_EQ(stream->rate(), whole->rate) << name;
      // 333 frames do not divide the sound evenly, so the last read comes back short; the 4096
      // used further down takes it in one go.
      EXPECT_EQ(read_all(*stream, 333), whole->samples) << name;
      EXPECT_EQ(stream->read(whole->samples.data(), 10), 0u) << name;  // stays at its end
      // A stream that has reached its end must still be able to go back and play again.
      ASSERT_TRUE(stream->seek_ms(0)) << name;
      EXPECT_EQ(read_all(*stream, 4096), whole->samples) << name;
      // 50 ms in: the same samples as the whole sound from that frame on.
      ASSERT_TRUE(stream->seek_ms(50)) << name;
      // 50 ms is a twentieth of a second: 22050 / 20 gives 1102 whole frames, times the channels
      // for the index into the samples.
      size_t from = size_t(whole->rate / 20) * size_t(whole->channels);
      EXPECT_EQ(read_all(*stream, 1000),
                std::vector<int16_t>(whole->samples.begin() + long(from), whole->samples.end()))
          << name;
    }
  }
  EXPECT_EQ(open_sound_stream(file_source("no such file.wav")), nullptr);
}

TEST(Decoders, DeclaredLengthIsOnlyAHint) {
  struct Case {
    uint64_t total;
    int64_t declared;
  };
  // A stored 0 is reported as -1. The totals 10 and 1 << 30 lie far below and far above the real
  // 2205 frames, to show that decoding neither stops early nor waits for more.
  for (const Case& c : {Case{2205, 2205}, Case{0, -1}, Case{10, 10}, Case{1u << 30, 1 << 30}}) {
    std::vector<uint8_t> bytes = flac_declaring(c.total);
    auto stream = open_sound_stream(memory_source(std::make_shared<std::vector<uint8_t>>(bytes)));
    ASSERT_NE(stream, nullptr) << c.total;
    EXPECT_EQ(stream->declared_frames(), c.declared) << c.total;
    // Whatever it claims, the sound is as long as its frames.
    std::optional<Pcm> pcm = decode_sound(bytes);
    ASSERT_TRUE(pcm) << c.total;
    EXPECT_EQ(pcm->frames(), 2205) << c.total;
  }
}

// Every prefix of every fixture and randomly damaged copies decode or fail without reading out
// of bounds (run under the sanitizers to see it).
TEST(Decoders, TruncatedAndCorruptedFilesNeverCrash) {
  // The fixed seed makes the damage the same on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (const char* name : {"tone.wav", "tone.ogg", "tone.flac", "tone_stereo.flac"}) {
    std::vector<uint8_t> bytes = fixture(name);
    // The step grows with the length: cuts at 0 to 16 bytes are tried one by one, while around
    // 1600 bytes the step is 101. Headers are thus covered densely without decoding thousands of
    // prefixes.
    for (size_t n = 0; n < bytes.size(); n += 1 + n / 16) {
      std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + long(n));
      std::optional<Pcm> pcm = decode_sound(prefix);
      // Failing is fine here; a success must hold at least one frame.
      if (pcm) {
        EXPECT_GT(pcm->frames(), 0);
      }
    }
    for (int round = 0; round < 40; ++round) {
      std::vector<uint8_t> damaged = bytes;
      for (int k = 0; k < 8; ++k) damaged[rng() % damaged.size()] = uint8_t(rng());
      std::optional<Pcm> pcm = decode_sound(damaged);
      if (pcm) {
        // Damaged headers may claim huge sounds, so what is decoded has to stay within the cap.
        EXPECT_LE(pcm->samples.size(), kMaxDecodedSamples);
      }
    }
  }
}

}  // namespace
}  // namespace ambiora
