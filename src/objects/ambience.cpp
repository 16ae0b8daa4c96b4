#include "objects/ambience.h"

#include "objects/object_sound.h"
#include "world/checked_math.h"
#include "world/session.h"

namespace ambiora {

namespace {

// Quiet enough not to be heard over the loading sound, until the start sets the real volume.
constexpr float kLoadingVolumeOfBox = -80;
constexpr float kLoadingVolumeOfPoint = -100;
// A volume that keeps a sound out of the start: it goes on at its loading volume.
constexpr int64_t kNeverStarted = -105;

}  // namespace

void add_ambience(Session& ctx, AmbienceLine ambience) {
  World& world = ctx.world;
  if (!ambience.file.empty() && ambience.volume != kNeverStarted)
    world.records.ambience_starts.push_back({ambience.file, double(ambience.volume)});
  if (no_sound(ambience.file)) return;
  const int slot =
      start_loop(ctx, {.file = ambience.file,
                       .x = ambience.x1,
                       .y = ambience.y1,
                       .z = ambience.z1,
                       .volume = ambience.pannable ? kLoadingVolumeOfPoint : kLoadingVolumeOfBox,
                       .pitch = float(ambience.pitch)});
  if (slot >= 0 && !ambience.pannable)
    ctx.pools.set_area(kEnvironmentPool, slot,
                       {.right = extent(ambience.x1, ambience.x2),
                        .front = extent(ambience.y1, ambience.y2),
                        .up = world.is_3d() ? extent(ambience.z1, ambience.z2) : 0});
}

void clear_ambience(Session& ctx) {
  ctx.world.records.ambience_starts.clear();
}

}  // namespace ambiora
