/*
 * Moves a listening point over the map independently of the player and plays what it meets. A move
 * works out a target, tests the map's edge and walls, stores the new position and then calls
 * camera_look, which reads that position back from the player record. A false result means
 * refusal, while a request that has no effect still returns true.
 */
#include "objects/cameras.h"

#include <optional>
#include <string>

#include "objects/hazards.h"
#include "objects/object_sound.h"
#include "world/checked_math.h"
#include "world/geometry.h"
#include "world/listener.h"
#include "world/session.h"

namespace ambiora {

namespace {

// Walls and footsteps are heard an octave up, so they are not taken for the player's own.
constexpr float kCameraTilePitch = 200;

void play_at_camera(Session& ctx, std::string_view file, Tile at, float pitch) {
  play_placed(ctx, {.file = file,
                    .x = at.x,
                    .y = at.y,
                    .z = at.z,
                    .heading = listener_heading(ctx.world),
                    .pitch = pitch});
}

Tile camera(const Player& player) {
  return Tile{player.camera_x, player.camera_y, player.camera_z};
}

}  // namespace

bool move_camera(Session& ctx, Direction direction) {
  World& world = ctx.world;
  Player& player = world.player;
  const EnvSettings& settings = world.settings;
  std::optional<Tile> target;
  const bool up = direction == Direction::Up;
  // The range test needs Left to Back to stay together in Direction.
  if (direction >= Direction::Left && direction <= Direction::Back) {
    target =
        step_from(camera(player), world.is_3d() ? player.facing : 0, direction_turn(direction));
    if (!target) return false;  // beyond any map
  } else if (up || direction == Direction::Down) {
    // At the top or bottom level nothing moves and nothing sounds. This also keeps the step below
    // within the levels.
    if (up ? player.camera_z >= settings.max_z : player.camera_z <= 0) return true;
    target = camera(player);
    target->z += up ? 1 : -1;
  } else {
    return true;
  }
  if (target->x < 0 || target->x > settings.max_x || target->y < 0 || target->y > settings.max_y)
    return false;
  std::string_view wall = world.wall_at(target->x, target->y, target->z);
  // A refusing wall is heard from its own tile while the camera stays put. With any other setting
  // the camera enters the wall, and camera_look plays it.
  if (settings.camera_walls == 0 && !wall.empty()) {
    play_at_camera(ctx, std::string(wall) + settings.extension, *target, kCameraTilePitch);
    return false;
  }
  // Stored before camera_look, which would otherwise sound the tile just left.
  player.camera_x = target->x;
  player.camera_y = target->y;
  player.camera_z = target->z;
  camera_look(ctx);
  return true;
}

void camera_look(Session& ctx) {
  World& world = ctx.world;
  const Player& player = world.player;
  const Tile at = camera(player);
  check_camera_hazard(ctx, at.x, at.y, at.z);
  const std::string tile(world.tile_at(at.x, at.y, at.z));
  if (tile.empty())
    play_at_camera(ctx, world.settings.air_sound, at, 100);
  else if (!world.wall_at(at.x, at.y, at.z).empty())
    play_at_camera(ctx, tile + world.settings.extension, at, kCameraTilePitch);
  else
    play_at_camera(ctx, tile + "step" + std::to_string(ctx.random(1, 5)) + world.settings.extension,
                   at, kCameraTilePitch);
}

}  // namespace ambiora
