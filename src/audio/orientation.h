#pragma once
// The player's heading and the one step of geometry every "next tile" question uses.
#include <cstdint>
#include <string>

namespace ambiora {

struct Tile {
  int64_t x = 0, y = 0, z = 0;
  bool operator==(const Tile&) const = default;
};

int64_t turn_left(int64_t facing, int64_t step);
int64_t turn_right(int64_t facing, int64_t step);
// The tile one step away from p along facing + turn (degrees); z is unchanged.
Tile step_to(Tile p, int64_t facing, int64_t turn);
std::string compass_name(int64_t facing);

}  // namespace ambiora
