/*
 * Schedules ambient sounds per record and plays them only when the player is near. Each record
 * carries its own clock, set when it is added and restarted by update_random_ambience, which
 * leaves naming, starting and spreading the sound to play_random_ambience.
 */
#include "objects/random_ambience.h"

#include "app/context.h"
#include "game/checked_math.h"
#include "objects/object_sound.h"

namespace ambiora {

void add_random_ambience(Context& ctx, RandomAmbience ambience) {
  ambience.last_play = ctx.now();
  ambience.delay = ctx.random(ambience.min_delay, ambience.max_delay);
  ctx.world.records.random_ambiences.push_front(std::move(ambience));
}

namespace {

constexpr int64_t kHearingRange = 10;

bool within(int64_t v, int64_t lo, int64_t hi) {
  return saturating_sub(lo, kHearingRange) <= v && v <= saturating_add(hi, kHearingRange);
}

bool in_hearing_range(const World& w, const RandomAmbience& r) {
  const Player& p = w.player;
  // Height counts only in a 3D map; in a 2D map the x and y spans alone decide.
  return within(p.x, r.x1, r.x2) && within(p.y, r.y1, r.y2) &&
         (!w.is_3d() || within(p.z, r.z1, r.z2));
}

void play_random_ambience(Context& ctx, const RandomAmbience& r) {
  // Kept in a named string because PlacedSound holds just a view of it, which must stay valid
  // through the call below.
  const std::string file =
      r.prefix + std::to_string(ctx.random(r.min_index, r.max_index)) + r.suffix;
  const int slot = play_placed(ctx, {.file = file, .x = r.x1, .y = r.y1, .z = r.z1, .volume = -10});
  if (slot < 0) return;
  const int64_t up = ctx.world.is_3d() ? extent(r.z1, r.z2) : 0;
  ctx.pools.set_area(kEnvironmentPool, slot,
                     {.right = extent(r.x1, r.x2), .front = extent(r.y1, r.y2), .up = up});
}

}  // namespace

void update_random_ambience(Context& ctx) {
  for (RandomAmbience& r : ctx.world.records.random_ambiences) {
    // A record plays at most once per call, however long ago its delay ran out; missed rounds are
    // not made up.
    if (saturating_sub(ctx.now(), r.last_play) < r.delay) continue;
    r.delay = ctx.random(r.min_delay, r.max_delay);
    r.last_play = ctx.now();
    if (in_hearing_range(ctx.world, r)) play_random_ambience(ctx, r);
  }
}

void clear_random_ambience(Context& ctx) {
  ctx.world.records.random_ambiences.clear();
}

}  // namespace ambiora
