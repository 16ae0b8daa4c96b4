/*
 * Moves the player vertically one tile at a time, with the state kept in Player and each step
 * released by comparing the clock with the time of the last one. A jump runs through jump_arc,
 * rising to an apex and then descending; once it is back at its starting height over nothing, it
 * becomes a fall, which gravity_tick carries on. Both end in land_check, which clears the motion
 * flags, restores the echo and lets land work out sound, damage and triggers.
 */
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
    // Spans never overlap or touch, so only the last one starting at or before lo can hold the
    // whole range.
    auto it = spans_.upper_bound(lo);
    if (it == spans_.begin()) return false;
    --it;
    return it->second >= hi;
  }
  // Touching spans are joined as well as overlapping ones: adding 4..6 to 1..3 leaves 1..6, which
  // then covers 2..5. The saturating steps keep the neighbour test from overflowing at the ends of
  // the integer range.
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
bool column_has_tile(const World& world, int64_t lo, int64_t hi) {
  const Player& player = world.player;
  const auto& boxes = world.tiles.boxes();
  IntervalSet decided;
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    const TileBox& box = *it;
    int64_t from, to;
    if (world.is_3d()) {
      if (player.x < box.min_x || player.x > box.max_x || player.y < box.min_y ||
          player.y > box.max_y)
        continue;
      from = std::max(lo, box.min_z);
      to = std::min(hi, box.max_z);
    } else {
      if (player.x < box.min_x || player.x > box.max_x) continue;
      from = std::max(lo, box.min_y);
      to = std::min(hi, box.max_y);
    }
    if (from > to) continue;
    bool solid = !box.name.empty() && box.name != "air";
    // Spans are merged with their neighbours, so a range that no single span covers has a gap
    // that this solid box decides.
    if (solid && !decided.covers(from, to)) return true;
    decided.add(from, to);
  }
  return false;
}

}  // namespace

// Returns a reference, so callers move the player by writing to it.
int64_t& player_height(World& world) {
  return world.is_3d() ? world.player.z : world.player.y;
}

bool ground_within(const World& world, int64_t reach) {
  if (reach < 1) return false;
  const Player& player = world.player;
  int64_t h = world.is_3d() ? player.z : player.y;
  // Short reaches ask the grid point by point; absurd jump heights search the boxes instead.
  if (reach <= 64) {
    for (int64_t i = 1; i <= reach; ++i) {
      int64_t below = saturating_sub(h, i);
      std::string_view t = world.is_3d() ? world.tile_at(player.x, player.y, below)
                                         : world.tile_at(player.x, below, player.z);
      if (!t.empty()) return true;
      // Below the lowest integer the saturated height would stay the same, so further rounds would
      // only ask for the same tile again.
      if (below == kInt64Min) break;
    }
    return false;
  }
  // Nothing lies below the lowest height, and h - 1 in the next line would overflow.
  if (h == kInt64Min) return false;
  return column_has_tile(world, saturating_sub(h, reach), h - 1);
}

void start_jump(Session& ctx) {
  World& world = ctx.world;
  Player& player = world.player;
  EnvSettings& settings = world.settings;
  if (player.jumping || player.in_transit || player.falling) return;
  // Either source is enough: a 1 from jump_at permits the jump even when the setting does not.
  if (jump_at(ctx) != 1 && settings.can_jump != 1) return;
  player.bumped = false;
  // The echo is saved before it is silenced for the flight. The refusal above while already
  // airborne matters here, since a second start would save the silenced value.
  player.saved_echo = settings.echo;
  settings.echo = 0;
  std::string tile_jump = tile_sound(world, player_tile(world), "jump");
  const Package* package = ctx.pools.package(kEnvironmentPool);
  if (package && package_has_entry(tile_jump, *package))
    play_fixed(ctx, tile_jump);
  else
    play_fixed(ctx, settings.jump_sound);
  player.jumping = true;
  player.rising = true;
  // The step that begins at the apex still rises one tile, hence the minus one. From height 0 with
  // a jump height of 3 the apex is 2, and the steps end at 1, 2 and 3.
  player.apex = saturating_sub(saturating_add(player_height(world), settings.jump_height), 1);
  player.descent_interval = kFirstDescentInterval;
}

