#pragma once
// What the add operations of the object kinds share: the "no sound" rule, the heading the
// listener has while a map loads, and starting a looping sound placed on the map in pool 0.
#include <cstdint>
#include <string_view>

namespace ambiora {

class Context;

// The empty text and "none" both mean no sound.
inline bool nosound(std::string_view name) {
  return name.empty() || name == "none";
}
// b - a without overflow (extents of boxes whose bounds may be anything).
int64_t extent(int64_t a, int64_t b);

struct PlacedSound {
  std::string_view file;
  int64_t x = 0, y = 0, z = 0;
  double heading = 0;
  float volume = 0;
  float pitch = 100;
  double start = 0;
};
// Starts a looping sound at the given tile, heard from the player's tile: poolplay3d in a 3D map
// (or when always3d is set), poolplay2d in a 2D map. The slot, or -1.
int startloop(Context& ctx, const PlacedSound& sound, bool always3d = false);

}  // namespace ambiora
