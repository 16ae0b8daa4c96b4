#pragma once
// Conveyor belts: boxes that move the player one tile per interval.
#include <cstdint>
#include <string_view>

#include "world/records.h"

namespace ambiora {

class Session;

// Puts the belt in front of the list and lays its tile box (2D or 3D by the map mode).
void add_belt(Session& ctx, BeltLine line);
// Once per frame: every belt holding the player (not in transit) whose interval has passed moves
// them one tile, with no footstep, wall test or trigger.
void update_belts(Session& ctx);
void clear_belts(Session& ctx);

}  // namespace ambiora
