#include "game/speed_zones.h"

#include "app/context.h"

namespace ambiora {

namespace {

struct SpeedAnswer {
  int64_t walktime;
  int64_t canjump;
};

// The box first, then the tile name; nullptr-like answer when no record applies.
bool findspeed(const Context& ctx, SpeedAnswer& answer) {
  const World& w = ctx.world;
  const Player& p = w.player;
  for (const WalkSpeed& r : w.records.walkspeeds) {
    if (p.x >= r.x1 && p.x <= r.x2 && p.y >= r.y1 && p.y <= r.y2 && p.z >= r.z1 && p.z <= r.z2) {
      answer = {r.walktime, r.canjump};
      return true;
    }
  }
  if (w.records.tilespeeds.empty()) return false;
  std::string_view tile = w.tileat(p.x, p.y, p.z);
  for (const TileSpeed& r : w.records.tilespeeds) {
    if (r.tile == tile) {
      answer = {r.walktime, r.canjump};
      return true;
    }
  }
  return false;
}

}  // namespace

int64_t speedat(const Context& ctx) {
  SpeedAnswer a{};
  return findspeed(ctx, a) ? a.walktime : ctx.world.settings.basewalktime;
}

int64_t jumpat(const Context& ctx) {
  SpeedAnswer a{};
  return findspeed(ctx, a) ? a.canjump : 0;
}

}  // namespace ambiora
