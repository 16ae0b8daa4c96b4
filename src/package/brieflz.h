#pragma once
// BriefLZ 1.x: the block codec, and the "1zlb" stream that packs a whole entry as blocks.
//
// A block starts with one literal byte; then 16-bit little-endian tag words, read from their
// most significant bit, interleave with the data bytes. A 0 bit is a literal byte, a 1 bit is a
// match: the gamma-coded length minus 2, the gamma-coded (distance - 1) >> 8 plus 2, then the
// low byte of distance - 1. A tag word sits in the stream where its first bit is needed.
//
// Stream: "1zlb", 4 ignored bytes, content size (u64 LE), block size (u64 LE), then each block
// packed on its own, back to back without length fields.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ambiora::brieflz {

// Block sizes of the compression levels 0 to 9. Packages are written with level 0.
inline constexpr std::array<uint64_t, 10> kLevelBlockSizes = {
    8192, 32768, 65536, 98304, 131072, 262144, 524288, 786432, 1048576, 1048576};
inline constexpr size_t kStreamHeaderSize = 24;
// Streams with larger blocks are taken as damaged: a few bytes of such a block could claim
// gigabytes of output.
inline constexpr uint64_t kMaxBlockSize = uint64_t(16) << 20;
inline constexpr std::array<uint8_t, 4> kStreamMagic = {0x31, 0x7A, 0x6C, 0x62};

// Room pack_block needs for a block of n bytes.
size_t max_packed_block_size(size_t n);

// Packs one block (1 byte or more; at most 1 MiB for a sensible ratio) into dst, which holds
// max_packed_block_size(src.size()) bytes. Returns the bytes written.
size_t pack_block(std::span<const uint8_t> src, uint8_t* dst);

// Unpacks one block that yields exactly out.size() bytes. Returns the bytes of src the block
// took, or nullopt when the block is damaged (runs out of input, reaches before its start or
// past its end). Never reads or writes outside the two spans.
std::optional<size_t> depack_block(std::span<const uint8_t> src, std::span<uint8_t> out);

// What depack_block would return for a block of out_len bytes, found by reading its bits
// alone: nothing is written, so no memory need be committed to learn that a block is damaged.
std::optional<size_t> check_block(std::span<const uint8_t> src, size_t out_len);

struct StreamHeader {
  uint64_t content_size = 0;
  uint64_t block_size = 0;
};

// The stream of content at the given level (0..9).
std::vector<uint8_t> pack_stream(std::span<const uint8_t> content, int level = 0);

// The same stream handed out in pieces (the header first, then runs of whole packed blocks), so
// that a large content never needs a packed copy of itself in memory. Stops, returning false,
// as soon as sink returns false.
bool pack_stream_to(std::span<const uint8_t> content, int level,
                    const std::function<bool(std::span<const uint8_t>)>& sink);

// The header, or nullopt when the magic is wrong or the stream is shorter than a header.
std::optional<StreamHeader> read_stream_header(std::span<const uint8_t> stream);

// The most bytes that packed_bytes of blocks of the given size can possibly unpack to. A claimed
// size above it is damage, caught before anything is allocated.
uint64_t max_unpacked_size(uint64_t packed_bytes, uint64_t block_size);

// Unpacks a whole stream; nullopt unless the block size is at most kMaxBlockSize, every block is
// sound and the blocks yield exactly the content size (and, when given, expected_size). Bytes after
// the last block are ignored.
std::optional<std::vector<uint8_t>> unpack_stream(std::span<const uint8_t> stream,
                                                  std::optional<uint64_t> expected_size = {});
// The same into a vector of another allocator (a package entry's bytes).
template <typename Bytes>
std::optional<Bytes> unpack_stream_as(std::span<const uint8_t> stream,
                                      std::optional<uint64_t> expected_size = {});

}  // namespace ambiora::brieflz
