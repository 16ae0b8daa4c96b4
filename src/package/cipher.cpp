#include "package/cipher.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace ambiora {
namespace {

struct CipherFree {
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
struct ContextFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using ContextPtr = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;
using Block = std::array<unsigned char, 16>;

// Fetching an algorithm is slow; a fetched one is immutable and shared by every call.
EVP_CIPHER* fetched(const char* name) {
  return EVP_CIPHER_fetch(nullptr, name, nullptr);
}
const EVP_CIPHER* aes_cbc() {
  static const std::unique_ptr<EVP_CIPHER, CipherFree> cipher(fetched("AES-128-CBC"));
  return cipher.get();
}
const EVP_CIPHER* aes_cbc_cts() {
  static const std::unique_ptr<EVP_CIPHER, CipherFree> cipher(fetched("AES-128-CBC-CTS"));
  return cipher.get();
}

// The library's update takes an int length; bigger data goes through in slices.
constexpr size_t kSlice = size_t(1) << 30;

// Plain CBC over whole blocks, in place, chaining from iv.
bool cbc(std::span<uint8_t> data, const PackageKey& key, const Block& iv, int encrypt) {
  if (data.empty()) return true;
  ContextPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !aes_cbc() ||
      EVP_CipherInit_ex2(ctx.get(), aes_cbc(), key.key.data(), iv.data(), encrypt, nullptr) != 1) {
    return false;
  }
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  for (size_t at = 0; at < data.size(); at += kSlice) {
    const int len = int(std::min(kSlice, data.size() - at));
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), data.data() + at, &written, data.data() + at, len) != 1 ||
        written != len) {
      return false;
    }
  }
  return true;
}

// The last full block and the partial one, by ciphertext stealing (CS2), in place.
bool cts(std::span<uint8_t> data, const PackageKey& key, const Block& iv, int encrypt) {
  ContextPtr ctx(EVP_CIPHER_CTX_new());
  char mode[] = "CS2";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_CIPHER_PARAM_CTS_MODE, mode, 0),
      OSSL_PARAM_construct_end(),
  };
  if (!ctx || !aes_cbc_cts() ||
      EVP_CipherInit_ex2(ctx.get(), aes_cbc_cts(), key.key.data(), iv.data(), encrypt, params) !=
          1) {
    return false;
  }
  int written = 0;
  int tail = 0;
  return EVP_CipherUpdate(ctx.get(), data.data(), &written, data.data(), int(data.size())) == 1 &&
         size_t(written) == data.size() &&
         EVP_CipherFinal_ex(ctx.get(), data.data() + written, &tail) == 1 && tail == 0;
}

// The IV of data of this length: the key's prefix, then the length.
Block iv_for(const PackageKey& key, uint64_t length) {
  Block iv;
  std::copy(key.iv_prefix.begin(), key.iv_prefix.end(), iv.begin());
  for (int i = 0; i < 8; ++i) iv[8 + i] = static_cast<unsigned char>(length >> (8 * i));
  return iv;
}

// Whole blocks before the last full block and the partial one (all of them when none is
// partial).
size_t cbc_head(size_t size) {
  const size_t partial = size % 16;
  return partial ? size - 16 - partial : size;
}

// CBC-CS2 is plain CBC up to the last full block before a partial one; those two are chained
// from the ciphertext block before them.
bool run(std::span<uint8_t> data, const PackageKey& key, int encrypt) {
  if (data.size() < kCipherMinSize) return true;
  const Block iv = iv_for(key, data.size());
  const size_t head = cbc_head(data.size());
  Block chain = iv;
  if (head > 0) {
    // Enciphering chains from the last block written, deciphering from the last block read.
    if (!encrypt) std::copy_n(data.data() + head - 16, 16, chain.begin());
    if (!cbc(data.first(head), key, iv, encrypt)) return false;
    if (encrypt) std::copy_n(data.data() + head - 16, 16, chain.begin());
  }
  return head == data.size() || cts(data.subspan(head), key, chain, encrypt);
}

// Pieces small enough to stay in the cache between their read and their deciphering.
constexpr size_t kPiece = size_t(1) << 20;

}  // namespace

bool decipher_entry_as_read(std::span<uint8_t> data, const PackageKey& key, const Fill& fill) {
  if (data.size() < kCipherMinSize) return fill(0, data);
  const size_t head = cbc_head(data.size());
  Block chain = iv_for(key, data.size());
  if (head > 0) {
    // Each piece is read into its place and deciphered there at once, while it is still in the
    // cache. The cipher carries the chain from piece to piece.
    ContextPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx || !aes_cbc() ||
        EVP_CipherInit_ex2(ctx.get(), aes_cbc(), key.key.data(), chain.data(), 0, nullptr) != 1) {
      return false;
    }
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    for (size_t at = 0; at < head; at += kPiece) {
      const size_t len = std::min(kPiece, head - at);
      uint8_t* piece = data.data() + at;
      if (!fill(at, {piece, len})) return false;
      // The tail goes on from the last block as it was read.
      if (at + len == head) std::copy_n(piece + len - 16, 16, chain.begin());
      int written = 0;
      if (EVP_CipherUpdate(ctx.get(), piece, &written, piece, int(len)) != 1 ||
          size_t(written) != len) {
        return false;
      }
    }
  }
  if (head == data.size()) return true;
  return fill(head, data.subspan(head)) && cts(data.subspan(head), key, chain, 0);
}

bool encipher_entry(std::span<uint8_t> data, const PackageKey& key) {
  return run(data, key, 1);
}
bool decipher_entry(std::span<uint8_t> data, const PackageKey& key) {
  return run(data, key, 0);
}

}  // namespace ambiora
