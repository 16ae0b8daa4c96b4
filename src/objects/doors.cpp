#include "objects/doors.h"

#include "app/context.h"
#include "game/movement.h"
#include "objects/object_sound.h"

namespace ambiora {

void adddoor(Context& ctx, Door door) {
  door.moving = door.unlocking = door.laststep = door.unlockstart = 0;
  door.doorslot = door.travelslot = -1;
  if (!nosound(door.doorsound)) {
    const double offset = double(ctx.random(0, 100));
    door.doorslot = startloop(ctx, {.file = door.doorsound,
                                    .x = door.x1,
                                    .y = door.y1,
                                    .z = door.z1,
                                    .heading = listenerheading(ctx.world),
                                    .start = offset});
  }
  ctx.world.records.doors.push_front(std::move(door));
}

int doorat(Context& ctx, int64_t x, int64_t y, int64_t z, int any) {
  for (const Door& d : ctx.world.records.doors) {
    if (d.x1 != x || d.y1 != y || d.z1 != z) continue;
    if (any == 1 || (d.autoopen == 1 && d.locked == 0)) return 1;
  }
  return 0;
}

void cleardoors(Context& ctx) {
  ctx.world.records.doors.clear();
}

}  // namespace ambiora
