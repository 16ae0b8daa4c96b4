/*
 * Builds a packed stream from literals and matches chosen by the caller, and unpacks a stream to a
 * size known in advance. The first byte is stored raw; after it, control bits sit in 16-bit
 * little-endian tags, used from the top bit down, between whole bytes. A tag is placed where its
 * first bit is needed, so writer and reader must take bits and bytes in the same order.
 */
#pragma once
// BriefLZ as its description reads, one bit at a time, with no shortcuts: an independent check
// of the packer and of the fast depacker, shared by the unit tests and the fuzz target.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ambiora::brieflz {

using Bytes = std::vector<uint8_t>;

class ReferenceWriter {
 public:
  void literal(uint8_t b) {
    if (out_.empty()) {
      out_.push_back(b);
      return;
    }
    put(0);
    out_.push_back(b);
  }
  // Needs length >= 4 and distance >= 1, so that both gamma values are at least 2. Distance 300
  // becomes gamma(3) and low byte 43, read back as (1 << 8) + 43 + 1.
  void match(uint64_t length, uint64_t distance) {
    put(1);
    gamma(length - 2);
    gamma(((distance - 1) >> 8) + 2);
    out_.push_back(uint8_t((distance - 1) & 0xFF));
  }
  Bytes finish() {
    if (tag_at_ != SIZE_MAX) {
      // Moves the last bits to the top, where reading starts. It changes tag_ in place, so
      // finish() is called once, at the end.
      tag_ <<= left_;
      out_[tag_at_] = uint8_t(tag_);
      out_[tag_at_ + 1] = uint8_t(tag_ >> 8);
    }
    return out_;
  }

 private:
  void put(unsigned bit) {
    if (left_ == 0) {
      if (tag_at_ != SIZE_MAX) {
        out_[tag_at_] = uint8_t(tag_);
        out_[tag_at_ + 1] = uint8_t(tag_ >> 8);
      }
      tag_at_ = out_.size();
      out_.resize(out_.size() + 2);
      left_ = 16;
      tag_ = 0;
    }
    tag_ = (tag_ << 1) | bit;
    --left_;
  }
  // The leading 1 is implied; each lower bit is followed by a "more" flag, so 5 (101) is written 0
  // 1, 1 0.
  void gamma(uint64_t v) {
    int top = 63;
    while (!((v >> top) & 1)) --top;
    for (int i = top - 1; i >= 0; --i) {
      put((v >> i) & 1);
      put(i > 0);
    }
  }
  Bytes out_;
  size_t tag_at_ = SIZE_MAX;
  uint32_t tag_ = 0;
  int left_ = 0;
};

inline std::optional<Bytes> reference_depack(const Bytes& src, size_t size) {
  Bytes out;
  size_t at = 0;
  uint32_t tag = 0;
  int left = 0;
  auto bit = [&](unsigned& b) {
    if (left == 0) {
      if (src.size() - at < 2) return false;
      tag = src[at] | (src[at + 1] << 8);
      at += 2;
      left = 16;
    }
    b = (tag >> 15) & 1;
    tag <<= 1;
    --left;
    return true;
  };
  auto gamma = [&](uint64_t& v) {
    v = 1;
    unsigned b = 0, more = 0;
    do {
      // The cap keeps v far from overflow, even after the later shift by 8.
      if (!bit(b) || !bit(more) || v > (uint64_t(1) << 40)) return false;
      v = (v << 1) | b;
    } while (more);
    return true;
  };
  if (size == 0) return out;
  if (src.empty()) return std::nullopt;
  out.push_back(src[at++]);
  while (out.size() < size) {
    unsigned flag = 0;
    if (!bit(flag)) return std::nullopt;
    if (!flag) {
      if (at >= src.size()) return std::nullopt;
      out.push_back(src[at++]);
      continue;
    }
    uint64_t len = 0, off = 0;
    if (!gamma(len) || !gamma(off) || at >= src.size()) return std::nullopt;
    len += 2;
    off = ((off - 2) << 8) + src[at++] + 1;
    if (off > out.size() || len > size - out.size()) return std::nullopt;
    // Indexing from the growing end lets a match overlap itself: distance 1 repeats the last byte.
    for (uint64_t k = 0; k < len; ++k) out.push_back(out[out.size() - off]);
  }
  return out;
}

}  // namespace ambiora::brieflz
