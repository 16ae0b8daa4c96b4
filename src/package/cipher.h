#pragma once
// The entry cipher: AES-128-CBC with ciphertext stealing (the CS2 arrangement: the last full
// block before the partial one). The IV is the key's 8-byte prefix followed by the data length
// as an unsigned 64-bit little-endian number, so the enciphered data keeps its length. Data of
// 16 bytes or less is left as it is.
#include <cstddef>
#include <functional>
#include <span>

#include "package/package.h"

namespace ambiora {

inline constexpr size_t kCipherMinSize = 17;

// Both work in place; false only when the cipher library fails (the data is then undefined).
bool encipher_entry(std::span<uint8_t> data, const PackageKey& key);
bool decipher_entry(std::span<uint8_t> data, const PackageKey& key);
// Deciphers data as it is read: fill(from, into) puts the enciphered bytes from offset from on
// into the span it is given, a piece at a time, and each piece is deciphered into its place in
// data while it is still in the cache. False when a fill or the cipher library fails.
using Fill = std::function<bool(size_t from, std::span<uint8_t> into)>;
bool decipher_entry_as_read(std::span<uint8_t> data, const PackageKey& key, const Fill& fill);

}  // namespace ambiora
