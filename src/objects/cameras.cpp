#include "objects/cameras.h"

#include <optional>
#include <string>

#include "app/context.h"
#include "game/checked_math.h"
#include "game/movement.h"
#include "objects/hazards.h"
#include "objects/object_sound.h"

namespace ambiora {

namespace {

// Walls and footsteps are heard an octave up, so they are not taken for the player's own.
constexpr float kCameraTilePitch = 200;

void playatcamera(Context& ctx, std::string_view file, Tile at, float pitch) {
  playplaced(ctx, {.file = file,
                   .x = at.x,
                   .y = at.y,
                   .z = at.z,
                   .heading = listenerheading(ctx.world),
                   .pitch = pitch});
}

Tile camera(const Player& p) {
  return Tile{p.camx, p.camy, p.camz};
}

}  // namespace

int cameramove(Context& ctx, int direction) {
  World& w = ctx.world;
  Player& p = w.player;
  const EnvSettings& s = w.settings;
  std::optional<Tile> target;
  if (direction >= 1 && direction <= 4) {
    target = stepfrom(camera(p), w.is3d() ? p.facing : 0, directionturn(direction));
    if (!target) return -1;  // beyond any map
  } else if (direction == 5 || direction == 6) {
    if (direction == 5 ? p.camz >= s.maxz : p.camz <= 0) return 0;
    target = camera(p);
    target->z += direction == 5 ? 1 : -1;
  } else {
    return 0;
  }
  if (target->x < 0 || target->x > s.maxx || target->y < 0 || target->y > s.maxy) return -1;
  std::string_view wall = w.wallat(target->x, target->y, target->z);
  if (s.camwalls == 0 && !wall.empty()) {
    playatcamera(ctx, std::string(wall) + s.extension, *target, kCameraTilePitch);
    return -1;
  }
  p.camx = target->x;
  p.camy = target->y;
  p.camz = target->z;
  cameralook(ctx);
  return 0;
}

void cameralook(Context& ctx) {
  World& w = ctx.world;
  const Player& p = w.player;
  const Tile at = camera(p);
  camerahazardcheck(ctx, at.x, at.y, at.z);
  const std::string tile(w.tileat(at.x, at.y, at.z));
  if (tile.empty())
    playatcamera(ctx, w.settings.airsound, at, 100);
  else if (!w.wallat(at.x, at.y, at.z).empty())
    playatcamera(ctx, tile + w.settings.extension, at, kCameraTilePitch);
  else
    playatcamera(ctx, tile + "step" + std::to_string(ctx.random(1, 5)) + w.settings.extension, at,
                 kCameraTilePitch);
}

}  // namespace ambiora
