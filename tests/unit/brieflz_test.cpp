#include "package/brieflz.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../brieflz_reference.h"

namespace ambiora::brieflz {
namespace {

Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Made-up prose: repeats like real text does, but not too well.
Bytes sample_text(size_t size, uint32_t seed = 1) {
  static const char* kWords[] = {"the",       "door",  "opens",    "to",        "a",
                                 "long",      "stone", "corridor", "footsteps", "echo",
                                 "north",     "east",  "wind",     "water",     "drips",
                                 "somewhere", "below", "you",      "hear",      "elevator"};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    std::string_view w = kWords[rng() % std::size(kWords)];
    out.insert(out.end(), w.begin(), w.end());
    out.push_back(rng() % 9 == 0 ? '\n' : ' ');
  }
  out.resize(size);
  return out;
}

Bytes random_bytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = uint8_t(rng());
  return out;
}

Bytes pack_one(const Bytes& in) {
  Bytes out(max_packed_block_size(in.size()));
  out.resize(pack_block(in, out.data()));
  return out;
}

TEST(BriefLZ, HandMadeBlocksDecodeToKnownText) {
  struct Case {
    Bytes stream;
    std::string text;
  };
  const Case cases[] = {
      {{0x61}, "a"},
      // a, then a match of 4 at distance 1: bits 1 00 00, offset byte 0.
      {{0x61, 0x00, 0x80, 0x00}, "aaaaa"},
      // a b c, then a match of 6 at distance 3: bits 0 0 1 0100 00, offset byte 2.
      {{0x61, 0x00, 0x28, 0x62, 0x63, 0x02}, "abcabcabc"},
      // 17 literals: the second tag word comes after the 16 bytes the first one covers.
      {{'a', 0x00, 0x00, 'b', 'c', 'd', 'e', 'f', 'g',  'h',  'i',
        'j', 'k',  'l',  'm', 'n', 'o', 'p', 'q', 0x00, 0x00, 'r'},
       "abcdefghijklmnopqr"},
  };
  for (const Case& c : cases) {
    Bytes out(c.text.size());
    auto used = depack_block(c.stream, out);
    ASSERT_TRUE(used) << c.text;
    EXPECT_EQ(*used, c.stream.size()) << c.text;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.text);
  }
}

TEST(BriefLZ, PackerOutputIsStandardAndDepacksExactly) {
  const Bytes inputs[] = {
      {},
      bytes_of("x"),
      bytes_of("xy"),
      bytes_of("abcdefgh"),
      Bytes(9, 0),
      Bytes(5000, 'z'),
      sample_text(1),
      sample_text(100),
      sample_text(8192),
      random_bytes(3000, 7),
  };
  for (const Bytes& in : inputs) {
    Bytes packed = pack_one(in);
    auto ref = reference_depack(packed, in.size());
    ASSERT_TRUE(ref) << in.size();
    EXPECT_EQ(*ref, in);
    Bytes out(in.size());
    auto used = depack_block(packed, out);
    ASSERT_TRUE(used) << in.size();
    EXPECT_EQ(*used, packed.size());
    EXPECT_EQ(out, in);
  }
}

// Random token sequences with long lengths and far offsets, through every tag alignment.
TEST(BriefLZ, DepacksArbitraryTokenSequences) {
  std::mt19937 rng(42);
  for (int round = 0; round < 300; ++round) {
    const size_t size = 1 + rng() % (round < 200 ? 300 : 70000);
    Bytes expected;
    ReferenceWriter w;
    expected.push_back(uint8_t(rng()));
    w.literal(expected.back());
    while (expected.size() < size) {
      size_t room = size - expected.size();
      if (room < 4 || rng() % 3 == 0) {
        expected.push_back(uint8_t(rng()));
        w.literal(expected.back());
        continue;
      }
      size_t len =
          4 + (rng() % 4 == 0 ? rng() % (room - 3) : rng() % std::min<size_t>(20, room - 3));
      size_t dist =
          1 + (rng() % 2 ? rng() % expected.size() : rng() % std::min<size_t>(16, expected.size()));
      for (size_t k = 0; k < len; ++k) expected.push_back(expected[expected.size() - dist]);
      w.match(len, dist);
    }
    Bytes stream = w.finish();
    Bytes out(size);
    auto used = depack_block(stream, out);
    ASSERT_TRUE(used) << "round " << round;
    EXPECT_EQ(*used, stream.size());
    EXPECT_EQ(check_block(stream, size), used);
    ASSERT_EQ(out, expected) << "round " << round;
  }
}

