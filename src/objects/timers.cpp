#include "objects/timers.h"

#include "objects/object_sound.h"
#include "world/checked_math.h"
#include "world/session.h"

namespace ambiora {

void add_timer(Session& ctx, Timer timer) {
  timer.last_tick = ctx.now();
  ctx.world.records.timers.push_front(std::move(timer));
}

namespace {

void tick(Session& ctx, const Timer& t) {
  Player& p = ctx.world.player;
  if (!no_sound(t.tick_sound)) {
    // Placed in 3D in both map modes (z is 0 throughout a 2D map).
    const int slot =
        play_placed(ctx, {.file = t.tick_sound, .x = t.x1, .y = t.y1, .z = t.z1}, true);
    if (slot >= 0)
      ctx.pools.set_area(
          0, slot,
          {.right = extent(t.x1, t.x2), .front = extent(t.y1, t.y2), .up = extent(t.z1, t.z2)});
  }
  if (!player_in_box(t, p)) return;
  play_fixed(ctx, t.inside_sound);
  if (p.in_transit || t.amount <= 0) return;
  if (t.kind == TimerKind::Harm)
    p.health = saturating_sub(p.health, t.amount);
  else if (t.kind == TimerKind::Heal)
    p.health = saturating_add(p.health, t.amount);
}

}  // namespace

void update_timers(Session& ctx) {
  for (Timer& t : ctx.world.records.timers) {
    if (saturating_sub(ctx.now(), t.last_tick) < t.interval) continue;
    t.last_tick = ctx.now();
    tick(ctx, t);
  }
}

void clear_timers(Session& ctx) {
  ctx.world.records.timers.clear();
}

}  // namespace ambiora
