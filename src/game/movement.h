#pragma once
// One tile at a time over the tile grid, with what is heard and said because of it: footsteps,
// the bump against a wall, the edge echo, the listener and the spoken zone change.
#include <cstdint>
#include <optional>
#include <string>

#include "audio/orientation.h"
#include "world/geometry.h"

namespace ambiora {

class Context;

// One attempt to step, with its footstep and edge echo; true when the player moved.
bool move(Context& ctx, Direction direction);
bool passable(const Context& ctx, int64_t x, int64_t y, int64_t z, Direction direction);
// Plays the sound of the tile at cell (a wall, usually) once until the next successful step.
void bump(Context& ctx, Tile cell);
void step_sound(Context& ctx);
void step_sound_at(Context& ctx, int64_t x, int64_t y, int64_t z);
void echo_tick(Context& ctx);
void update_listener(Context& ctx);
void announce_zone(Context& ctx);
// Puts the player at x, y and (when z >= 0) z, then updates the listener.
void set_position(Context& ctx, int64_t x, int64_t y, int64_t z);

}  // namespace ambiora
