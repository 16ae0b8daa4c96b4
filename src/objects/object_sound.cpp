/*
 * Plays the objects' sounds in pool 0. Loops and placed one-shots both go through place, which
 * picks the 3D or 2D call and takes the player's tile as the listener at the moment of starting;
 * play_fixed skips placement altogether.
 */
#include "objects/object_sound.h"

#include <limits>

#include "world/session.h"

namespace ambiora {

namespace {

int place(Session& ctx, const PlacedSound& sound, bool loop, bool always_3d) {
  const Player& player = ctx.world.player;
  // With always_3d the real z values are passed even on a 2D map. The 2D call below sends 0 for
  // both heights, so z has no part in it.
  if (always_3d || ctx.world.is_3d())
    return ctx.pools.play_3d(0,
                             {.file = sound.file,
                              .loop = loop,
                              .start_ms = sound.start,
                              .volume = sound.volume,
                              .pitch = sound.pitch},
                             {.listener = {player.x, player.y, player.z},
                              .heading = sound.heading,
                              .source = {sound.x, sound.y, sound.z}});
  return ctx.pools.play_2d(0,
                           {.file = sound.file,
                            .loop = loop,
                            .start_ms = sound.start,
                            .volume = sound.volume,
                            .pitch = sound.pitch},
                           {.listener = {player.x, player.y, 0},
                            .heading = sound.heading,
                            .source = {sound.x, sound.y, 0}});
}

}  // namespace

int start_loop(Session& ctx, const PlacedSound& sound, bool always_3d) {
  return place(ctx, sound, true, always_3d);
}

int play_placed(Session& ctx, const PlacedSound& sound, bool always_3d) {
  return place(ctx, sound, false, always_3d);
}

int play_fixed(Session& ctx, std::string_view file) {
  // The pool is not called for such a name.
  if (no_sound(file)) return -1;
  return ctx.pools.play(kEnvironmentPool, {.file = file});
}

}  // namespace ambiora
