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

bool on_start(const Door& door, const Player& player) {
  return player.x == door.x1 && player.y == door.y1 && player.z == door.z1;
}

bool at_end(const Door& door, const Player& player) {
  return player.x == door.x2 && player.y == door.y2 && player.z == door.z2;
}

// One tile towards the target, never past it, so a moving door always arrives.
int64_t towards(int64_t from, int64_t to) {
  return from < to ? from + 1 : from > to ? from - 1 : from;
}

bool needs_key(const Door& door) {
  return door.locked == 1 && !door.unlocking;
}

void start_unlocking(Session& ctx, Door& door) {
  play_fixed(ctx, door.unlock_sound);
  door.unlocking = true;
  door.unlock_start = ctx.now();
}

void open_door(Session& ctx, Door& door) {
  play_fixed(ctx, door.open_sound);
  ctx.world.player.in_transit = true;
  door.moving = true;
  // A door opened again before it arrived keeps one travel loop, not two.
  if (door.travel_slot >= 0) ctx.pools.stop(kEnvironmentPool, door.travel_slot);
  door.travel_slot = -1;
  if (!no_sound(door.travel_sound))
    door.travel_slot = ctx.pools.play(kEnvironmentPool, {.file = door.travel_sound, .loop = true});
}

void arrive(Session& ctx, Door& door) {
  Player& player = ctx.world.player;
  door.moving = false;
  player.in_transit = false;
  player.falling = false;
  player.rise_count = 0;
  player.fall_distance = 0;
  ctx.world.settings.echo = player.saved_echo;
  if (!no_sound(door.arrive_sound))
    play_placed(ctx, {.file = door.arrive_sound,
                      .x = player.x,
                      .y = player.y,
                      .z = player.z,
                      .heading = listener_heading(ctx.world)});
  if (!no_sound(door.travel_sound)) {
    ctx.pools.stop(kEnvironmentPool, door.travel_slot);
    door.travel_slot = -1;
  }
}

void step(Session& ctx, Door& door) {
  Player& player = ctx.world.player;
  door.last_step = ctx.now();
  if (door.step_time == -1) {
    player.x = door.x2;
    player.y = door.y2;
    player.z = door.z2;
  }
  player.x = towards(player.x, door.x2);
  player.y = towards(player.y, door.y2);
  player.z = towards(player.z, door.z2);
  check_triggers(ctx, MovementEvent::DoorStep);
  update_listener(ctx);
  if (at_end(door, player)) arrive(ctx, door);
}

void auto_open(Session& ctx, Door& door) {
  Player& player = ctx.world.player;
  if (needs_key(door) && has_item(ctx, door.key_item)) start_unlocking(ctx, door);
  if (door.locked != 0 || door.unlocking) return;
  player.jumping = player.falling = false;
  player.rise_count = 0;
  ctx.world.settings.echo = player.saved_echo;
  open_door(ctx, door);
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
  Player& player = ctx.world.player;
  for (Door& door : ctx.world.records.doors) {
    if (door.unlocking && saturating_sub(ctx.now(), door.unlock_start) > door.unlock_delay) {
      door.locked = 0;
      door.unlocking = false;
    }
    if (on_start(door, player) && door.auto_open == 1 && !door.moving && !player.in_transit)
      auto_open(ctx, door);
    if (door.moving && saturating_sub(ctx.now(), door.last_step) >= door.step_time) step(ctx, door);
  }
}

void use_door(Session& ctx) {
  Player& player = ctx.world.player;
  for (Door& door : ctx.world.records.doors) {
    if (!on_start(door, player) || player.in_transit) continue;
    if (needs_key(door)) {
      if (has_item(ctx, door.key_item))
        start_unlocking(ctx, door);
      else
        play_fixed(ctx, door.locked_sound);
    }
    if (door.locked == 0) open_door(ctx, door);
  }
}

bool door_at(Session& ctx, int64_t x, int64_t y, int64_t z, DoorQuery query) {
  for (const Door& door : ctx.world.records.doors) {
    if (door.x1 != x || door.y1 != y || door.z1 != z) continue;
    if (query == DoorQuery::AnyDoor || (door.auto_open == 1 && door.locked == 0)) return true;
  }
  return false;
}

void clear_doors(Session& ctx) {
  ctx.world.records.doors.clear();
}

}  // namespace ambiora
