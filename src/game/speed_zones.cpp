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
  const World& world = ctx.world;
  const Player& player = world.player;
  for (const WalkSpeed& speed : world.records.walk_speeds) {
    if (player.x >= speed.x1 && player.x <= speed.x2 && player.y >= speed.y1 &&
        player.y <= speed.y2 && player.z >= speed.z1 && player.z <= speed.z2) {
      answer = {speed.walk_time, speed.can_jump};
      return true;
    }
  }
  if (world.records.tile_speeds.empty()) return false;
  std::string_view tile = world.tile_at(player.x, player.y, player.z);
  for (const TileSpeed& speed : world.records.tile_speeds) {
    if (speed.tile == tile) {
      answer = {speed.walk_time, speed.can_jump};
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
