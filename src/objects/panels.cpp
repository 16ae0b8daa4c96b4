#include "objects/panels.h"

#include <algorithm>
#include <string>

#include "app/context.h"
#include "game/checked_math.h"
#include "game/movement.h"
#include "objects/doors.h"
#include "objects/object_sound.h"
#include "objects/signs.h"
#include "objects/travelpoints.h"

namespace ambiora {

void addpanel(Context& ctx, PanelLine line) {
  ElevatorPanel panel;
  panel.x1 = line.x1;
  panel.x2 = line.x2;
  panel.y1 = line.y1;
  panel.y2 = line.y2;
  panel.z1 = line.z1;
  panel.z2 = line.z2;
  panel.steptime = line.steptime;
  panel.startsound = std::move(line.startsound);
  panel.ridesound = std::move(line.ridesound);
  panel.arrivesound = std::move(line.arrivesound);
  panel.floorsound = std::move(line.floorsound);
  panel.floors = line.floors;
  panel.floorheight = line.floorheight;
  ctx.world.records.panels.push_back(std::move(panel));
}

namespace {

// A menu entry per floor: a file asking for billions of floors must not exhaust memory.
constexpr int64_t kMostFloors = 10'000;

int64_t& level(World& w) {
  return w.is3d() ? w.player.z : w.player.y;
}

// The chosen floor's number, or 0 when nothing was chosen.
int64_t choosefloor(Context& ctx, const ElevatorPanel& panel) {
  Menu& menu = ctx.menu;
  menu.clearmenu();
  const int64_t floors = std::min(panel.floors, kMostFloors);
  for (int64_t n = 1; n <= floors; ++n)
    menu.additem("floor " + std::to_string(n), std::to_string(n));
  menu.additem("cancel", "cancel");
  const int chosen = menu.runmenu(ctx, "Select a floor.", "", "");
  if (chosen < 1 || menu.item(chosen).id == "cancel") return 0;
  return chosen;
}

void startride(Context& ctx, ElevatorPanel& panel, int64_t target) {
  World& w = ctx.world;
  Player& p = w.player;
  panel.startslot = playfixed(ctx, panel.startsound);
  panel.rideslot =
      nosound(panel.ridesound) ? -1 : ctx.pools.poolplay(0, panel.ridesound, 1, 1, 0, 0, -80, 100);
  panel.riding = 1;
  p.intransit = 1;
  p.falling = p.jumping = 0;
  p.falldistance = p.risecount = 0;
  panel.floorcount = 0;
  if (w.is3d())
    panel.targetz = target;
  else
    panel.targety = target;
}

// The ride loop is kept by the pool, so it is stopped even when it is not audible.
void stopride(Context& ctx, ElevatorPanel& panel) {
  if (panel.rideslot >= 0) ctx.pools.poolstop(0, panel.rideslot);
  panel.rideslot = -1;
}

void ridestep(Context& ctx, ElevatorPanel& panel) {
  World& w = ctx.world;
  panel.laststep = ctx.now();
  listenerupdate(ctx);
  int64_t& at = level(w);
  const int64_t target = w.is3d() ? panel.targetz : panel.targety;
  if (at != target) {
    at += at < target ? 1 : -1;
    panel.floorcount = satadd(panel.floorcount, 1);
  } else {
    w.player.intransit = 0;
    panel.riding = 0;
    playfixed(ctx, panel.arrivesound);
    stopride(ctx, panel);
  }
  if (panel.floorcount >= panel.floorheight) {
    playfixed(ctx, panel.floorsound);
    panel.floorcount = 0;
  }
}

}  // namespace

void usepanel(Context& ctx) {
  World& w = ctx.world;
  const Player& p = w.player;
  if (signat(ctx, p.x, p.y, p.z) || travelpointat(ctx, p.x, p.y, p.z) ||
      doorat(ctx, p.x, p.y, p.z, 1))
    return;
  for (ElevatorPanel& panel : w.records.panels) {
    if (!playerinbox(panel, p) || panel.riding != 0) continue;
    // The first panel found answers; overlapping panels do not open menu after menu.
    const int64_t floor = choosefloor(ctx, panel);
    if (floor < 1 || panel.riding != 0) return;
    const int64_t target = satmul(floor - 1, panel.floorheight);
    if (level(w) == target) return;
    startride(ctx, panel, target);
    return;
  }
}

void updatepanels(Context& ctx) {
  for (ElevatorPanel& panel : ctx.world.records.panels) {
    if (panel.riding != 1) continue;
    if (!ctx.pools.poolplaying(0, panel.startslot) &&
        ctx.pools.poolbasevolume(0, panel.rideslot) < 0) {
      ctx.pools.poolrewind(0, panel.rideslot);
      ctx.pools.poolset(0, panel.rideslot, 0, 0, 100);
      ctx.pools.poolresume(0, panel.rideslot);
    }
    if (satsub(ctx.now(), panel.laststep) >= panel.steptime) ridestep(ctx, panel);
  }
}

void resetpanels(Context& ctx) {
  for (ElevatorPanel& panel : ctx.world.records.panels) {
    if (panel.riding == 1) stopride(ctx, panel);
    panel.riding = 0;
    panel.floorcount = 0;
    ctx.world.player.intransit = 0;
  }
}

void clearpanels(Context& ctx) {
  ctx.world.records.panels.clear();
}

}  // namespace ambiora
