#pragma once
// One tile at a time over the tile grid, with what is heard and said because of it: footsteps,
// the bump against a wall, the edge echo, the listener and the spoken zone change.
#include <cstdint>
#include <optional>
#include <string>

#include "audio/orientation.h"

namespace ambiora {

class Context;
struct World;

// Direction codes: 1 left, 2 right, 3 forward, 4 back, 5 up a level, 6 down a level,
// 7 forward-left, 8 forward-right, 9 back-left, 10 back-right.
// The turn a direction adds to the facing (0 for 5 and 6).
int64_t direction_turn(int direction);
// The tile one step from p along facing + turn, or nullopt when it lies outside the 64-bit range.
std::optional<Tile> step_from(Tile p, int64_t facing, int64_t turn);
Tile player_tile(const World& world);
// The pool heading in radians (0 in a 2D map).
double listener_heading(const World& world);
// tile name + suffix + the extension setting: the tile-derived sound names.
std::string tile_sound(const World& world, Tile at, std::string_view suffix);

// One attempt to step; true when the player moved.
bool move(Context& ctx, int direction, int with_step);
bool passable(const Context& ctx, int64_t x, int64_t y, int64_t z, int direction);
// Plays the bump sound once until the next successful step; code 7 uses target.
void bump(Context& ctx, int code, Tile target = {});
void step_sound(Context& ctx);
void step_sound_at(Context& ctx, int64_t x, int64_t y, int64_t z);
void echo_tick(Context& ctx);
void update_listener(Context& ctx);
void announce_zone(Context& ctx);
// Puts the player at x, y and (when z >= 0) z, then updates the listener.
void set_position(Context& ctx, int64_t x, int64_t y, int64_t z);

}  // namespace ambiora
