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
  if (part.empty()) return true;
  auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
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
bool computes_target(const World& w, Direction direction) {
  if (w.is_3d()) return true;
  const Player& p = w.player;
  bool on_tile = !w.tile_at(p.x, p.y, p.z).empty();
  switch (direction) {
    case Direction::Left:
    case Direction::Right:
      return true;
    case Direction::Forward:
      return !p.falling && on_tile;
    case Direction::Back:
    case Direction::BackLeft:
    case Direction::BackRight:
      return !p.falling && !p.jumping && on_tile;
    case Direction::ForwardLeft:
      return !p.falling;
    case Direction::ForwardRight:
      return !p.falling && !p.jumping;
    default:
      return false;
  }
}

// Climbs to the level above or below when it holds a tile that is no wall.
bool move_level(Session& ctx, Direction direction) {
  World& w = ctx.world;
  Player& p = w.player;
  int64_t z = direction == Direction::Up ? saturating_add(p.z, 1) : saturating_sub(p.z, 1);
  if (z == p.z) return false;
  if (w.tile_at(p.x, p.y, z).empty() || !w.wall_at(p.x, p.y, z).empty()) return false;
  p.z = z;
  step_sound(ctx);
  w.settings.walk_time = speed_at(ctx);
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
    default:
      break;
  }
  return at;
}

}  // namespace

bool move(Session& ctx, Direction direction) {
  World& w = ctx.world;
  Player& p = w.player;
  bool moved = false;
  bool targeted = false;
  Tile target = player_tile(w);

  if (direction == Direction::Up || direction == Direction::Down) {
    moved = move_level(ctx, direction);
  } else if (computes_target(w, direction)) {
    targeted = true;
    int64_t facing = w.is_3d() ? p.facing : 0;
    std::optional<Tile> t = step_from(player_tile(w), facing, direction_turn(direction));
    if (t) target = *t;
    if (t && passable(ctx, t->x, t->y, t->z, direction)) {
      p.x = t->x;
      p.y = t->y;
      p.z = t->z;
      w.settings.walk_time = speed_at(ctx);
      step_sound(ctx);
      p.echo_pending = true;
      p.last_move_time = ctx.now();
      p.bumped = false;
      moved = true;
    }
  }

  if (!moved) {
    bump(ctx, targeted ? target : axis_neighbour(player_tile(w), direction));
    return false;
  }
  p.last_direction = direction;
  update_listener(ctx);
  return true;
}

bool passable(const Session& ctx, int64_t x, int64_t y, int64_t z, Direction direction) {
  const World& w = ctx.world;
  const EnvSettings& s = w.settings;
  if (x > s.max_x || y > s.max_y || x < 0 || y < 0) return false;
  if (w.is_3d()) return w.wall_at(x, y, z).empty();
  if (w.tile_at(x, y, z).empty())
    return direction == Direction::Left || direction == Direction::Right;
  return w.wall_at(x, y, z).empty();
}

void bump(Session& ctx, Tile cell) {
  World& w = ctx.world;
  Player& p = w.player;
  if (p.bumped) return;
  p.bumped = true;
  // An empty cell names a file that does not exist: silent, as intended.
  play_fixed(ctx, tile_sound(w, cell, ""));
}

void step_sound(Session& ctx) {
  Player& p = ctx.world.player;
  if (p.jumping || p.falling) return;
  p.step_variant = ctx.random(1, 5);
  play_fixed(
      ctx, tile_sound(ctx.world, player_tile(ctx.world), "step" + std::to_string(p.step_variant)));
}

void step_sound_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  const World& w = ctx.world;
  const Player& p = w.player;
  std::string file = tile_sound(w, player_tile(w), "step" + std::to_string(p.step_variant));
  if (w.is_3d())
    ctx.pools.play_3d(
        0, {.file = file},
        {.listener = {p.x, p.y, p.z}, .heading = listener_heading(w), .source = {x, y, z}});
  else
    ctx.pools.play_2d(kEnvironmentPool, {.file = file},
                      {.listener = {p.x, p.y, 0}, .source = {x, y, 0}});
}

void echo_tick(Session& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  const EnvSettings& s = w.settings;
  if (!p.echo_pending || saturating_sub(ctx.now(), p.last_move_time) < 50) return;
  // Only sideways steps echo in a 2D map; level changes never do.
  const Direction last = p.last_direction;
  if (w.is_3d()) {
    if (last == Direction::Up || last == Direction::Down || last >= Direction::ForwardLeft) return;
  } else if (last != Direction::Left && last != Direction::Right && last != Direction::None) {
    p.echo_pending = false;
    return;
  }
  int64_t facing = w.is_3d() ? p.facing : 0;
  int64_t turn = direction_turn(last);
  Tile at = player_tile(w);
  for (int i = 0; i < 7; ++i) {
    std::optional<Tile> t = step_from(at, facing, turn);
    if (!t || t->x < 0 || t->x > s.max_x || t->y < 0 || t->y > s.max_y || t->z < 0 ||
        t->z > s.max_z)
      break;
    std::string_view tile = w.tile_at(t->x, t->y, t->z);
    if (tile.empty()) {
      // Heard from the last floor tile before the drop.
      step_sound_at(ctx, at.x, at.y, at.z);
      break;
    }
    at = *t;
    if (contains_nocase(tile, s.wall_sound)) break;
  }
  p.echo_pending = false;
}

}  // namespace ambiora
