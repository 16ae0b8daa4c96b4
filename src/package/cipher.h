#pragma once
// The entry cipher: AES-128-CBC with ciphertext stealing (the CS2 arrangement: the last full
// block before the partial one). The IV is the key's 8-byte prefix followed by the data length
// as an unsigned 64-bit little-endian number, so the enciphered data keeps its length. Data of
// 16 bytes or less is left as it is.
#include <cstddef>
#include <span>

#include "package/package.h"

namespace ambiora {

inline constexpr size_t kCipherMinSize = 17;

// Both work in place; false only when the cipher library fails (the data is then undefined).
bool encipher_entry(std::span<uint8_t> data, const PackageKey& key);
bool decipher_entry(std::span<uint8_t> data, const PackageKey& key);

}  // namespace ambiora
