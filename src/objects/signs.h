#pragma once
// Signs: a tile with a looping sound whose text is spoken on Enter.
#include <cstdint>
#include <string>
#include <vector>

#include "world/records.h"

namespace ambiora {

class Session;

// Puts the sign in front of the list. An empty or "none" loop sound becomes the current
// signsound setting; with has_sound 1 the loop starts at the sign's tile.
void add_sign(Session& ctx, SignLine line);
// Enter: every sign on the player's tile plays its press sound; its text follows shortly.
void read_sign(Session& ctx);
// Once per frame: speaks the text of every sign pressed more than 20 ms ago.
void update_signs(Session& ctx);
bool sign_at(Session& ctx, int64_t x, int64_t y, int64_t z);
// The positions, in list order, of the signs on the tile.
const std::vector<uint32_t>& signs_at(Session& ctx, int64_t x, int64_t y, int64_t z);
// Whether a sign's text is still to be read out.
bool signs_pending(Session& ctx);
void clear_signs(Session& ctx);

}  // namespace ambiora
