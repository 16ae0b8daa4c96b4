#pragma once
// Checkpoints: tiles that become the respawn point when reached (cleared by clear_checkpoints,
// game/reset.h).
#include <cstdint>
#include <string>

namespace ambiora {

class Context;

// Appends the checkpoint and starts its loop at its tile.
void add_checkpoint(Context& ctx, int64_t x, int64_t y, int64_t z, std::string loop_sound,
                    std::string reach_sound, std::string respawn_sound);
// Once per frame: a checkpoint on the player's tile becomes the respawn point and is used up.
void update_checkpoints(Context& ctx);

}  // namespace ambiora
