#pragma once
// Checkpoints: tiles that become the respawn point when reached.
#include <cstdint>
#include <string>
#include <vector>

#include "world/records.h"

namespace ambiora {

class Session;

// Appends the checkpoint and starts its loop at its tile.
void add_checkpoint(Session& ctx, Checkpoint point);
// Once per frame: a checkpoint on the player's tile becomes the respawn point and is used up.
void update_checkpoints(Session& ctx);
// Empties the checkpoint list and forgets the respawn point (also done by the main menu).
// The positions, in list order, of the checkpoints on the tile.
const std::vector<uint32_t>& checkpoints_at(Session& ctx, int64_t x, int64_t y, int64_t z);
void clear_checkpoints(Session& ctx);

}  // namespace ambiora
