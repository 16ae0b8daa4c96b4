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
  ctx.world.add_tile(line, line.tile);
}

namespace {

// Belts stop the player at the map's edge; those carrying up along y or z also at their own
// last row or level.
void carry(World& w, const Belt& belt) {
  Player& p = w.player;
  const EnvSettings& s = w.settings;
  if (belt.direction == BeltDirection::MinusX && p.x > 0)
    --p.x;
  else if (belt.direction == BeltDirection::PlusX && p.x < s.max_x)
    ++p.x;
  else if (belt.direction == BeltDirection::PlusY && p.y < s.max_y && p.y < belt.y2)
    ++p.y;
  else if (belt.direction == BeltDirection::MinusY && p.y > 0) {
    if (p.jumping == 0) --p.y;
  }
  if (!w.is_3d()) return;
  if (belt.direction == BeltDirection::PlusZ && p.z < belt.z2)
    ++p.z;
  else if (belt.direction == BeltDirection::MinusZ && p.z > 0)
    --p.z;
}

}  // namespace

void update_belts(Session& ctx) {
  World& w = ctx.world;
  const Player& p = w.player;
  for (Belt& belt : w.records.belts) {
    if (p.in_transit != 0 || !player_in_box(belt, p)) continue;
    if (saturating_sub(ctx.now(), belt.last_move) < belt.interval) continue;
    belt.last_move = ctx.now();
    carry(w, belt);
    update_listener(ctx);
  }
}

void clear_belts(Session& ctx) {
  ctx.world.records.belts.clear();
}

}  // namespace ambiora
