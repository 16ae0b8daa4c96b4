#pragma once
// Saturating arithmetic for coordinates and counters that come from definition files: a map
// at the edge of the 64-bit range must never wrap around.
#include <cstdint>
#include <limits>

namespace ambiora {

inline constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

inline int64_t saturating_add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kInt64Max : kInt64Min;
  return r;
}

inline int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kInt64Max : kInt64Min;
  return r;
}

inline int64_t saturating_mul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) == (b < 0) ? kInt64Max : kInt64Min;
  return r;
}

// The extent b - a of a box whose bounds may be anything, without overflow.
inline int64_t extent(int64_t a, int64_t b) {
  return saturating_sub(b, a);
}

}  // namespace ambiora
