#include "objects/hazards.h"

#include "objects/object_sound.h"
#include "objects/panels.h"
#include "objects/reset.h"
#include "objects/triggers.h"
#include "platform/keys.h"
#include "world/checked_math.h"
#include "world/geometry.h"
#include "world/listener.h"
#include "world/session.h"

namespace ambiora {

namespace {

// Nothing else runs meanwhile: only window events and Enter, which cuts the sound short.
void wait_death_sound(Session& ctx, std::string_view file) {
  const int slot = play_fixed(ctx, file);
  if (slot < 0) return;
  while (ctx.pools.playing(kEnvironmentPool, slot)) {
    ctx.pump();
    if (!ctx.platform.window.foreground()) continue;
    ctx.keyboard.snapshot();
    if (ctx.keyboard.key_once(keys::Enter)) {
      ctx.pools.stop(kEnvironmentPool, slot);
      return;
    }
  }
}

}  // namespace

void add_hazard(Session& ctx, Hazard hazard) {
  if (!no_sound(hazard.loop_sound)) {
    const float pitch = float(ctx.random(90, 110));
    // Hazards are placed in 3D in both map modes (z is 0 throughout a 2D map).
    const int slot = start_loop(ctx,
                                {.file = hazard.loop_sound,
                                 .x = hazard.x1,
                                 .y = hazard.y1,
                                 .z = hazard.z1,
                                 .volume = -6,
                                 .pitch = pitch},
                                true);
    if (slot >= 0)
      ctx.pools.set_area(kEnvironmentPool, slot,
                         {.right = extent(hazard.x1, hazard.x2),
                          .front = extent(hazard.y1, hazard.y2),
                          .up = extent(hazard.z1, hazard.z2)});
  }
  ctx.world.records.hazards.push_front(std::move(hazard));
  ctx.world.index.hazards.invalidate();
}

const std::vector<uint32_t>& hazards_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  return boxes_at(ctx.world.index.hazards, ctx.world.records.hazards, x, y, z);
}

void update_hazards(Session& ctx) {
  const Player& player = ctx.world.player;
  const RecordList<Hazard>& hazards = ctx.world.records.hazards;
  // Nothing hurts a player carried by a door or an elevator, and a respawn never starts a ride.
  if (player.in_transit) return;
  // In list order, the hazards holding the player where they are now: a respawn puts them
  // elsewhere, where a hazard further on may hold them again.
  for (size_t from = 0;;) {
    size_t next = SIZE_MAX;
    for (uint32_t i : hazards_at(ctx, player.x, player.y, player.z)) {
      if (i < from) continue;
      next = i;
      break;
    }
    if (next == SIZE_MAX) return;
    if (!no_sound(hazards[next].death_sound)) wait_death_sound(ctx, hazards[next].death_sound);
    respawn(ctx);
    // A respawn without a checkpoint empties the list.
    if (ctx.game.leave) return;
    from = next + 1;
  }
}

void check_health(Session& ctx) {
  Player& player = ctx.world.player;
  const int64_t most = ctx.world.settings.starting_health;
  if (player.health > most) player.health = most;
  if (player.health <= 0) respawn(ctx);
}

void respawn(Session& ctx) {
  World& world = ctx.world;
  Player& player = world.player;
  EnvSettings& settings = world.settings;
  // Said first: with no death sound, or one that is not there, this is all the player hears.
  ctx.speak("You died.");
  if (player.respawn_x == -1 && player.respawn_y == -1 && player.respawn_z == -1) {
    reset_environment(ctx);
    ctx.game.leave = ToMainMenu{};
    return;
  }
  player.x = player.respawn_x;
  player.y = player.respawn_y;
  player.z = player.respawn_z;
  player.falling = player.rising = false;
  player.rise_count = player.fall_distance = player.apex = 0;
  reset_panels(ctx);
  reset_triggers(ctx);
  player.health = settings.starting_health;
  settings.jump_height = settings.env_jump_height;
  settings.walk_time = settings.base_walk_time = settings.env_walk_time;
  play_fixed(ctx, player.respawn_sound);
  update_listener(ctx);
  player.echo_pending = player.saved_echo == 1;
}

void check_camera_hazard(Session& ctx, int64_t cx, int64_t cy, int64_t cz) {
  const World& world = ctx.world;
  const std::vector<uint32_t> holding = hazards_at(ctx, cx, cy, cz);
  for (size_t n = 0; n < holding.size(); ++n) {
    play_placed(ctx, {.file = world.settings.camera_hazard_sound,
                      .x = cx,
                      .y = cy,
                      .z = cz,
                      .heading = listener_heading(world)});
  }
}

void clear_hazards(Session& ctx) {
  ctx.world.records.hazards.clear();
  ctx.world.index.hazards.invalidate();
}

}  // namespace ambiora
