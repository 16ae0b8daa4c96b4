#pragma once
// Elevator panels: boxes where a floor can be chosen.
#include <cstdint>
#include <string>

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
void clear_panels(Session& ctx);

}  // namespace ambiora
