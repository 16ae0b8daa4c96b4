#include "objects/panels.h"

#include "app/context.h"

namespace ambiora {

void addpanel(Context& ctx, PanelSpec spec) {
  ElevatorPanel panel;
  panel.x1 = spec.x1;
  panel.x2 = spec.x2;
  panel.y1 = spec.y1;
  panel.y2 = spec.y2;
  panel.z1 = spec.z1;
  panel.z2 = spec.z2;
  panel.steptime = spec.steptime;
  panel.startsound = std::move(spec.startsound);
  panel.ridesound = std::move(spec.ridesound);
  panel.arrivesound = std::move(spec.arrivesound);
  panel.floorsound = std::move(spec.floorsound);
  panel.floors = spec.floors;
  panel.floorheight = spec.floorheight;
  ctx.world.records.panels.push_back(std::move(panel));
}

void clearpanels(Context& ctx) {
  ctx.world.records.panels.clear();
}

}  // namespace ambiora
