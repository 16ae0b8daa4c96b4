/*
 * Answers speed and jump questions with one search from the player's position. The first matching
 * box wins over every tile name, and its record supplies both values; speed_at and jump_at differ
 * only in the field they take and in their fallback.
 */
#include "game/speed_zones.h"

#include "world/session.h"

namespace ambiora {

namespace {

struct SpeedAnswer {
  int64_t walk_time;
  int64_t can_jump;
};

// The box first, then the tile name; nullptr-like answer when no record applies.
bool find_speed(const Session& ctx, SpeedAnswer& answer) {
  const World& w = ctx.world;
  const Player& p = w.player;
  for (const WalkSpeed& r : w.records.walk_speeds) {
    // Bounds are inclusive and must be ordered: a box with x1 5 and x2 3 matches nothing.
    if (p.x >= r.x1 && p.x <= r.x2 && p.y >= r.y1 && p.y <= r.y2 && p.z >= r.z1 && p.z <= r.z2) {
      answer = {r.walk_time, r.can_jump};
      return true;
    }
  }
  if (w.records.tile_speeds.empty()) return false;
  std::string_view tile = w.tile_at(p.x, p.y, p.z);
  for (const TileSpeed& r : w.records.tile_speeds) {
    if (r.tile == tile) {
      answer = {r.walk_time, r.can_jump};
      return true;
    }
  }
  return false;
}

}  // namespace

int64_t speed_at(const Session& ctx) {
  SpeedAnswer a{};
  return find_speed(ctx, a) ? a.walk_time : ctx.world.settings.base_walk_time;
}

int64_t jump_at(const Session& ctx) {
  SpeedAnswer a{};
  return find_speed(ctx, a) ? a.can_jump : 0;
}

}  // namespace ambiora
