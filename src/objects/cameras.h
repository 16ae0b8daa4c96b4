#pragma once
// The listening camera: a probe the player sends over the map without moving, hearing what
// lies where it stands.
#include <cstdint>

#include "world/direction.h"

namespace ambiora {

class Context;

// Moves the camera one tile (left, right, forward or back relative to the facing, or a level up
// or down) and plays what is there. False when the map's edge or (with camwalls 0) a wall
// refuses the move; a move with nothing to do (down at level 0) is no refusal.
bool move_camera(Context& ctx, Direction direction);
// Plays what lies at the camera: a hazard, then air, a wall or a footstep of the tile.
void camera_look(Context& ctx);

}  // namespace ambiora
