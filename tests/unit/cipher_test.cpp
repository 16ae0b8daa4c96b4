#include "package/cipher.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <numeric>

#include "package/package.h"

namespace ambiora {
namespace {

using Bytes = std::vector<uint8_t>;

// Bytes 7, 8, 9 and so on, wrapping after 255. A shorter result is a prefix of a longer one, which
// the test on lengths relies on.
Bytes counting(size_t n) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), uint8_t(7));
  return b;
}

// The IV is the 8-byte prefix followed by the plaintext length as 64 bits, low byte first: a
// length of 4099 (0x1003) gives 03 10 and six zeros.
std::array<uint8_t, 16> iv_for(const PackageKey& key, size_t length) {
  std::array<uint8_t, 16> iv{};
  std::copy(key.iv_prefix.begin(), key.iv_prefix.end(), iv.begin());
  for (int i = 0; i < 8; ++i) iv[8 + size_t(i)] = uint8_t(uint64_t(length) >> (8 * i));
  return iv;
}

// One AES block, enciphered on its own.
std::array<uint8_t, 16> aes_block(const PackageKey& key, const uint8_t* in) {
  std::array<uint8_t, 16> out{};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  // ECB adds no chaining of its own, so the caller can do the XOR with the previous block itself.
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &n, in, 16);
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

// CBC-CS2 written out from its definition: CBC over the whole blocks with the partial block
// padded with zeros; then, when the last block is partial, the last full ciphertext block goes
// before the partial one, cut to its length.
Bytes reference_cs2(const PackageKey& key, const Bytes& plain) {
  // Holds the IV at first and then the ciphertext block just made, which is what CBC mixes into
  // the next plaintext block.
  auto chain = iv_for(key, plain.size());
  // Rounded up, so that a partial block counts: 17 bytes make 2 blocks.
  const size_t blocks = (plain.size() + 15) / 16;
  Bytes out;
  std::vector<std::array<uint8_t, 16>> cipher_blocks;
  for (size_t b = 0; b < blocks; ++b) {
    // Starting from zeros is what pads the partial block, since the loop below stops at the end of
    // the plaintext.
    std::array<uint8_t, 16> x{};
    for (size_t k = 0; k < 16 && b * 16 + k < plain.size(); ++k) x[k] = plain[b * 16 + k];
    for (size_t k = 0; k < 16; ++k) x[k] ^= chain[k];
    chain = aes_block(key, x.data());
    cipher_blocks.push_back(chain);
  }
  const size_t partial = plain.size() % 16;
  // Copies all but the last two blocks, whose order depends on the length. Written as b + 2 <
  // blocks because blocks - 2 would wrap round for fewer than two blocks.
  for (size_t b = 0; b + 2 < blocks; ++b)
    out.insert(out.end(), cipher_blocks[b].begin(), cipher_blocks[b].end());
  if (partial == 0) {
    for (size_t b = blocks >= 2 ? blocks - 2 : 0; b < blocks; ++b) {
      out.insert(out.end(), cipher_blocks[b].begin(), cipher_blocks[b].end());
    }
  } else {
    // For 17 bytes this writes the 16 bytes of the second block and then 1 byte of the first, 17
    // in all. It needs at least two blocks, so a partial plaintext must be longer than 16 bytes.
    out.insert(out.end(), cipher_blocks[blocks - 1].begin(), cipher_blocks[blocks - 1].end());
    out.insert(out.end(), cipher_blocks[blocks - 2].begin(),
               cipher_blocks[blocks - 2].begin() + ptrdiff_t(partial));
  }
  return out;
}

Bytes plain_cbc(const PackageKey& key, const Bytes& plain, size_t full_blocks) {
  // The IV takes the full plaintext length even when fewer blocks are enciphered; with the shorter
  // length no block would match the entry's.
  auto iv = iv_for(key, plain.size());
  Bytes out(full_blocks * 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.key.data(), iv.data());
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), int(out.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

// The library's own one-shot CS2.
Bytes library_cs2(const PackageKey& key, const Bytes& plain) {
  auto iv = iv_for(key, plain.size());
  Bytes out(plain.size());
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC-CTS", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // A writable array, because the parameter constructor takes a plain char pointer; the size 0
  // passed with it makes OpenSSL measure the string.
  char mode[] = "CS2";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_CIPHER_PARAM_CTS_MODE, mode, 0),
                         OSSL_PARAM_construct_end()};
  int n = 0;
  EVP_CipherInit_ex2(ctx, cipher, key.key.data(), iv.data(), 1, params);
  // The whole plaintext goes in with one call, because stealing has to know where the message
  // ends.
  EVP_CipherUpdate(ctx, out.data(), &n, plain.data(), int(plain.size()));
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  return out;
}

TEST(EntryCipher, SeventeenBytesStealOneByte) {
  const PackageKey key = PackageKey::defaults();
  const Bytes plain = counting(17);
  Bytes data = plain;
  ASSERT_TRUE(encipher_entry(data, key));
  EXPECT_EQ(data.size(), 17u);
  EXPECT_EQ(data, reference_cs2(key, plain));
  ASSERT_TRUE(decipher_entry(data, key));
  EXPECT_EQ(data, plain);
}

// With no partial block CS2 keeps the last two blocks in their usual order, so the result is
// ordinary CBC.
TEST(EntryCipher, ThirtyTwoBytesArePlainCbc) {
  const PackageKey key = PackageKey::defaults();
  const Bytes plain = counting(32);
  Bytes data = plain;
  ASSERT_TRUE(encipher_entry(data, key));
  EXPECT_EQ(data, plain_cbc(key, plain, 2));
  ASSERT_TRUE(decipher_entry(data, key));
  EXPECT_EQ(data, plain);
}

