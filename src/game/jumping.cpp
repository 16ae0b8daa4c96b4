#include "game/jumping.h"

#include <algorithm>
#include <map>

#include "app/context.h"
#include "game/checked_math.h"
#include "game/movement.h"
#include "game/object_hooks.h"
#include "game/speed_zones.h"
#include "objects/doors.h"
#include "package/package.h"

namespace ambiora {

namespace {

void playfixed(Context& ctx, const std::string& file) {
  ctx.pools.poolplay(0, file, 0, 0, 0, 0, 0, 100);
}

// Disjoint closed intervals, merged as they are added.
class IntervalSet {
 public:
  bool covers(int64_t lo, int64_t hi) const {
    auto it = spans_.upper_bound(lo);
    if (it == spans_.begin()) return false;
    --it;
    return it->second >= hi;
  }
  void add(int64_t lo, int64_t hi) {
    auto it = spans_.upper_bound(lo);
    if (it != spans_.begin() && std::prev(it)->second >= satsub(lo, 1)) {
      --it;
      lo = it->first;
      hi = std::max(hi, it->second);
      it = spans_.erase(it);
    }
    while (it != spans_.end() && it->first <= satadd(hi, 1)) {
      hi = std::max(hi, it->second);
      it = spans_.erase(it);
    }
    spans_.emplace(lo, hi);
  }

 private:
  std::map<int64_t, int64_t> spans_;
};

// The column search over the boxes themselves, newest first: a tile shows somewhere in lo..hi
// when a solid box reaches a part that no newer box (solid or "air") already decides.
bool columnhastile(const World& w, int64_t lo, int64_t hi) {
  const Player& p = w.player;
  const auto& boxes = w.tiles.boxes();
  IntervalSet decided;
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    const TileBox& b = *it;
    int64_t from, to;
    if (w.is3d()) {
      if (p.x < b.minx || p.x > b.maxx || p.y < b.miny || p.y > b.maxy) continue;
      from = std::max(lo, b.minz);
      to = std::min(hi, b.maxz);
    } else {
      if (p.x < b.minx || p.x > b.maxx) continue;
      from = std::max(lo, b.miny);
      to = std::min(hi, b.maxy);
    }
    if (from > to) continue;
    bool solid = !b.name.empty() && b.name != "air";
    // Spans are merged with their neighbours, so a range that no single span covers has a gap
    // that this solid box decides.
    if (solid && !decided.covers(from, to)) return true;
    decided.add(from, to);
  }
  return false;
}

}  // namespace

int64_t& playerheight(World& world) {
  return world.is3d() ? world.player.z : world.player.y;
}

bool groundwithin(const World& w, int64_t reach) {
  if (reach < 1) return false;
  const Player& p = w.player;
  int64_t h = w.is3d() ? p.z : p.y;
  // Short reaches ask the grid point by point; absurd jump heights search the boxes instead.
  if (reach <= 64) {
    for (int64_t i = 1; i <= reach; ++i) {
      int64_t below = satsub(h, i);
      std::string_view t = w.is3d() ? w.tileat(p.x, p.y, below) : w.tileat(p.x, below, p.z);
      if (!t.empty()) return true;
      if (below == kInt64Min) break;
    }
    return false;
  }
  if (h == kInt64Min) return false;
  return columnhastile(w, satsub(h, reach), h - 1);
}

void startjump(Context& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  EnvSettings& s = w.settings;
  if (p.jumping || p.intransit || p.falling) return;
  if (jumpat(ctx) != 1 && s.canjump != 1) return;
  p.bumped = 0;
  p.savedecho = s.echo;
  s.echo = 0;
  std::string tilejump = tilesound(w, playertile(w), "jump");
  const Package* package = ctx.pools.package(0);
  if (package && packhasentry(tilejump, *package))
    playfixed(ctx, tilejump);
  else
    playfixed(ctx, s.jumpsound);
  p.jumping = 1;
  p.rising = 1;
  p.apex = satsub(satadd(playerheight(w), s.jumpheight), 1);
  p.descentinterval = kFirstDescentInterval;
}

void jumparc(Context& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  if (p.jumping && p.rising && satsub(ctx.now(), p.risetime) >= kRiseInterval) {
    listenerupdate(ctx);
    triggercheck(ctx, 0, 4, -1);
    if (!p.falling) {
      int64_t& h = playerheight(w);
      if (h >= p.apex) {
        p.rising = 0;
        p.descenttime = ctx.now();
      }
      p.risecount = satadd(p.risecount, 1);
      h = satadd(h, 1);
    }
    wallcheck(ctx);
    p.risetime = ctx.now();
  }
  if (p.jumping && !p.rising && satsub(ctx.now(), p.descenttime) >= p.descentinterval) {
    p.descenttime = ctx.now();
    p.descentinterval = satsub(p.descentinterval, 5);
    p.risecount = satsub(p.risecount, 1);
    listenerupdate(ctx);
    int64_t& h = playerheight(w);
    if (h != 0) h = satsub(h, 1);
    if (p.risecount < 1 && w.tileat(p.x, p.y, p.z).empty()) startfall(ctx);
    wallcheck(ctx);
    landcheck(ctx);
    triggercheck(ctx, 1, 3, 4);
  }
}

void gravitytick(Context& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  if (!p.jumping && !p.falling && !p.intransit && playerheight(w) > 0 &&
      w.tileat(p.x, p.y, p.z).empty() && !doorat(ctx, p.x, p.y, p.z, 0))
    startfall(ctx);
  if (p.falling && satsub(ctx.now(), p.falltime) >= p.fallinterval) {
    p.falltime = ctx.now();
    if (p.fallinterval > 10) p.fallinterval -= 5;
    p.falldistance = satadd(p.falldistance, 1);
    int64_t& h = playerheight(w);
    h = satsub(h, 1);
    listenerupdate(ctx);
    landcheck(ctx);
    wallcheck(ctx);
    if (playerheight(w) <= 0) {
      p.falldistance = 0;
      playerheight(w) = 0;
      p.falling = 0;
      if (w.is3d()) p.jumping = 0;
    }
  }
}

void startfall(Context& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  p.fallinterval = kFirstFallInterval;
  // The first fall step comes one full interval after the start.
  p.falltime = ctx.now();
  if (playerheight(w) == 0) return;
  if (!groundwithin(w, satadd(w.settings.jumpheight, 1))) playfixed(ctx, w.settings.fallsound);
  p.falling = 1;
  p.jumping = 0;
}

void landcheck(Context& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  if (!p.jumping && !p.falling) {
    w.settings.echo = p.savedecho;
    return;
  }
  if (!w.tileat(p.x, p.y, p.z).empty() || playerheight(w) <= 0) {
    p.falling = 0;
    p.jumping = 0;
    listenerupdate(ctx);
    w.settings.echo = p.savedecho;
    land(ctx, p.falldistance);
  }
}

void land(Context& ctx, int64_t distance) {
  World& w = ctx.world;
  Player& p = w.player;
  if (distance < w.settings.hardlandtiles) {
    playfixed(ctx, tilesound(w, playertile(w), "land"));
    triggercheck(ctx, 1, 3, 4);
  } else {
    p.health = satsub(p.health, satmul(distance, kHardLandingDamage));
    playfixed(ctx, tilesound(w, playertile(w), "hardland"));
    triggercheck(ctx, 2, 3, 4);
  }
  p.falldistance = 0;
  p.risecount = 0;
}

void wallcheck(Context& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  if (w.wallat(p.x, p.y, p.z).empty()) return;
  bump(ctx, 0);
  p.rising = 0;
}

}  // namespace ambiora