TEST(BriefLZ, StreamRoundTripsAtEveryLevel) {
  Bytes text = sample_text(300000);
  Bytes noise = random_bytes(100000, 3);
  Bytes zeros(1100000, 0);
  for (int level = 0; level <= 9; ++level) {
    const uint64_t block = kLevelBlockSizes[size_t(level)];
    for (const Bytes* in : {&text, &noise, &zeros}) {
      for (size_t size : {size_t(0), size_t(1), size_t(block - 1), size_t(block), size_t(block + 1),
                          in->size()}) {
        if (size > in->size()) continue;
        Bytes part(in->begin(), in->begin() + std::ptrdiff_t(size));
        Bytes stream = pack_stream(part, level);
        auto header = read_stream_header(stream);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->content_size, size);
        EXPECT_EQ(header->block_size, block);
        auto back = unpack_stream(stream, size);
        ASSERT_TRUE(back) << "level " << level << " size " << size;
        ASSERT_EQ(*back, part) << "level " << level << " size " << size;
      }
    }
  }
}

TEST(BriefLZ, StreamHeaderLayout) {
  Bytes stream = pack_stream(sample_text(20000), 0);
  const Bytes expected = {0x31, 0x7A, 0x6C, 0x62, 0,    0,    0, 0, 0x20, 0x4E, 0, 0,
                          0,    0,    0,    0,    0x00, 0x20, 0, 0, 0,    0,    0, 0};
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 24), expected);
  EXPECT_LT(stream.size(), 20000u / 2);
  // The ignored field really is ignored.
  stream[4] = 0xAB;
  EXPECT_TRUE(unpack_stream(stream));
}

TEST(BriefLZ, DamagedBlocksAreRejected) {
  const Bytes text = sample_text(4000);
  const Bytes packed = pack_one(text);
  Bytes out(text.size());
  // Every shortened stream runs out of input.
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    Bytes part(packed.begin(), packed.begin() + std::ptrdiff_t(cut));
    EXPECT_FALSE(depack_block(part, out)) << cut;
  }
  struct Case {
    const char* what;
    Bytes stream;
    size_t size;
  };
  const Case cases[] = {
      {"distance before the start", {0x61, 0x00, 0x80, 0x01}, 5},
      {"match past the end", {0x61, 0x00, 0x80, 0x00}, 4},
      {"endless gamma",
       Bytes{0x61, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
             0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       100},
      {"no input", {}, 1},
  };
  for (const Case& c : cases) {
    Bytes dst(c.size);
    EXPECT_FALSE(depack_block(c.stream, dst)) << c.what;
    EXPECT_FALSE(check_block(c.stream, c.size)) << c.what;
  }
}

// Matches of every length up to a few hundred that end exactly at the block's end, followed by
// more input (as the next block follows in a stream), into an output of exactly the block's
// size: copying in whole words must never write past it (the sanitizer build checks), and one
// byte less of room must be a rejection.
TEST(BriefLZ, LongMatchesEndingAtTheBlockEnd) {
  const Bytes text = sample_text(600, 5);
  for (size_t len = 4; len < 300; ++len) {
    ReferenceWriter w;
    Bytes expected(text.begin(), text.end());
    for (uint8_t b : text) w.literal(b);
    for (size_t k = 0; k < len; ++k) expected.push_back(expected[expected.size() - 37]);
    w.match(len, 37);
    Bytes stream = w.finish();
    const size_t block_size = stream.size();
    stream.resize(block_size + 64, 0x55);
    Bytes out(expected.size());
    const auto used = depack_block(stream, out);
    ASSERT_TRUE(used) << len;
    EXPECT_EQ(*used, block_size) << len;
    ASSERT_EQ(out, expected) << len;
    EXPECT_EQ(check_block(stream, out.size()), used) << len;
    Bytes short_out(expected.size() - 1);
    EXPECT_FALSE(depack_block(stream, short_out)) << len;
    EXPECT_FALSE(check_block(stream, short_out.size())) << len;
  }
}

// The fast depacker finds the tag words ahead of unpacking; damage anywhere must still give
// exactly what reading the stream bit by bit gives: the same bytes, or a rejection.
TEST(BriefLZ, DamagedBlocksDepackAsReadingBitByBitDoes) {
  std::mt19937 rng(7);
  const Bytes inputs[] = {sample_text(8192, 2), sample_text(3000, 3), random_bytes(2000, 4)};
  int rejected = 0;
  int accepted = 0;
  for (const Bytes& in : inputs) {
    const Bytes packed = pack_one(in);
    for (int round = 0; round < 400; ++round) {
      Bytes damaged = packed;
      for (int flips = 1 + int(rng() % 3); flips > 0; --flips) {
        damaged[1 + rng() % (damaged.size() - 1)] ^= uint8_t(1u << (rng() % 8));
      }
      // Sizes around the true one: damage often yields more or fewer bytes.
      const size_t size = in.size() - std::min<size_t>(in.size() - 1, rng() % 4 * (rng() % 64));
      const auto expected = reference_depack(damaged, size);
      Bytes out(size);
      const auto used = depack_block(damaged, out);
      ASSERT_EQ(bool(used), bool(expected)) << "round " << round;
      // Reading the bits alone judges the block the same way, to the byte taken.
      ASSERT_EQ(check_block(damaged, size), used) << "round " << round;
      if (used) {
        ASSERT_EQ(out, *expected) << "round " << round;
        ++accepted;
      } else {
        ++rejected;
      }
    }
  }
  // Both outcomes were exercised.
  EXPECT_GT(rejected, 0);
  EXPECT_GT(accepted, 0);
}