TEST(EntryCipher, EveryLengthMatchesCbcAndStealsTheTail) {
  const PackageKey key = PackageKey::defaults();
  for (size_t n : {17, 18, 31, 33, 47, 48, 49, 63, 64, 65, 99, 100, 1000, 4099}) {
    const Bytes plain = counting(n);
    Bytes data = plain;
    ASSERT_TRUE(encipher_entry(data, key)) << n;
    // The blocks before the last full one and a partial one are plain CBC.
    const size_t untouched = n % 16 ? n / 16 - 1 : n / 16;
    // For 33 bytes untouched is 1, and for 48 it is 3. For 17 it is 0, so the prefix check passes
    // on nothing and the two full comparisons below do the work.
    const Bytes cbc = plain_cbc(key, plain, untouched);
    EXPECT_TRUE(std::equal(cbc.begin(), cbc.end(), data.begin())) << n;
    EXPECT_EQ(data, reference_cs2(key, plain)) << n;
    EXPECT_EQ(data, library_cs2(key, plain)) << n;
    ASSERT_TRUE(decipher_entry(data, key)) << n;
    EXPECT_EQ(data, plain) << n;
  }
  // Consecutive lengths bring in each possible tail of 0 to 15 bytes several times over.
  for (size_t n = 17; n <= 100; ++n) {
    const Bytes plain = counting(n);
    Bytes data = plain;
    ASSERT_TRUE(encipher_entry(data, key));
    EXPECT_EQ(data, reference_cs2(key, plain)) << n;
    ASSERT_TRUE(decipher_entry(data, key));
    EXPECT_EQ(data, plain) << n;
  }
}

TEST(EntryCipher, SixteenBytesOrLessAreLeftAlone) {
  // There is no earlier full block to steal from at these lengths: both calls report success and
  // leave the bytes as they were.
  for (size_t n : {0, 1, 15, 16}) {
    const Bytes plain = counting(n);
    Bytes data = plain;
    EXPECT_TRUE(encipher_entry(data, PackageKey::defaults()));
    EXPECT_EQ(data, plain);
    EXPECT_TRUE(decipher_entry(data, PackageKey::defaults()));
    EXPECT_EQ(data, plain);
  }
}

TEST(EntryCipher, KeyAndLengthChangeTheCiphertext) {
  PackageKey other = PackageKey::defaults();
  // One flipped key bit is enough; the IV prefix and the length stay equal, so the key alone
  // accounts for the difference.
  other.key[0] ^= 1;
  Bytes a = counting(40);
  Bytes b = a;
  encipher_entry(a, PackageKey::defaults());
  encipher_entry(b, other);
  EXPECT_NE(a, b);
  // The same first block under another length: the IV differs, so does the first block.
  Bytes longer = counting(41);
  // The first 40 bytes equal the shorter plaintext. At 40 and 41 bytes the first block lies before
  // the swapped pair, so the comparison sees plain CBC output.
  encipher_entry(longer, PackageKey::defaults());
  EXPECT_FALSE(std::equal(a.begin(), a.begin() + 16, longer.begin()));
}

// Every length from nothing to 2100 bytes, and a few large ones, enciphered with the package key
// and digested, each ciphertext and each plain text: one digest over all those digests. The
// constant is what the Linux build gives; a build for another system (another compiler, another
// build of OpenSSL) must give the very same bytes, or packages made on one would not open on the
// other.
TEST(SameBytes, EveryLengthEnciphersAndDigestsAsTheLinuxBuildDoes) {
  const PackageKey key = PackageKey::defaults();
  std::vector<size_t> lengths(2101);
  std::iota(lengths.begin(), lengths.end(), size_t(0));
  lengths.insert(lengths.end(), {65535, 65536, 65537, size_t(1) << 20, (size_t(1) << 20) + 13});
  std::string digests;
  for (size_t n : lengths) {
    Bytes data = counting(n);
    digests += sha3_256_hex(data);
    ASSERT_TRUE(encipher_entry(data, key)) << n;
    digests += sha3_256_hex(data);
  }
  EXPECT_EQ(sha3_256_hex({reinterpret_cast<const uint8_t*>(digests.data()), digests.size()}),
            "c3f3c25c02b497c7b2403f6a02a593c8a82a2484cb1ef2468d6dd8bb13679922");
}

TEST(PackageKey, ParsesHexSettings) {
  PackageKey key = PackageKey::defaults();
  EXPECT_TRUE(parse_package_key("000102030405060708090a0B0c0D0e0F", "F0E1D2C3B4A59687", key));
  EXPECT_EQ(key.key[11], 0x0B);
  EXPECT_EQ(key.key[15], 0x0F);
  EXPECT_EQ(key.iv_prefix[0], 0xF0);
  EXPECT_EQ(key.iv_prefix[7], 0x87);
  const PackageKey before = key;
  for (auto [k, iv] : std::initializer_list<std::pair<const char*, const char*>>{
           {"000102030405060708090a0b0c0d0e0", "f0e1d2c3b4a59687"},     // short key
           {"000102030405060708090a0b0c0d0e0f00", "f0e1d2c3b4a59687"},  // long key
           {"000102030405060708090a0b0c0d0e0g", "f0e1d2c3b4a59687"},    // not hex
           {"000102030405060708090a0b0c0d0e0f", "f0e1d2c3b4a596"},      // short prefix
       }) {
    EXPECT_FALSE(parse_package_key(k, iv, key)) << k << " " << iv;
    EXPECT_EQ(key.key, before.key);
    EXPECT_EQ(key.iv_prefix, before.iv_prefix);
  }
}

}  // namespace
}  // namespace ambiora
