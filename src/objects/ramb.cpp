/*
 * Plays randomly numbered sounds near the player at random intervals. addramb turns a line into a
 * record and draws its first delay; updateramb watches the clocks and calls playramb for records
 * in range.
 */
#include "objects/ramb.h"

#include "app/context.h"
#include "game/checked_math.h"
#include "objects/object_sound.h"

namespace ambiora {

void addramb(Context& ctx, RambLine line) {
  RandomAmbience r;
  r.x1 = line.x1;
  r.x2 = line.x2;
  r.y1 = line.y1;
  r.y2 = line.y2;
  r.z1 = line.z1;
  r.z2 = line.z2;
  r.mindelay = line.mindelay;
  r.maxdelay = line.maxdelay;
  r.prefix = std::move(line.prefix);
  r.minindex = line.minindex;
  r.maxindex = line.maxindex;
  r.suffix = std::move(line.suffix);
  r.lastplay = ctx.now();
  r.delay = ctx.random(r.mindelay, r.maxdelay);
  ctx.world.records.rambs.push_front(std::move(r));
}

namespace {

constexpr int64_t kHearingRange = 10;

bool within(int64_t v, int64_t lo, int64_t hi) {
  // Widens the span on both sides, ends included: 20..30 accepts 10 to 40. Saturating keeps bounds
  // near the int64_t limits from wrapping.
  return satsub(lo, kHearingRange) <= v && v <= satadd(hi, kHearingRange);
}

bool inhearingrange(const World& w, const RandomAmbience& r) {
  const Player& p = w.player;
  return within(p.x, r.x1, r.x2) && within(p.y, r.y1, r.y2) &&
         (!w.is3d() || within(p.z, r.z1, r.z2));
}

void playramb(Context& ctx, const RandomAmbience& r) {
  // The number is joined without padding: prefix "bird", number 3 and suffix ".ogg" give
  // "bird3.ogg".
  const std::string file = r.prefix + std::to_string(ctx.random(r.minindex, r.maxindex)) + r.suffix;
  const int slot = playplaced(ctx, {.file = file, .x = r.x1, .y = r.y1, .z = r.z1, .volume = -10});
  if (slot < 0) return;
  const int64_t up = ctx.world.is3d() ? extent(r.z1, r.z2) : 0;
  ctx.pools.poolarea(0, slot, 0, extent(r.x1, r.x2), 0, extent(r.y1, r.y2), 0, up);
}

}  // namespace

void updateramb(Context& ctx) {
  for (RandomAmbience& r : ctx.world.records.rambs) {
    if (satsub(ctx.now(), r.lastplay) < r.delay) continue;
    // Delay and clock restart even when the player is too far away, so coming into range does not
    // release a sound that fell due earlier.
    r.delay = ctx.random(r.mindelay, r.maxdelay);
    r.lastplay = ctx.now();
    if (inhearingrange(ctx.world, r)) playramb(ctx, r);
  }
}

void clearramb(Context& ctx) {
  ctx.world.records.rambs.clear();
}

}  // namespace ambiora
