#include "audio/orientation.h"

#include <cmath>
#include <numbers>

namespace ambiora {

int64_t turn_left(int64_t facing, int64_t step) {
  int64_t result = facing - step;
  if (result < 0) result += 360;
  return result;
}

int64_t turn_right(int64_t facing, int64_t step) {
  int64_t result = facing + step;
  if (result >= 360) result -= 360;
  return result;
}

namespace {

// A step off the edge of the coordinate range stays on the edge instead of wrapping around.
int64_t step_clamped(int64_t from, int64_t by) {
  int64_t to;
  return __builtin_add_overflow(from, by, &to) ? from : to;
}

}  // namespace

Tile step_to(Tile p, int64_t facing, int64_t turn) {
  // Reduce first so the sine and cosine of huge angles stay exact at the multiples of 45.
  double degrees = double((facing % 360 + turn % 360) % 360);
  double a = degrees * std::numbers::pi / 180.0;
  // std::round rounds halves away from zero; the tiny residues of sin(180) and cos(90)
  // round to 0.
  return Tile{step_clamped(p.x, int64_t(std::round(std::sin(a)))),
              step_clamped(p.y, int64_t(std::round(std::cos(a)))), p.z};
}

std::string compass_name(int64_t facing) {
  switch (facing) {
    case 0:
      return "north";
    case 45:
      return "northeast";
    case 90:
      return "east";
    case 135:
      return "southeast";
    case 180:
      return "south";
    case 225:
      return "southwest";
    case 270:
      return "west";
    case 315:
      return "northwest";
    default:
      return std::to_string(facing);
  }
}

}  // namespace ambiora
