/*
 * Answers point lookups by picking the 3D or 2D form of the grid search from the map mode.
 */
#include "world/world.h"

namespace ambiora {

std::string_view World::tile_at(int64_t x, int64_t y, int64_t z) const {
  return is_3d() ? tiles.at(x, y, z) : tiles.at_2d(x, y);
}

std::string_view World::zone_at(int64_t x, int64_t y, int64_t z) const {
  return is_3d() ? zones.at(x, y, z) : zones.at_2d(x, y);
}

std::string_view World::wall_at(int64_t x, int64_t y, int64_t z) const {
  std::string_view tile = tile_at(x, y, z);
  // The wall text may sit anywhere in the name: with "wall", "brickwall2" counts.
  if (tile.empty() || tile.find(settings.wall_sound) == std::string_view::npos) return {};
  return tile;
}

}  // namespace ambiora
