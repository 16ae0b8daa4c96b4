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

void updatecheckpoints(Context& ctx) {
  Player& p = ctx.world.player;
  RecordList<Checkpoint>& points = ctx.world.records.checkpoints;
  for (auto it = points.begin(); it != points.end();) {
    if (!onplayertile(*it, p)) {
      ++it;
      continue;
    }
    p.respawnx = it->x;
    p.respawny = it->y;
    p.respawnz = it->z;
    p.respawnsound = it->respawnsound;
    if (!nosound(it->loopsound) && ctx.pools.poolplaying(0, it->loopslot))
      ctx.pools.poolstop(0, it->loopslot);
    playfixed(ctx, it->reachsound);
    it = points.erase(it);
  }
}

}  // namespace ambiora
