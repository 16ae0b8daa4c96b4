#include "objects/checkpoints.h"

#include "objects/object_sound.h"
#include "world/session.h"

namespace ambiora {

void add_checkpoint(Session& ctx, Checkpoint point) {
  if (!no_sound(point.loop_sound))
    point.loop_slot =
        start_loop(ctx, {.file = point.loop_sound, .x = point.x, .y = point.y, .z = point.z});
  ctx.world.records.checkpoints.push_back(std::move(point));
}

void update_checkpoints(Session& ctx) {
  Player& player = ctx.world.player;
  RecordList<Checkpoint>& points = ctx.world.records.checkpoints;
  for (auto it = points.begin(); it != points.end();) {
    if (!on_player_tile(*it, player)) {
      ++it;
      continue;
    }
    player.respawn_x = it->x;
    player.respawn_y = it->y;
    player.respawn_z = it->z;
    player.respawn_sound = it->respawn_sound;
    if (!no_sound(it->loop_sound) && ctx.pools.playing(kEnvironmentPool, it->loop_slot))
      ctx.pools.stop(kEnvironmentPool, it->loop_slot);
    play_fixed(ctx, it->reach_sound);
    it = points.erase(it);
  }
}

void clear_checkpoints(Session& ctx) {
  Player& player = ctx.world.player;
  ctx.world.records.checkpoints.clear();
  player.respawn_x = player.respawn_y = player.respawn_z = -1;
  player.respawn_sound.clear();
}

}  // namespace ambiora
