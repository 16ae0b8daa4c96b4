/*
 * Hashes a buffer or a file with OpenSSL's SHA3-256 and writes the digest as hexadecimal text.
 * Both functions drive a Sha3 object the same way: construct, update, then hex once, which
 * finishes the context. A library failure on the way is remembered and shows only at hex: the
 * buffer version then returns an empty string, the file version nullopt.
 */
#include "package/digest.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <vector>

namespace ambiora {
namespace {

struct DigestContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct DigestFree {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};

// Fetched once: fetching is slow and the result is immutable.
const EVP_MD* sha3_256() {
  static const std::unique_ptr<EVP_MD, DigestFree> md(EVP_MD_fetch(nullptr, "SHA3-256", nullptr));
  return md.get();
}

class Sha3 {
 public:
  Sha3() : ctx_(EVP_MD_CTX_new()) {
    ok_ = ctx_ && sha3_256() && EVP_DigestInit_ex2(ctx_.get(), sha3_256(), nullptr) == 1;
  }
  void update(const void* data, size_t size) {
    // Once ok_ is false the call is skipped, so a null context is never used.
    ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data, size) == 1;
  }
  std::optional<std::string> hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1) return std::nullopt;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
      out += kDigits[digest[i] >> 4];
      out += kDigits[digest[i] & 15];
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> ctx_;
  bool ok_ = false;
};

}  // namespace

std::string sha3_256_hex(std::span<const uint8_t> data) {
  Sha3 sha;
  sha.update(data.data(), data.size());
  return sha.hex().value_or("");
}

std::optional<std::string> sha3_256_file_hex(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Sha3 sha;
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), std::streamsize(buffer.size()));
    // The last read usually comes up short, so gcount gives the true length: 100000 bytes arrive
    // as 65536 and 34464.
    sha.update(buffer.data(), size_t(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  return sha.hex();
}

}  // namespace ambiora
