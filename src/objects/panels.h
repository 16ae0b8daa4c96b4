#pragma once
// Elevator panels: boxes where a floor can be chosen.
#include <cstdint>
#include <string>
#include <vector>

#include "world/records.h"

namespace ambiora {

class Session;

// Appends the panel (declaration order), not riding.
void add_panel(Session& ctx, ElevatorPanel panel);
// Enter inside a panel's box (on no sign, travel point or door): a floor menu, then a ride to
// the chosen floor's level.
void use_panel(Session& ctx);
// Once per frame: the ride loop after the start sound, and one step of every ride.
void update_panels(Session& ctx);
// Ends every ride at once.
void reset_panels(Session& ctx);
// The positions, in list order, of the panels whose box holds the tile.
const std::vector<uint32_t>& panels_at(Session& ctx, int64_t x, int64_t y, int64_t z);
// Whether an elevator is riding (the frame that follows it is due soon).
bool panels_riding(Session& ctx);
void clear_panels(Session& ctx);

}  // namespace ambiora
