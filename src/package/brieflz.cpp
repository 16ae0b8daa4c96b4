#include "package/brieflz.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "package/entry_bytes.h"

namespace ambiora::brieflz {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the match finder compares words in little-endian order");

inline uint16_t load_le16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline uint64_t load_le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline void store_le64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// ---------------------------------------------------------------------------------------------
// Packer

// Gamma codes of small values, built once at compile time: most lengths and offsets are small.
struct GammaCode {
  uint32_t bits = 0;
  uint8_t count = 0;
};
constexpr int kGammaTableSize = 1024;

// The gamma code of v >= 2: each bit below the top one, followed by 1 when more bits follow
// and by 0 after the last.
constexpr GammaCode make_gamma(uint64_t v) {
  int top = 63 - std::countl_zero(v);
  GammaCode g;
  for (int i = top - 1; i >= 0; --i) {
    g.bits = (g.bits << 2) | uint32_t(((v >> i) & 1) << 1) | (i > 0 ? 1u : 0u);
  }
  g.count = uint8_t(2 * top);
  return g;
}

constexpr std::array<GammaCode, kGammaTableSize> kGammaTable = [] {
  std::array<GammaCode, kGammaTableSize> t{};
  for (uint64_t v = 2; v < kGammaTableSize; ++v) t[v] = make_gamma(v);
  return t;
}();

// The whole head of a short match at a distance below 8 KiB, looked up at once: the flag, the
// length gamma and the offset gamma in the low 24 bits, their count in the top 8. Indexed by
// length * kNearHighs + (distance - 1) / 256.
constexpr size_t kNearLengths = 32;
constexpr size_t kNearHighs = 32;
constexpr std::array<uint32_t, kNearLengths* kNearHighs> kNearMatchHeads = [] {
  std::array<uint32_t, kNearLengths * kNearHighs> t{};
  for (uint32_t len = 4; len < kNearLengths; ++len) {
    for (uint32_t high = 0; high < kNearHighs; ++high) {
      const GammaCode gl = make_gamma(len - 2);
      const GammaCode go = make_gamma(high + 2);
      const uint32_t code = (((1u << gl.count) | gl.bits) << go.count) | go.bits;
      t[len * kNearHighs + high] = code | (uint32_t(1 + gl.count + go.count) << 24);
    }
  }
  return t;
}();

// Writes tag words and data bytes in stream order. The bits of the current tag, and any that
// overflow it, wait right-aligned in acc; the tag is rewritten in place after every write that
// may fill it, and the next tag's place is taken when its first bit comes. Selects are done with
// arithmetic: whether a tag fills is as good as random. A plain struct, so that the packer loop
// keeps it in registers; the output needs 40 bytes of slack past the packed size.
struct BitWriter {
  // The pointers are kept apart: side by side, the compiler would pair them in a vector
  // register and move them in and out of it on every write.
  uint8_t* next;
  uint64_t acc = 0;
  uint8_t* tag_out;
  size_t count = 0;

  // A block's first byte, then the place of its first tag word.
  explicit BitWriter(uint8_t* out) : next(out + 3), tag_out(out + 1) {}

  void store_tag() {
    const auto tag = uint16_t((acc << 16) >> count);
    std::memcpy(tag_out, &tag, 2);
  }

  // The low n bits of code (n <= 16), most significant first.
  void bits(uint32_t code, int n) {
    acc = (acc << n) | code;
    count += size_t(n);
    store_tag();
    const bool full = count > 16;
    tag_out = full ? next : tag_out;
    next += full ? 2 : 0;
    count -= full ? 16 : 0;
  }

  // The low n bits of code for any n <= 64.
  void long_bits(uint64_t code, int n) {
    while (n > 16) {
      n -= 16;
      bits(uint32_t(code >> n) & 0xFFFF, 16);
    }
    bits(uint32_t(code) & ((1u << n) - 1), n);
  }

  void gamma(uint64_t v) {
    if (v < kGammaTableSize) {
      long_bits(kGammaTable[v].bits, kGammaTable[v].count);
      return;
    }
    int top = 63 - std::countl_zero(v);
    for (int i = top - 1; i >= 0; --i) bits(uint32_t((((v >> i) & 1) << 1) | (i > 0 ? 1 : 0)), 2);
  }

  // k literals (a 0 bit and a byte each), then n more bits of code and the byte last, where
  // count + k + n <= 32: at most one tag fills, and its successor goes between the literals
  // when the literals fill it. Reads 16 bytes past src + k.
  void run_and_code(const uint8_t* src, size_t k, uint32_t code, size_t n, uint8_t last) {
    const size_t split = std::min(16 - count, k);
    std::memcpy(next, src, 16);
    acc = (acc << (k + n)) | code;
    count += k + n;
    store_tag();
    const size_t over = (16 - count) >> 63;  // 1 when the tag filled
    std::memcpy(next + split + 2 * over, src + split, 16);
    tag_out += (next + split - tag_out) & -ptrdiff_t(over);
    next += k + 2 * over;
    *next++ = last;
    count -= over << 4;
  }

  // n more bits of code and the byte last, where count + n <= 32.
  void code_and_byte(uint32_t code, size_t n, uint8_t last) {
    acc = (acc << n) | code;
    count += n;
    store_tag();
    const size_t over = (16 - count) >> 63;  // 1 when the tag filled
    tag_out += (next - tag_out) & -ptrdiff_t(over);
    next += 2 * over;
    *next++ = last;
    count -= over << 4;
  }

