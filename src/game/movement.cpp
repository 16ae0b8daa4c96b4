/*
 * Carries out one step at a time and plays what it causes. A move works out a target tile, tests
 * it, and then either changes the player's position or bumps. A successful horizontal step also
 * sets echo_pending and last_move_time, which echo_tick picks up later to search ahead for a drop.
 * The footstep variant and the last direction are kept in the player, so the echo matches the step
 * that caused it. Position has to be stored before speed and footstep are looked up, since both
 * read it from the player.
 */
#include "game/movement.h"

#include <algorithm>
#include <cctype>
#include <numbers>

#include "game/speed_zones.h"
#include "world/checked_math.h"
#include "world/session.h"

namespace ambiora {

namespace {

bool contains_nocase(std::string_view text, std::string_view part) {
  // An empty part counts as found in any text.
  if (part.empty()) return true;
  auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
    // The casts are needed because tolower is undefined for negative char values, which bytes
    // above 127 can be.
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

void play_fixed(Session& ctx, const std::string& file) {
  ctx.pools.play(kEnvironmentPool, {.file = file});
}

// Whether a horizontal target is worked out for this direction at all (2D rules for climbing,
// falling and jumping; in 3D always).
bool computes_target(const World& world, Direction direction) {
  if (world.is_3d()) return true;
  const Player& player = world.player;
  // This is the tile the player stands on now, not the target; without floor here, a 2D player
  // can't set off forward or back.
  bool on_tile = !world.tile_at(player.x, player.y, player.z).empty();
  switch (direction) {
    case Direction::Left:
    case Direction::Right:
      return true;
    case Direction::Forward:
      return !player.falling && on_tile;
    case Direction::Back:
    case Direction::BackLeft:
    case Direction::BackRight:
      return !player.falling && !player.jumping && on_tile;
    case Direction::ForwardLeft:
      return !player.falling;
    case Direction::ForwardRight:
      return !player.falling && !player.jumping;
    default:
      return false;
  }
}

// Climbs to the level above or below when it holds a tile that is no wall.
bool move_level(Session& ctx, Direction direction) {
  World& world = ctx.world;
  Player& player = world.player;
  int64_t z =
      direction == Direction::Up ? saturating_add(player.z, 1) : saturating_sub(player.z, 1);
  // Equal levels mean the addition or subtraction saturated at the end of the 64-bit range, so
  // there is no further level.
  if (z == player.z) return false;
  if (world.tile_at(player.x, player.y, z).empty() || !world.wall_at(player.x, player.y, z).empty())
    return false;
  // Set before the two calls that follow, so the footstep and the walking time belong to the level
  // just reached.
  player.z = z;
  step_sound(ctx);
  world.settings.walk_time = speed_at(ctx);
  return true;
}

// The tile a refused step that worked out no target bumps against: the neighbour along the
// map's own axes (these moves only happen in a 2D map or between levels).
Tile axis_neighbour(Tile at, Direction direction) {
  switch (direction) {
    case Direction::Left:
      at.x = saturating_sub(at.x, 1);
      break;
    case Direction::Right:
      at.x = saturating_add(at.x, 1);
      break;
    case Direction::Forward:
      at.y = saturating_add(at.y, 1);
      break;
    case Direction::Back:
      at.y = saturating_sub(at.y, 1);
      break;
    case Direction::Up:
      at.z = saturating_add(at.z, 1);
      break;
    case Direction::Down:
      at.z = saturating_sub(at.z, 1);
      break;
    // A diagonal leaves the tile as it was, so a refused one bumps with the sound of the tile
    // underfoot.
    default:
      break;
  }
  return at;
}

}  // namespace

bool move(Session& ctx, Direction direction) {
  World& world = ctx.world;
  Player& player = world.player;
  bool moved = false;
  // Tells a refusal at a known target from one where no target was worked out, which decides the
  // tile that bump sounds.
  bool targeted = false;
  Tile target = player_tile(world);

  if (direction == Direction::Up || direction == Direction::Down) {
    moved = move_level(ctx, direction);
  } else if (computes_target(world, direction)) {
    targeted = true;
    int64_t facing = world.is_3d() ? player.facing : 0;
    std::optional<Tile> t = step_from(player_tile(world), facing, direction_turn(direction));
    // At the end of the coordinate range there is no next tile, and target stays the player's own.
    if (t) target = *t;
    if (t && passable(ctx, t->x, t->y, t->z, direction)) {
      player.x = t->x;
      player.y = t->y;
      player.z = t->z;
      world.settings.walk_time = speed_at(ctx);
      step_sound(ctx);
      // Arms the echo for a later tick. Level changes go through move_level and don't arm it.
      player.echo_pending = true;
      player.last_move_time = ctx.now();
      // Lets the next wall be heard even while the same key press goes on.
      player.bumped = false;
      moved = true;
    }
  }

  if (!moved) {
    bump(ctx, targeted ? target : axis_neighbour(player_tile(world), direction));
    return false;
  }
  // Set on success only, so a refused step never redirects an echo still waiting.
  player.last_direction = direction;
  update_listener(ctx);
  return true;
}

bool passable(const Session& ctx, int64_t x, int64_t y, int64_t z, Direction direction) {
  const World& world = ctx.world;
  const EnvSettings& settings = world.settings;
  // The limits are inclusive: with max_x 20, x 20 passes this test and 21 is refused. The level is
  // not tested here.
  if (x > settings.max_x || y > settings.max_y || x < 0 || y < 0) return false;
  // In 3D a missing tile is no obstacle; only a wall refuses the step.
  if (world.is_3d()) return world.wall_at(x, y, z).empty();
  // In 2D the player may step sideways off the floor, but not into an empty tile in another
  // direction.
  if (world.tile_at(x, y, z).empty())
    return direction == Direction::Left || direction == Direction::Right;
  return world.wall_at(x, y, z).empty();
}

void bump(Session& ctx, Tile cell) {
  World& world = ctx.world;
  Player& player = world.player;
  // Walking on into the same wall sounds once; a new press that meets it again is heard again.
  const uint64_t presses = ctx.keyboard.presses();
  // For example, a bump at press count 7 silences repeats while the count is 7, and at 8 the wall
  // sounds again.
  if (player.bumped && presses == ctx.game.presses_at_bump) return;
  player.bumped = true;
  ctx.game.presses_at_bump = presses;
  // An empty cell names a file that does not exist: silent, as intended.
  play_fixed(ctx, tile_sound(world, cell, ""));
}

void step_sound(Session& ctx) {
  Player& player = ctx.world.player;
  if (player.jumping || player.falling) return;
  // Stored in the player so that step_sound_at can repeat the very same footstep from a distance.
  player.step_variant = ctx.random(1, 5);
  play_fixed(ctx, tile_sound(ctx.world, player_tile(ctx.world),
                             "step" + std::to_string(player.step_variant)));
}

// The file comes from the tile under the player and the last step's variant; x, y and z only say
// where it is heard. In a 2D map both levels are passed as 0.
void step_sound_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  const World& world = ctx.world;
  const Player& player = world.player;
  std::string file =
      tile_sound(world, player_tile(world), "step" + std::to_string(player.step_variant));
  if (world.is_3d())
    ctx.pools.play_3d(0, {.file = file},
                      {.listener = {player.x, player.y, player.z},
                       .heading = listener_heading(world),
                       .source = {x, y, z}});
  else
    ctx.pools.play_2d(kEnvironmentPool, {.file = file},
                      {.listener = {player.x, player.y, 0}, .source = {x, y, 0}});
}

void echo_tick(Session& ctx) {
  World& world = ctx.world;
  Player& player = world.player;
  const EnvSettings& settings = world.settings;
  // Until 50 has passed on the clock the flag stays set, so a later tick tries again.
  if (!player.echo_pending || saturating_sub(ctx.now(), player.last_move_time) < 50) return;
  // Only sideways steps echo in a 2D map; level changes never do.
  const Direction last = player.last_direction;
  if (world.is_3d()) {
    // The last comparison relies on the diagonals standing at the end of Direction; a direction
    // added after them would be silenced too.
    if (last == Direction::Up || last == Direction::Down || last >= Direction::ForwardLeft) return;
  } else if (last != Direction::Left && last != Direction::Right && last != Direction::None) {
    player.echo_pending = false;
    return;
  }
  int64_t facing = world.is_3d() ? player.facing : 0;
  int64_t turn = direction_turn(last);
  Tile at = player_tile(world);
  for (int i = 0; i < 7; ++i) {
    std::optional<Tile> t = step_from(at, facing, turn);
    if (!t || t->x < 0 || t->x > settings.max_x || t->y < 0 || t->y > settings.max_y || t->z < 0 ||
        t->z > settings.max_z)
      break;
    std::string_view tile = world.tile_at(t->x, t->y, t->z);
    // With the player at x 3, floor up to x 5 and a drop at 6, the echo comes from x 5. If the
    // drop is the very next tile, it comes from the player's own.
    if (tile.empty()) {
      // Heard from the last floor tile before the drop.
      step_sound_at(ctx, at.x, at.y, at.z);
      break;
    }
    at = *t;
    // A tile whose name contains the wall sound closes off the search, so no drop behind it is
    // heard.
    if (contains_nocase(tile, settings.wall_sound)) break;
  }
  player.echo_pending = false;
}

}  // namespace ambiora
