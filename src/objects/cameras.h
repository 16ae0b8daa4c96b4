#pragma once
// The listening camera: a probe the player sends over the map without moving, hearing what
// lies where it stands.
#include <cstdint>

namespace ambiora {

class Context;

// Direction codes: 1 left, 2 right, 3 forward, 4 back (relative to the facing), 5 up, 6 down.
// Moves the camera one tile and plays what is there; 0, or -1 when the map's edge or (with
// camwalls 0) a wall refuses the move.
int move_camera(Context& ctx, int direction);
// Plays what lies at the camera: a hazard, then air, a wall or a footstep of the tile.
void camera_look(Context& ctx);

}  // namespace ambiora