TEST(BriefLZ, DamagedStreamsAreRejectedBeforeAllocating) {
  const Bytes text = sample_text(30000);
  const Bytes good = pack_stream(text, 0);
  auto with = [&](size_t at, uint64_t value) {
    Bytes s = good;
    for (int i = 0; i < 8; ++i) s[at + size_t(i)] = uint8_t(value >> (8 * i));
    return s;
  };
  EXPECT_FALSE(unpack_stream(Bytes(good.begin(), good.begin() + 23)));
  Bytes bad_magic = good;
  bad_magic[0] = 'X';
  EXPECT_FALSE(unpack_stream(bad_magic));
  EXPECT_FALSE(unpack_stream(good, text.size() + 1));       // not the entry's size
  EXPECT_FALSE(unpack_stream(with(8, text.size() + 1)));    // yields too little
  EXPECT_FALSE(unpack_stream(with(8, uint64_t(1) << 60)));  // absurd size
  EXPECT_FALSE(unpack_stream(with(8, ~uint64_t(0))));       // absurd size
  EXPECT_FALSE(unpack_stream(with(16, 0)));
  EXPECT_FALSE(unpack_stream(with(16, kMaxBlockSize + 1)));          // no block size
  EXPECT_FALSE(unpack_stream(Bytes(good.begin(), good.end() - 1)));  // truncated

  // Random damage anywhere: rejected or not, nothing is read or written out of bounds.
  std::mt19937 rng(9);
  for (int i = 0; i < 2000; ++i) {
    Bytes s = good;
    s[24 + rng() % (s.size() - 24)] ^= uint8_t(1 + rng() % 255);
    auto out = unpack_stream(s);
    if (out) {
      EXPECT_EQ(out->size(), text.size());
    }
  }
}

TEST(BriefLZ, SizeBoundAdmitsTheBestRealRatio) {
  // Zeros pack as well as anything can: the bound must still let them through.
  for (int level = 0; level <= 9; ++level) {
    const Bytes zeros(kLevelBlockSizes[size_t(level)] * 2, 0);
    Bytes stream = pack_stream(zeros, level);
    EXPECT_GE(max_unpacked_size(stream.size() - kStreamHeaderSize, kLevelBlockSizes[size_t(level)]),
              zeros.size());
    // Such blocks claim far more than their bytes; they are read through before being filled.
    EXPECT_EQ(unpack_stream(stream), zeros) << level;
  }
  EXPECT_EQ(max_unpacked_size(0, 8192), 0u);
  EXPECT_EQ(max_unpacked_size(1, kMaxBlockSize), 1u);  // one byte holds one literal only
  EXPECT_LT(max_unpacked_size(100, 8192), 8192u * 100);
  EXPECT_EQ(max_unpacked_size(1, ~uint64_t(0)) > 0, true);
}

// Data made of literal runs and copies of every length and distance, so that the packer meets
// tag words filling at every point of a literal run or a match head, long and far matches, and
// matches that reach back into literals.
Bytes token_mix(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const size_t run = rng() % 4 == 0 ? rng() % 40 : rng() % 4;
    for (size_t k = 0; k < run; ++k) out.push_back(uint8_t(rng() % 7));
    if (out.empty()) continue;
    const size_t len = rng() % 8 == 0 ? 4 + rng() % 300 : 3 + rng() % 10;
    const size_t reach = rng() % 2 ? out.size() : std::min<size_t>(out.size(), 64);
    const size_t from = out.size() - 1 - rng() % reach;
    for (size_t k = 0; k < len; ++k) out.push_back(out[from + k]);
  }
  out.resize(size);
  return out;
}

TEST(BriefLZ, PackerHandlesEveryTokenMix) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const size_t size = round < 200 ? 1 + rng() % 200 : 1 + rng() % 70000;
    const Bytes in = token_mix(size, uint32_t(round));
    const Bytes packed = pack_one(in);
    auto ref = reference_depack(packed, in.size());
    ASSERT_TRUE(ref) << "round " << round;
    ASSERT_EQ(*ref, in) << "round " << round;
    for (int level : {0, 1, 3}) {
      auto back = unpack_stream(pack_stream(in, level), in.size());
      ASSERT_TRUE(back) << "round " << round << " level " << level;
      ASSERT_EQ(*back, in) << "round " << round << " level " << level;
    }
  }
}

}  // namespace
}  // namespace ambiora::brieflz
