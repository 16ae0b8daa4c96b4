/*
 * Hands the player's tile and heading to the environment pool and speaks a change of zone.
 * set_position stores the coordinates before update_listener runs, so the sounds and the zone
 * lookup both work from the new tile.
 */
#include "world/listener.h"

#include <string>

#include "world/geometry.h"
#include "world/session.h"

namespace ambiora {

void update_listener(Session& ctx) {
  const World& world = ctx.world;
  const Player& player = world.player;
  ctx.pools.set_flat(kEnvironmentPool, !world.is_3d());
  if (world.is_3d())
    ctx.pools.listen(kEnvironmentPool, player.x, player.y, player.z, listener_heading(world));
  else
    ctx.pools.listen(kEnvironmentPool, player.x, player.y, 0, 0);
  announce_zone(ctx);
}

void announce_zone(Session& ctx) {
  World& world = ctx.world;
  Player& player = world.player;
  std::string zone(world.zone_at(player.x, player.y, player.z));
  if (zone == player.zone_name) return;
  if (zone.empty())
    ctx.speak("Leaving " + player.zone_name);
  else
    ctx.speak(zone);
  // Must follow the speech, which still needs the old name; storing it keeps later calls in the
  // same zone silent.
  player.zone_name = std::move(zone);
}

void set_position(Session& ctx, int64_t x, int64_t y, int64_t z) {
  Player& player = ctx.world.player;
  player.x = x;
  player.y = y;
  if (z >= 0) player.z = z;
  update_listener(ctx);
}

}  // namespace ambiora
