#pragma once
// Checkpoints: tiles that become the respawn point when reached (cleared by clear_checkpoints,
// game/reset.h).
#include <cstdint>
#include <string>

#include "world/records.h"

namespace ambiora {

class Context;

// Appends the checkpoint and starts its loop at its tile.
void add_checkpoint(Context& ctx, Checkpoint point);
// Once per frame: a checkpoint on the player's tile becomes the respawn point and is used up.
void update_checkpoints(Context& ctx);

}  // namespace ambiora
