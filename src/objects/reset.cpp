#include "objects/reset.h"

#include "objects/object_kinds.h"
#include "world/session.h"

namespace ambiora {

void reset_environment(Session& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  EnvSettings& s = w.settings;

  p.x = p.y = p.z = 0;
  p.jumping = p.falling = p.in_transit = 0;
  p.fall_distance = 0;
  p.rise_count = 0;
  s.starting_health = 0;
  p.health = 0;
  p.rising = 0;

  ctx.pools.clear(kEnvironmentPool);

  s.walk_time = 240;
  ctx.game.run_interval = 200;
  s.max_x = s.max_y = s.max_z = 0;
  p.zone_name.clear();

  w.tiles.clear();
  w.zones.clear();
  for (const ObjectKind& kind : object_kinds()) kind.clear(ctx);

  s.jump_sound = "jump.ogg";
  s.fall_sound = "fall.ogg";
  s.sign_sound = "sign.ogg";
  s.sign_press = "signpress.ogg";
  s.extension = ".ogg";
  s.air_sound = "cameraair.ogg";
  s.camera_hazard_sound = "camerahazard.ogg";
  s.wall_sound = "wall";

  s.jump_height = 5;
  s.env_jump_height = 5;
  s.env_walk_time = 240;
  ctx.game.air_interval = 120;
  s.hard_land_tiles = 10;
  s.coords = 1;
  s.place = 1;
  p.facing = 0;
  s.run_time = 120;
  s.air_time = 180;
  s.base_walk_time = 240;
  s.camera = 1;
  s.can_jump = 1;
  w.current_package.clear();
  s.camera_walls = 1;
  s.spy_walls = 1;
  s.echo = 1;
  p.echo_pending = 0;
  s.spy = 1;
  p.bumped = 0;
  s.spy_tiles = s.spy_zones = s.spy_signs = s.spy_doors = s.spy_points = 1;

  ctx.pools.open_package(kEnvironmentPool, "");
  // The settings keep their own copy of the steps, which the next panstep, volstep or
  // behindpitch line writes back to the pool whole: both go back to the start values.
  s.pan_step = 22;
  s.volume_step = 1;
  s.behind_pitch = 6;
  ctx.pools.set_steps(kEnvironmentPool, s.pan_step, s.volume_step, s.behind_pitch);
  w.current_map_file = "environment.txt";
}

}  // namespace ambiora
