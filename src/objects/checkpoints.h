#pragma once
// Checkpoints: tiles that become the respawn point when reached (cleared by clearcheckpoints,
// game/reset.h).
#include <cstdint>
#include <string>

namespace ambiora {

class Context;

// Appends the checkpoint and starts its loop at its tile.
void addcheckpoint(Context& ctx, int64_t x, int64_t y, int64_t z, std::string loopsound,
                   std::string reachsound, std::string respawnsound);
// Once per frame: a checkpoint on the player's tile becomes the respawn point and is used up.
void updatecheckpoints(Context& ctx);

}  // namespace ambiora
