#pragma once
// The player as the listener: every environment sound is heard from the player's tile and
// heading, and entering or leaving a zone is said.
#include <cstdint>

namespace ambiora {

class Session;

// Moves pool 0's listener to the player (every placed sound is heard anew) and announces a
// change of zone.
void update_listener(Session& ctx);
void announce_zone(Session& ctx);
// Puts the player at x, y and (when z >= 0) z, then updates the listener.
void set_position(Session& ctx, int64_t x, int64_t y, int64_t z);

}  // namespace ambiora
