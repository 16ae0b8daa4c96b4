/*
 * Reads a leading count without ever overflowing.
 */
#include "online/decimal.h"

#include <limits>

namespace ambiora {

std::optional<uint64_t> leading_decimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  size_t first = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    unsigned digit = unsigned(text[i] - '0');
    // Tests whether value * 10 + digit still fits before computing it; once at kMax, further
    // digits keep it there.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  // No digit was consumed, which differs from a read 0.
  if (i == first) return std::nullopt;
  return value;
}

}  // namespace ambiora
