#pragma once
// Elevator panels: boxes where a floor can be chosen.
#include <cstdint>
#include <string>

#include "world/records.h"

namespace ambiora {

class Context;

// Appends the panel (declaration order), not riding.
void add_panel(Context& ctx, ElevatorPanel panel);
// Enter inside a panel's box (on no sign, travel point or door): a floor menu, then a ride to
// the chosen floor's level.
void use_panel(Context& ctx);
// Once per frame: the ride loop after the start sound, and one step of every ride.
void update_panels(Context& ctx);
// Ends every ride at once.
void reset_panels(Context& ctx);
void clear_panels(Context& ctx);

}  // namespace ambiora
