#pragma once
// Signs: a tile with a looping sound whose text is spoken on Enter.
#include <cstdint>
#include <string>

#include "world/records.h"

namespace ambiora {

class Context;

// Puts the sign in front of the list. An empty or "none" loop sound becomes the current
// signsound setting; with has_sound 1 the loop starts at the sign's tile.
void add_sign(Context& ctx, SignLine line);
// Enter: every sign on the player's tile plays its press sound; its text follows shortly.
void read_sign(Context& ctx);
// Once per frame: speaks the text of every sign pressed more than 20 ms ago.
void update_signs(Context& ctx);
bool sign_at(Context& ctx, int64_t x, int64_t y, int64_t z);
void clear_signs(Context& ctx);

}  // namespace ambiora
