#include "game/movement.h"

#include <algorithm>
#include <cctype>
#include <numbers>

#include "app/context.h"
#include "game/checked_math.h"
#include "game/speed_zones.h"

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

void play_fixed(Context& ctx, const std::string& file) {
  ctx.pools.play(0, file, 0, 0, 0, 0, 0, 100);
}

// Whether a horizontal target is worked out for this direction at all (2D rules for climbing,
// falling and jumping; in 3D always).
bool computes_target(const World& w, int direction) {
  if (w.is_3d()) return true;
  const Player& p = w.player;
  bool on_tile = !w.tile_at(p.x, p.y, p.z).empty();
  switch (direction) {
    case 1:
    case 2:
      return true;
    case 3:
      return !p.falling && on_tile;
    case 4:
    case 9:
    case 10:
      return !p.falling && !p.jumping && on_tile;
    case 7:
      return !p.falling;
    case 8:
      return !p.falling && !p.jumping;
    default:
      return false;
  }
}

// Direction 5 or 6: climb to the level above or below when it holds a tile that is no wall.
bool move_level(Context& ctx, int direction) {
  World& w = ctx.world;
  Player& p = w.player;
  int64_t z = direction == 5 ? saturating_add(p.z, 1) : saturating_sub(p.z, 1);
  if (z == p.z) return false;
  if (w.tile_at(p.x, p.y, z).empty() || !w.wall_at(p.x, p.y, z).empty()) return false;
  p.z = z;
  step_sound(ctx);
  w.settings.walk_time = speed_at(ctx);
  return true;
}

}  // namespace

int64_t direction_turn(int direction) {
  switch (direction) {
    case 1:
      return 270;
    case 2:
      return 90;
    case 4:
      return 180;
    case 7:
      return 315;
    case 8:
      return 45;
    case 9:
      return 225;
    case 10:
      return 135;
    default:
      return 0;
  }
}

std::optional<Tile> step_from(Tile p, int64_t facing, int64_t turn) {
  // The step itself is worked out at the origin, so only the addition can overflow.
  Tile d = step_to(Tile{}, facing, turn);
  Tile t = p;
  if (__builtin_add_overflow(p.x, d.x, &t.x) || __builtin_add_overflow(p.y, d.y, &t.y))
    return std::nullopt;
  return t;
}

Tile player_tile(const World& world) {
  return Tile{world.player.x, world.player.y, world.player.z};
}

double listener_heading(const World& world) {
  return world.is_3d() ? double(world.player.facing) * std::numbers::pi / 180.0 : 0.0;
}

std::string tile_sound(const World& world, Tile at, std::string_view suffix) {
  std::string name(world.tile_at(at.x, at.y, at.z));
  name += suffix;
  name += world.settings.extension;
  return name;
}

bool move(Context& ctx, int direction, int with_step) {
  World& w = ctx.world;
  Player& p = w.player;
  bool moved = false;
  bool targeted = false;
  Tile target = player_tile(w);

  if (direction == 5 || direction == 6) {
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
      if (with_step == 1) {
        step_sound(ctx);
        p.echo_pending = 1;
      }
      p.last_move_time = ctx.now();
      p.bumped = 0;
      moved = true;
    }
  }

  if (!moved) {
    if (targeted)
      bump(ctx, 7, target);
    else
      bump(ctx, direction <= 6 ? direction : 0);
    return false;
  }
  p.last_direction = direction;
  update_listener(ctx);
  return true;
}

bool passable(const Context& ctx, int64_t x, int64_t y, int64_t z, int direction) {
  const World& w = ctx.world;
  const EnvSettings& s = w.settings;
  if (x > s.max_x || y > s.max_y || x < 0 || y < 0) return false;
  if (w.is_3d()) return w.wall_at(x, y, z).empty();
  if (w.tile_at(x, y, z).empty()) return direction == 1 || direction == 2;
  return w.wall_at(x, y, z).empty();
}

void bump(Context& ctx, int code, Tile target) {
  World& w = ctx.world;
  Player& p = w.player;
  if (p.bumped == 1) return;
  p.bumped = 1;
  Tile cell = player_tile(w);
  switch (code) {
    case 1:
      cell.x = saturating_sub(p.x, 1);
      break;
    case 2:
      cell.x = saturating_add(p.x, 1);
      break;
    case 3:
      cell.y = saturating_add(p.y, 1);
      break;
    case 4:
      cell.y = saturating_sub(p.y, 1);
      break;
    case 5:
      cell.z = saturating_add(p.z, 1);
      break;
    case 6:
      cell.z = saturating_sub(p.z, 1);
      break;
    case 7:
      cell = target;
      break;
    default:
      break;
  }
  // An empty cell names a file that does not exist: silent, as intended.
  play_fixed(ctx, tile_sound(w, cell, ""));
}

void step_sound(Context& ctx) {
  Player& p = ctx.world.player;
  if (p.jumping || p.falling) return;
  p.step_variant = ctx.random(1, 5);
  play_fixed(
      ctx, tile_sound(ctx.world, player_tile(ctx.world), "step" + std::to_string(p.step_variant)));
}

void step_sound_at(Context& ctx, int64_t x, int64_t y, int64_t z) {
  const World& w = ctx.world;
  const Player& p = w.player;
  std::string file = tile_sound(w, player_tile(w), "step" + std::to_string(p.step_variant));
  if (w.is_3d())
    ctx.pools.play_3d(0, file, p.x, p.y, p.z, x, y, z, 0, 0, listener_heading(w), 0, 0, 100, 0, 0,
                      0, 0, 0, 0, 0);
  else
    ctx.pools.play_2d(0, file, p.x, p.y, x, y, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0);
}

void echo_tick(Context& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  const EnvSettings& s = w.settings;
  if (p.echo_pending != 1 || saturating_sub(ctx.now(), p.last_move_time) < 50) return;
  if (w.is_3d()) {
    if (p.last_direction >= 5) return;
  } else if (p.last_direction >= 3) {
    p.echo_pending = 0;
    return;
  }
  int64_t facing = w.is_3d() ? p.facing : 0;
  int64_t turn = direction_turn(int(p.last_direction));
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
  p.echo_pending = 0;
}

void update_listener(Context& ctx) {
  const World& w = ctx.world;
  const Player& p = w.player;
  if (w.is_3d())
    ctx.pools.listen(0, p.x, p.y, p.z, listener_heading(w));
  else
    ctx.pools.listen(0, p.x, p.y, 0, 0);
  announce_zone(ctx);
}

void announce_zone(Context& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  std::string zone(w.zone_at(p.x, p.y, p.z));
  if (zone == p.zone_name) return;
  if (zone.empty())
    ctx.speak("Leaving " + p.zone_name);
  else
    ctx.speak(zone);
  p.zone_name = std::move(zone);
}

void set_position(Context& ctx, int64_t x, int64_t y, int64_t z) {
  Player& p = ctx.world.player;
  p.x = x;
  p.y = y;
  if (z >= 0) p.z = z;
  update_listener(ctx);
}

}  // namespace ambiora
