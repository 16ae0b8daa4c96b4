#include "objects/hazards.h"

#include "app/context.h"
#include "game/movement.h"
#include "game/reset.h"
#include "objects/object_sound.h"
#include "objects/panels.h"
#include "objects/triggers.h"
#include "platform/keys.h"

namespace ambiora {

namespace {

// Nothing else runs meanwhile: only window events and Enter, which cuts the sound short.
void waitdeathsound(Context& ctx, std::string_view file) {
  const int slot = playfixed(ctx, file);
  if (slot < 0) return;
  while (ctx.pools.poolplaying(0, slot)) {
    ctx.pump();
    if (!ctx.platform.window.foreground()) continue;
    ctx.keyboard.snapshot();
    if (ctx.keyboard.keyonce(keys::Enter)) {
      ctx.pools.poolstop(0, slot);
      return;
    }
  }
}

}  // namespace

void addhazard(Context& ctx, int64_t x1, int64_t x2, int64_t y1, int64_t y2, int64_t z1, int64_t z2,
               std::string deathsound, std::string loopsound) {
  Hazard hazard{x1, x2, y1, y2, z1, z2, std::move(deathsound), std::move(loopsound)};
  if (!nosound(hazard.loopsound)) {
    const float pitch = float(ctx.random(90, 110));
    // Hazards are placed in 3D in both map modes (z is 0 throughout a 2D map).
    const int slot = startloop(
        ctx, {.file = hazard.loopsound, .x = x1, .y = y1, .z = z1, .volume = -6, .pitch = pitch},
        true);
    if (slot >= 0)
      ctx.pools.poolarea(0, slot, 0, extent(x1, x2), 0, extent(y1, y2), 0, extent(z1, z2));
  }
  ctx.world.records.hazards.push_front(std::move(hazard));
}

void updatehazards(Context& ctx) {
  const Player& p = ctx.world.player;
  const RecordList<Hazard>& hazards = ctx.world.records.hazards;
  // By index: a respawn without a checkpoint empties the list.
  for (size_t i = 0; i < hazards.size(); ++i) {
    if (p.intransit != 0 || !playerinbox(hazards[i], p)) continue;
    if (!nosound(hazards[i].deathsound)) waitdeathsound(ctx, hazards[i].deathsound);
    respawn(ctx);
    if (ctx.game.leave) return;
  }
}

void checkhealth(Context& ctx) {
  Player& p = ctx.world.player;
  const int64_t most = ctx.world.settings.starting_health;
  if (p.health > most) p.health = most;
  if (p.health <= 0) respawn(ctx);
}

void respawn(Context& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  EnvSettings& s = w.settings;
  if (p.respawnx == -1 && p.respawny == -1 && p.respawnz == -1) {
    resetenvironment(ctx);
    ctx.game.leave = ToMainMenu{};
    return;
  }
  p.x = p.respawnx;
  p.y = p.respawny;
  p.z = p.respawnz;
  p.falling = p.rising = 0;
  p.risecount = p.falldistance = p.apex = 0;
  resetpanels(ctx);
  resettriggers(ctx);
  p.health = s.starting_health;
  s.jumpheight = s.envjumpheight;
  s.walktime = s.basewalktime = s.envwalktime;
  playfixed(ctx, p.respawnsound);
  listenerupdate(ctx);
  p.echopending = p.savedecho;
}

void camerahazardcheck(Context& ctx, int64_t cx, int64_t cy, int64_t cz) {
  const World& w = ctx.world;
  for (const Hazard& h : w.records.hazards) {
    if (!inbox(h, cx, cy, cz)) continue;
    playplaced(ctx, {.file = w.settings.camerahazardsound,
                     .x = cx,
                     .y = cy,
                     .z = cz,
                     .heading = listenerheading(w)});
  }
}

void clearhazards(Context& ctx) {
  ctx.world.records.hazards.clear();
}

}  // namespace ambiora
