#include "objects/belts.h"

#include "app/context.h"
#include "game/checked_math.h"
#include "game/movement.h"
#include "objects/object_sound.h"

namespace ambiora {

void add_belt(Context& ctx, int64_t x1, int64_t x2, int64_t y1, int64_t y2, int64_t z1, int64_t z2,
              int64_t interval, int64_t direction, std::string_view tile) {
  Belt belt;
  belt.x1 = x1;
  belt.x2 = x2;
  belt.y1 = y1;
  belt.y2 = y2;
  belt.z1 = z1;
  belt.z2 = z2;
  belt.interval = interval;
  belt.direction = direction;
  ctx.world.records.belts.push_front(belt);
  if (ctx.world.is_3d())
    ctx.world.tiles.add_3d(x1, x2, y1, y2, z1, z2, tile);
  else
    ctx.world.tiles.add_2d(x1, x2, y1, y2, tile);
}

namespace {

// Directions 1, 2, 4 and 6 stop only at the map's edge, 3 and 5 at the belt's own last row.
void carry(World& w, const Belt& belt) {
  Player& p = w.player;
  const EnvSettings& s = w.settings;
  if (belt.direction == 1 && p.x > 0)
    --p.x;
  else if (belt.direction == 2 && p.x < s.max_x)
    ++p.x;
  else if (belt.direction == 3 && p.y < s.max_y && p.y < belt.y2)
    ++p.y;
  else if (belt.direction == 4 && p.y > 0) {
    if (p.jumping == 0) --p.y;
  }
  if (!w.is_3d()) return;
  if (belt.direction == 5 && p.z < belt.z2)
    ++p.z;
  else if (belt.direction == 6 && p.z > 0)
    --p.z;
}

}  // namespace

void update_belts(Context& ctx) {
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

void clear_belts(Context& ctx) {
  ctx.world.records.belts.clear();
}

}  // namespace ambiora
