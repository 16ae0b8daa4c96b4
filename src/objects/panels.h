#pragma once
// Elevator panels: boxes where a floor can be chosen.
#include <cstdint>
#include <string>

namespace ambiora {

class Context;

struct PanelLine {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t step_time = 0;
  std::string start_sound, ride_sound, arrive_sound, floor_sound;
  int64_t floors = 0, floor_height = 0;
};

// Appends the panel (declaration order), not riding.
void add_panel(Context& ctx, PanelLine line);
// Enter inside a panel's box (on no sign, travel point or door): a floor menu, then a ride to
// the chosen floor's level.
void use_panel(Context& ctx);
// Once per frame: the ride loop after the start sound, and one step of every ride.
void update_panels(Context& ctx);
// Ends every ride at once.
void reset_panels(Context& ctx);
void clear_panels(Context& ctx);

}  // namespace ambiora