  // Any number of literals, 16 at a time. Reads 16 bytes past src + k.
  void literals(const uint8_t* src, size_t k) {
    for (;;) {
      const size_t take = std::min<size_t>(k, 16);
      const size_t split = std::min(16 - count, take);
      std::memcpy(next, src, 16);
      acc <<= take;
      count += take;
      store_tag();
      const size_t over = (16 - count) >> 63;
      std::memcpy(next + split + 2 * over, src + split, 16);
      tag_out += (next + split - tag_out) & -ptrdiff_t(over);
      next += take + 2 * over;
      count -= over << 4;
      if (k == take) return;
      src += 16;
      k -= 16;
    }
  }

  // Literals that read nothing past src + k.
  void literals_exact(const uint8_t* src, size_t k) {
    for (size_t j = 0; j < k; ++j) {
      bits(0, 1);
      *next++ = src[j];
    }
  }

  void match(size_t length, size_t distance) {
    const uint64_t len = length - 2;
    const uint64_t off = ((distance - 1) >> 8) + 2;
    if (len < kGammaTableSize && off < kGammaTableSize) {
      const GammaCode gl = kGammaTable[len];
      const GammaCode go = kGammaTable[off];
      const uint64_t code = (((uint64_t(1) << gl.count) | gl.bits) << go.count) | go.bits;
      long_bits(code, 1 + gl.count + go.count);
    } else {
      bits(1, 1);
      gamma(len);
      gamma(off);
    }
    *next++ = uint8_t((distance - 1) & 0xFF);
  }
};

// The rare cases of the packer loop, out of its way; the writer goes by value so that the loop
// can keep it in registers.
[[gnu::noinline]] BitWriter write_literals(BitWriter w, const uint8_t* src, size_t k) {
  w.literals(src, k);
  return w;
}
[[gnu::noinline]] BitWriter write_literals_and_match(BitWriter w, const uint8_t* src, size_t k,
                                                     size_t length, size_t distance) {
  w.literals(src, k);
  w.match(length, distance);
  return w;
}

// Bytes that a and b have in common, b < end; a lies before b.
inline size_t common_length(const uint8_t* a, const uint8_t* b, const uint8_t* end) {
  const uint8_t* start = b;
  while (end - b >= 8) {
    uint64_t diff = load64(a) ^ load64(b);
    if (diff) return size_t(b - start) + size_t(std::countr_zero(diff) / 8);
    a += 8;
    b += 8;
  }
  while (b < end && *a == *b) {
    ++a;
    ++b;
  }
  return size_t(b - start);
}
[[gnu::noinline]] size_t long_common_length(const uint8_t* a, const uint8_t* b,
                                            const uint8_t* end) {
  return common_length(a, b, end);
}

// Recent positions by the hash of their first 4 bytes, with the 8 bytes found there: a
// candidate is checked and measured without waiting for a load from the place it names.
template <typename Pos, int kBits>
struct MatchTable {
  static constexpr size_t kSlots = size_t(1) << kBits;
  uint64_t data[kSlots];
  Pos pos[kSlots];

