#include "objects/reset.h"

#include "objects/object_kinds.h"
#include "world/session.h"

namespace ambiora {

namespace {

// The player as a map finds it, keeping what outlives a map: the listening camera's position,
// and the clocks and counters of walking, jumping and falling, which the reset has always left
// as they stand.
Player fresh_player(const Player& player) {
  Player fresh;
  fresh.camera_x = player.camera_x;
  fresh.camera_y = player.camera_y;
  fresh.camera_z = player.camera_z;
  fresh.apex = player.apex;
  fresh.rise_time = player.rise_time;
  fresh.descent_time = player.descent_time;
  fresh.descent_interval = player.descent_interval;
  fresh.fall_interval = player.fall_interval;
  fresh.fall_time = player.fall_time;
  fresh.saved_echo = player.saved_echo;
  fresh.last_direction = player.last_direction;
  fresh.last_move_time = player.last_move_time;
  fresh.step_variant = player.step_variant;
  return fresh;
}

}  // namespace

void reset_environment(Session& ctx) {
  World& world = ctx.world;
  world.player = fresh_player(world.player);
  ctx.pools.clear(kEnvironmentPool);

  // Every setting back to its start value, but the mode: the next map that sets none keeps it.
  const MapMode mode = world.settings.mode;
  world.settings = EnvSettings{};
  world.settings.mode = mode;
  const GameState start;
  ctx.game.run_interval = start.run_interval;
  ctx.game.air_interval = start.air_interval;

  world.tiles.clear();
  world.zones.clear();
  for (const ObjectKind& kind : object_kinds()) kind.clear(ctx);
  world.current_package.clear();
  world.current_map_file = kMainMapFile;

  ctx.pools.open_package(kEnvironmentPool, "");
  // The settings keep their own copy of the steps, which the next panstep, volstep or
  // behindpitch line writes back to the pool whole: both go back to the start values.
  const EnvSettings& settings = world.settings;
  ctx.pools.set_steps(kEnvironmentPool, settings.pan_step, settings.volume_step,
                      settings.behind_pitch);
}

}  // namespace ambiora
