#include "objects/timers.h"

#include "app/context.h"
#include "game/checked_math.h"
#include "objects/object_sound.h"

namespace ambiora {

void addtimer(Context& ctx, int64_t x1, int64_t x2, int64_t y1, int64_t y2, int64_t z1, int64_t z2,
              int64_t interval, int64_t kind, std::string ticksound, std::string insidesound,
              int64_t amount) {
  Timer timer{x1,
              x2,
              y1,
              y2,
              z1,
              z2,
              interval,
              kind,
              amount,
              std::move(ticksound),
              std::move(insidesound),
              ctx.now()};
  ctx.world.records.timers.push_front(std::move(timer));
}

namespace {

void tick(Context& ctx, const Timer& t) {
  Player& p = ctx.world.player;
  if (!nosound(t.ticksound)) {
    // Placed in 3D in both map modes (z is 0 throughout a 2D map).
    const int slot = playplaced(ctx, {.file = t.ticksound, .x = t.x1, .y = t.y1, .z = t.z1}, true);
    if (slot >= 0)
      ctx.pools.poolarea(0, slot, 0, extent(t.x1, t.x2), 0, extent(t.y1, t.y2), 0,
                         extent(t.z1, t.z2));
  }
  if (!playerinbox(t, p)) return;
  playfixed(ctx, t.insidesound);
  if (p.intransit != 0 || t.amount <= 0) return;
  if (t.kind == 1)
    p.health = satsub(p.health, t.amount);
  else if (t.kind == 2)
    p.health = satadd(p.health, t.amount);
}

}  // namespace

void updatetimers(Context& ctx) {
  for (Timer& t : ctx.world.records.timers) {
    if (satsub(ctx.now(), t.lasttick) < t.interval) continue;
    t.lasttick = ctx.now();
    tick(ctx, t);
  }
}

void cleartimers(Context& ctx) {
  ctx.world.records.timers.clear();
}

}  // namespace ambiora
