/*
 * Keeps the environment pool's listener on the player's tile; each position change made here also
 * compares the zone and speaks when it differs.
 */
#include "world/listener.h"

#include <string>

#include "world/geometry.h"
#include "world/session.h"

namespace ambiora {

void update_listener(Session& ctx) {
  const World& w = ctx.world;
  const Player& p = w.player;
  if (w.is_3d())
    ctx.pools.listen(kEnvironmentPool, p.x, p.y, p.z, listener_heading(w));
  else
    ctx.pools.listen(kEnvironmentPool, p.x, p.y, 0, 0);
  announce_zone(ctx);
}

void announce_zone(Session& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  std::string zone(w.zone_at(p.x, p.y, p.z));
  // The last announced name is remembered, so steps within one zone stay silent.
  if (zone == p.zone_name) return;
  if (zone.empty())
    ctx.speak("Leaving " + p.zone_name);
  else
    ctx.speak(zone);
  // Stored last because the leaving message still needs the old name.
  p.zone_name = std::move(zone);
}

void set_position(Session& ctx, int64_t x, int64_t y, int64_t z) {
  Player& p = ctx.world.player;
  p.x = x;
  p.y = y;
  if (z >= 0) p.z = z;
  update_listener(ctx);
}

}  // namespace ambiora
