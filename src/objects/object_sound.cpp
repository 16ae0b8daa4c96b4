/*
 * Starts object sounds, placed or unplaced, and measures the boxes they are spread over.
 * start_loop and play_placed differ only in the loop flag they give to place.
 */
#include "objects/object_sound.h"

#include <limits>

#include "app/context.h"

namespace ambiora {

namespace {

int place(Context& ctx, const PlacedSound& s, bool loop, bool always_3d) {
  const Player& p = ctx.world.player;
  if (always_3d || ctx.world.is_3d())
    return ctx.pools.play_3d(
        0,
        {.file = s.file, .loop = loop, .start_ms = s.start, .volume = s.volume, .pitch = s.pitch},
        {.listener = {p.x, p.y, p.z}, .heading = s.heading, .source = {s.x, s.y, s.z}});
  // Both heights are passed as 0, so a stray z in a 2D map has no effect.
  return ctx.pools.play_2d(
      0, {.file = s.file, .loop = loop, .start_ms = s.start, .volume = s.volume, .pitch = s.pitch},
      {.listener = {p.x, p.y, 0}, .heading = s.heading, .source = {s.x, s.y, 0}});
}

}  // namespace

// Signed length from a to b: 3 and 7 give 4, 7 and 3 give -4. A difference too large for int64_t
// becomes the limit on its side.
int64_t extent(int64_t a, int64_t b) {
  int64_t result = 0;
  if (__builtin_sub_overflow(b, a, &result))
    return b > a ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return result;
}

int start_loop(Context& ctx, const PlacedSound& s, bool always_3d) {
  return place(ctx, s, true, always_3d);
}

int play_placed(Context& ctx, const PlacedSound& s, bool always_3d) {
  return place(ctx, s, false, always_3d);
}

int play_fixed(Context& ctx, std::string_view file) {
  if (no_sound(file)) return -1;
  return ctx.pools.play(kEnvironmentPool, {.file = file});
}

}  // namespace ambiora
