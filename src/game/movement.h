#pragma once
// One tile at a time over the tile grid, with what is heard and said because of it: footsteps,
// the bump against a wall, the edge echo, the listener and the spoken zone change.
#include <cstdint>
#include <optional>
#include <string>

#include "audio/orientation.h"
#include "world/geometry.h"
#include "world/listener.h"

namespace ambiora {

class Session;

// One attempt to step, with its footstep and edge echo; true when the player moved.
bool move(Session& ctx, Direction direction);
bool passable(const Session& ctx, int64_t x, int64_t y, int64_t z, Direction direction);
// Plays the sound of the tile at cell (a wall, usually) once until the next successful step.
void bump(Session& ctx, Tile cell);
void step_sound(Session& ctx);
void step_sound_at(Session& ctx, int64_t x, int64_t y, int64_t z);
void echo_tick(Session& ctx);

}  // namespace ambiora
