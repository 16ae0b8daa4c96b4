#pragma once
// Places that change the walking speed and the right to jump: boxes (walkspeed) and tile names
// (tilespeed), the newest record first.
#include <cstdint>

namespace ambiora {

class Session;

// The walking interval in ms at the player's position.
int64_t speed_at(const Session& ctx);
// The jump value at the player's position: the found record's canjump, or 0.
int64_t jump_at(const Session& ctx);

}  // namespace ambiora
