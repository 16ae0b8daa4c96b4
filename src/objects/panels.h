#pragma once
// Elevator panels: boxes where a floor can be chosen.
#include <cstdint>
#include <string>

namespace ambiora {

class Context;

struct PanelLine {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t steptime = 0;
  std::string startsound, ridesound, arrivesound, floorsound;
  int64_t floors = 0, floorheight = 0;
};

// Appends the panel (declaration order), not riding.
void addpanel(Context& ctx, PanelLine line);
// Enter inside a panel's box (on no sign, travel point or door): a floor menu, then a ride to
// the chosen floor's level.
void usepanel(Context& ctx);
// Once per frame: the ride loop after the start sound, and one step of every ride.
void updatepanels(Context& ctx);
// Ends every ride at once.
void resetpanels(Context& ctx);
void clearpanels(Context& ctx);

}  // namespace ambiora
