#pragma once
// The numbers the download speaks and beeps: percent, megabytes, transfer rate. Computed from
// whole byte counts exactly, so no floating-point residue moves a value across a rounding edge.
#include <cstdint>

namespace ambiora {

// numerator / denominator rounded to a whole number; denominator > 0.
int64_t divide_rounding_half_away(int64_t numerator, int64_t denominator);  // 2.5 -> 3, -2.5 -> -3
int64_t divide_rounding_half_even(int64_t numerator, int64_t denominator);  // 2.5 -> 2, 3.5 -> 4

// The progress beep's percent: the whole part of bytes / total x 100, kept within 0..100 so that
// a server sending more than it announced cannot push the beep's pan and pitch out of range.
// 0 when the total is unknown (0 or less).
int64_t progress_percent(int64_t bytes, int64_t total);
// The percent Space speaks: bytes / total x 100, halves to even; 0 when the total is unknown.
int64_t spoken_percent(int64_t bytes, int64_t total);
// Megabytes (1024 x 1024 bytes) as keys 1 and 2 speak them: halves away from zero.
int64_t spoken_megabytes(int64_t bytes);
// Kilobytes (1024 bytes) per second from bytes received in interval_ms, as key 3 speaks it:
// halves away from zero; 0 when no time has passed.
int64_t spoken_rate_kbps(int64_t bytes, int64_t interval_ms);

}  // namespace ambiora