void jump_arc(Session& ctx) {
  World& world = ctx.world;
  Player& player = world.player;
  if (player.jumping && player.rising &&
      saturating_sub(ctx.now(), player.rise_time) >= kRiseInterval) {
    update_listener(ctx);
    check_triggers(ctx, MovementEvent::RiseStep);
    // A trigger run just above may have started a fall, in which case this step must not lift the
    // player.
    if (!player.falling) {
      int64_t& h = player_height(world);
      if (h >= player.apex) {
        player.rising = false;
        // Restarting the clock here makes the descent block below wait its full interval instead
        // of running in this same call.
        player.descent_time = ctx.now();
      }
      player.rise_count = saturating_add(player.rise_count, 1);
      h = saturating_add(h, 1);
    }
    wall_check(ctx);
    player.rise_time = ctx.now();
  }
  if (player.jumping && !player.rising &&
      saturating_sub(ctx.now(), player.descent_time) >= player.descent_interval) {
    player.descent_time = ctx.now();
    // Each descent step comes 5 ms sooner than the last: 200, 195, 190 and so on.
    player.descent_interval = saturating_sub(player.descent_interval, 5);
    player.rise_count = saturating_sub(player.rise_count, 1);
    update_listener(ctx);
    int64_t& h = player_height(world);
    if (h != 0) h = saturating_sub(h, 1);
    // rise_count reaches 0 when as many tiles have been descended as were climbed. Descent steps
    // leave fall_distance alone, so only tiles fallen below the takeoff height count towards a
    // hard landing.
    if (player.rise_count < 1 && world.tile_at(player.x, player.y, player.z).empty())
      start_fall(ctx);
    wall_check(ctx);
    land_check(ctx);
    check_triggers(ctx, MovementEvent::DescentStep);
  }
}

void gravity_tick(Session& ctx) {
  World& world = ctx.world;
  Player& player = world.player;
  if (!player.jumping && !player.falling && !player.in_transit && player_height(world) > 0 &&
      world.tile_at(player.x, player.y, player.z).empty() &&
      !door_at(ctx, player.x, player.y, player.z, DoorQuery::OpenAutomaticDoor))
    start_fall(ctx);
  if (player.falling && saturating_sub(ctx.now(), player.fall_time) >= player.fall_interval) {
    player.fall_time = ctx.now();
    // The fall speeds up from 200 ms a tile in steps of 5 and holds at 10.
    if (player.fall_interval > 10) player.fall_interval -= 5;
    player.fall_distance = saturating_add(player.fall_distance, 1);
    int64_t& h = player_height(world);
    h = saturating_sub(h, 1);
    update_listener(ctx);
    land_check(ctx);
    wall_check(ctx);
    // Comes after land_check, which needs fall_distance intact to judge the landing; here the
    // height is also held at 0.
    if (player_height(world) <= 0) {
      player.fall_distance = 0;
      player_height(world) = 0;
      player.falling = false;
      if (world.is_3d()) player.jumping = false;
    }
  }
}

void start_fall(Session& ctx) {
  World& world = ctx.world;
  Player& player = world.player;
  player.fall_interval = kFirstFallInterval;
  // The first fall step comes one full interval after the start.
  player.fall_time = ctx.now();
  if (player_height(world) == 0) return;
  // The sound is kept for drops deeper than a jump: with a jump height of 3, it plays only if none
  // of the four tiles below holds anything.
  if (!ground_within(world, saturating_add(world.settings.jump_height, 1)))
    play_fixed(ctx, world.settings.fall_sound);
  player.falling = true;
  // Clearing this stops jump_arc from also moving the player, leaving the descent to gravity_tick
  // alone.
  player.jumping = false;
}

void land_check(Session& ctx) {
  World& world = ctx.world;
  Player& player = world.player;
  if (!player.jumping && !player.falling) {
    world.settings.echo = player.saved_echo;
    return;
  }
  if (!world.tile_at(player.x, player.y, player.z).empty() || player_height(world) <= 0) {
    // Both flags are cleared before land, so the landing triggers already find the player on the
    // ground.
    player.falling = false;
    player.jumping = false;
    update_listener(ctx);
    world.settings.echo = player.saved_echo;
    land(ctx, player.fall_distance);
  }
}

void land(Session& ctx, int64_t distance) {
  World& world = ctx.world;
  Player& player = world.player;
  // A distance equal to the limit is already a hard landing. With a limit of 10, falling 12 tiles
  // costs 12 * 24 = 288 health, and falling 9 costs none.
  if (distance < world.settings.hard_land_tiles) {
    play_fixed(ctx, tile_sound(world, player_tile(world), "land"));
    check_triggers(ctx, MovementEvent::SoftLanding);
  } else {
    player.health = saturating_sub(player.health, saturating_mul(distance, kHardLandingDamage));
    play_fixed(ctx, tile_sound(world, player_tile(world), "hardland"));
    check_triggers(ctx, MovementEvent::HardLanding);
  }
  player.fall_distance = 0;
  player.rise_count = 0;
}

void wall_check(Session& ctx) {
  World& world = ctx.world;
  Player& player = world.player;
  if (world.wall_at(player.x, player.y, player.z).empty()) return;
  bump(ctx, player_tile(world));
  // Hitting a wall on the way up ends the rise early, and jump_arc goes over to the descent.
  player.rising = false;
}

}  // namespace ambiora
