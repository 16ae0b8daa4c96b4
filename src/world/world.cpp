/*
 * Chooses the 2D or 3D layer call by the current map mode; wall checks build on the tile lookup.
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
  return is_wall(tile) ? tile : std::string_view{};
}

bool World::is_wall(std::string_view tile) const {
  // An empty wall_sound matches any name, so the empty check is what keeps tileless points from
  // being walls.
  return !tile.empty() && tile.find(settings.wall_sound) != std::string_view::npos;
}

void World::add_tile(const Box& b, std::string_view name) {
  // Boxes laid in 2D still cover every z if the mode later changes.
  if (is_3d())
    tiles.add_3d(b.x1, b.x2, b.y1, b.y2, b.z1, b.z2, name);
  else
    tiles.add_2d(b.x1, b.x2, b.y1, b.y2, name);
}

}  // namespace ambiora
