#pragma once
// Speed zones and tile speeds: the records that set the walk time where the player walks, read
// by movement (game/speed_zones.h).
#include "world/records.h"

namespace ambiora {

class Session;

// Puts the speed zone in front of the list: the zone declared last is found first.
void add_walk_speed(Session& ctx, WalkSpeed speed);
// Puts the tile speed in front of the list.
void add_tile_speed(Session& ctx, TileSpeed speed);
void clear_walk_speeds(Session& ctx);
void clear_tile_speeds(Session& ctx);

}  // namespace ambiora
