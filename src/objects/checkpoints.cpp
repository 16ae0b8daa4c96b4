#include "objects/checkpoints.h"

#include "app/context.h"
#include "objects/object_sound.h"

namespace ambiora {

void addcheckpoint(Context& ctx, int64_t x, int64_t y, int64_t z, std::string loopsound,
                   std::string reachsound, std::string respawnsound) {
  Checkpoint point;
  point.x = x;
  point.y = y;
  point.z = z;
  point.loopsound = std::move(loopsound);
  point.reachsound = std::move(reachsound);
  point.respawnsound = std::move(respawnsound);
  if (!nosound(point.loopsound))
    point.loopslot = startloop(ctx, {.file = point.loopsound, .x = x, .y = y, .z = z});
  ctx.world.records.checkpoints.push_back(std::move(point));
}

}  // namespace ambiora
