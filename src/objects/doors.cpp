#include "objects/doors.h"

#include "objects/items.h"
#include "objects/object_sound.h"
#include "objects/triggers.h"
#include "world/checked_math.h"
#include "world/geometry.h"
#include "world/listener.h"
#include "world/session.h"

namespace ambiora {

namespace {

bool on_start(const Door& d, const Player& p) {
  return p.x == d.x1 && p.y == d.y1 && p.z == d.z1;
}

bool at_end(const Door& d, const Player& p) {
  return p.x == d.x2 && p.y == d.y2 && p.z == d.z2;
}

// One tile towards the target, never past it, so a moving door always arrives.
int64_t towards(int64_t from, int64_t to) {
  return from < to ? from + 1 : from > to ? from - 1 : from;
}

bool needs_key(const Door& d) {
  return d.locked == 1 && !d.unlocking;
}

void start_unlocking(Session& ctx, Door& d) {
  play_fixed(ctx, d.unlock_sound);
  d.unlocking = true;
  d.unlock_start = ctx.now();
}

void open_door(Session& ctx, Door& d) {
  play_fixed(ctx, d.open_sound);
  ctx.world.player.in_transit = true;
  d.moving = true;
  // A door opened again before it arrived keeps one travel loop, not two.
  if (d.travel_slot >= 0) ctx.pools.stop(kEnvironmentPool, d.travel_slot);
  d.travel_slot = -1;
  if (!no_sound(d.travel_sound))
    d.travel_slot = ctx.pools.play(kEnvironmentPool, {.file = d.travel_sound, .loop = true});
}

void arrive(Session& ctx, Door& d) {
  Player& p = ctx.world.player;
  d.moving = false;
  p.in_transit = false;
  p.falling = false;
  p.rise_count = 0;
  p.fall_distance = 0;
  ctx.world.settings.echo = p.saved_echo;
  if (!no_sound(d.arrive_sound))
    play_placed(ctx, {.file = d.arrive_sound,
                      .x = p.x,
                      .y = p.y,
                      .z = p.z,
                      .heading = listener_heading(ctx.world)});
  if (!no_sound(d.travel_sound)) {
    ctx.pools.stop(kEnvironmentPool, d.travel_slot);
    d.travel_slot = -1;
  }
}

void step(Session& ctx, Door& d) {
  Player& p = ctx.world.player;
  d.last_step = ctx.now();
  if (d.step_time == -1) {
    p.x = d.x2;
    p.y = d.y2;
    p.z = d.z2;
  }
  p.x = towards(p.x, d.x2);
  p.y = towards(p.y, d.y2);
  p.z = towards(p.z, d.z2);
  check_triggers(ctx, MovementEvent::DoorStep);
  update_listener(ctx);
  if (at_end(d, p)) arrive(ctx, d);
}

void auto_open(Session& ctx, Door& d) {
  Player& p = ctx.world.player;
  if (needs_key(d) && has_item(ctx, d.key_item)) start_unlocking(ctx, d);
  if (d.locked != 0 || d.unlocking) return;
  p.jumping = p.falling = false;
  p.rise_count = 0;
  ctx.world.settings.echo = p.saved_echo;
  open_door(ctx, d);
}

}  // namespace

void add_door(Session& ctx, Door door) {
  door.moving = door.unlocking = false;
  door.last_step = door.unlock_start = 0;
  door.door_slot = door.travel_slot = -1;
  if (!no_sound(door.door_sound)) {
    const double offset = double(ctx.random(0, 100));
    door.door_slot = start_loop(ctx, {.file = door.door_sound,
                                      .x = door.x1,
                                      .y = door.y1,
                                      .z = door.z1,
                                      .heading = listener_heading(ctx.world),
                                      .start = offset});
  }
  ctx.world.records.doors.push_front(std::move(door));
}

void update_doors(Session& ctx) {
  Player& p = ctx.world.player;
  for (Door& d : ctx.world.records.doors) {
    if (d.unlocking && saturating_sub(ctx.now(), d.unlock_start) > d.unlock_delay) {
      d.locked = 0;
      d.unlocking = false;
    }
    if (on_start(d, p) && d.auto_open == 1 && !d.moving && !p.in_transit) auto_open(ctx, d);
    if (d.moving && saturating_sub(ctx.now(), d.last_step) >= d.step_time) step(ctx, d);
  }
}

void use_door(Session& ctx) {
  Player& p = ctx.world.player;
  for (Door& d : ctx.world.records.doors) {
    if (!on_start(d, p) || p.in_transit) continue;
    if (needs_key(d)) {
      if (has_item(ctx, d.key_item))
        start_unlocking(ctx, d);
      else
        play_fixed(ctx, d.locked_sound);
    }
    if (d.locked == 0) open_door(ctx, d);
  }
}

bool door_at(Session& ctx, int64_t x, int64_t y, int64_t z, DoorQuery query) {
  for (const Door& d : ctx.world.records.doors) {
    if (d.x1 != x || d.y1 != y || d.z1 != z) continue;
    if (query == DoorQuery::AnyDoor || (d.auto_open == 1 && d.locked == 0)) return true;
  }
  return false;
}

void clear_doors(Session& ctx) {
  ctx.world.records.doors.clear();
}

}  // namespace ambiora
