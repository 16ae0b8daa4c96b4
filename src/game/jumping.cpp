#include "game/jumping.h"

#include <algorithm>
#include <map>

#include "game/movement.h"
#include "game/speed_zones.h"
#include "objects/doors.h"
#include "objects/triggers.h"
#include "package/package.h"
#include "world/checked_math.h"
#include "world/session.h"

namespace ambiora {

namespace {

void play_fixed(Session& ctx, const std::string& file) {
  ctx.pools.play(kEnvironmentPool, {.file = file});
}

// Disjoint closed intervals, merged as they are added.
class IntervalSet {
 public:
  bool covers(int64_t lo, int64_t hi) const {
    auto it = spans_.upper_bound(lo);
    if (it == spans_.begin()) return false;
    --it;
    return it->second >= hi;
  }
  void add(int64_t lo, int64_t hi) {
    auto it = spans_.upper_bound(lo);
    if (it != spans_.begin() && std::prev(it)->second >= saturating_sub(lo, 1)) {
      --it;
      lo = it->first;
      hi = std::max(hi, it->second);
      it = spans_.erase(it);
    }
    while (it != spans_.end() && it->first <= saturating_add(hi, 1)) {
      hi = std::max(hi, it->second);
      it = spans_.erase(it);
    }
    spans_.emplace(lo, hi);
  }

 private:
  std::map<int64_t, int64_t> spans_;
};

// The column search over the boxes themselves, newest first: a tile shows somewhere in lo..hi
// when a solid box reaches a part that no newer box (solid or "air") already decides.
bool column_has_tile(const World& w, int64_t lo, int64_t hi) {
  const Player& p = w.player;
  const auto& boxes = w.tiles.boxes();
  IntervalSet decided;
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    const TileBox& b = *it;
    int64_t from, to;
    if (w.is_3d()) {
      if (p.x < b.min_x || p.x > b.max_x || p.y < b.min_y || p.y > b.max_y) continue;
      from = std::max(lo, b.min_z);
      to = std::min(hi, b.max_z);
    } else {
      if (p.x < b.min_x || p.x > b.max_x) continue;
      from = std::max(lo, b.min_y);
      to = std::min(hi, b.max_y);
    }
    if (from > to) continue;
    bool solid = !b.name.empty() && b.name != "air";
    // Spans are merged with their neighbours, so a range that no single span covers has a gap
    // that this solid box decides.
    if (solid && !decided.covers(from, to)) return true;
    decided.add(from, to);
  }
  return false;
}

}  // namespace

int64_t& player_height(World& world) {
  return world.is_3d() ? world.player.z : world.player.y;
}

bool ground_within(const World& w, int64_t reach) {
  if (reach < 1) return false;
  const Player& p = w.player;
  int64_t h = w.is_3d() ? p.z : p.y;
  // Short reaches ask the grid point by point; absurd jump heights search the boxes instead.
  if (reach <= 64) {
    for (int64_t i = 1; i <= reach; ++i) {
      int64_t below = saturating_sub(h, i);
      std::string_view t = w.is_3d() ? w.tile_at(p.x, p.y, below) : w.tile_at(p.x, below, p.z);
      if (!t.empty()) return true;
      if (below == kInt64Min) break;
    }
    return false;
  }
  if (h == kInt64Min) return false;
  return column_has_tile(w, saturating_sub(h, reach), h - 1);
}

void start_jump(Session& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  EnvSettings& s = w.settings;
  if (p.jumping || p.in_transit || p.falling) return;
  if (jump_at(ctx) != 1 && s.can_jump != 1) return;
  p.bumped = 0;
  p.saved_echo = s.echo;
  s.echo = 0;
  std::string tile_jump = tile_sound(w, player_tile(w), "jump");
  const Package* package = ctx.pools.package(kEnvironmentPool);
  if (package && package_has_entry(tile_jump, *package))
    play_fixed(ctx, tile_jump);
  else
    play_fixed(ctx, s.jump_sound);
  p.jumping = 1;
  p.rising = 1;
  p.apex = saturating_sub(saturating_add(player_height(w), s.jump_height), 1);
  p.descent_interval = kFirstDescentInterval;
}

