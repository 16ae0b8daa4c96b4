#pragma once
// Conveyor belts: boxes that move the player one tile per interval.
#include <cstdint>
#include <string_view>
#include <vector>

#include "world/records.h"

namespace ambiora {

class Session;

// Puts the belt in front of the list and lays its tile box (2D or 3D by the map mode).
void add_belt(Session& ctx, BeltLine line);
// Once per frame: every belt holding the player (not in transit) whose interval has passed moves
// them one tile, with no footstep, wall test or trigger.
void update_belts(Session& ctx);
// The positions, in list order, of the belts holding the player.
const std::vector<uint32_t>& belts_under_player(Session& ctx);
void clear_belts(Session& ctx);

}  // namespace ambiora