  static uint32_t hash(const uint8_t* p) { return (load32(p) * 2654435761u) >> (32 - kBits); }
  static uint32_t hash(uint64_t bytes) { return (uint32_t(bytes) * 2654435761u) >> (32 - kBits); }
  void put(const uint8_t* p, size_t i) {
    const uint64_t bytes = load64(p + i);
    const uint32_t h = hash(bytes);
    pos[h] = Pos(i);
    data[h] = bytes;
  }
  // Every slot names position i of p. Filled by doubling copies, which the library does in
  // wide stores.
  void clear(const uint8_t* p, size_t i) {
    pos[0] = Pos(i);
    data[0] = load64(p + i);
    for (size_t done = 1; done < kSlots; done *= 2) {
      std::memcpy(pos + done, pos, done * sizeof(Pos));
      std::memcpy(data + done, data, done * sizeof(uint64_t));
    }
  }
};

// Where the packing of a block stands: the writer, the next position to probe and the first
// literal not written yet. Each stage copies it into locals, which the compiler keeps in
// registers.
struct Cursor {
  BitWriter w;
  size_t i;
  size_t pending;
};

// First position the fast loop probes: every candidate lies at or after kFirstProbe - 1, so the
// 8 bytes before it are in the block.
constexpr size_t kFirstProbe = 9;

// The positions before kFirstProbe, against every earlier one.
[[gnu::noinline]] Cursor pack_start(Cursor s, const uint8_t* p, size_t n) {
  while (s.i < kFirstProbe) {
    size_t best = 0;
    size_t best_len = 0;
    for (size_t c = 0; c < s.i; ++c) {
      if (load32(p + c) != load32(p + s.i)) continue;
      const size_t len = 4 + common_length(p + c + 4, p + s.i + 4, p + n);
      if (len > best_len) {
        best = c;
        best_len = len;
      }
    }
    if (best_len == 0) {
      ++s.i;
      continue;
    }
    s.w.literals_exact(p + s.pending, s.i - s.pending);
    s.w.match(best_len, s.i - best);
    s.i += best_len;
    s.pending = s.i;
  }
  return s;
}

// The bulk of a block, from kFirstProbe while reads stay 16 bytes short of the block's end.
// Greedy matching; a match may reach back into literals not yet written, and the positions 3
// and 2 bytes before its end go into the table, for the next repeat of this text. (A third, 1
// byte before, gains about 1% more ratio but turns literals into short matches, which slows the
// depacker by as much.)
template <typename Pos, int kBits>
void pack_fast(Cursor& s, const uint8_t* p, size_t n, MatchTable<Pos, kBits>& t) {
  using Table = MatchTable<Pos, kBits>;
  // In blocks of at most 8 KiB every distance has its high part below kNearHighs.
  constexpr bool kNear = kBits <= 12;
  BitWriter w = s.w;
  size_t i = s.i;
  size_t pending = s.pending;
  const size_t limit = n - 32;
  const uint8_t* const match_end = p + n - 16;
  // The hash of position i, found while the previous round was still busy.
  uint32_t h = i < limit ? Table::hash(load64(p + i)) : 0;
  while (i < limit) {
    uint64_t x;
    uint64_t diff;
    size_t c;
    // Probe until 4 bytes match. Data that does not repeat is skipped over faster and faster.
    for (uint32_t misses = 0;; ++misses) {
      x = load64(p + i);
      diff = t.data[h] ^ x;
      c = t.pos[h];
      t.pos[h] = Pos(i);
      t.data[h] = x;
      if (uint32_t(diff) == 0) break;
      const size_t step = 1 + (misses >> 5);
      i += step;
      if (i >= limit) break;
      // One byte on, the next position's first 4 bytes are among those just loaded.
      h = Table::hash(step == 1 ? x >> 8 : load64(p + i));
    }
    if (uint32_t(diff) != 0) break;
    size_t end;
    if (__builtin_expect(diff != 0, 1)) {
      // A match of 4 to 7 bytes: the next position's first 4 bytes are among the 8 at i + 4,
      // which can be loaded before the length is known.
      const uint32_t zeros = uint32_t(__builtin_ctzll(diff));
      end = i + (zeros >> 3);
      h = Table::hash(load64(p + i + 4) >> ((zeros & 56) - 32));
    } else {
      const uint64_t diff8 = load64(p + c + 8) ^ load64(p + i + 8);
      if (__builtin_expect(diff8 != 0, 1)) {
        end = i + 8 + (uint32_t(__builtin_ctzll(diff8)) >> 3);
      } else {
        end = i + 16 + long_common_length(p + c + 16, p + i + 16, match_end);
      }
      h = Table::hash(load64(p + end));
    }
    // After literals, the match may reach back into them. Straight after a match, as most
    // matches in text are, there is nothing to reach back into or to write before it.
    size_t k = i - pending;
    if (k != 0) {
      const uint64_t back = load64(p + i - 8) ^ load64(p + c - 8);
      const size_t b = std::min(size_t(__builtin_clzll(back | 1)) >> 3, k);
      i -= b;
      c -= b;
      k -= b;
    }
    const size_t len = end - i;
    const size_t d = i - c - 1;
    const size_t high = d >> 8;
    const uint32_t head = kNearMatchHeads[(len % kNearLengths) * kNearHighs +
                                          (kNear ? high : std::min<size_t>(high, kNearHighs - 1))];
    const size_t nb = head >> 24;
    const bool near = kNear ? len < kNearLengths : (len | high) < kNearLengths;
    if (__builtin_expect(near && w.count + k + nb <= 32, 1)) {
      if (k == 0) {
        w.code_and_byte(head & 0xFFFFFF, nb, uint8_t(d));
      } else {
        w.run_and_code(p + pending, k, head & 0xFFFFFF, nb, uint8_t(d));
      }
    } else {
      w = write_literals_and_match(w, p + pending, k, len, d + 1);
    }
    i = end;
    pending = end;
    t.put(p, end - 3);
    t.put(p, end - 2);
  }
  const size_t ahead = std::min(i, limit);
  if (ahead > pending) {
    w = write_literals(w, p + pending, ahead - pending);
    pending = ahead;
  }
  s.w = w;
  s.i = i;
  s.pending = pending;
}

// The last bytes of a block, with checked reads, and its last literals.
template <typename Pos, int kBits>
[[gnu::noinline]] Cursor pack_end(Cursor s, const uint8_t* p, size_t n, MatchTable<Pos, kBits>& t) {
  while (s.i + 4 <= n) {
    const uint32_t h = MatchTable<Pos, kBits>::hash(p + s.i);
    const size_t c = t.pos[h];
    t.pos[h] = Pos(s.i);
    if (c < s.i && load32(p + c) == load32(p + s.i)) {
      const size_t len = 4 + common_length(p + c + 4, p + s.i + 4, p + n);
      s.w.literals_exact(p + s.pending, s.i - s.pending);
      s.w.match(len, s.i - c);
      s.i += len;
      s.pending = s.i;
    } else {
      ++s.i;
    }
  }
  s.w.literals_exact(p + s.pending, n - s.pending);
  return s;
}

// One block. Its table starts empty: every slot names position kFirstProbe - 1.
template <typename Pos, int kBits>
size_t pack_block_with(std::span<const uint8_t> src, uint8_t* dst, MatchTable<Pos, kBits>& t) {
  const size_t n = src.size();
  if (n == 0) return 0;
  const uint8_t* p = src.data();
  dst[0] = p[0];
  if (n == 1) return 1;
  Cursor s{BitWriter(dst), 1, 1};
  if (n > 48) {
    t.clear(p, kFirstProbe - 1);
    s = pack_start(s, p, n);
    pack_fast(s, p, n, t);
  }
  s = pack_end(s, p, n, t);
  s.w.store_tag();
  return size_t(s.w.next - dst);
}

// Packs content as blocks of up to block bytes, back to back, with one table for all.
template <typename Pos, int kBits>
size_t pack_blocks_with(std::span<const uint8_t> content, size_t block, uint8_t* out) {
  auto table = std::unique_ptr<MatchTable<Pos, kBits>>(new MatchTable<Pos, kBits>);
  size_t at = 0;
  for (size_t pos = 0; pos < content.size(); pos += block) {
    const size_t len = std::min(block, content.size() - pos);
    at += pack_block_with(content.subspan(pos, len), out + at, *table);
  }
  return at;
}

// The packed blocks go to sink a run at a time, from a buffer of a few hundred kilobytes.
template <typename Pos, int kBits>
bool pack_blocks_to_with(std::span<const uint8_t> content, size_t block,
                         const std::function<bool(std::span<const uint8_t>)>& sink) {
  auto table = std::unique_ptr<MatchTable<Pos, kBits>>(new MatchTable<Pos, kBits>);
  const size_t run = std::max<size_t>(1, (size_t(512) << 10) / block);
  std::vector<uint8_t> out(run * (block + block / 8 + 64));
  size_t at = 0;
  size_t in_run = 0;
  for (size_t pos = 0; pos < content.size(); pos += block) {
    const size_t len = std::min(block, content.size() - pos);
    at += pack_block_with(content.subspan(pos, len), out.data() + at, *table);
    if (++in_run == run) {
      if (!sink(std::span<const uint8_t>(out.data(), at))) return false;
      at = 0;
      in_run = 0;
    }
  }
  return at == 0 || sink(std::span<const uint8_t>(out.data(), at));
}

// A table of about a quarter as many slots as a block has bytes, between 4 Ki and 64 Ki.
size_t pack_blocks(std::span<const uint8_t> content, size_t block, uint8_t* out) {
  if (block <= 8192) return pack_blocks_with<uint16_t, 12>(content, block, out);
  if (block <= 32768) return pack_blocks_with<uint16_t, 14>(content, block, out);
  if (block <= 65536) return pack_blocks_with<uint16_t, 15>(content, block, out);
  return pack_blocks_with<uint32_t, 16>(content, block, out);
}

bool pack_blocks_to(std::span<const uint8_t> content, size_t block,
                    const std::function<bool(std::span<const uint8_t>)>& sink) {
  if (block <= 8192) return pack_blocks_to_with<uint16_t, 12>(content, block, sink);
  if (block <= 32768) return pack_blocks_to_with<uint16_t, 14>(content, block, sink);
  if (block <= 65536) return pack_blocks_to_with<uint16_t, 15>(content, block, sink);
  return pack_blocks_to_with<uint32_t, 16>(content, block, sink);
}

// ---------------------------------------------------------------------------------------------
// Depacker

// The fast loop reads tag bits first bit lowest: a window shifted right by the bits used, where
// counting trailing zeros finds both the end of a literal run and the ends of the gammas.

// Whole tokens in 14 bits (first bit lowest): literal flags, then a match's flag and both its
// gammas. For each 14 bits: the bits the token takes (low 4 bits), its length code (next 6)
// and offset code (top 6); 0 when no token ends within them.
constexpr int kTokenBits = 14;
// The token's bits fit 4 bits and a gamma within it at most 10 bits (a code below 64, which
// the unpacker's output margin relies on).
static_assert(kTokenBits <= 15 && (kTokenBits - 3) / 2 <= 5);
constexpr std::array<uint16_t, 1 << kTokenBits> kTokens = [] {
  std::array<uint16_t, 1 << kTokenBits> t{};
  for (uint32_t bits = 0; bits < t.size(); ++bits) {
    int pos = 0;
    while (pos < kTokenBits && !((bits >> pos) & 1)) ++pos;  // literal flags
    ++pos;                                                   // the match flag
    auto gamma = [&](uint32_t& v) {
      v = 1;
      for (;;) {
        if (pos + 2 > kTokenBits) return false;
        v = (v << 1) | ((bits >> pos) & 1);
        const bool more = (bits >> (pos + 1)) & 1;
        pos += 2;
        if (!more) return true;
      }
    };
    uint32_t len = 0;
    uint32_t off = 0;
    if (pos <= kTokenBits && gamma(len) && gamma(off)) {
      t[bits] = uint16_t(uint32_t(pos) | (len << 4) | (off << 10));
    }
  }
  return t;
}();

// The value of a gamma code of the given number of bit pairs, first bit lowest.
inline uint64_t gamma_value(uint64_t bits, unsigned pairs) {
  uint64_t v = 1;
  for (unsigned i = 0; i < pairs; ++i) v = (v << 1) | ((bits >> (2 * i)) & 1);
  return v;
}

// Longer gammas than this cannot describe a real match and are damage.
constexpr uint64_t kGammaLimit = uint64_t(1) << 40;

// Tag bits and input position of one block being unpacked. The tag keeps its unread bits at
// the top and zeros below them.
struct BlockReader {
  const uint8_t* s;
  const uint8_t* end;
  uint32_t tag = 0;
  int bits_left = 0;

