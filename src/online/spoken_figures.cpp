/*
 * Forms each ratio in 128 bits, so scaling by 100 or 1000 cannot overflow, then rounds or
 * truncates it and saturates the result to int64_t.
 */
#include "online/spoken_figures.h"

#include <algorithm>
#include <limits>

namespace ambiora {
namespace {

__extension__ using Wide = __int128;

int64_t narrow(Wide value) {
  constexpr Wide kMax = std::numeric_limits<int64_t>::max();
  constexpr Wide kMin = std::numeric_limits<int64_t>::min();
  return int64_t(std::clamp(value, kMin, kMax));
}

Wide half_away(Wide numerator, Wide denominator) {
  Wide magnitude = numerator < 0 ? -numerator : numerator;
  // Doubling keeps the half exact for odd denominators too: 5 / 2 gives (10 + 2) / 4 = 3.
  Wide rounded = (2 * magnitude + denominator) / (2 * denominator);
  return numerator < 0 ? -rounded : rounded;
}

Wide half_even(Wide numerator, Wide denominator) {
  // Floor division, then compare twice the remainder with the denominator.
  Wide quotient = numerator / denominator;
  Wide remainder = numerator % denominator;
  // Division truncates toward zero, so -5 / 2 arrives as -2 remainder -1 and becomes -3 remainder
  // 1, a tie that the odd quotient settles at -2.
  if (remainder < 0) {
    remainder += denominator;
    --quotient;
  }
  if (2 * remainder > denominator || (2 * remainder == denominator && quotient % 2 != 0))
    ++quotient;
  return quotient;
}

}  // namespace

int64_t divide_rounding_half_away(int64_t numerator, int64_t denominator) {
  return narrow(half_away(numerator, denominator));
}

int64_t divide_rounding_half_even(int64_t numerator, int64_t denominator) {
  return narrow(half_even(numerator, denominator));
}

int64_t progress_percent(int64_t bytes, int64_t total) {
  if (total <= 0) return 0;
  // Truncation holds 999 of 1000 at 99, so 100 means bytes has reached total.
  return std::clamp<int64_t>(narrow(Wide(bytes) * 100 / total), 0, 100);
}

int64_t spoken_percent(int64_t bytes, int64_t total) {
  if (total <= 0) return 0;
  return narrow(half_even(Wide(bytes) * 100, total));
}

int64_t spoken_megabytes(int64_t bytes) {
  return divide_rounding_half_away(bytes, int64_t(1) << 20);
}

int64_t spoken_rate_kbps(int64_t bytes, int64_t interval_ms) {
  if (interval_ms <= 0) return 0;
  // 1536 bytes in 1000 ms is 1536000 / 1024000 = 1.5, which gives 2.
  return narrow(half_away(Wide(bytes) * 1000, Wide(interval_ms) * 1024));
}

}  // namespace ambiora
