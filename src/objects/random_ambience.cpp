#include "objects/random_ambience.h"

#include "objects/object_sound.h"
#include "world/checked_math.h"
#include "world/session.h"

namespace ambiora {

void add_random_ambience(Session& ctx, RandomAmbience ambience) {
  ambience.last_play = ctx.now();
  ambience.delay = ctx.random(ambience.min_delay, ambience.max_delay);
  ctx.world.records.random_ambiences.push_front(std::move(ambience));
}

namespace {

constexpr int64_t kHearingRange = 10;

bool within(int64_t v, int64_t lo, int64_t hi) {
  return saturating_sub(lo, kHearingRange) <= v && v <= saturating_add(hi, kHearingRange);
}

bool in_hearing_range(const World& world, const RandomAmbience& ambience) {
  const Player& player = world.player;
  return within(player.x, ambience.x1, ambience.x2) && within(player.y, ambience.y1, ambience.y2) &&
         (!world.is_3d() || within(player.z, ambience.z1, ambience.z2));
}

void play_random_ambience(Session& ctx, const RandomAmbience& ambience) {
  const std::string file = ambience.prefix +
                           std::to_string(ctx.random(ambience.min_index, ambience.max_index)) +
                           ambience.suffix;
  const int slot = play_placed(
      ctx, {.file = file, .x = ambience.x1, .y = ambience.y1, .z = ambience.z1, .volume = -10});
  if (slot < 0) return;
  const int64_t up = ctx.world.is_3d() ? extent(ambience.z1, ambience.z2) : 0;
  ctx.pools.set_area(kEnvironmentPool, slot,
                     {.right = extent(ambience.x1, ambience.x2),
                      .front = extent(ambience.y1, ambience.y2),
                      .up = up});
}

}  // namespace

void update_random_ambience(Session& ctx) {
  for (RandomAmbience& ambience : ctx.world.records.random_ambiences) {
    if (saturating_sub(ctx.now(), ambience.last_play) < ambience.delay) continue;
    ambience.delay = ctx.random(ambience.min_delay, ambience.max_delay);
    ambience.last_play = ctx.now();
    if (in_hearing_range(ctx.world, ambience)) play_random_ambience(ctx, ambience);
  }
}

void clear_random_ambience(Session& ctx) {
  ctx.world.records.random_ambiences.clear();
}

}  // namespace ambiora
