/*
 * Plays sounds from boxes that sound again after random pauses. Each frame run_due picks the
 * records whose next_play has come, and each of them draws its next pause whether or not the
 * player is near enough to hear it. The due time is worked out from last_play and delay, so both
 * are set before a record joins the list.
 */
#include "objects/random_ambience.h"

#include "objects/object_sound.h"
#include "world/checked_math.h"
#include "world/session.h"

namespace ambiora {

void add_random_ambience(Session& ctx, RandomAmbience ambience) {
  ambience.last_play = ctx.now();
  ambience.delay = ctx.random(ambience.min_delay, ambience.max_delay);
  ctx.world.records.random_ambiences.push_front(std::move(ambience));
  ctx.world.index.random_ambiences.invalidate();
}

namespace {

constexpr int64_t kHearingRange = 10;

bool within(int64_t v, int64_t lo, int64_t hi) {
  // Both ends count: a box from 5 to 8 is in range from -5 to 18. Saturating keeps ends near the
  // int64_t limits from wrapping round.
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
  // Without a slot there is no sound to spread over the box.
  if (slot < 0) return;
  const int64_t up = ctx.world.is_3d() ? extent(ambience.z1, ambience.z2) : 0;
  ctx.pools.set_area(kEnvironmentPool, slot,
                     {.right = extent(ambience.x1, ambience.x2),
                      .front = extent(ambience.y1, ambience.y2),
                      .up = up});
}

}  // namespace

namespace {

// The first moment at which the pause since the last play has passed.
int64_t next_play(const RandomAmbience& ambience) {
  return saturating_add(ambience.last_play, ambience.delay);
}

}  // namespace

void update_random_ambience(Session& ctx) {
  // Only the records that are due, in list order, so the pauses and files are drawn in the
  // same order as ever.
  const int64_t now = ctx.now();
  run_due(ctx.world.index.random_ambiences, ctx.world.records.random_ambiences, now, next_play,
          [&](RandomAmbience& ambience) {
            // The new pause counts from this frame, so lateness is not made up: a record due at
            // 1500 but run at 1510 with a new pause of 500 is due next at 2010.
            ambience.delay = ctx.random(ambience.min_delay, ambience.max_delay);
            ambience.last_play = now;
            if (in_hearing_range(ctx.world, ambience)) play_random_ambience(ctx, ambience);
          });
}

int64_t next_random_ambience_due(Session& ctx) {
  return next_due(ctx.world.index.random_ambiences, ctx.world.records.random_ambiences, ctx.now());
}

void clear_random_ambience(Session& ctx) {
  ctx.world.records.random_ambiences.clear();
  ctx.world.index.random_ambiences.invalidate();
}

}  // namespace ambiora
