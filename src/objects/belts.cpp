#include "objects/belts.h"

#include "app/context.h"

namespace ambiora {

void addbelt(Context& ctx, int64_t x1, int64_t x2, int64_t y1, int64_t y2, int64_t z1, int64_t z2,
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
  if (ctx.world.is3d())
    ctx.world.tiles.add3d(x1, x2, y1, y2, z1, z2, tile);
  else
    ctx.world.tiles.add2d(x1, x2, y1, y2, tile);
}

void clearbelts(Context& ctx) {
  ctx.world.records.belts.clear();
}

}  // namespace ambiora
