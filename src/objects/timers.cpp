#include "objects/timers.h"

#include "objects/object_sound.h"
#include "world/checked_math.h"
#include "world/session.h"

namespace ambiora {

void add_timer(Session& ctx, Timer timer) {
  timer.last_tick = ctx.now();
  ctx.world.records.timers.push_front(std::move(timer));
  ctx.world.index.timers.invalidate();
}

namespace {

void tick(Session& ctx, const Timer& timer) {
  Player& player = ctx.world.player;
  if (!no_sound(timer.tick_sound)) {
    // Placed in 3D in both map modes (z is 0 throughout a 2D map).
    const int slot = play_placed(
        ctx, {.file = timer.tick_sound, .x = timer.x1, .y = timer.y1, .z = timer.z1}, true);
    if (slot >= 0)
      ctx.pools.set_area(0, slot,
                         {.right = extent(timer.x1, timer.x2),
                          .front = extent(timer.y1, timer.y2),
                          .up = extent(timer.z1, timer.z2)});
  }
  if (!player_in_box(timer, player)) return;
  play_fixed(ctx, timer.inside_sound);
  if (player.in_transit || timer.amount <= 0) return;
  if (timer.kind == TimerKind::Harm)
    player.health = saturating_sub(player.health, timer.amount);
  else if (timer.kind == TimerKind::Heal)
    player.health = saturating_add(player.health, timer.amount);
}

}  // namespace

namespace {

// The first moment at which the interval since the last tick has passed.
int64_t next_tick(const Timer& timer) {
  return saturating_add(timer.last_tick, timer.interval);
}

}  // namespace

void update_timers(Session& ctx) {
  // Only the timers that are due, in list order.
  const int64_t now = ctx.now();
  run_due(ctx.world.index.timers, ctx.world.records.timers, now, next_tick, [&](Timer& timer) {
    timer.last_tick = now;
    tick(ctx, timer);
  });
}

int64_t next_timer_due(Session& ctx) {
  return next_due(ctx.world.index.timers, ctx.world.records.timers, ctx.now());
}

void clear_timers(Session& ctx) {
  ctx.world.records.timers.clear();
  ctx.world.index.timers.invalidate();
}

}  // namespace ambiora