void jump_arc(Session& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  if (p.jumping && p.rising && saturating_sub(ctx.now(), p.rise_time) >= kRiseInterval) {
    update_listener(ctx);
    check_triggers(ctx, MovementEvent::RiseStep);
    if (!p.falling) {
      int64_t& h = player_height(w);
      if (h >= p.apex) {
        p.rising = 0;
        p.descent_time = ctx.now();
      }
      p.rise_count = saturating_add(p.rise_count, 1);
      h = saturating_add(h, 1);
    }
    wall_check(ctx);
    p.rise_time = ctx.now();
  }
  if (p.jumping && !p.rising && saturating_sub(ctx.now(), p.descent_time) >= p.descent_interval) {
    p.descent_time = ctx.now();
    p.descent_interval = saturating_sub(p.descent_interval, 5);
    p.rise_count = saturating_sub(p.rise_count, 1);
    update_listener(ctx);
    int64_t& h = player_height(w);
    if (h != 0) h = saturating_sub(h, 1);
    if (p.rise_count < 1 && w.tile_at(p.x, p.y, p.z).empty()) start_fall(ctx);
    wall_check(ctx);
    land_check(ctx);
    check_triggers(ctx, MovementEvent::DescentStep);
  }
}

void gravity_tick(Session& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  if (!p.jumping && !p.falling && !p.in_transit && player_height(w) > 0 &&
      w.tile_at(p.x, p.y, p.z).empty() &&
      !door_at(ctx, p.x, p.y, p.z, DoorQuery::OpenAutomaticDoor))
    start_fall(ctx);
  if (p.falling && saturating_sub(ctx.now(), p.fall_time) >= p.fall_interval) {
    p.fall_time = ctx.now();
    if (p.fall_interval > 10) p.fall_interval -= 5;
    p.fall_distance = saturating_add(p.fall_distance, 1);
    int64_t& h = player_height(w);
    h = saturating_sub(h, 1);
    update_listener(ctx);
    land_check(ctx);
    wall_check(ctx);
    if (player_height(w) <= 0) {
      p.fall_distance = 0;
      player_height(w) = 0;
      p.falling = 0;
      if (w.is_3d()) p.jumping = 0;
    }
  }
}

void start_fall(Session& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  p.fall_interval = kFirstFallInterval;
  // The first fall step comes one full interval after the start.
  p.fall_time = ctx.now();
  if (player_height(w) == 0) return;
  if (!ground_within(w, saturating_add(w.settings.jump_height, 1)))
    play_fixed(ctx, w.settings.fall_sound);
  p.falling = 1;
  p.jumping = 0;
}

void land_check(Session& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  if (!p.jumping && !p.falling) {
    w.settings.echo = p.saved_echo;
    return;
  }
  if (!w.tile_at(p.x, p.y, p.z).empty() || player_height(w) <= 0) {
    p.falling = 0;
    p.jumping = 0;
    update_listener(ctx);
    w.settings.echo = p.saved_echo;
    land(ctx, p.fall_distance);
  }
}

void land(Session& ctx, int64_t distance) {
  World& w = ctx.world;
  Player& p = w.player;
  if (distance < w.settings.hard_land_tiles) {
    play_fixed(ctx, tile_sound(w, player_tile(w), "land"));
    check_triggers(ctx, MovementEvent::SoftLanding);
  } else {
    p.health = saturating_sub(p.health, saturating_mul(distance, kHardLandingDamage));
    play_fixed(ctx, tile_sound(w, player_tile(w), "hardland"));
    check_triggers(ctx, MovementEvent::HardLanding);
  }
  p.fall_distance = 0;
  p.rise_count = 0;
}

void wall_check(Session& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  if (w.wall_at(p.x, p.y, p.z).empty()) return;
  bump(ctx, player_tile(w));
  p.rising = 0;
}

}  // namespace ambiora
