/*
 * Carries the player from a door's start tile to its end tile. Opening a door marks it as moving
 * and the player as in transit; update_doors then moves the player step by step until arrive
 * releases them at the end tile. A locked door first needs its key and then the unlock delay. The
 * tile index finds doors by where they start, and the active set finds those at work wherever the
 * player is. Both hold list positions, so adding or clearing doors must invalidate the index.
 */
#include "objects/doors.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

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

// Only the value 1 asks for a key. False while the door is unlocking, so another Enter neither
// restarts the timer nor plays the locked sound.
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

// The player ends the ride standing: fall and rise state from before it would otherwise carry on
// at the end tile.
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
  // A step_time of -1 makes the ride a single jump, so the moves below find nothing left to do.
  if (door.step_time == -1) {
    player.x = door.x2;
    player.y = door.y2;
    player.z = door.z2;
  }
  // Each axis closes in by itself: from (0, 0, 0) to (3, 1, 0) the player passes (1, 1, 0) and (2,
  // 1, 0), so the longest axis sets the number of steps.
  player.x = towards(player.x, door.x2);
  player.y = towards(player.y, door.y2);
  player.z = towards(player.z, door.z2);
  check_triggers(ctx, MovementEvent::DoorStep);
  update_listener(ctx);
  if (at_end(door, player)) arrive(ctx, door);
}

// The doors by start tile, and which of them are on their way or unlocking.
TileIndex& door_index(Session& ctx) {
  FrameIndex& index = ctx.world.index;
  const RecordList<Door>& doors = ctx.world.records.doors;
  if (index.doors.stale(doors.size())) {
    // The boxes cover x and y only; doors_at compares z itself.
    index.doors.boxes.build(doors.size(), [&](size_t i) {
      return IndexedBox{doors[i].x1, doors[i].x1, doors[i].y1, doors[i].y1};
    });
    // Old positions may name other doors after a change, so the set is filled again from the
    // doors' own flags.
    index.active_doors.clear();
    for (size_t i = 0; i < doors.size(); ++i)
      if (doors[i].moving || doors[i].unlocking) index.active_doors.insert(uint32_t(i));
    index.doors.built = true;
  }
  return index.doors;
}

}  // namespace

// The result is the index's own vector, refilled by the next call, so copy it if it must outlive
// one.
const std::vector<uint32_t>& doors_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  TileIndex& index = door_index(ctx);
  index.boxes.candidates(x, y, index.found);
  const RecordList<Door>& doors = ctx.world.records.doors;
  std::erase_if(index.found, [&](uint32_t i) {
    const Door& door = doors[i];
    return door.x1 != x || door.y1 != y || door.z1 != z;
  });
  return index.found;
}

namespace {

// Keeps the door among those the frame follows while it moves or unlocks.
void follow(Session& ctx, uint32_t position) {
  const Door& door = ctx.world.records.doors[position];
  if (door.moving || door.unlocking)
    ctx.world.index.active_doors.insert(position);
  else
    ctx.world.index.active_doors.erase(position);
}

// Without the key this stays silent; the locked sound is left to Enter. With it, the call that
// starts the unlocking still returns early, because locked stays 1 until the delay is over.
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
  // A new front door moves the others up by one position, which makes the indexed positions wrong.
  ctx.world.records.doors.push_front(std::move(door));
  ctx.world.index.doors.invalidate();
}

void update_doors(Session& ctx) {
  Player& player = ctx.world.player;
  RecordList<Door>& doors = ctx.world.records.doors;
  door_index(ctx);
  const std::set<uint32_t>& active = ctx.world.index.active_doors;
  // In list order, the doors that have anything to do: those on their way or unlocking, and
  // those starting where the player stands now (a step of one may bring the player onto the
  // start of a door further on).
  for (size_t from = 0;;) {
    // SIZE_MAX means no door is left. With door 5 active and doors 2 and 7 starting on the
    // player's tile, the turns go to 2, 5 and 7 if the player stays there. As from only rises, a
    // door gets at most one turn a frame.
    size_t next = SIZE_MAX;
    if (auto on = active.lower_bound(uint32_t(from)); on != active.end()) next = *on;
    for (uint32_t i : doors_at(ctx, player.x, player.y, player.z)) {
      if (i < from) continue;
      next = std::min<size_t>(next, i);
      break;
    }
    if (next == SIZE_MAX) break;
    Door& door = doors[next];
    // The delay must be exceeded, not just reached: begun at 1000 with a delay of 500, unlocking
    // ends at 1501 at the earliest. The door can then open and take its first step in this same
    // turn.
    if (door.unlocking && saturating_sub(ctx.now(), door.unlock_start) > door.unlock_delay) {
      door.locked = 0;
      door.unlocking = false;
    }
    if (on_start(door, player) && door.auto_open == 1 && !door.moving && !player.in_transit)
      auto_open(ctx, door);
    if (door.moving && saturating_sub(ctx.now(), door.last_step) >= door.step_time) step(ctx, door);
    // Once a step takes the player off the start tile, only the active set leads back to this
    // door.
    follow(ctx, uint32_t(next));
    from = next + 1;
  }
}

void use_door(Session& ctx) {
  Player& player = ctx.world.player;
  RecordList<Door>& doors = ctx.world.records.doors;
  // The player stays where they are meanwhile: one look at the tile serves every door.
  const std::vector<uint32_t> here = doors_at(ctx, player.x, player.y, player.z);
  for (uint32_t i : here) {
    Door& door = doors[i];
    // The first door to open sets in_transit, so the rest on this tile are passed over.
    if (player.in_transit) continue;
    if (needs_key(door)) {
      if (has_item(ctx, door.key_item))
        start_unlocking(ctx, door);
      else
        play_fixed(ctx, door.locked_sound);
    }
    // A door that has just begun unlocking is still at 1 and stays shut; if it is not automatic,
    // it takes another Enter after the delay.
    if (door.locked == 0) open_door(ctx, door);
    follow(ctx, i);
  }
}

bool door_at(Session& ctx, int64_t x, int64_t y, int64_t z, DoorQuery query) {
  const RecordList<Door>& doors = ctx.world.records.doors;
  for (uint32_t i : doors_at(ctx, x, y, z)) {
    const Door& door = doors[i];
    if (query == DoorQuery::AnyDoor || (door.auto_open == 1 && door.locked == 0)) return true;
  }
  return false;
}

bool doors_active(Session& ctx) {
  // Brings the set up to date first, since clear_doors leaves old positions in it until the index
  // is rebuilt.
  door_index(ctx);
  return !ctx.world.index.active_doors.empty();
}

void clear_doors(Session& ctx) {
  ctx.world.records.doors.clear();
  ctx.world.index.doors.invalidate();
}

}  // namespace ambiora
