#include "game/movement.h"

#include <algorithm>
#include <cctype>
#include <numbers>

#include "app/context.h"
#include "game/checked_math.h"
#include "game/speed_zones.h"

namespace ambiora {

namespace {

bool containsnocase(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

void playfixed(Context& ctx, const std::string& file) {
  ctx.pools.poolplay(0, file, 0, 0, 0, 0, 0, 100);
}

// Whether a horizontal target is worked out for this direction at all (2D rules for climbing,
// falling and jumping; in 3D always).
bool computestarget(const World& w, int direction) {
  if (w.is3d()) return true;
  const Player& p = w.player;
  bool ontile = !w.tileat(p.x, p.y, p.z).empty();
  switch (direction) {
    case 1:
    case 2:
      return true;
    case 3:
      return !p.falling && ontile;
    case 4:
    case 9:
    case 10:
      return !p.falling && !p.jumping && ontile;
    case 7:
      return !p.falling;
    case 8:
      return !p.falling && !p.jumping;
    default:
      return false;
  }
}

// Direction 5 or 6: climb to the level above or below when it holds a tile that is no wall.
bool movelevel(Context& ctx, int direction) {
  World& w = ctx.world;
  Player& p = w.player;
  int64_t z = direction == 5 ? satadd(p.z, 1) : satsub(p.z, 1);
  if (z == p.z) return false;
  if (w.tileat(p.x, p.y, z).empty() || !w.wallat(p.x, p.y, z).empty()) return false;
  p.z = z;
  stepsound(ctx);
  w.settings.walktime = speedat(ctx);
  return true;
}

}  // namespace

int64_t directionturn(int direction) {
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

std::optional<Tile> stepfrom(Tile p, int64_t facing, int64_t turn) {
  // The step itself is worked out at the origin, so only the addition can overflow.
  Tile d = stepto(Tile{}, facing, turn);
  Tile t = p;
  if (__builtin_add_overflow(p.x, d.x, &t.x) || __builtin_add_overflow(p.y, d.y, &t.y))
    return std::nullopt;
  return t;
}

Tile playertile(const World& world) {
  return Tile{world.player.x, world.player.y, world.player.z};
}

double listenerheading(const World& world) {
  return world.is3d() ? double(world.player.facing) * std::numbers::pi / 180.0 : 0.0;
}

std::string tilesound(const World& world, Tile at, std::string_view suffix) {
  std::string name(world.tileat(at.x, at.y, at.z));
  name += suffix;
  name += world.settings.extension;
  return name;
}

bool move(Context& ctx, int direction, int withstep) {
  World& w = ctx.world;
  Player& p = w.player;
  bool moved = false;
  bool targeted = false;
  Tile target = playertile(w);

  if (direction == 5 || direction == 6) {
    moved = movelevel(ctx, direction);
  } else if (computestarget(w, direction)) {
    targeted = true;
    int64_t facing = w.is3d() ? p.facing : 0;
    std::optional<Tile> t = stepfrom(playertile(w), facing, directionturn(direction));
    if (t) target = *t;
    if (t && passable(ctx, t->x, t->y, t->z, direction)) {
      p.x = t->x;
      p.y = t->y;
      p.z = t->z;
      w.settings.walktime = speedat(ctx);
      if (withstep == 1) {
        stepsound(ctx);
        p.echopending = 1;
      }
      p.lastmovetime = ctx.now();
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
  p.lastdirection = direction;
  listenerupdate(ctx);
  return true;
}

bool passable(const Context& ctx, int64_t x, int64_t y, int64_t z, int direction) {
  const World& w = ctx.world;
  const EnvSettings& s = w.settings;
  if (x > s.maxx || y > s.maxy || x < 0 || y < 0) return false;
  if (w.is3d()) return w.wallat(x, y, z).empty();
  if (w.tileat(x, y, z).empty()) return direction == 1 || direction == 2;
  return w.wallat(x, y, z).empty();
}

void bump(Context& ctx, int code, Tile target) {
  World& w = ctx.world;
  Player& p = w.player;
  if (p.bumped == 1) return;
  p.bumped = 1;
  Tile cell = playertile(w);
  switch (code) {
    case 1:
      cell.x = satsub(p.x, 1);
      break;
    case 2:
      cell.x = satadd(p.x, 1);
      break;
    case 3:
      cell.y = satadd(p.y, 1);
      break;
    case 4:
      cell.y = satsub(p.y, 1);
      break;
    case 5:
      cell.z = satadd(p.z, 1);
      break;
    case 6:
      cell.z = satsub(p.z, 1);
      break;
    case 7:
      cell = target;
      break;
    default:
      break;
  }
  // An empty cell names a file that does not exist: silent, as intended.
  playfixed(ctx, tilesound(w, cell, ""));
}

void stepsound(Context& ctx) {
  Player& p = ctx.world.player;
  if (p.jumping || p.falling) return;
  p.stepvariant = ctx.random(1, 5);
  playfixed(ctx,
            tilesound(ctx.world, playertile(ctx.world), "step" + std::to_string(p.stepvariant)));
}

void stepsoundat(Context& ctx, int64_t x, int64_t y, int64_t z) {
  const World& w = ctx.world;
  const Player& p = w.player;
  std::string file = tilesound(w, playertile(w), "step" + std::to_string(p.stepvariant));
  if (w.is3d())
    ctx.pools.poolplay3d(0, file, p.x, p.y, p.z, x, y, z, 0, 0, listenerheading(w), 0, 0, 100, 0, 0,
                         0, 0, 0, 0, 0);
  else
    ctx.pools.poolplay2d(0, file, p.x, p.y, x, y, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0);
}

void echotick(Context& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  const EnvSettings& s = w.settings;
  if (p.echopending != 1 || satsub(ctx.now(), p.lastmovetime) < 50) return;
  if (w.is3d()) {
    if (p.lastdirection >= 5) return;
  } else if (p.lastdirection >= 3) {
    p.echopending = 0;
    return;
  }
  int64_t facing = w.is3d() ? p.facing : 0;
  int64_t turn = directionturn(int(p.lastdirection));
  Tile at = playertile(w);
  for (int i = 0; i < 7; ++i) {
    std::optional<Tile> t = stepfrom(at, facing, turn);
    if (!t || t->x < 0 || t->x > s.maxx || t->y < 0 || t->y > s.maxy || t->z < 0 || t->z > s.maxz)
      break;
    std::string_view tile = w.tileat(t->x, t->y, t->z);
    if (tile.empty()) {
      // Heard from the last floor tile before the drop.
      stepsoundat(ctx, at.x, at.y, at.z);
      break;
    }
    at = *t;
    if (containsnocase(tile, s.wallsound)) break;
  }
  p.echopending = 0;
}

void listenerupdate(Context& ctx) {
  const World& w = ctx.world;
  const Player& p = w.player;
  if (w.is3d())
    ctx.pools.poollisten(0, p.x, p.y, p.z, listenerheading(w));
  else
    ctx.pools.poollisten(0, p.x, p.y, 0, 0);
  zoneannounce(ctx);
}

void zoneannounce(Context& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  std::string zone(w.zoneat(p.x, p.y, p.z));
  if (zone == p.zonename) return;
  if (zone.empty())
    ctx.speak("Leaving " + p.zonename);
  else
    ctx.speak(zone);
  p.zonename = std::move(zone);
}

void setposition(Context& ctx, int64_t x, int64_t y, int64_t z) {
  Player& p = ctx.world.player;
  p.x = x;
  p.y = y;
  if (z >= 0) p.z = z;
  listenerupdate(ctx);
}

}  // namespace ambiora