  // Loads a tag word when the current one is used up. False when the input ended.
  bool refill() {
    if (bits_left > 0) return true;
    if (end - s < 2) return false;
    tag = uint32_t(load_le16(s)) << 16;
    s += 2;
    bits_left = 16;
    return true;
  }
  bool bit(unsigned& b) {
    if (!refill()) return false;
    b = tag >> 31;
    tag <<= 1;
    --bits_left;
    return true;
  }
  bool gamma(uint64_t& v) {
    v = 1;
    unsigned b = 0;
    unsigned more = 0;
    do {
      if (!bit(b) || !bit(more)) return false;
      v = (v << 1) | b;
      if (v >= kGammaLimit) return false;
    } while (more);
    return true;
  }
};

// Copies a match of len bytes from distance back, where dst + len + 16 <= limit.
inline void copy_match(uint8_t* dst, size_t distance, size_t len) {
  const uint8_t* from = dst - distance;
  if (__builtin_expect(distance >= 16, 1)) {
    std::memcpy(dst, from, 16);
    for (size_t k = 16; __builtin_expect(k < len, 0); k += 16) std::memcpy(dst + k, from + k, 16);
  } else if (distance >= 8) {
    for (size_t k = 0; k < len; k += 8) std::memcpy(dst + k, from + k, 8);
  } else if (distance == 1) {
    std::memset(dst, *from, len);
  } else {
    for (size_t k = 0; k < len; ++k) dst[k] = from[k];
  }
}

// Where the tag words lie. A tag word sits where the data bytes that the previous word's bits
// call for end: one byte per literal flag and one offset byte per match, after the gamma that
// ends it. So the place of the next word follows from this word and from where its first bit
// falls in a token (a flag, or the value or continuation bit of the length or offset gamma),
// without unpacking anything. Finding the words ahead of the unpacker takes the input loads
// off its chain of dependent steps.
enum TagState : uint8_t { kFlag, kLengthValue, kLengthMore, kOffsetValue, kOffsetMore };

// For each byte of tag bits and each state at its first bit (bits 8 * state up): the data bytes
// its bits call for (low 4 bits) and the state after it (next 3 bits). The five states share
// one word, so both bytes of a tag word are looked up at once. Bits 40 to 47 hold the byte with
// its bits in reverse order.
constexpr std::array<uint64_t, 256> kTagSteps = [] {
  std::array<uint64_t, 256> t{};
  for (int byte = 0; byte < 256; ++byte) {
    for (int start = 0; start < 5; ++start) {
      int state = start;
      int data = 0;
      for (int i = 7; i >= 0; --i) {
        const bool bit = (byte >> i) & 1;
        switch (state) {
          case kFlag:
            data += bit ? 0 : 1;
            state = bit ? kLengthValue : kFlag;
            break;
          case kLengthValue:
            state = kLengthMore;
            break;
          case kLengthMore:
            state = bit ? kLengthValue : kOffsetValue;
            break;
          case kOffsetValue:
            state = kOffsetMore;
            break;
          default:
            data += bit ? 0 : 1;
            state = bit ? kOffsetValue : kFlag;
            break;
        }
      }
      t[size_t(byte)] |= uint64_t(data | (state << 4)) << (8 * start);
    }
    int reversed = 0;
    for (int i = 0; i < 8; ++i) reversed |= ((byte >> i) & 1) << (7 - i);
    t[size_t(byte)] |= uint64_t(reversed) << 40;
  }
  return t;
}();

// Tag words found ahead of the unpacker, first bit lowest, in a ring.
struct TagScout {
  static constexpr size_t kRing = 64;

