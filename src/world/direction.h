#pragma once
#include <cstdint>

namespace ambiora {

// The ten walking lines and the two level changes, relative to the player's facing (in a 2D
// map, forward is up the y axis). The numbers are the ones the game has always used.
enum class Direction : int64_t {
  None = 0,
  Left = 1,
  Right = 2,
  Forward = 3,
  Back = 4,
  Up = 5,  // a level up or down: z in a 3D map
  Down = 6,
  ForwardLeft = 7,
  ForwardRight = 8,
  BackLeft = 9,
  BackRight = 10,
};

}  // namespace ambiora
