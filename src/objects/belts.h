#pragma once
// Conveyor belts: boxes that move the player one tile per interval.
#include <cstdint>
#include <string_view>

#include "world/records.h"

namespace ambiora {

class Context;

// Puts the belt in front of the list and lays its tile box (2D or 3D by the map mode).
void add_belt(Context& ctx, BeltLine line);
// Once per frame: every belt holding the player (not in transit) whose interval has passed moves
// them one tile, with no footstep, wall test or trigger.
void update_belts(Context& ctx);
void clear_belts(Context& ctx);

}  // namespace ambiora
