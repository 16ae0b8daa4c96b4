/*
 * Turns a movement direction into a turn in degrees, a turn into a neighbouring tile, and the
 * player's or a tile's state into a heading or a sound name.
 */
#include "world/geometry.h"

#include <numbers>

namespace ambiora {

int64_t direction_turn(Direction direction) {
  switch (direction) {
    case Direction::Left:
      return 270;
    case Direction::Right:
      return 90;
    case Direction::Back:
      return 180;
    case Direction::ForwardLeft:
      return 315;
    case Direction::ForwardRight:
      return 45;
    case Direction::BackLeft:
      return 225;
    case Direction::BackRight:
      return 135;
    default:
      return 0;
  }
}

std::optional<Tile> step_from(Tile p, int64_t facing, int64_t turn) {
  // The step itself is worked out at the origin, so only the addition can overflow.
  Tile d = step_to(Tile{}, facing, turn);
  // Starting from p keeps its z, since just x and y take the step; p.x at the int64 maximum with
  // d.x = 1 gives nullopt.
  Tile t = p;
  if (__builtin_add_overflow(p.x, d.x, &t.x) || __builtin_add_overflow(p.y, d.y, &t.y))
    return std::nullopt;
  return t;
}

Tile player_tile(const World& world) {
  return Tile{world.player.x, world.player.y, world.player.z};
}

double listener_heading(const World& world) {
  return world.is_3d() ? double(world.player.facing) * std::numbers::pi / 180.0 : 0.0;
}

std::string tile_sound(const World& world, Tile at, std::string_view suffix) {
  // An empty tile name still yields suffix plus extension, so callers wanting silence must test
  // the tile first.
  std::string name(world.tile_at(at.x, at.y, at.z));
  name += suffix;
  name += world.settings.extension;
  return name;
}

}  // namespace ambiora
