/*
 * Steers a listening point that is stored in the player but separate from the player's own
 * position. move_camera works out a target, refuses it at the map's edge or at a closed wall, and
 * otherwise stores it and calls camera_look, which plays what is there. Sounds are placed at the
 * camera's tile but use the player's heading.
 */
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

void play_at_camera(Context& ctx, std::string_view file, Tile at, float pitch) {
  play_placed(ctx, {.file = file,
                    .x = at.x,
                    .y = at.y,
                    .z = at.z,
                    .heading = listener_heading(ctx.world),
                    .pitch = pitch});
}

Tile camera(const Player& p) {
  return Tile{p.camera_x, p.camera_y, p.camera_z};
}

}  // namespace

bool move_camera(Context& ctx, Direction direction) {
  World& w = ctx.world;
  Player& p = w.player;
  const EnvSettings& s = w.settings;
  std::optional<Tile> target;
  const bool up = direction == Direction::Up;
  // The range test relies on Left, Right, Forward and Back standing next to each other in the
  // enum.
  if (direction >= Direction::Left && direction <= Direction::Back) {
    target = step_from(camera(p), w.is_3d() ? p.facing : 0, direction_turn(direction));
    if (!target) return false;  // beyond any map
  } else if (up || direction == Direction::Down) {
    // Levels run from 0 to max_z. With max_z 2, going up from level 2 returns true without a sound
    // or a change.
    if (up ? p.camera_z >= s.max_z : p.camera_z <= 0) return true;
    target = camera(p);
    target->z += up ? 1 : -1;
  } else {
    return true;
  }
  if (target->x < 0 || target->x > s.max_x || target->y < 0 || target->y > s.max_y) return false;
  std::string_view wall = w.wall_at(target->x, target->y, target->z);
  if (s.camera_walls == 0 && !wall.empty()) {
    // The refused wall is heard from its own tile, while the camera stays where it was.
    play_at_camera(ctx, std::string(wall) + s.extension, *target, kCameraTilePitch);
    return false;
  }
  // Stored before camera_look, which takes its place from these fields.
  p.camera_x = target->x;
  p.camera_y = target->y;
  p.camera_z = target->z;
  camera_look(ctx);
  return true;
}

void camera_look(Context& ctx) {
  World& w = ctx.world;
  const Player& p = w.player;
  const Tile at = camera(p);
  check_camera_hazard(ctx, at.x, at.y, at.z);
  // Copied into a string so that the file names below can be joined with +.
  const std::string tile(w.tile_at(at.x, at.y, at.z));
  if (tile.empty())
    play_at_camera(ctx, w.settings.air_sound, at, 100);
  else if (!w.wall_at(at.x, at.y, at.z).empty())
    play_at_camera(ctx, tile + w.settings.extension, at, kCameraTilePitch);
  else
    play_at_camera(ctx, tile + "step" + std::to_string(ctx.random(1, 5)) + w.settings.extension, at,
                   kCameraTilePitch);
}

}  // namespace ambiora
