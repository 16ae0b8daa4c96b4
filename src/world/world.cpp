#include "world/world.h"

namespace ambiora {

std::string_view World::tileat(int64_t x, int64_t y, int64_t z) const {
  return is3d() ? tiles.at(x, y, z) : tiles.at2d(x, y);
}

std::string_view World::zoneat(int64_t x, int64_t y, int64_t z) const {
  return is3d() ? zones.at(x, y, z) : zones.at2d(x, y);
}

std::string_view World::wallat(int64_t x, int64_t y, int64_t z) const {
  std::string_view tile = tileat(x, y, z);
  if (tile.empty() || tile.find(settings.wallsound) == std::string_view::npos) return {};
  return tile;
}

}  // namespace ambiora