  const uint8_t* at;    // where the next word to find lies
  const uint8_t* last;  // the last place a whole word can be read from
  unsigned state8 = 0;  // TagState * 8 at that word's first bit
  size_t found = 0;     // words found so far
  std::array<uint16_t, kRing> words{};

  bool can_step() const { return at <= last; }
  // Finds the next word; can_step() must hold.
  void step() {
    const uint64_t lo = kTagSteps[at[0]];
    const uint64_t hi = kTagSteps[at[1]];
    words[found++ % kRing] = uint16_t(((hi >> 40) & 0xFF) | ((lo >> 32) & 0xFF00));
    const unsigned first = unsigned(hi >> state8) & 0xFF;
    const unsigned second = unsigned(lo >> ((first >> 1) & 0x78)) & 0xFF;
    state8 = (second >> 1) & 0x78;
    at += 2 + (first & 15) + (second & 15);
  }
  uint64_t word(size_t k) const { return words[k % kRing]; }
};

// When to find the next tag word: the rounds whose bit is set in a rotating pattern, from one
// in two to every round.
class ScoutPace {
 public:
  bool tick() {
    pattern_ = std::rotr(pattern_, 1);
    return pattern_ & 1;
  }
  void faster() { pattern_ = kPatterns[level_ = std::min(level_ + 1, kLevels - 1)]; }
  void slower() { pattern_ = kPatterns[level_ = std::max(level_ - 1, 0)]; }

