/*
 * Scales a byte count to the largest fitting unit: 1536 is divided once and gives "1.50 KB".
 */
#include "online/size_text.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace ambiora {

std::string size_text(int64_t bytes) {
  constexpr std::array<std::string_view, 4> kUnits = {" B", " KB", " MB", " GB"};
  float value = static_cast<float>(bytes);
  size_t unit = 0;
  while (value >= 1024.0f) {
    // At gigabytes no unit is left, so a value still at 1024 or more has no text.
    if (unit + 1 == kUnits.size()) return {};
    value /= 1024.0f;
    ++unit;
  }
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.2f", static_cast<double>(value));
  return digits + std::string(kUnits[unit]);
}

}  // namespace ambiora
