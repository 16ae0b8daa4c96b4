#include "objects/belts.h"

#include "objects/object_sound.h"
#include "world/checked_math.h"
#include "world/geometry.h"
#include "world/listener.h"
#include "world/session.h"

namespace ambiora {

void add_belt(Session& ctx, BeltLine line) {
  Belt belt;
  static_cast<Box&>(belt) = line;
  belt.interval = line.interval;
  belt.direction = line.direction;
  ctx.world.records.belts.push_front(belt);
  ctx.world.index.belts.invalidate();
  ctx.world.add_tile(line, line.tile);
}

namespace {

// Belts stop the player at the map's edge; those carrying up along y or z also at their own
// last row or level.
void carry(World& world, const Belt& belt) {
  Player& player = world.player;
  const EnvSettings& settings = world.settings;
  if (belt.direction == BeltDirection::MinusX && player.x > 0)
    --player.x;
  else if (belt.direction == BeltDirection::PlusX && player.x < settings.max_x)
    ++player.x;
  else if (belt.direction == BeltDirection::PlusY && player.y < settings.max_y &&
           player.y < belt.y2)
    ++player.y;
  else if (belt.direction == BeltDirection::MinusY && player.y > 0) {
    if (!player.jumping) --player.y;
  }
  if (!world.is_3d()) return;
  if (belt.direction == BeltDirection::PlusZ && player.z < belt.z2)
    ++player.z;
  else if (belt.direction == BeltDirection::MinusZ && player.z > 0)
    --player.z;
}

}  // namespace

const std::vector<uint32_t>& belts_under_player(Session& ctx) {
  const Player& player = ctx.world.player;
  return boxes_at(ctx.world.index.belts, ctx.world.records.belts, player.x, player.y, player.z);
}

void update_belts(Session& ctx) {
  World& world = ctx.world;
  const Player& player = world.player;
  RecordList<Belt>& belts = world.records.belts;
  if (player.in_transit) return;
  // In list order, the belts holding the player where they are now: each one that carries
  // them moves them, and those further on test the tile it left them on.
  for (size_t from = 0;;) {
    size_t carried = SIZE_MAX;
    for (uint32_t i : belts_under_player(ctx)) {
      if (i < from) continue;
      Belt& belt = belts[i];
      if (saturating_sub(ctx.now(), belt.last_move) < belt.interval) continue;
      belt.last_move = ctx.now();
      carried = i;
      break;
    }
    if (carried == SIZE_MAX) return;
    carry(world, belts[carried]);
    update_listener(ctx);
    from = carried + 1;
  }
}

void clear_belts(Session& ctx) {
  ctx.world.records.belts.clear();
  ctx.world.index.belts.invalidate();
}

}  // namespace ambiora
