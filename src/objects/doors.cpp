#include "objects/doors.h"

#include "app/context.h"
#include "game/checked_math.h"
#include "game/movement.h"
#include "objects/items.h"
#include "objects/object_sound.h"
#include "objects/triggers.h"

namespace ambiora {

namespace {

bool onstart(const Door& d, const Player& p) {
  return p.x == d.x1 && p.y == d.y1 && p.z == d.z1;
}

bool atend(const Door& d, const Player& p) {
  return p.x == d.x2 && p.y == d.y2 && p.z == d.z2;
}

// One tile towards the target, never past it, so a moving door always arrives.
int64_t towards(int64_t from, int64_t to) {
  return from < to ? from + 1 : from > to ? from - 1 : from;
}

bool needskey(const Door& d) {
  return d.locked == 1 && d.unlocking == 0;
}

void startunlocking(Context& ctx, Door& d) {
  playfixed(ctx, d.unlocksound);
  d.unlocking = 1;
  d.unlockstart = ctx.now();
}

void opendoor(Context& ctx, Door& d) {
  playfixed(ctx, d.opensound);
  ctx.world.player.intransit = 1;
  d.moving = 1;
  // A door opened again before it arrived keeps one travel loop, not two.
  if (d.travelslot >= 0) ctx.pools.poolstop(0, d.travelslot);
  d.travelslot = -1;
  if (!nosound(d.travelsound))
    d.travelslot = ctx.pools.poolplay(0, d.travelsound, 1, 0, 0, 0, 0, 100);
}

void arrive(Context& ctx, Door& d) {
  Player& p = ctx.world.player;
  d.moving = 0;
  p.intransit = 0;
  p.falling = 0;
  p.risecount = 0;
  p.falldistance = 0;
  ctx.world.settings.echo = p.savedecho;
  if (!nosound(d.arrivesound))
    playplaced(ctx, {.file = d.arrivesound,
                     .x = p.x,
                     .y = p.y,
                     .z = p.z,
                     .heading = listenerheading(ctx.world)});
  if (!nosound(d.travelsound)) {
    ctx.pools.poolstop(0, d.travelslot);
    d.travelslot = -1;
  }
}

void step(Context& ctx, Door& d) {
  Player& p = ctx.world.player;
  d.laststep = ctx.now();
  if (d.steptime == -1) {
    p.x = d.x2;
    p.y = d.y2;
    p.z = d.z2;
  }
  p.x = towards(p.x, d.x2);
  p.y = towards(p.y, d.y2);
  p.z = towards(p.z, d.z2);
  triggercheck(ctx, 4, -1, -1);
  listenerupdate(ctx);
  if (atend(d, p)) arrive(ctx, d);
}

void autoopen(Context& ctx, Door& d) {
  Player& p = ctx.world.player;
  if (needskey(d) && hasitem(ctx, d.keyitem)) startunlocking(ctx, d);
  if (d.locked != 0 || d.unlocking != 0) return;
  p.jumping = p.falling = 0;
  p.risecount = 0;
  ctx.world.settings.echo = p.savedecho;
  opendoor(ctx, d);
}

}  // namespace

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

void updatedoors(Context& ctx) {
  Player& p = ctx.world.player;
  for (Door& d : ctx.world.records.doors) {
    if (d.unlocking == 1 && satsub(ctx.now(), d.unlockstart) > d.unlockdelay) {
      d.locked = 0;
      d.unlocking = 0;
    }
    if (onstart(d, p) && d.autoopen == 1 && d.moving == 0 && p.intransit == 0) autoopen(ctx, d);
    if (d.moving == 1 && satsub(ctx.now(), d.laststep) >= d.steptime) step(ctx, d);
  }
}

void usedoor(Context& ctx) {
  Player& p = ctx.world.player;
  for (Door& d : ctx.world.records.doors) {
    if (!onstart(d, p) || p.intransit != 0) continue;
    if (needskey(d)) {
      if (hasitem(ctx, d.keyitem))
        startunlocking(ctx, d);
      else
        playfixed(ctx, d.lockedsound);
    }
    if (d.locked == 0) opendoor(ctx, d);
  }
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
