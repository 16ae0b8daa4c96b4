/*
 * Keeps the checkpoints of the map and lets the player collect them by standing on them. Reaching
 * one copies its position and sound into the player's respawn fields, stops its loop and removes
 * it from the list. Lookups go through an index of list positions, so whatever changes the list
 * must invalidate that index afterwards.
 */
#include "objects/checkpoints.h"

#include "objects/object_sound.h"
#include "world/session.h"

namespace ambiora {

void add_checkpoint(Session& ctx, Checkpoint point) {
  // The loop starts before the move below, which may empty point's strings.
  if (!no_sound(point.loop_sound))
    point.loop_slot =
        start_loop(ctx, {.file = point.loop_sound, .x = point.x, .y = point.y, .z = point.z});
  ctx.world.records.checkpoints.push_back(std::move(point));
  ctx.world.index.checkpoints.invalidate();
}

const std::vector<uint32_t>& checkpoints_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  return points_at(ctx.world.index.checkpoints, ctx.world.records.checkpoints, x, y, z);
}

void update_checkpoints(Session& ctx) {
  Player& player = ctx.world.player;
  RecordList<Checkpoint>& points = ctx.world.records.checkpoints;
  // A copy, so the positions stay fixed while the list shrinks.
  const std::vector<uint32_t> here = checkpoints_at(ctx, player.x, player.y, player.z);
  if (here.empty()) return;
  // In list order; each one reached leaves the list, so those after it move up by one.
  size_t taken = 0;
  for (uint32_t position : here) {
    // With positions 2 and 5, erasing the first puts the second at 5 - 1 = 4. When several share
    // the tile, the last one's respawn values remain.
    const auto it = points.begin() + std::ptrdiff_t(position - taken);
    player.respawn_x = it->x;
    player.respawn_y = it->y;
    player.respawn_z = it->z;
    player.respawn_sound = it->respawn_sound;
    if (!no_sound(it->loop_sound) && ctx.pools.playing(kEnvironmentPool, it->loop_slot))
      ctx.pools.stop(kEnvironmentPool, it->loop_slot);
    // Played before the erase, which ends the use of it.
    play_fixed(ctx, it->reach_sound);
    points.erase(it);
    ++taken;
  }
  ctx.world.index.checkpoints.invalidate();
}

void clear_checkpoints(Session& ctx) {
  Player& player = ctx.world.player;
  ctx.world.records.checkpoints.clear();
  ctx.world.index.checkpoints.invalidate();
  player.respawn_x = player.respawn_y = player.respawn_z = -1;
  player.respawn_sound.clear();
}

}  // namespace ambiora
