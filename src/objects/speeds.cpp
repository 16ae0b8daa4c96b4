/*
 * Adds to and clears the two speed lists. Each change also invalidates that list's own index,
 * because push_front moves the older records back by one position and clearing leaves no positions
 * to find.
 */
#include "objects/speeds.h"

#include <utility>

#include "world/session.h"

namespace ambiora {

void add_walk_speed(Session& ctx, WalkSpeed speed) {
  ctx.world.records.walk_speeds.push_front(speed);
  ctx.world.index.walk_speeds.invalidate();
}

void add_tile_speed(Session& ctx, TileSpeed speed) {
  ctx.world.records.tile_speeds.push_front(std::move(speed));
  ctx.world.index.tile_speeds.invalidate();
}

void clear_walk_speeds(Session& ctx) {
  ctx.world.records.walk_speeds.clear();
  ctx.world.index.walk_speeds.invalidate();
}

void clear_tile_speeds(Session& ctx) {
  ctx.world.records.tile_speeds.clear();
  ctx.world.index.tile_speeds.invalidate();
}

}  // namespace ambiora