 private:
  static constexpr int kLevels = 4;
  // One in two, two in three (but for the wrap), three in four, all.
  static constexpr std::array<uint32_t, kLevels> kPatterns = {0x55555555u, 0xDB6DB6DBu, 0x77777777u,
                                                              0xFFFFFFFFu};
  int level_ = 0;
  uint32_t pattern_ = kPatterns[0];
};

// The bulk of a block from its first tag word on, while the input and output are far from their
// ends: no bounds checks but the ones damage needs. Stops early (leaving r consistent) near
// either end, and at a match whose head is too long for its window. False when the block is
// damaged.
//
// The tag bits come from the words found ahead. The window w holds the unused bits of word k
// (bo of its bits are used), the next three words above them and as much of the fourth as fits.
// A word's place in the data is skipped as soon as the bits of the word before it are all used.
inline bool depack_fast(BlockReader& r, uint8_t*& dst_ref, uint8_t* const out, uint8_t* const end) {
  // One round reads at most 34 bytes past s (literals from both sides of a tag word, or an
  // offset byte). A match whose head fits the window is at most 65 bytes here, and its copy
  // writes up to 16 more.
  constexpr ptrdiff_t kInputMargin = 48;
  constexpr ptrdiff_t kOutputMargin = 96;
  constexpr size_t kAhead = 48;  // words the scout may find past the current one
  if (r.bits_left != 0 || r.end - r.s < kInputMargin || end - dst_ref < kOutputMargin) {
    return true;
  }
  TagScout scout{r.s, r.end - 2};
  while (scout.found < 16 && scout.can_step()) scout.step();
  if (scout.found < 5) return true;
  const uint8_t* s = r.s + 2;
  const uint8_t* const s_stop = r.end - kInputMargin;
  uint8_t* dst = dst_ref;
  uint8_t* const d_stop = end - kOutputMargin;
  uint64_t w =
      scout.word(0) | (scout.word(1) << 16) | (scout.word(2) << 32) | (scout.word(3) << 48);
  unsigned bo = 0;
  size_t k = 0;  // the current word
  ScoutPace pace;
  uint64_t incoming = 0;  // word k + 4

  // Takes run literals and a match whose head ends used bits on; false when the match reaches
  // before the block's start. Arithmetic rather than branches: where the token ends relative to
  // the word boundary is anyone's guess (and sign bits rather than comparisons, which a
  // compiler turns back into branches).
  auto take_match = [&](unsigned run, unsigned used, uint64_t len_code, uint64_t off_code)
      __attribute__((always_inline)) {
    const unsigned head_end = bo + used;
    w = (w >> used) | (incoming << (64 - head_end));
    k += head_end >> 4;
    // Literals from before and after the next word's place, should the run reach past it
    // (otherwise the second copy only writes past the run).
    const unsigned split = 16 - bo;
    std::memcpy(dst, s, 16);
    std::memcpy(dst + split, s + split + 2, 16);
    bo = head_end & 15;
    dst += run;
    // The offset byte comes after the next word's place when the token reached into it.
    const size_t low = s[run + (((16 - head_end) >> 31) << 1)];
    s += run + 1 + ((head_end >> 4) << 1);
    const size_t length = size_t(len_code) + 2;
    const size_t distance = (size_t(off_code - 2) << 8) + low + 1;
    if (__builtin_expect(distance > size_t(dst - out), 0)) return false;
    copy_match(dst, distance, length);
    dst += length;
    return true;
  };
  while (__builtin_expect(s < s_stop && dst < d_stop, 1)) {
    // The scout finds words in a steady rhythm, which keeps its branch predictable: one every
    // other round to begin with (text uses about one per two tokens), more often when the
    // unpacker catches up with it, less often when it gets too far ahead.
    if (__builtin_expect(scout.found < k + 5, 0)) {
      pace.faster();
      while (scout.found < k + kAhead / 2 && scout.can_step()) scout.step();
      if (scout.found < k + 5) break;
    } else if (pace.tick()) {
      if (__builtin_expect(scout.found < k + kAhead, 1)) {
        if (scout.can_step()) scout.step();
      } else {
        pace.slower();
      }
    }
    // Word k + 4 belongs right above word k + 3. Or-ing it in at its place after every token
    // keeps the window whole without asking whether word k was used up.
    incoming = scout.word(k + 4);
    const uint32_t token = kTokens[w & ((1u << kTokenBits) - 1)];
    if (__builtin_expect(token != 0, 1)) {
      // The usual case: literals and a match within 14 bits, one look-up.
      if (!take_match(unsigned(__builtin_ctzll(w)), token & 15, (token >> 4) & 0x3F, token >> 10)) {
        return false;
      }
      continue;
    }
    // Literals up to the current word's last bit at most.
    const unsigned run = unsigned(std::countr_zero(w | (uint64_t(1) << (16 - bo))));
    if (bo + run == 16) {  // the word ended in literals: the next one starts here
      std::memcpy(dst, s, 16);
      dst += run;
      s += run + 2;
      w = (w >> run) | (incoming << 48);
      ++k;
      bo = 0;
      continue;
    }
    // A long run of literals before the match: the table again for the match alone.
    const uint32_t match = kTokens[(w >> run) & ((1u << kTokenBits) - 1)];
    if (__builtin_expect(match != 0, 1)) {
      if (!take_match(run, run + (match & 15), (match >> 4) & 0x3F, match >> 10)) return false;
      continue;
    }
    // A match with long gammas: its head ends at the second 0 among the continuation bits after
    // the flag (a sentinel bit spares the test for none). Heads that reach past the next word,
    // and length codes of 64 or more (longer than the output margin allows for), go to the
    // checked reader.
    const uint64_t head = w >> (run + 1);
    const uint64_t stops = ~head & 0xAAAAAAAAAAAAAAAAull;
    const unsigned used = run + unsigned(__builtin_ctzll((stops & (stops - 1)) | (1ull << 63))) + 2;
    const unsigned len_bits = unsigned(std::countr_zero(stops)) + 1;
    if (bo + used > 31 || len_bits > 10) break;
    if (!take_match(run, used, gamma_value(head, len_bits / 2),
                    gamma_value(head >> len_bits, (used - run - 1 - len_bits) / 2))) {
      return false;
    }
  }
  // Back to the checked reader's form: the current word's unused bits, first bit highest (its
  // place is skipped already).
  const uint64_t current = w << bo;
  const uint32_t word = uint32_t((kTagSteps[current & 0xFF] >> 32) & 0xFF00) |
                        uint32_t((kTagSteps[(current >> 8) & 0xFF] >> 40) & 0xFF);
  r.s = s;
  r.bits_left = int(16 - bo);
  r.tag = word << (16 + bo);
  dst_ref = dst;
  return true;
}

// One token of a block read bit by bit: a run of literals, or a match.
struct Token {
  const uint8_t* literals = nullptr;  // where the run's bytes lie in the input
  size_t run = 0;
  size_t length = 0;  // 0 for literals
  size_t distance = 0;
};

// Reads the next token of a block of out_len bytes of which produced are made; false when the
// block is damaged (runs out of input, reaches before its start or past its end).
inline bool read_token(BlockReader& r, size_t produced, size_t out_len, Token& t) {
  if (!r.refill()) return false;
  if (!(r.tag >> 31)) {
    // Literals: the zero bits at the top of the tag, up to the block's end.
    const int zeros = r.tag ? std::countl_zero(r.tag) : 32;
    t.run = std::min<size_t>(size_t(std::min(zeros, r.bits_left)), out_len - produced);
    if (size_t(r.end - r.s) < t.run) return false;
    t.literals = r.s;
    r.s += t.run;
    r.tag <<= t.run;
    r.bits_left -= int(t.run);
    return true;
  }
  uint64_t len_code = 0;
  uint64_t off_code = 0;
  unsigned flag = 0;
  if (!r.bit(flag) || !r.gamma(len_code) || !r.gamma(off_code)) return false;
  if (r.s >= r.end) return false;
  const uint64_t length = len_code + 2;
  const uint64_t distance = ((off_code - 2) << 8) + *r.s++ + 1;
  if (length > out_len - produced || distance > produced) return false;
  t.length = size_t(length);
  t.distance = size_t(distance);
  return true;
}

// Unpacks one block of out_len bytes at out. Writes never pass out + out_len except as scratch
// up to out_limit (which lies at or after it), so whole words can be copied.
std::optional<size_t> depack_into(const uint8_t* src, size_t src_len, uint8_t* out, size_t out_len,
                                  uint8_t* out_limit) {
  if (out_len == 0) return 0;
  if (src_len == 0) return std::nullopt;
  BlockReader r{src, src + src_len};
  uint8_t* dst = out;
  uint8_t* const end = out + out_len;
  *dst++ = *r.s++;
  // Data that does not repeat packs to literals only: a zero tag word, then its 16 bytes.
  while (end - dst >= 16 && r.end - r.s >= 18 && load_le16(r.s) == 0) {
    std::memcpy(dst, r.s + 2, 16);
    dst += 16;
    r.s += 18;
  }
  if (!depack_fast(r, dst, out, end)) return std::nullopt;

  // The last bytes of the block, with every read checked.
  while (dst < end) {
    Token t;
    if (!read_token(r, size_t(dst - out), out_len, t)) return std::nullopt;
    if (t.length == 0) {
      std::memcpy(dst, t.literals, t.run);
    } else if (size_t(out_limit - dst) >= t.length + 16) {
      copy_match(dst, t.distance, t.length);
    } else {
      for (size_t k = 0; k < t.length; ++k) dst[k] = (dst - t.distance)[k];
    }
    dst += t.run + t.length;
  }
  return size_t(r.s - src);
}

}  // namespace

