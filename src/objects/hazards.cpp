#include "objects/hazards.h"

#include "app/context.h"
#include "objects/object_sound.h"

namespace ambiora {

void addhazard(Context& ctx, int64_t x1, int64_t x2, int64_t y1, int64_t y2, int64_t z1, int64_t z2,
               std::string deathsound, std::string loopsound) {
  Hazard hazard{x1, x2, y1, y2, z1, z2, std::move(deathsound), std::move(loopsound)};
  if (!nosound(hazard.loopsound)) {
    const float pitch = float(ctx.random(90, 110));
    // Hazards are placed in 3D in both map modes (z is 0 throughout a 2D map).
    const int slot = startloop(
        ctx, {.file = hazard.loopsound, .x = x1, .y = y1, .z = z1, .volume = -6, .pitch = pitch},
        true);
    if (slot >= 0)
      ctx.pools.poolarea(0, slot, 0, extent(x1, x2), 0, extent(y1, y2), 0, extent(z1, z2));
  }
  ctx.world.records.hazards.push_front(std::move(hazard));
}

void clearhazards(Context& ctx) {
  ctx.world.records.hazards.clear();
}

}  // namespace ambiora
