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
  ctx.world.index.panels.invalidate();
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

namespace {

// The panels by the tiles of their boxes, and those riding, rebuilt after the list changed.
void index_panels(Session& ctx) {
  FrameIndex& index = ctx.world.index;
  const RecordList<ElevatorPanel>& panels = ctx.world.records.panels;
  if (!index.panels.stale(panels.size())) return;
  index.riding_panels.clear();
  for (size_t i = 0; i < panels.size(); ++i)
    if (panels[i].riding) index.riding_panels.insert(uint32_t(i));
  boxes_at(index.panels, panels, 0, 0, 0);
}

}  // namespace

const std::vector<uint32_t>& panels_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  index_panels(ctx);
  return boxes_at(ctx.world.index.panels, ctx.world.records.panels, x, y, z);
}

void use_panel(Session& ctx) {
  World& world = ctx.world;
  const Player& player = world.player;
  // A sign, travel point or door on the tile (any kind that Enter uses there) comes first.
  if (something_to_use_at(ctx, player.x, player.y, player.z)) return;
  // Overlapping panels each offer their menu in list order until one of them starts a ride;
  // a menu left without a ride hands over to the next panel.
  const std::vector<uint32_t> holding = panels_at(ctx, player.x, player.y, player.z);
  for (uint32_t i : holding) {
    ElevatorPanel& panel = world.records.panels[i];
    if (panel.riding) continue;
    const int64_t floor = choose_floor(ctx, panel);
    if (floor < 1 || panel.riding) continue;
    const int64_t target = saturating_mul(floor - 1, panel.floor_height);
    if (level(world) == target) continue;
    start_ride(ctx, panel, target);
    world.index.riding_panels.insert(i);
    return;
  }
}

void update_panels(Session& ctx) {
  index_panels(ctx);
  // Only the riding elevators, in list order.
  const std::vector<uint32_t> riding(ctx.world.index.riding_panels.begin(),
                                     ctx.world.index.riding_panels.end());
  for (uint32_t i : riding) {
    ElevatorPanel& panel = ctx.world.records.panels[i];
    if (!panel.riding) {
      ctx.world.index.riding_panels.erase(i);
      continue;
    }
    if (!ctx.pools.playing(kEnvironmentPool, panel.start_slot) &&
        ctx.pools.base_volume(kEnvironmentPool, panel.ride_slot) < 0) {
      ctx.pools.rewind(kEnvironmentPool, panel.ride_slot);
      ctx.pools.set_sound(kEnvironmentPool, panel.ride_slot, 0, 0, 100);
      ctx.pools.resume(kEnvironmentPool, panel.ride_slot);
    }
    if (saturating_sub(ctx.now(), panel.last_step) >= panel.step_time) ride_step(ctx, panel);
    if (!panel.riding) ctx.world.index.riding_panels.erase(i);
  }
}

bool panels_riding(Session& ctx) {
  index_panels(ctx);
  return !ctx.world.index.riding_panels.empty();
}

void reset_panels(Session& ctx) {
  for (ElevatorPanel& panel : ctx.world.records.panels) {
    if (panel.riding) stop_ride(ctx, panel);
    panel.riding = false;
    panel.floor_count = 0;
    ctx.world.player.in_transit = false;
  }
  ctx.world.index.riding_panels.clear();
}

void clear_panels(Session& ctx) {
  ctx.world.records.panels.clear();
  ctx.world.index.panels.invalidate();
}

}  // namespace ambiora