size_t max_packed_block_size(size_t n) {
  return n + n / 8 + 64;
}

size_t pack_block(std::span<const uint8_t> src, uint8_t* dst) {
  return pack_blocks(src, std::max<size_t>(src.size(), 1), dst);
}

std::optional<size_t> depack_block(std::span<const uint8_t> src, std::span<uint8_t> out) {
  return depack_into(src.data(), src.size(), out.data(), out.size(), out.data() + out.size());
}

std::optional<size_t> check_block(std::span<const uint8_t> src, size_t out_len) {
  if (out_len == 0) return 0;
  if (src.empty()) return std::nullopt;
  BlockReader r{src.data() + 1, src.data() + src.size()};
  size_t produced = 1;  // the first byte is a literal without a flag
  while (produced < out_len) {
    Token t;
    if (!read_token(r, produced, out_len, t)) return std::nullopt;
    produced += t.run + t.length;
  }
  return size_t(r.s - src.data());
}

std::vector<uint8_t> pack_stream(std::span<const uint8_t> content, int level) {
  const uint64_t block = kLevelBlockSizes[size_t(std::clamp(level, 0, 9))];
  const size_t n = content.size();
  const size_t blocks = size_t((n + block - 1) / block);
  std::vector<uint8_t> out(kStreamHeaderSize + n + n / 8 + 64 * blocks + 64);
  std::copy(kStreamMagic.begin(), kStreamMagic.end(), out.begin());
  store_le64(out.data() + 8, n);
  store_le64(out.data() + 16, block);
  out.resize(kStreamHeaderSize +
             pack_blocks(content, size_t(block), out.data() + kStreamHeaderSize));
  return out;
}

