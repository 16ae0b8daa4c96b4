#pragma once
// Conveyor belts: boxes that move the player one tile per interval.
#include <cstdint>
#include <string_view>

namespace ambiora {

class Context;

// Puts the belt in front of the list and lays its tile box (2D or 3D by the map mode).
void add_belt(Context& ctx, int64_t x1, int64_t x2, int64_t y1, int64_t y2, int64_t z1, int64_t z2,
              int64_t interval, int64_t direction, std::string_view tile);
// Once per frame: every belt holding the player (not in transit) whose interval has passed moves
// them one tile, with no footstep, wall test or trigger.
void update_belts(Context& ctx);
void clear_belts(Context& ctx);

}  // namespace ambiora
