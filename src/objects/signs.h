#pragma once
// Signs: a tile with a looping sound whose text is spoken on Enter.
#include <cstdint>
#include <string>

namespace ambiora {

class Context;

// Puts the sign in front of the list. An empty or "none" loop sound becomes the current
// signsound setting; with hassound 1 the loop starts at the sign's tile.
void addsign(Context& ctx, int64_t x, int64_t y, int64_t z, int64_t hassound, std::string text,
             std::string presssound, std::string loopsound);
// Enter: every sign on the player's tile plays its press sound; its text follows shortly.
void readsign(Context& ctx);
// Once per frame: speaks the text of every sign pressed more than 20 ms ago.
void updatesigns(Context& ctx);
int signat(Context& ctx, int64_t x, int64_t y, int64_t z);
void clearsigns(Context& ctx);

}  // namespace ambiora