bool pack_stream_to(std::span<const uint8_t> content, int level,
                    const std::function<bool(std::span<const uint8_t>)>& sink) {
  const uint64_t block = kLevelBlockSizes[size_t(std::clamp(level, 0, 9))];
  std::array<uint8_t, kStreamHeaderSize> header{};
  std::copy(kStreamMagic.begin(), kStreamMagic.end(), header.begin());
  store_le64(header.data() + 8, content.size());
  store_le64(header.data() + 16, block);
  return sink(header) && pack_blocks_to(content, size_t(block), sink);
}

std::optional<StreamHeader> read_stream_header(std::span<const uint8_t> stream) {
  if (stream.size() < kStreamHeaderSize) return std::nullopt;
  if (!std::equal(kStreamMagic.begin(), kStreamMagic.end(), stream.begin())) return std::nullopt;
  return StreamHeader{load_le64(stream.data() + 8), load_le64(stream.data() + 16)};
}

uint64_t max_unpacked_size(uint64_t packed_bytes, uint64_t block_size) {
  if (packed_bytes == 0 || block_size == 0) return 0;
  // The best a block can do is a match of the longest length: a match of length L takes at
  // least 1 flag bit, 2 * floor(log2(L - 2)) length bits, 2 offset bits and the offset byte.
  // A literal takes 9 bits (the first of a block 8).
  // No match can take more bits than the input has.
  const long double bits = 8.0L * (long double)packed_bytes;
  long double best = 1.0L / 8;
  for (int j = 1; j < 63 && 11 + 2 * j <= bits; ++j) {
    long double longest = std::ldexp(1.0L, j + 1) + 1;
    if (longest > (long double)block_size) longest = (long double)block_size;
    if (longest < 4) break;
    best = std::max(best, longest / (11 + 2 * j));
    if ((long double)block_size <= std::ldexp(1.0L, j + 1) + 1) break;
  }
  long double bound = std::ceil(bits * best);
  // Also: every block takes at least one byte.
  long double by_blocks = (long double)packed_bytes * (long double)block_size;
  bound = std::min(bound, by_blocks);
  constexpr long double kMax = (long double)std::numeric_limits<uint64_t>::max();
  return bound >= kMax ? std::numeric_limits<uint64_t>::max() : uint64_t(bound);
}

// Most streams unpack to less than this many times their packed size.
constexpr uint64_t kLikelyRatio = 16;

template <typename Bytes>
std::optional<Bytes> unpack_stream_as(std::span<const uint8_t> stream,
                                      std::optional<uint64_t> expected_size) {
  auto header = read_stream_header(stream);
  if (!header) return std::nullopt;
  const uint64_t size = header->content_size;
  if (expected_size && *expected_size != size) return std::nullopt;
  Bytes out;
  if (size == 0) return out;
  const uint64_t block = header->block_size;
  auto body = stream.subspan(kStreamHeaderSize);
  if (block == 0 || block > kMaxBlockSize || size > max_unpacked_size(body.size(), block)) {
    return std::nullopt;
  }
  if (size > out.max_size()) return std::nullopt;
  // The claimed size is only a claim: a few damaged bytes can claim gigabytes. Memory is
  // committed block by block as the blocks unpack; the reservation (address space, untouched)
  // covers what a stream of ordinary ratio yields, so most entries unpack without a move.
  const uint64_t likely = std::min(size, uint64_t(body.size()) * kLikelyRatio + block);
  try {
    out.reserve(size_t(likely));
    size_t in = 0;
    for (uint64_t pos = 0; pos < size;) {
      const size_t len = size_t(std::min(block, size - pos));
      // A block that claims far more than the input left could make is proven sound before its
      // memory is committed: a few damaged bytes then cost nothing. Reading the bits alone is
      // cheap next to filling the block, and ordinary blocks never need it.
      const size_t left = body.size() - in;
      if (len / kLikelyRatio > left && !check_block(body.subspan(in), len)) return std::nullopt;
      out.resize(size_t(pos) + len);
      auto used = depack_into(body.data() + in, body.size() - in, out.data() + pos, len,
                              out.data() + out.size());
      if (!used) return std::nullopt;
      in += *used;
      pos += len;
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return out;
}

template std::optional<std::vector<uint8_t>> unpack_stream_as(std::span<const uint8_t>,
                                                              std::optional<uint64_t>);
template std::optional<EntryBytes> unpack_stream_as(std::span<const uint8_t>,
                                                    std::optional<uint64_t>);

std::optional<std::vector<uint8_t>> unpack_stream(std::span<const uint8_t> stream,
                                                  std::optional<uint64_t> expected_size) {
  return unpack_stream_as<std::vector<uint8_t>>(stream, expected_size);
}

}  // namespace ambiora::brieflz
