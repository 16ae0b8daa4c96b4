#include "objects/panels.h"

#include <algorithm>
#include <string>
#include <vector>

#include "objects/object_kinds.h"
#include "objects/object_sound.h"
#include "world/checked_math.h"
#include "world/geometry.h"
#include "world/listener.h"
#include "world/session.h"

namespace ambiora {

void add_panel(Session& ctx, ElevatorPanel panel) {
  ctx.world.records.panels.push_back(std::move(panel));
}

namespace {

// A menu entry per floor: a file asking for billions of floors must not exhaust memory.
constexpr int64_t kMostFloors = 10'000;

int64_t& level(World& world) {
  return world.is_3d() ? world.player.z : world.player.y;
}

// The chosen floor's number, or 0 when nothing was chosen.
int64_t choose_floor(Session& ctx, const ElevatorPanel& panel) {
  const int64_t floors = std::min(panel.floors, kMostFloors);
  std::vector<std::string> items;
  for (int64_t n = 1; n <= floors; ++n) items.push_back("floor " + std::to_string(n));
  items.push_back("cancel");
  const int chosen = ctx.choose("Select a floor.", items);
  if (chosen < 1 || chosen > floors) return 0;  // Escape or cancel
  return chosen;
}

void start_ride(Session& ctx, ElevatorPanel& panel, int64_t target) {
  World& world = ctx.world;
  Player& player = world.player;
  panel.start_slot = play_fixed(ctx, panel.start_sound);
  panel.ride_slot =
      no_sound(panel.ride_sound)
          ? -1
          : ctx.pools.play(kEnvironmentPool,
                           {.file = panel.ride_sound, .loop = true, .keep = true, .volume = -80});
  panel.riding = true;
  player.in_transit = true;
  player.falling = player.jumping = false;
  player.fall_distance = player.rise_count = 0;
  panel.floor_count = 0;
  if (world.is_3d())
    panel.target_z = target;
  else
    panel.target_y = target;
}

// The ride loop is kept by the pool, so it is stopped even when it is not audible.
void stop_ride(Session& ctx, ElevatorPanel& panel) {
  if (panel.ride_slot >= 0) ctx.pools.stop(kEnvironmentPool, panel.ride_slot);
  panel.ride_slot = -1;
}

void ride_step(Session& ctx, ElevatorPanel& panel) {
  World& world = ctx.world;
  panel.last_step = ctx.now();
  update_listener(ctx);
  int64_t& at = level(world);
  const int64_t target = world.is_3d() ? panel.target_z : panel.target_y;
  if (at != target) {
    at += at < target ? 1 : -1;
    panel.floor_count = saturating_add(panel.floor_count, 1);
  } else {
    world.player.in_transit = false;
    panel.riding = false;
    play_fixed(ctx, panel.arrive_sound);
    stop_ride(ctx, panel);
  }
  if (panel.floor_count >= panel.floor_height) {
    play_fixed(ctx, panel.floor_sound);
    panel.floor_count = 0;
  }
}

}  // namespace

void use_panel(Session& ctx) {
  World& world = ctx.world;
  const Player& player = world.player;
  // A sign, travel point or door on the tile (any kind that Enter uses there) comes first.
  if (something_to_use_at(ctx, player.x, player.y, player.z)) return;
  // Overlapping panels each offer their menu in list order until one of them starts a ride;
  // a menu left without a ride hands over to the next panel.
  for (ElevatorPanel& panel : world.records.panels) {
    if (!player_in_box(panel, player) || panel.riding) continue;
    const int64_t floor = choose_floor(ctx, panel);
    if (floor < 1 || panel.riding) continue;
    const int64_t target = saturating_mul(floor - 1, panel.floor_height);
    if (level(world) == target) continue;
    start_ride(ctx, panel, target);
    return;
  }
}

void update_panels(Session& ctx) {
  for (ElevatorPanel& panel : ctx.world.records.panels) {
    if (!panel.riding) continue;
    if (!ctx.pools.playing(kEnvironmentPool, panel.start_slot) &&
        ctx.pools.base_volume(kEnvironmentPool, panel.ride_slot) < 0) {
      ctx.pools.rewind(kEnvironmentPool, panel.ride_slot);
      ctx.pools.set_sound(kEnvironmentPool, panel.ride_slot, 0, 0, 100);
      ctx.pools.resume(kEnvironmentPool, panel.ride_slot);
    }
    if (saturating_sub(ctx.now(), panel.last_step) >= panel.step_time) ride_step(ctx, panel);
  }
}

void reset_panels(Session& ctx) {
  for (ElevatorPanel& panel : ctx.world.records.panels) {
    if (panel.riding) stop_ride(ctx, panel);
    panel.riding = false;
    panel.floor_count = 0;
    ctx.world.player.in_transit = false;
  }
}

void clear_panels(Session& ctx) {
  ctx.world.records.panels.clear();
}

}  // namespace ambiora
