#pragma once
// The geometry of one step on the map: the directions a step can take, the tile it reaches, and
// the names of the sounds a tile makes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "audio/orientation.h"
#include "world/direction.h"
#include "world/world.h"

namespace ambiora {

// The turn a direction adds to the facing (0 for Up and Down).
int64_t direction_turn(Direction direction);
// The tile one step from p along facing + turn, or nullopt when it lies outside the 64-bit range.
std::optional<Tile> step_from(Tile p, int64_t facing, int64_t turn);
Tile player_tile(const World& world);
// The pool heading in radians (0 in a 2D map).
double listener_heading(const World& world);
// tile name + suffix + the extension setting: the tile-derived sound names.
std::string tile_sound(const World& world, Tile at, std::string_view suffix);

}  // namespace ambiora
