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
}

void update_hazards(Session& ctx) {
  const Player& p = ctx.world.player;
  const RecordList<Hazard>& hazards = ctx.world.records.hazards;
  // By index: a respawn without a checkpoint empties the list.
  for (size_t i = 0; i < hazards.size(); ++i) {
    if (p.in_transit || !player_in_box(hazards[i], p)) continue;
    if (!no_sound(hazards[i].death_sound)) wait_death_sound(ctx, hazards[i].death_sound);
    respawn(ctx);
    if (ctx.game.leave) return;
  }
}

void check_health(Session& ctx) {
  Player& p = ctx.world.player;
  const int64_t most = ctx.world.settings.starting_health;
  if (p.health > most) p.health = most;
  if (p.health <= 0) respawn(ctx);
}

void respawn(Session& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  EnvSettings& s = w.settings;
  if (p.respawn_x == -1 && p.respawn_y == -1 && p.respawn_z == -1) {
    reset_environment(ctx);
    ctx.game.leave = ToMainMenu{};
    return;
  }
  p.x = p.respawn_x;
  p.y = p.respawn_y;
  p.z = p.respawn_z;
  p.falling = p.rising = false;
  p.rise_count = p.fall_distance = p.apex = 0;
  reset_panels(ctx);
  reset_triggers(ctx);
  p.health = s.starting_health;
  s.jump_height = s.env_jump_height;
  s.walk_time = s.base_walk_time = s.env_walk_time;
  play_fixed(ctx, p.respawn_sound);
  update_listener(ctx);
  p.echo_pending = p.saved_echo == 1;
}

void check_camera_hazard(Session& ctx, int64_t cx, int64_t cy, int64_t cz) {
  const World& w = ctx.world;
  for (const Hazard& h : w.records.hazards) {
    if (!in_box(h, cx, cy, cz)) continue;
    play_placed(ctx, {.file = w.settings.camera_hazard_sound,
                      .x = cx,
                      .y = cy,
                      .z = cz,
                      .heading = listener_heading(w)});
  }
}

void clear_hazards(Session& ctx) {
  ctx.world.records.hazards.clear();
}

}  // namespace ambiora
